/*
 * Runs one driver device's I/O for the server's clients: a session per client, each with an
 * endpoint that owns its buffers, is cycled in fixed buffer-sized steps of device sample time.
 * Three locks split the work: mControlLock orders session and configuration changes and is held
 * across the driver's StartIO and StopIO, mIOLock guards what a cycle reads, and mTimeLock guards
 * the snapshot that currentTime reads. When they nest they are taken in that order. Cycles come
 * from a real-time thread under a real clock, or from nextCycleHostTime and runNextCycle under a
 * manual one.
 */
#include "ServerDevice.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../backend/IOSharedMemory.h"
#include "DriverProperties.h"

namespace AudioServer {

ServerDevice::ServerDevice(std::shared_ptr<LoadedDriver> driver, AudioObjectID localID,
                           AudioObjectID globalID, HostClock& clock)
    : mDriver(std::move(driver)), mLocalID(localID), mGlobalID(globalID), mClock(clock) {}

// Removing every session also stops the thread once the last one goes.
ServerDevice::~ServerDevice() { removeAllSessions(); }

// The driver is read holding only mControlLock, and the result applied under mIOLock, so cycles
// wait only for the swap.
void ServerDevice::readConfiguration(const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal) {
  std::lock_guard<std::mutex> control(mControlLock);
  Configuration configuration = readDriverConfiguration(globalIDOfLocal);
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  applyConfigurationLocked(configuration);
}

ServerDevice::Configuration ServerDevice::readDriverConfiguration(
    const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal) const {
  auto readStreams = [&](AudioObjectPropertyScope scope) {
    std::vector<StreamRecord> streams;
    for (AudioObjectID stream : readDriverIDList(*mDriver, mLocalID, kAudioDevicePropertyStreams, scope)) {
      AudioStreamBasicDescription format{};
      readDriverValue(*mDriver, stream, kAudioStreamPropertyVirtualFormat, kAudioObjectPropertyScopeGlobal,
                      format);
      // Each stream gets its server id through the callback as it is read, and its channel count
      // from its virtual format.
      streams.push_back({stream, globalIDOfLocal(stream), format.mChannelsPerFrame});
    }
    return streams;
  };
  Configuration configuration;
  configuration.inputStreams = readStreams(kAudioObjectPropertyScopeInput);
  configuration.outputStreams = readStreams(kAudioObjectPropertyScopeOutput);
  UInt32 widest = 0;
  for (const StreamRecord& stream : configuration.outputStreams) widest = std::max(widest, stream.channels);
  // One silence buffer serves every output stream, so it is sized for the widest. Example: outputs
  // of 2 and 6 channels give 6 × kMaxFrames zeroed floats.
  configuration.silence.assign(size_t(AudioServerProtocol::kMaxFrames) * widest, 0.0f);
  readDriverValue(*mDriver, mLocalID, kAudioDevicePropertySafetyOffset, kAudioObjectPropertyScopeInput,
                  configuration.inputSafetyOffset);
  readDriverValue(*mDriver, mLocalID, kAudioDevicePropertySafetyOffset, kAudioObjectPropertyScopeOutput,
                  configuration.outputSafetyOffset);
  readDriverValue(*mDriver, mLocalID, kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                  configuration.nominalSampleRate);
  return configuration;
}

void ServerDevice::applyConfigurationLocked(Configuration& configuration) {
  // Swapping hands the old lists back to the caller's Configuration, which is destroyed after the
  // caller's mIOLock guard, so their memory is freed outside mIOLock.
  mInputStreams.swap(configuration.inputStreams);
  mOutputStreams.swap(configuration.outputStreams);
  mSilence.swap(configuration.silence);
  mInputSafetyOffset = configuration.inputSafetyOffset;
  mOutputSafetyOffset = configuration.outputSafetyOffset;
  mNominalSampleRate = configuration.nominalSampleRate;
  // The clock model starts over at the new rate, and mResync makes the next cycle realign to it.
  mClockModel.reset(mNominalSampleRate, 1e9);
  mResync = true;
  publishTimeLocked();
}

std::vector<StreamRecord> ServerDevice::streams(bool input) const {
  std::lock_guard<std::mutex> control(mControlLock);
  return input ? mInputStreams : mOutputStreams;
}

DeviceLayout ServerDevice::layout() const {
  std::lock_guard<std::mutex> control(mControlLock);
  DeviceLayout layout;
  for (const StreamRecord& stream : mInputStreams) layout.inputChannels.push_back(stream.channels);
  for (const StreamRecord& stream : mOutputStreams) layout.outputChannels.push_back(stream.channels);
  return layout;
}

UInt32 ServerDevice::bufferFrameSize() const {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  return mBufferFrames;
}

bool ServerDevice::setBufferFrameSize(UInt32 frames) {
  // Out-of-range sizes are refused with false. A new size takes effect from the next cycle, which
  // reads mBufferFrames once at its start.
  if (frames < kMinIOBufferFrames || frames > kMaxIOBufferFrames) return false;
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  mBufferFrames = frames;
  return true;
}

// ----- Sessions -----

// The driver may log or take its time here: never under the I/O lock.
OSStatus ServerDevice::startSessionIO(UInt32 clientID) {
  return mDriver->calls().StartIO(mDriver->ref(), mLocalID, clientID);
}

void ServerDevice::stopSessionIO(UInt32 clientID) {
  mDriver->calls().StopIO(mDriver->ref(), mLocalID, clientID);
}

void ServerDevice::replaceSessions(SessionList& sessions) {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  // Going from no sessions to some forces a resync so the first cycle aligns to the present. The
  // old list comes back in sessions and is released by the caller after mIOLock is let go.
  if (mSessions.empty()) mResync = true;
  mSessions.swap(sessions);
  publishTimeLocked();
}

OSStatus ServerDevice::addSession(UInt32 clientID, std::unique_ptr<IOSessionEndpoint> endpoint) {
  std::lock_guard<std::mutex> control(mControlLock);
  // A client already in session gets success without a second StartIO.
  for (const std::shared_ptr<Session>& session : mSessions) {
    if (session->clientID == clientID) return kAudioHardwareNoError;
  }
  const OSStatus status = startSessionIO(clientID);
  // If the driver's StartIO fails nothing changes, and the endpoint is destroyed on return.
  if (status != kAudioHardwareNoError) return status;
  SessionList sessions;
  sessions.reserve(mSessions.size() + 1);
  // The new list is a copy with the session appended, swapped in whole so a cycle sees either the
  // old list or the new one.
  sessions = mSessions;
  sessions.push_back(std::shared_ptr<Session>(new Session{clientID, std::move(endpoint)}));
  // The cycles run the session from the next one on, after the driver started its I/O.
  replaceSessions(sessions);
  startThreadIfNeeded();
  return kAudioHardwareNoError;
}

OSStatus ServerDevice::removeSession(UInt32 clientID) {
  std::lock_guard<std::mutex> control(mControlLock);
  auto found = std::find_if(mSessions.begin(), mSessions.end(), [&](const std::shared_ptr<Session>& session) {
    return session->clientID == clientID;
  });
  if (found == mSessions.end()) return kAudioHardwareNotRunningError;
  // This copy keeps the removed session alive after the list drops it, for its late-cycle count
  // and the final clock message.
  const std::shared_ptr<Session> removed = *found;
  SessionList sessions;
  sessions.reserve(mSessions.size());
  for (const std::shared_ptr<Session>& session : mSessions) {
    if (session != removed) sessions.push_back(session);
  }
  const bool last = sessions.empty();
  DeviceClockState stopped;
  {
    std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
    mSessions.swap(sessions);
    publishTimeLocked();
    // The clock state is captured while still under mIOLock, for the stopped message below.
    stopped = mClockModel.state();
  }
  // No cycle runs the session any more: the driver stops its I/O after the last one.
  if (removed->lateCycles) mEndedLateCycles[clientID] += removed->lateCycles;
  stopSessionIO(clientID);
  if (last) {
    // Only the last session's endpoint gets the stopped state. Joining the thread under
    // mControlLock cannot deadlock on it, since the thread takes mIOLock and mTimeLock but never
    // mControlLock.
    stopped.running = false;
    removed->endpoint->publishClock(stopped);
    stopThread();
  }
  return kAudioHardwareNoError;
}

void ServerDevice::removeAllSessions() {
  std::vector<UInt32> clients;
  {
    std::lock_guard<std::mutex> control(mControlLock);
    // Ids are copied first because each removeSession takes mControlLock itself.
    for (const std::shared_ptr<Session>& session : mSessions) clients.push_back(session->clientID);
  }
  for (UInt32 client : clients) removeSession(client);
}

bool ServerDevice::hasSession(UInt32 clientID) const {
  std::lock_guard<std::mutex> control(mControlLock);
  return std::any_of(mSessions.begin(), mSessions.end(),
                     [&](const std::shared_ptr<Session>& session) { return session->clientID == clientID; });
}

UInt64 ServerDevice::lateCycles(UInt32 clientID) const {
  std::lock_guard<std::mutex> control(mControlLock);
  UInt64 total = 0;
  {
    std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
    for (const std::shared_ptr<Session>& session : mSessions) {
      if (session->clientID == clientID) total += session->lateCycles;
    }
  }
  auto ended = mEndedLateCycles.find(clientID);
  return total + (ended == mEndedLateCycles.end() ? 0 : ended->second);
}

bool ServerDevice::running() const {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  return !mSessions.empty();
}

// ----- Clock -----

bool ServerDevice::refreshClockLocked() {
  // Asks the driver for its zero time stamp in the first session's name and feeds it to the clock
  // model; a failed call, or no cycling, leaves the model alone and reports no new time line.
  // Callers turn a true result into mResync.
  if (!cyclingLocked()) return false;
  Float64 sampleTime = 0;
  UInt64 hostTime = 0;
  UInt64 seed = 0;
  if (mDriver->calls().GetZeroTimeStamp(mDriver->ref(), mLocalID, mSessions.front()->clientID, &sampleTime,
                                        &hostTime, &seed) != kAudioHardwareNoError) {
    return false;
  }
  const DeviceClockState before = mClockModel.state();
  const bool newTimeLine = mClockModel.update(sampleTime, hostTime, seed);
  const DeviceClockState after = mClockModel.state();
  // Sessions are sent the model's state only when the time line or the zero sample time moved.
  if (newTimeLine || after.zeroSampleTime != before.zeroSampleTime) {
    for (const std::shared_ptr<Session>& session : mSessions) session->endpoint->publishClock(after);
  }
  publishTimeLocked();
  return newTimeLine;
}

void ServerDevice::publishTimeLocked() {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mTimeLock);
  // currentTime reads only this copy, under mTimeLock, so it never waits for a cycle holding
  // mIOLock.
  mTimeClock = mClockModel;
  mTimeRunning = !mSessions.empty();
}

// The first cycle of a time line comes at the next whole buffer of device time, and never
// before the input time of a cycle would be sample 0.
Float64 ServerDevice::firstCycleSampleTimeLocked(uint64_t hostNow) const {
  // Example: with 512 frames and an input safety offset of 32, at sample 1000 the first cycle is
  // 1024; at sample 100 it is 544, whose input time 544 − 512 − 32 is 0.
  const Float64 now = mClockModel.sampleTimeAt(hostNow);
  const Float64 aligned = std::ceil(now / mBufferFrames) * mBufferFrames;
  return std::max(aligned, Float64(mBufferFrames + mInputSafetyOffset));
}

OSStatus ServerDevice::currentTime(AudioTimeStamp* outTime) {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mTimeLock);
  // A stopped device or a clock model not yet valid gives kAudioHardwareNotRunningError.
  if (!mTimeRunning || !mTimeClock.valid()) return kAudioHardwareNotRunningError;
  *outTime = mTimeClock.timeStamp(mTimeClock.sampleTimeAt(mClock.now()));
  return kAudioHardwareNoError;
}

// ----- Cycles -----

void ServerDevice::runOperationLocked(Session& session, UInt32 operation,
                                      const AudioServerPlugInIOCycleInfo& info, bool input,
                                      Float32* outputs) {
  const AudioServerPlugInDriverInterface& calls = mDriver->calls();
  Boolean willDo = false;
  Boolean inPlace = true;
  // A driver that errors in WillDoIOOperation or declines skips the whole operation, Begin and End
  // included; the in-place answer is not used.
  if (calls.WillDoIOOperation(mDriver->ref(), mLocalID, session.clientID, operation, &willDo, &inPlace) !=
          kAudioHardwareNoError ||
      !willDo) {
    return;
  }
  const UInt32 frames = info.mNominalIOBufferFrameSize;
  calls.BeginIOOperation(mDriver->ref(), mLocalID, session.clientID, operation, frames, &info);
  const std::vector<StreamRecord>& streams = input ? mInputStreams : mOutputStreams;
  for (UInt32 i = 0; i < streams.size(); ++i) {
    // When an override buffer is passed, every output stream gets that same buffer.
    Float32* buffer = input     ? session.endpoint->inputBuffer(i)
                      : outputs ? outputs
                                : session.endpoint->outputBuffer(i);
    calls.DoIOOperation(mDriver->ref(), mLocalID, streams[i].localID, session.clientID, operation, frames,
                        &info, buffer, nullptr);
  }
  calls.EndIOOperation(mDriver->ref(), mLocalID, session.clientID, operation, frames, &info);
}

void ServerDevice::runCycleLocked(Float64 sampleTime, uint64_t deadline) {
  // The frame count is read once so a buffer size change lands between cycles.
  const UInt32 frames = mBufferFrames;
  IOCycle cycle{};
  cycle.counter = ++mCycleCounter;
  cycle.frames = frames;
  cycle.now = mClockModel.timeStamp(sampleTime);
  // Example: at sample 1024 with 512 frames and safety offsets of 32 in and 32 out, input time is
  // 480 and output time 1568.
  cycle.inputTime = mClockModel.timeStamp(sampleTime - frames - mInputSafetyOffset);
  cycle.outputTime = mClockModel.timeStamp(sampleTime + mOutputSafetyOffset + frames);

  AudioServerPlugInIOCycleInfo info{};
  info.mIOCycleCounter = cycle.counter;
  info.mNominalIOBufferFrameSize = frames;
  info.mInputTime = cycle.inputTime;
  info.mOutputTime = cycle.outputTime;
  info.mCurrentTime = cycle.now;
  info.mMainHostTicksPerFrame = mClockModel.hostTicksPerFrame();
  info.mDeviceHostTicksPerFrame = mClockModel.hostTicksPerFrame();

  // First pass: every session's input is read and its cycle begun before any session is waited on,
  // so all clients work on the cycle at once.
  for (const std::shared_ptr<Session>& each : mSessions) {
    Session& session = *each;
    // A client that finished the last cycle after its deadline is heard now: its output is due
    // at that cycle's output time, which every reader's input time reaches only a cycle later.
    if (session.outputPending && session.endpoint->finishCycle(0))
      runOperationLocked(session, kAudioServerPlugInIOOperationWriteMix, session.pendingCycle, false);
    // The pending flag clears either way, so late output not finished by now is dropped.
    session.outputPending = false;
    for (UInt32 i = 0; i < mInputStreams.size(); ++i) {
      // Input buffers are zeroed first so streams the driver does not fill reach the client as
      // silence.
      std::memset(session.endpoint->inputBuffer(i), 0, sizeof(Float32) * frames * mInputStreams[i].channels);
    }
    runOperationLocked(session, kAudioServerPlugInIOOperationReadInput, info, true);
    for (UInt32 i = 0; i < mOutputStreams.size(); ++i) {
      std::memset(session.endpoint->outputBuffer(i), 0,
                  sizeof(Float32) * frames * mOutputStreams[i].channels);
    }
    session.endpoint->beginCycle(cycle);
  }
  // Second pass: each session's finishCycle is given the same deadline, in list order.
  for (const std::shared_ptr<Session>& each : mSessions) {
    Session& session = *each;
    if (session.endpoint->finishCycle(deadline)) {
      runOperationLocked(session, kAudioServerPlugInIOOperationWriteMix, info, false);
      continue;
    }
    // A client that missed its deadline is silent for now, and the driver still sees its write;
    // what it gives before the next cycle is mixed in then. It may be writing its buffers at
    // this moment, so the driver is given silence of the server's own instead of them.
    ++session.lateCycles;
    session.outputPending = true;
    session.pendingCycle = info;
    runOperationLocked(session, kAudioServerPlugInIOOperationWriteMix, info, false, mSilence.data());
  }
}

uint64_t ServerDevice::nextCycleHostTime() {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  // Idle devices and a clock model not yet valid give UINT64_MAX, which advanceClock never picks.
  if (!cyclingLocked()) return UINT64_MAX;
  if (refreshClockLocked()) mResync = true;
  if (!mClockModel.valid()) return UINT64_MAX;
  if (mResync) {
    mNextCycleSampleTime = firstCycleSampleTimeLocked(mClock.now());
    mResync = false;
  }
  return mClockModel.hostTimeAt(mNextCycleSampleTime);
}

void ServerDevice::runNextCycle() {
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  // A pending resync means nextCycleHostTime has not placed the cycle yet, so nothing runs; a new
  // time line found below also skips the cycle.
  if (!cyclingLocked() || mResync) return;
  if (refreshClockLocked()) {
    mResync = true;
    return;
  }
  runCycleLocked(mNextCycleSampleTime, UINT64_MAX);
  mNextCycleSampleTime += mBufferFrames;
}

void ServerDevice::startThreadIfNeeded() {
  // Under a manual clock no thread is made; the server drives cycles through advanceClock.
  if (mClock.isManual() || mThread.joinable()) return;
  mStopThread = false;
  mWaiter.reset();
  mThread = std::thread([this] { threadMain(); });
}

void ServerDevice::stopThread() {
  if (!mThread.joinable()) return;
  // The flag and the wake let a waiting thread leave both its wait and its loop before join
  // returns.
  mStopThread = true;
  mWaiter.wake();
  mThread.join();
}

void ServerDevice::threadMain() {
  pthread_setname_np(pthread_self(), "audio I/O");
  AudioRealTime::PromoteCurrentThread(AudioRealTime::kServerPriority);
  // A cycle that falls this far behind is dropped rather than caught up in a burst.
  constexpr Float64 kOverloadCycles = 4;
  while (!mStopThread) {
    uint64_t wake = 0;
    {
      std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
      if (refreshClockLocked()) mResync = true;
      if (!mClockModel.valid() || !cyclingLocked()) {
        // With no valid clock or nothing to cycle, the thread looks again a fixed 1'000'000 host
        // ticks later.
        wake = mClock.now() + 1'000'000;
      } else {
        if (mResync) {
          mNextCycleSampleTime = firstCycleSampleTimeLocked(mClock.now());
          mResync = false;
        }
        wake = mClockModel.hostTimeAt(mNextCycleSampleTime);
      }
    }
    // A false result from the wait ends the thread.
    if (!mWaiter.waitUntil(wake)) break;
    std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
    // State is checked again after the wait, since sessions, configuration or the clock may have
    // changed while the lock was free.
    if (!cyclingLocked() || mResync || !mClockModel.valid()) continue;
    if (refreshClockLocked()) {
      mResync = true;
      continue;
    }
    const Float64 behind = mClockModel.sampleTimeAt(mClock.now()) - mNextCycleSampleTime;
    // Example: with 512-frame buffers a cycle more than 2048 samples late triggers a resync to the
    // next whole buffer instead of running the missed cycles.
    if (behind > kOverloadCycles * mBufferFrames) {
      mResync = true;
      continue;
    }
    const uint64_t cycleHost = mClockModel.hostTimeAt(mNextCycleSampleTime);
    // Clients get three quarters of a buffer past the cycle's host time: 384 frames' worth of host
    // ticks at 512 frames.
    const uint64_t deadline = cycleHost + uint64_t(0.75 * mBufferFrames * mClockModel.hostTicksPerFrame());
    runCycleLocked(mNextCycleSampleTime, deadline);
    mNextCycleSampleTime += mBufferFrames;
  }
}

// ----- Configuration changes -----

OSStatus ServerDevice::performConfigurationChange(
    UInt64 action, void* info, const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal) {
  // mControlLock is held throughout, so no session is added or removed mid-change; the flag is set
  // under mIOLock, where the cycle code reads its state.
  std::lock_guard<std::mutex> control(mControlLock);
  {
    std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
    mChangingConfiguration = true;
  }
  // The cycles stand still meanwhile, without waiting for the driver's calls.
  for (const std::shared_ptr<Session>& session : mSessions) stopSessionIO(session->clientID);
  const OSStatus status =
      mDriver->calls().PerformDeviceConfigurationChange(mDriver->ref(), mLocalID, action, info);
  // Each session's I/O is restarted before the new configuration is read; the StartIO results are
  // not checked.
  for (const std::shared_ptr<Session>& session : mSessions) startSessionIO(session->clientID);
  Configuration configuration = readDriverConfiguration(globalIDOfLocal);
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mIOLock);
  // Applying resets the clock model and sets mResync, so cycles restart aligned to the new rate;
  // the status returned is the driver's answer to the change.
  applyConfigurationLocked(configuration);
  mChangingConfiguration = false;
  return status;
}

}  // namespace AudioServer
