/*
 * Holds at most one play-through between an input and an output device, and keeps it in step with
 * the input device's format. Every method takes one recursive mutex, so nested calls on the same
 * thread can lock again: ResetPlayThrough calls DeletePlayThrough and CreatePlayThrough, and
 * FormatChanged calls FollowsDeviceFormats and ResetPlayThrough. Creating a play-through starts a
 * configuration listener on the input device, and deleting one ends it. A format change either
 * goes to the client's handler or, if there is none, rebuilds the play-through in place when its
 * units no longer follow the devices. The accessors give 0, nullptr or kAudioObjectUnknown while
 * no play-through exists.
 */
#include "CAPlayThroughHost.h"

#include <URequirements.h>

#include "NQCoreAudioDevice.h"
#include "NQCoreAudioProperties.h"

using NQCoreAudio::Device;
using Guard = std::lock_guard<std::recursive_mutex>;

CAPlayThroughHost::CAPlayThroughHost(AudioDeviceID inputDeviceID, AudioDeviceID outputDeviceID) {
  CreatePlayThrough(inputDeviceID, outputDeviceID);
}

CAPlayThroughHost::~CAPlayThroughHost() {
  {
    Guard guard(mLock);
    if (mPlayThrough) DeletePlayThrough();
    // This also ends listening when no play-through was left to delete.
    mListener.EndListeningIfListening();
  }
}

OSStatus CAPlayThroughHost::CreatePlayThrough(AudioDeviceID inInputDeviceID, AudioDeviceID inOutputDeviceID) {
  Guard guard(mLock);
  // An unknown id on either side is not an error: the host is simply left without a play-through,
  // and HasPlayThrough reports false.
  if (inInputDeviceID == kAudioObjectUnknown || inOutputDeviceID == kAudioObjectUnknown) return noErr;
  if (!REQUIREMENT(Device::IsValidDeviceID(inInputDeviceID)) ||
                   !REQUIREMENT(Device::IsValidDeviceID(inOutputDeviceID)))
    return kAudioHardwareBadDeviceError;
  OSStatus status = noErr;
  mPlayThrough = CADeviceInputPlaythrough::CreateInstance(inInputDeviceID, inOutputDeviceID, &status);
  // If creation fails, the factory's status is returned and no listener is started.
  if (!REQUIRED_NOT_NULL(mPlayThrough.get())) return status;
  // Only the input side of the input device is watched. The notification arrives on the listener's
  // own queue, not the caller's thread.
  mListener.BeginListening(inInputDeviceID, kAudioObjectPropertyScopeInput,
                           [this](AudioDeviceID) { FormatChanged(); });
  return noErr;
}

void CAPlayThroughHost::DeletePlayThrough() {
  Guard guard(mLock);
  if (!REQUIRED_NOT_NULL(mPlayThrough.get())) return;
  mPlayThrough->Stop();
  // Listening ends before the play-through is released.
  mListener.EndListening();
  mPlayThrough.reset();
}

void CAPlayThroughHost::SetFormatChangeHandler(std::function<void()> handler) {
  Guard guard(mLock);
  mFormatChangeHandler = std::move(handler);
}

void CAPlayThroughHost::FormatChanged() {
  // The handler is copied under the lock and called after the lock is released, so the handler
  // does not run while this thread holds the lock.
  std::function<void()> handler;
  {
    Guard guard(mLock);
    handler = mFormatChangeHandler;
  }
  if (handler) {
    handler();
    return;
  }
  Guard guard(mLock);
  // Without a handler, the play-through is rebuilt here, on the listener's queue, and only when a
  // unit has stopped following its device's format.
  if (!FollowsDeviceFormats()) ResetPlayThrough();
}

bool CAPlayThroughHost::FollowsDeviceFormats() {
  Guard guard(mLock);
  return mPlayThrough && NQCoreAudio::UnitFollowsDevice(mPlayThrough->GetInputAudioUnit(), true) &&
         NQCoreAudio::UnitFollowsDevice(mPlayThrough->GetOutputAudioUnit(), false);
}

void CAPlayThroughHost::ResetPlayThrough() {
  Guard guard(mLock);
  if (!REQUIRED_NOT_NULL(mPlayThrough.get())) return;
  const AudioDeviceID inputDeviceID = mPlayThrough->GetInputDevice();
  const AudioDeviceID outputDeviceID = mPlayThrough->GetOutputDeviceID();
  // The running state is read before the play-through is deleted, so a rebuild of a running
  // play-through starts again. If the rebuild fails, nothing is started.
  const bool wasRunning = mPlayThrough->IsRunning();
  DeletePlayThrough();
  CreatePlayThrough(inputDeviceID, outputDeviceID);
  if (mPlayThrough && wasRunning) mPlayThrough->Start();
}

OSStatus CAPlayThroughHost::Start() {
  Guard guard(mLock);
  if (!REQUIRED_NOT_NULL(mPlayThrough.get())) return noErr;
  return mPlayThrough->Start();
}

OSStatus CAPlayThroughHost::Stop() {
  Guard guard(mLock);
  if (!REQUIRED_NOT_NULL(mPlayThrough.get())) return noErr;
  return mPlayThrough->Stop();
}

bool CAPlayThroughHost::IsRunning() {
  Guard guard(mLock);
  return mPlayThrough && mPlayThrough->IsRunning();
}

bool CAPlayThroughHost::HasPlayThrough() {
  Guard guard(mLock);
  return mPlayThrough != nullptr;
}

Float32 CAPlayThroughHost::GetInputLevel() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetInputLevel() : 0;
}

Float64 CAPlayThroughHost::GetVarispeedRate() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetVarispeedRate() : 0;
}

SInt64 CAPlayThroughHost::GetInToOutSampleOffset() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetInToOutSampleOffset() : 0;
}

AudioUnit CAPlayThroughHost::GetInputAudioUnit() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetInputAudioUnit() : nullptr;
}

AudioUnit CAPlayThroughHost::GetOutputAudioUnit() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetOutputAudioUnit() : nullptr;
}

AudioDeviceID CAPlayThroughHost::GetInputDeviceID() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetInputDevice() : kAudioObjectUnknown;
}

AudioDeviceID CAPlayThroughHost::GetOutputDeviceID() {
  Guard guard(mLock);
  return mPlayThrough ? mPlayThrough->GetOutputDeviceID() : kAudioObjectUnknown;
}
