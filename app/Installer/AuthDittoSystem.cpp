/*
 * Answers version questions about the running system for bindings. Each readonly property compares
 * the running system with one packed release number through notEarlierThan. The minimum-required
 * string is parsed again on every read of its packed or met property, so a changed string takes
 * effect on the next read.
 */
#include "AuthDittoSystem.h"

#include <Foundation/NSString+Values.h>

#include <cstdint>

#include "CoreSystem.h"

// Binds each key name to its accessor; only systemMinimumRequired can be set, and the others are
// computed when read.
OBJC_CLASS_DEFINE(AuthDittoSystem)
NS_PROPERTIES(
    AuthDittoSystem,
    NS_PROPERTY("systemMinimumRequired", &AuthDittoSystem::systemMinimumRequired,
                &AuthDittoSystem::setSystemMinimumRequired),
    NS_READONLY_PROPERTY("systemMinimumRequiredUINT32", &AuthDittoSystem::systemMinimumRequiredUINT32),
    NS_READONLY_PROPERTY("systemMeetsMinimumRequirement", &AuthDittoSystem::systemMeetsMinimumRequirement),
    NS_READONLY_PROPERTY("systemSnowLeopardOrLater", &AuthDittoSystem::systemSnowLeopardOrLater),
    NS_READONLY_PROPERTY("systemSnowLeopardFinalOrLater", &AuthDittoSystem::systemSnowLeopardFinalOrLater),
    NS_READONLY_PROPERTY("systemMacAppStoreOrLater", &AuthDittoSystem::systemMacAppStoreOrLater),
    NS_READONLY_PROPERTY("systemLionOrLater", &AuthDittoSystem::systemLionOrLater),
    NS_READONLY_PROPERTY("systemMacAppStoreWithInAppPurchasesOrLater",
                         &AuthDittoSystem::systemMacAppStoreWithInAppPurchasesOrLater),
    NS_READONLY_PROPERTY("systemLionFinalOrLater", &AuthDittoSystem::systemLionFinalOrLater),
    NS_READONLY_PROPERTY("systemMountainLionOrLater", &AuthDittoSystem::systemMountainLionOrLater),
    NS_READONLY_PROPERTY("systemMountainLionFinalOrLater", &AuthDittoSystem::systemMountainLionFinalOrLater),
    NS_READONLY_PROPERTY("systemMavericksOrLater", &AuthDittoSystem::systemMavericksOrLater))

namespace {

// The negation of IsEarlierThanRevision, so it is true for the given release itself and for any
// later one.
bool notEarlierThan(CoreSystemName revision) { return !CoreSystem::IsEarlierThanRevision(revision); }

}  // namespace

UInt32 AuthDittoSystem::systemVersionWithSystemVersionString(NSString* version) {
  NSArray* parts = version ? NSStringValues::componentsSeparatedByString(version, NSSTR(".")) : nullptr;
  if (!parts || parts->count() != 3) {
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        NSSTR("+[AuthDittoSystem systemVersionWithSystemVersionString:]"), NSSTR("AuthDittoSystem"), __LINE__,
        NSSTR("systemMinimumRequiredUINT32 needs 3 components separated by '.'"));
  }
  // Wide enough that no major number overflows before it is cut to the packed width.
  const int64_t major = NSStringValues::intValue(static_cast<NSString*>(parts->objectAtIndex(0)));
  const int64_t minor = NSStringValues::intValue(static_cast<NSString*>(parts->objectAtIndex(1)));
  const int64_t bugfix = NSStringValues::intValue(static_cast<NSString*>(parts->objectAtIndex(2)));
  // Minor fills the upper nibble of the low byte and bugfix the lower one, and both wrap, so minor
  // 16 or bugfix 16 adds nothing. For "10.6.6" this gives 96 + 6 = 0x66.
  const int64_t low = ((minor * 16) & 0xFF) + (bugfix & 15);
  if (major == 10) return UInt32(0x1000 + low);
  // Major 11 gives 4096, which or-ed with 0x1000 is still 0x1000, so 11.0.1 packs as 0x1001; major
  // 12 gives 0x2000 | 0x1000 = 0x3000 before the low byte is added.
  if (major > 10) return UInt32(((major * 4096 - 40960) | 0x1000) + low);
  // Any major below 10, such as "9.1.2", packs as 0x1060 whatever its other parts are.
  return 0x1060;
}

NSObject* AuthDittoSystem::init() {
  NSObject::init();
  // This default packs as 0x1066: major 10 gives 0x1000, 6 * 16 gives 0x60, and the bugfix adds 6.
  mSystemMinimumRequired = RefPtr<NSString>(NSSTR("10.6.6"));
  return this;
}

UInt32 AuthDittoSystem::systemMinimumRequiredUINT32() const {
  return systemVersionWithSystemVersionString(systemMinimumRequired());
}

bool AuthDittoSystem::systemMeetsMinimumRequirement() const {
  return notEarlierThan(CoreSystemName(systemMinimumRequiredUINT32()));
}

bool AuthDittoSystem::systemSnowLeopardOrLater() const { return notEarlierThan(0x1060); }
bool AuthDittoSystem::systemSnowLeopardFinalOrLater() const { return notEarlierThan(0x1068); }
bool AuthDittoSystem::systemMacAppStoreOrLater() const { return notEarlierThan(0x1066); }
bool AuthDittoSystem::systemLionOrLater() const { return notEarlierThan(0x1070); }
// It has the same threshold as systemLionOrLater, so the two always agree.
bool AuthDittoSystem::systemMacAppStoreWithInAppPurchasesOrLater() const { return notEarlierThan(0x1070); }
bool AuthDittoSystem::systemLionFinalOrLater() const { return notEarlierThan(0x1075); }
bool AuthDittoSystem::systemMountainLionOrLater() const { return notEarlierThan(0x1080); }
bool AuthDittoSystem::systemMountainLionFinalOrLater() const { return notEarlierThan(0x1085); }
bool AuthDittoSystem::systemMavericksOrLater() const { return notEarlierThan(0x1090); }
