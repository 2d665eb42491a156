/*
 * Watches one device for format changes on one side (input, or any other scope taken as output)
 * and calls a client block with the device's id. Registrations are made both on the device's
 * stream format and on the physical format of each of its streams on that side. All of them share
 * one listener block and one serial dispatch queue, created once for the object's life. Because a
 * listener block can be removed only with the same block and queue it was added with, those two
 * are kept. The watched stream ids are kept too, so the same registrations can be taken off again.
 * The block, device id and scope are shared with the queue under mLock. Notify copies them under
 * the lock and calls the client outside it.
 */
#include "NQCADeviceConfigurationListener.h"

#include <URequirements.h>

#include "NQCoreAudioDevice.h"
#include "NQCoreAudioProperties.h"

using NQCoreAudio::Device;

namespace {

// The streams of the device whose direction is the side's (1 input, 0 output).
template <class Visit>
void for_each_device_stream_with_scope_and_direction(AudioDeviceID deviceID, AudioObjectPropertyScope scope,
                                                     Visit visit) {
  // If the stream list cannot be read, nothing is visited and there is nothing to free.
  UInt32 size = 0;
  void* storage = nullptr;
  if (NQCoreAudio::ObjectGetScopedPropertyDataOfType(deviceID, kAudioDevicePropertyStreams, scope, size,
                                                     storage) != noErr)
    return;
  REQUIREMENT(size % sizeof(AudioObjectID) == 0);
  const auto* streams = static_cast<const AudioObjectID*>(storage);
  // kAudioStreamPropertyDirection is 1 for an input stream and 0 for an output stream.
  const UInt32 useInputStreamDirection = scope == kAudioObjectPropertyScopeInput ? 1 : 0;
  for (UInt32 i = 0; i < size / sizeof(AudioObjectID); ++i) {
    UInt32 isInputStreamDirection = 0;
    // A stream whose direction cannot be read is skipped rather than watched.
    if (NQCoreAudio::ObjectGetGlobalProperty(streams[i], kAudioStreamPropertyDirection,
                                             isInputStreamDirection) != noErr)
      continue;
    if (!REQUIREMENT(isInputStreamDirection == useInputStreamDirection)) continue;
    visit(streams[i]);
  }
  // The storage is freed only on the path where the fetch succeeded.
  NQCoreAudio::ObjectDeletePropertyData(storage);
}

// Any scope other than input, global included, maps to the output scope.
AudioObjectPropertyScope SideScope(AudioObjectPropertyScope scope) {
  return scope == kAudioObjectPropertyScopeInput ? kAudioObjectPropertyScopeInput
                                                 : kAudioObjectPropertyScopeOutput;
}

}  // namespace

NQCADeviceConfigurationListener::NQCADeviceConfigurationListener() { ConstructQueueListeners(); }

NQCADeviceConfigurationListener::~NQCADeviceConfigurationListener() {
  EndListeningIfListening();
  {
    std::lock_guard<std::mutex> guard(mLock);
    mNotifyWithBlock.reset();
  }
  // The queue is drained only after the registrations are removed and the client block dropped, so
  // no further notification reaches the client.
  DestructQueueListeners();
}

void NQCADeviceConfigurationListener::ConstructQueueListeners() {
  // A null attribute makes the queue serial, so notifications never overlap each other.
  mStreamListenerQueue =
      dispatch_queue_create("NQCADeviceConfigurationListener.StreamListenerQueue", nullptr);
  REQUIRED_NOT_NULL(mStreamListenerQueue);
  mStreamListenerBlock =
      AudioObjectPropertyListenerBlock([this](UInt32, const AudioObjectPropertyAddress*) { Notify(); });
}

void NQCADeviceConfigurationListener::DestructQueueListeners() {
  // An empty synchronous block returns only when every notification queued before it has finished,
  // so none of them can use this object after it is gone.
  if (REQUIRED_NOT_NULL(mStreamListenerQueue)) dispatch_sync(mStreamListenerQueue, [] {});
  mStreamListenerBlock = nullptr;
  if (mStreamListenerQueue) dispatch_release(mStreamListenerQueue);
  mStreamListenerQueue = nullptr;
}

void NQCADeviceConfigurationListener::Notify() {
  // The client is called outside mLock. mLock is a non-recursive mutex, so a client that calls
  // BeginListening or EndListening from inside the block would otherwise deadlock.
  std::shared_ptr<const NotifyBlock> block;
  AudioDeviceID deviceID = kAudioObjectUnknown;
  {
    std::lock_guard<std::mutex> guard(mLock);
    block = mNotifyWithBlock;
    deviceID = mNotifyWithDeviceID;
  }
  const void* pThis_mNotifyWithBlock = block.get();
  // After EndListening, a notification that was already queued finds no block and returns here.
  if (!REQUIRED_NOT_NULL(pThis_mNotifyWithBlock)) return;
  (*block)(deviceID);
}

AudioDeviceID NQCADeviceConfigurationListener::GetDeviceID() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mNotifyWithDeviceID;
}

void NQCADeviceConfigurationListener::BeginListening(AudioDeviceID deviceID, AudioObjectPropertyScope scope,
                                                     NotifyBlock block) {
  // Registrations of a device watched before are removed first: once the device is
  // forgotten they could never be removed again.
  EndListeningIfListening();
  {
    std::lock_guard<std::mutex> guard(mLock);
    // The block is stored even if the device then proves invalid. In that case the device id stays
    // unknown, nothing is registered, and EndListeningIfListening treats the object as not
    // listening.
    mNotifyWithBlock = block ? std::make_shared<const NotifyBlock>(std::move(block)) : nullptr;
    mNotifyWithDeviceID = kAudioObjectUnknown;
  }
  if (!REQUIRED_NOT_NULL(mStreamListenerQueue)) return;
  if (!REQUIREMENT(Device::IsValidDeviceID(deviceID))) return;
  {
    std::lock_guard<std::mutex> guard(mLock);
    mNotifyWithDeviceID = deviceID;
    mNotifyWithScope = scope;
  }
  AddDeviceListeners(deviceID, scope);
}

void NQCADeviceConfigurationListener::EndListening() {
  AudioDeviceID deviceID = kAudioObjectUnknown;
  AudioObjectPropertyScope scope = kAudioObjectPropertyScopeInput;
  {
    std::lock_guard<std::mutex> guard(mLock);
    deviceID = mNotifyWithDeviceID;
    scope = mNotifyWithScope;
  }
  // Registrations are removed outside the lock, using the id and scope copied out under it. The
  // state is cleared even when the removal is skipped.
  if (REQUIRED_NOT_NULL(mStreamListenerQueue) && REQUIREMENT(Device::IsValidDeviceID(deviceID)))
    RemoveDeviceListeners(deviceID, scope);
  std::lock_guard<std::mutex> guard(mLock);
  mNotifyWithDeviceID = kAudioObjectUnknown;
  mNotifyWithScope = kAudioObjectPropertyScopeInput;
  mNotifyWithBlock.reset();
}

void NQCADeviceConfigurationListener::EndListeningIfListening() {
  // An unknown device id means nothing is being listened to.
  if (GetDeviceID() != kAudioObjectUnknown) EndListening();
}

void NQCADeviceConfigurationListener::AddDeviceListeners(AudioDeviceID deviceID,
                                                         AudioObjectPropertyScope scope) {
  if (!REQUIRED_NOT_NULL(mStreamListenerQueue) || !REQUIREMENT(mStreamListenerBlock)) return;
  if (!REQUIREMENT(Device::IsValidDeviceID(deviceID))) return;
  // The device's format on the side it is watched on.
  const AudioObjectPropertyAddress format{kAudioDevicePropertyStreamFormat, SideScope(scope),
                                          kAudioObjectPropertyElementMain};
  // A failure here is reported, but the streams are still registered.
  REQUIRED_COREAUDIO(
      AudioObjectAddPropertyListenerBlock(deviceID, &format, mStreamListenerQueue, mStreamListenerBlock));
  std::vector<AudioObjectID> streams;
  for_each_device_stream_with_scope_and_direction(deviceID, SideScope(scope), [&](AudioObjectID stream) {
    const AudioObjectPropertyAddress physical{
        kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    // Only streams whose registration succeeded are recorded, so the removal later touches exactly
    // these.
    if (REQUIRED_COREAUDIO(AudioObjectAddPropertyListenerBlock(stream, &physical, mStreamListenerQueue,
                                                               mStreamListenerBlock)))
      streams.push_back(stream);
  });
  std::lock_guard<std::mutex> guard(mLock);
  // The list is replaced, not appended to, since BeginListening always ends the previous
  // registrations first.
  mWatchedStreams = std::move(streams);
}

void NQCADeviceConfigurationListener::RemoveDeviceListeners(AudioDeviceID deviceID,
                                                            AudioObjectPropertyScope scope) {
  const AudioObjectPropertyAddress format{kAudioDevicePropertyStreamFormat, SideScope(scope),
                                          kAudioObjectPropertyElementMain};
  REQUIRED_COREAUDIO(
      AudioObjectRemovePropertyListenerBlock(deviceID, &format, mStreamListenerQueue, mStreamListenerBlock));
  // The streams watched, not those the device lists now: a device that went (its server
  // restarted) lists none, and its streams' registrations would stay, to fire when streams of
  // the same ids come back.
  std::vector<AudioObjectID> streams;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Swapping empties the list, so a second removal finds no streams left to unregister.
    streams.swap(mWatchedStreams);
  }
  for (AudioObjectID stream : streams) {
    const AudioObjectPropertyAddress physical{
        kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    REQUIRED_COREAUDIO(AudioObjectRemovePropertyListenerBlock(stream, &physical, mStreamListenerQueue,
                                                              mStreamListenerBlock));
  }
}
