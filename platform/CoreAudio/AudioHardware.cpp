// The audio hardware calls of applications, answered through the process's connection to the
// audio server. The run loop property of the system object belongs to the process and is
// answered here.
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreAudio/AudioHardware.h>

#include <cstring>

#include "backend/HALClientState.h"

using HALClient::Connection;
using HALClient::Listener;
using HALClient::State;

namespace {

// Only the system object's run loop selector is answered locally, and a null address never counts
// as that property. The other selectors and objects go to the server.
bool IsRunLoopProperty(AudioObjectID objectID, const AudioObjectPropertyAddress* address) {
  return objectID == kAudioObjectSystemObject && address &&
         address->mSelector == kAudioHardwarePropertyRunLoop;
}

// Whether the object is there to listen to.
bool ObjectExists(AudioObjectID objectID) {
  // Existence is tested by asking whether the object has a class property. When withConnection
  // cannot connect, the lambda never runs and `exists` stays false, so an unreachable server reads
  // the same as a missing object.
  const AudioObjectPropertyAddress classAddress{kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal,
                                                kAudioObjectPropertyElementMain};
  Boolean exists = false;
  State::shared().withConnection([&](Connection& connection) {
    exists = connection.hasProperty(objectID, classAddress);
    return kAudioHardwareNoError;
  });
  return exists;
}

// The address the older system-wide calls use: the selector with global scope and the main
// element.
constexpr AudioObjectPropertyAddress SystemAddress(AudioHardwarePropertyID propertyID) {
  return {propertyID, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

}  // namespace

// A null address gives false. The run loop property is always present without a server. Any other
// property asks the server, and because the status from withConnection is dropped, a failed
// connection also answers false.
Boolean AudioObjectHasProperty(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress) {
  if (!inAddress) return false;
  if (IsRunLoopProperty(inObjectID, inAddress)) return true;
  Boolean has = false;
  State::shared().withConnection([&](Connection& connection) {
    has = connection.hasProperty(inObjectID, *inAddress);
    return kAudioHardwareNoError;
  });
  return has;
}

OSStatus AudioObjectIsPropertySettable(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                       Boolean* outIsSettable) {
  // Both pointers are required. The run loop property is always settable, because it is stored in
  // the process's State.
  if (!inAddress || !outIsSettable) return kAudio_ParamError;
  if (IsRunLoopProperty(inObjectID, inAddress)) {
    *outIsSettable = true;
    return kAudioHardwareNoError;
  }
  // Returns the connection's own status, or kAudioHardwareNotRunningError when State::connection
  // cannot make a connection.
  return State::shared().withConnection([&](Connection& connection) {
    return connection.isPropertySettable(inObjectID, *inAddress, outIsSettable);
  });
}

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize, const void* inQualifierData,
                                        UInt32* outDataSize) {
  // A qualifier size without qualifier data is refused, while a zero size with null data passes.
  if (!inAddress || !outDataSize || (inQualifierDataSize && !inQualifierData)) return kAudio_ParamError;
  // The run loop property is a CFRunLoopRef, so its size is that of a pointer, for example 8 bytes
  // on a 64-bit build.
  if (IsRunLoopProperty(inObjectID, inAddress)) {
    *outDataSize = sizeof(CFRunLoopRef);
    return kAudioHardwareNoError;
  }
  return State::shared().withConnection([&](Connection& connection) {
    return connection.getPropertyDataSize(inObjectID, *inAddress, inQualifierDataSize, inQualifierData,
                                          outDataSize);
  });
}

OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32* ioDataSize, void* outData) {
  // A zero `*ioDataSize` with null `outData` passes this check, and the server, not this call,
  // decides how to answer it.
  if (!inAddress || !ioDataSize || (*ioDataSize && !outData) || (inQualifierDataSize && !inQualifierData)) {
    return kAudio_ParamError;
  }
  if (IsRunLoopProperty(inObjectID, inAddress)) {
    // The buffer must be exactly pointer sized. A larger buffer is refused rather than partly
    // filled.
    if (*ioDataSize != sizeof(CFRunLoopRef)) return kAudioHardwareBadPropertySizeError;
    // The pointer copied out is the one State holds. State::runLoop returns it without taking a
    // reference of its own.
    CFRunLoopRef runLoop = State::shared().runLoop();
    std::memcpy(outData, &runLoop, sizeof runLoop);
    return kAudioHardwareNoError;
  }
  return State::shared().withConnection([&](Connection& connection) {
    return connection.getPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData,
                                      ioDataSize, outData);
  });
}

OSStatus AudioObjectSetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData,
                                    UInt32 inDataSize, const void* inData) {
  if (!inAddress || (inDataSize && !inData) || (inQualifierDataSize && !inQualifierData))
    return kAudio_ParamError;
  if (IsRunLoopProperty(inObjectID, inAddress)) {
    if (inDataSize != sizeof(CFRunLoopRef)) return kAudioHardwareBadPropertySizeError;
    CFRunLoopRef runLoop = nullptr;
    // Copied bytewise, so `inData` need not be aligned for a pointer. A null value stored here
    // clears the process's run loop.
    std::memcpy(&runLoop, inData, sizeof runLoop);
    State::shared().setRunLoop(runLoop);
    return kAudioHardwareNoError;
  }
  return State::shared().withConnection([&](Connection& connection) {
    return connection.setPropertyData(inObjectID, *inAddress, inQualifierDataSize, inQualifierData,
                                      inDataSize, inData);
  });
}

// ----- Listeners -----

OSStatus AudioObjectAddPropertyListener(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                        AudioObjectPropertyListenerProc inListener, void* inClientData) {
  // Adding checks the object first, which also makes the process connect. An unknown object and an
  // unreachable server both give kAudioHardwareBadObjectError.
  if (!inAddress || !inListener) return kAudio_ParamError;
  if (!ObjectExists(inObjectID)) return kAudioHardwareBadObjectError;
  Listener listener{Listener::Kind::Proc, inObjectID, *inAddress};
  listener.proc = inListener;
  listener.clientData = inClientData;
  return State::shared().addListener(std::move(listener));
}

OSStatus AudioObjectRemovePropertyListener(AudioObjectID inObjectID,
                                           const AudioObjectPropertyAddress* inAddress,
                                           AudioObjectPropertyListenerProc inListener, void* inClientData) {
  if (!inAddress || !inListener) return kAudio_ParamError;
  const AudioObjectPropertyAddress address = *inAddress;
  // Removal does not ask the server. It matches kind, object, proc, client data and the whole
  // address compared bytewise, so a listener added with a wildcard scope is removed only by that
  // same wildcard address. Only the first match goes, so a listener added twice needs two
  // removals.
  return State::shared().removeListener([&](const Listener& listener) {
    return listener.kind == Listener::Kind::Proc && listener.objectID == inObjectID &&
           listener.proc == inListener && listener.clientData == inClientData &&
           std::memcmp(&listener.address, &address, sizeof address) == 0;
  });
}

OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID,
                                             const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener) {
  if (!inAddress || !inListener) return kAudio_ParamError;
  if (!ObjectExists(inObjectID)) return kAudioHardwareBadObjectError;
  Listener listener{Listener::Kind::Block, inObjectID, *inAddress};
  // The block and queue kept here are what AudioObjectRemovePropertyListenerBlock compares, so
  // removal needs the same block reference and the same queue.
  listener.block = std::move(inListener);
  listener.queue = inDispatchQueue;
  return State::shared().addListener(std::move(listener));
}

OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID,
                                                const AudioObjectPropertyAddress* inAddress,
                                                dispatch_queue_t inDispatchQueue,
                                                AudioObjectPropertyListenerBlock inListener) {
  if (!inAddress || !inListener) return kAudio_ParamError;
  const AudioObjectPropertyAddress address = *inAddress;
  return State::shared().removeListener([&](const Listener& listener) {
    return listener.kind == Listener::Kind::Block && listener.objectID == inObjectID &&
           listener.block == inListener && listener.queue == inDispatchQueue &&
           std::memcmp(&listener.address, &address, sizeof address) == 0;
  });
}

OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID inPropertyID,
                                          AudioHardwarePropertyListenerProc inProc, void* inClientData) {
  if (!inProc) return kAudio_ParamError;
  // Listening needs the server: the process connects now, as its other calls do.
  if (!ObjectExists(kAudioObjectSystemObject)) return kAudioHardwareNotRunningError;
  // Built as a global, main-element address for the selector, then widened below.
  Listener listener{Listener::Kind::Hardware, kAudioObjectSystemObject, SystemAddress(inPropertyID)};
  listener.hardwareProc = inProc;
  listener.clientData = inClientData;
  // The older call listens to every scope and element of the property.
  listener.address.mScope = kAudioObjectPropertyScopeWildcard;
  listener.address.mElement = kAudioObjectPropertyElementWildcard;
  return State::shared().addListener(std::move(listener));
}

// Removal matches only kind, proc and selector, ignoring client data. The first such listener
// found is the one removed.
OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID inPropertyID,
                                             AudioHardwarePropertyListenerProc inProc) {
  if (!inProc) return kAudio_ParamError;
  // No match gives kAudioHardwareUnknownPropertyError from State::removeListener.
  return State::shared().removeListener([&](const Listener& listener) {
    return listener.kind == Listener::Kind::Hardware && listener.hardwareProc == inProc &&
           listener.address.mSelector == inPropertyID;
  });
}

// Forwards to the object call on the system object with no qualifier, so the run loop property is
// still answered locally.
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData) {
  const AudioObjectPropertyAddress address = SystemAddress(inPropertyID);
  return AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, ioPropertyDataSize,
                                    outPropertyData);
}

// The same forwarding for setting, so setting the run loop selector here stores the process's run
// loop.
OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID inPropertyID, UInt32 inPropertyDataSize,
                                  const void* inPropertyData) {
  const AudioObjectPropertyAddress address = SystemAddress(inPropertyID);
  return AudioObjectSetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, inPropertyDataSize,
                                    inPropertyData);
}

// Drops the connection, stops every device's procs and waits for queued notifications to finish.
// Registered listeners stay and hear changes after the next connection.
OSStatus AudioHardwareUnload(void) {
  State::shared().unload();
  return kAudioHardwareNoError;
}

// ----- Device I/O -----

OSStatus AudioDeviceCreateIOProcID(AudioObjectID inDevice, AudioDeviceIOProc inProc, void* inClientData,
                                   AudioDeviceIOProcID* outIOProcID) {
  if (!inProc || !outIOProcID) return kAudio_ParamError;
  const AudioObjectPropertyAddress streams{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  // A device is recognised by its streams property. Any other object, or no server, gives
  // kAudioHardwareBadDeviceError.
  if (!AudioObjectHasProperty(inDevice, &streams)) return kAudioHardwareBadDeviceError;
  // deviceIO makes the device's record on first use, so creating a proc needs no earlier start.
  return State::shared().deviceIO(inDevice).createProc(inProc, inClientData, outIOProcID);
}

OSStatus AudioDeviceDestroyIOProcID(AudioObjectID inDevice, AudioDeviceIOProcID inIOProcID) {
  if (!inIOProcID) return kAudio_ParamError;
  // Stopping first ends the session if this was its last started proc, before the proc leaves the
  // list. The status of that stop is ignored, so a proc that never started can still be destroyed.
  State::shared().stopDevice(inDevice, inIOProcID);
  return State::shared().deviceIO(inDevice).destroyProc(inIOProcID);
}

// A null proc id starts the device itself, counted separately from its procs (see
// DeviceIO::setStarted).
OSStatus AudioDeviceStart(AudioObjectID inDevice, AudioDeviceIOProcID inProcID) {
  return State::shared().startDevice(inDevice, inProcID);
}

OSStatus AudioDeviceStop(AudioObjectID inDevice, AudioDeviceIOProcID inProcID) {
  return State::shared().stopDevice(inDevice, inProcID);
}

OSStatus AudioDeviceGetCurrentTime(AudioObjectID inDevice, AudioTimeStamp* outTime) {
  if (!outTime) return kAudio_ParamError;
  // Current time is asked of the server through the connection, not read from a local session.
  return State::shared().withConnection(
      [&](Connection& connection) { return connection.getCurrentTime(inDevice, outTime); });
}

namespace {

// Called through the platform hook. State drops the current connection first, so the next call
// connects through the new factory.
void setConnectionFactory(const HALClient::ConnectionFactory* factory) {
  State::shared().setFactory(factory);
}

// Registration runs during static initialisation. The bool only keeps the result so the call has
// somewhere to go.
[[maybe_unused]] const bool sConnectionFactoryHook =
    CFPlatform::registerHook<HALClient::SetConnectionFactory>(HALClient::kSetConnectionFactoryHook,
                                                              &setConnectionFactory);

}  // namespace
