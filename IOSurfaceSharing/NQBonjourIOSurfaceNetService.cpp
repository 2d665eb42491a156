/*
 * Announces over Bonjour the two surface ids of the sharing ring, then signals on each frame which
 * of the two was sent. The first two distinct surface ids seen are recorded. Once both are known,
 * the net service is created, given a TXT record holding both ids and the rate, and published.
 * Later broadcasts then map the surface's id to number 0 or 1. Deallocation stops the service and
 * clears its delegate.
 */
#include "NQBonjourIOSurfaceNetService.h"

#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include "NQBonjourIOSurfaceProtocol.h"
#include "URequirements.h"

OBJC_CLASS_DEFINE(NQBonjourIOSurfaceNetService)

NQBonjourIOSurfaceNetService* NQBonjourIOSurfaceNetService::init() {
  _servicePortNumber = 9;
  return this;
}

void NQBonjourIOSurfaceNetService::broadcastSurface(IOSurfaceRef surface) {
  // Nothing is announced until both ids are known and the service exists, so the first frame of a
  // ring is not signalled.
  if (!configuredForBroadcastingWithSurface(surface)) return;
  const uint32_t broadcastSurface = IOSurfaceGetID(surface);
  // For surfaces 11 and 12 seen in that order, a frame on surface 12 signals number 1.
  if (broadcastSurface == _surface0) {
    BonjourIOSurfaceProtocol_BroadcastSurfaceNumber(0);
  } else if (broadcastSurface == _surface1) {
    BonjourIOSurfaceProtocol_BroadcastSurfaceNumber(1);
  } else {
    // A third, unknown id trips the requirement check and is not announced.
    __CFRequiredBody(REQUIRED_FILE_NAME, __FUNCTION__, __LINE__,
                     "SRC>>(broadcastSurface==_surface0) || (broadcastSurface==_surface1)");
  }
}

bool NQBonjourIOSurfaceNetService::configuredForBroadcastingWithSurface(IOSurfaceRef surface) {
  // The first two distinct surfaces: a surface sent twice before the other must not stand for
  // both, or the other would never be announced.
  const uint32_t surfaceID = IOSurfaceGetID(surface);
  // An id of 0 means the slot is still empty.
  if (_surface0 == 0) {
    _surface0 = surfaceID;
  } else if (_surface1 == 0 && surfaceID != _surface0) {
    _surface1 = surfaceID;
  }
  // Publishing is retried on each frame until a service exists, because a failed attempt leaves
  // _service empty.
  if (!_service && _surface0 != 0 && _surface1 != 0) publishBonjourService(nullptr);
  return _surface0 != 0 && _surface1 != 0 && _service;
}

void NQBonjourIOSurfaceNetService::publishBonjourService(NSObject*) {
  if (_service) {
    // A second publish is rejected while a service is held.
    __CFRequiredBody(REQUIRED_FILE_NAME, __FUNCTION__, __LINE__, "SRC>>self.service==__null");
    return;
  }
  RefPtr<NSNetService> service = adopt(createNetServiceWithPortNumber(_servicePortNumber));
  // When creation fails, _service stays empty and the next frame tries again.
  if (!NSDynamicCast<NSNetService>(service.get())) return;
  _service = service;
  // The delegate is set to this object; unpublishServiceEtc clears it before stopping.
  service->setDelegate(this);
  // The record goes out with the registration: a reader that finds the service reads the
  // whole record at once, never an empty one it would pass over.
  updateBonjourServiceRecords(nullptr);
  service->publish();
}

NSNetService* NQBonjourIOSurfaceNetService::createNetServiceWithPortNumber(int port) {
  // The protocol's Copy call returns a reference this code owns, hence adopt. A name that is null
  // or not a string makes creation fail.
  RefPtr<const __CFString> ownedName = adopt(BonjourIOSurfaceProtocol_CopyNetServiceName());
  CFStringRef serviceName = ownedName.get();
  if (!REQUIRED_CFTYPEOF(serviceName, CFStringGetTypeID())) return nullptr;
  return NSNetService::alloc()->initWithDomain_type_name_port(
      toNSString(BonjourIOSurfaceProtocol_NetServiceDomain),
      toNSString(BonjourIOSurfaceProtocol_NetServiceType), toNSString(serviceName), port);
}

NSDictionary* NQBonjourIOSurfaceNetService::protocolDictionary() {
  CFMutableDictionaryRef dictionary =
      BonjourIOSurfaceProtocol_CopyDictionary(_surface0, _surface1, _surfaceFPS);
  // The copied dictionary is bridged and autoreleased, which hands its ownership to the pool.
  return dictionary ? static_cast<NSDictionary*>(bridge_cast<NSDictionary*>(dictionary)->autorelease())
                    : nullptr;
}

void NQBonjourIOSurfaceNetService::updateBonjourServiceRecords(NSObject*) {
  NSDictionary* dictionary = protocolDictionary();
  // The record is set only when a service exists and the dictionary is mutable, as the Copy call
  // returns it.
  if (!_service || !NSDynamicCast<NSMutableDictionary>(dictionary)) return;
  _service->setTXTRecordData(NSNetService::dataFromTXTRecordDictionary(dictionary));
}

void NQBonjourIOSurfaceNetService::unpublishServiceEtc() {
  if (!_service) return;
  // Moves the service out first, so _service is already empty while the old service stops.
  RefPtr<NSNetService> service = std::move(_service);
  service->setDelegate(nullptr);
  service->stop();
}

void NQBonjourIOSurfaceNetService::dealloc() {
  unpublishServiceEtc();
  NSObject::dealloc();
}
