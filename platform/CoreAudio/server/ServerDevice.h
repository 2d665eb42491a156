#pragma once
// One device of a driver as the audio server runs it: its streams, its buffer size, its clock
// and its I/O. While at least one client runs I/O on it, the device has one I/O thread (or,
// under a manual clock, cycles that the clock's owner runs) that calls the driver's I/O
// operations for each client with that client's id.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../backend/RealTime.h"
#include "DeviceClock.h"
#include "HostClock.h"
#include "IOSession.h"
#include "LoadedDriver.h"

namespace AudioServer {

struct StreamRecord {
  AudioObjectID localID = 0;
  AudioObjectID globalID = 0;
  UInt32 channels = 0;
};

class ServerDevice {
 public:
  ServerDevice(std::shared_ptr<LoadedDriver> driver, AudioObjectID localID, AudioObjectID globalID,
               HostClock& clock);
  ~ServerDevice();
  ServerDevice(const ServerDevice&) = delete;
  ServerDevice& operator=(const ServerDevice&) = delete;

  const std::shared_ptr<LoadedDriver>& driver() const { return mDriver; }
  AudioObjectID localID() const { return mLocalID; }
  AudioObjectID globalID() const { return mGlobalID; }

  // Reads the streams, formats, safety offsets and rate from the driver.
  void readConfiguration(const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal);
  std::vector<StreamRecord> streams(bool input) const;
  DeviceLayout layout() const;

  UInt32 bufferFrameSize() const;
  // Takes effect from the next cycle; false for a size outside the allowed range.
  bool setBufferFrameSize(UInt32 frames);

  // Starts the client's I/O at the driver and runs its session from the next cycle.
  OSStatus addSession(UInt32 clientID, std::unique_ptr<IOSessionEndpoint> endpoint);
  // Stops it; kAudioHardwareNotRunningError when the client runs none here.
  OSStatus removeSession(UInt32 clientID);
  // Stops every session (the device is going away or the server stops).
  void removeAllSessions();
  bool hasSession(UInt32 clientID) const;
  // The cycles whose output the client did not give in time (heard as silence), over all its
  // sessions on the device.
  UInt64 lateCycles(UInt32 clientID) const;
  bool running() const;

  // Stops the I/O of every session at the driver, performs the change, reads the new
  // configuration and starts the I/O again.
  OSStatus performConfigurationChange(UInt64 action, void* info,
                                      const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal);

  OSStatus currentTime(AudioTimeStamp* outTime);

  // Under a manual clock: the host time of the next cycle, or UINT64_MAX when none runs; and
  // running that cycle.
  uint64_t nextCycleHostTime();
  void runNextCycle();

 private:
  struct Session {
    const UInt32 clientID;
    const std::unique_ptr<IOSessionEndpoint> endpoint;
    // Written by the cycles, under the I/O lock.
    UInt64 lateCycles = 0;
    // The last cycle went by before the client's output came; it is heard when it comes.
    bool outputPending = false;
    AudioServerPlugInIOCycleInfo pendingCycle{};
  };
  // The list the cycles walk. It is only ever replaced whole, by a control operation that made
  // the new one beforehand, so the I/O thread never waits for an allocation or a driver call.
  using SessionList = std::vector<std::shared_ptr<Session>>;

  // What the driver says of the device's streams, rate and safety offsets.
  struct Configuration {
    std::vector<StreamRecord> inputStreams;
    std::vector<StreamRecord> outputStreams;
    UInt32 inputSafetyOffset = 0;
    UInt32 outputSafetyOffset = 0;
    Float64 nominalSampleRate = 0;
    // Silence for the widest output stream's longest cycle: what the driver is given in place
    // of the output of a client that missed its deadline.
    std::vector<Float32> silence;
  };

  Configuration readDriverConfiguration(
      const std::function<AudioObjectID(AudioObjectID)>& globalIDOfLocal) const;
  // Takes the configuration's contents; it is left with the previous ones. Needs mIOLock.
  void applyConfigurationLocked(Configuration& configuration);
  // Puts the list in place; `sessions` is left with the previous one, to be let go after the
  // I/O lock. Needs mControlLock.
  void replaceSessions(SessionList& sessions);
  void threadMain();
  void startThreadIfNeeded();
  void stopThread();
  // Takes a zero time stamp from the driver; true when the time line changed. Needs mIOLock.
  bool refreshClockLocked();
  // The sample time of the first cycle of a time line. Needs mIOLock.
  Float64 firstCycleSampleTimeLocked(uint64_t hostNow) const;
  // Whether cycles may run and the driver's clock be read now. Needs mIOLock.
  bool cyclingLocked() const { return !mSessions.empty() && !mChangingConfiguration; }
  void runCycleLocked(Float64 sampleTime, uint64_t deadline);
  // The driver's operation on the session's buffers, or, given `outputs`, on those for the
  // output streams.
  void runOperationLocked(Session& session, UInt32 operation, const AudioServerPlugInIOCycleInfo& info,
                          bool input, Float32* outputs = nullptr);
  OSStatus startSessionIO(UInt32 clientID);
  void stopSessionIO(UInt32 clientID);
  void publishTimeLocked();

  const std::shared_ptr<LoadedDriver> mDriver;
  const AudioObjectID mLocalID;
  const AudioObjectID mGlobalID;
  HostClock& mClock;

  // Serialises the control operations: sessions added and removed, configuration read or
  // changed, the I/O thread started and stopped. The session list and the stream lists change
  // only under it (and the I/O lock), so a holder reads them without the I/O lock.
  mutable std::mutex mControlLock;
  // Sessions, configuration and clock; held by the I/O thread through each cycle. A control
  // thread holds it only to swap in what it prepared, and then runs at the I/O thread's
  // priority.
  mutable AudioRealTime::PriorityInheritanceMutex mIOLock;
  std::vector<StreamRecord> mInputStreams;
  std::vector<StreamRecord> mOutputStreams;
  std::vector<Float32> mSilence;
  UInt32 mBufferFrames = 512;
  UInt32 mInputSafetyOffset = 0;
  UInt32 mOutputSafetyOffset = 0;
  Float64 mNominalSampleRate = 0;
  SessionList mSessions;
  // While the driver stops, changes and starts the device, no cycle runs.
  bool mChangingConfiguration = false;
  // The late cycles of sessions that ended, by client; under mControlLock.
  std::map<UInt32, UInt64> mEndedLateCycles;
  DeviceClock mClockModel;
  bool mResync = true;
  Float64 mNextCycleSampleTime = 0;
  UInt64 mCycleCounter = 0;

  // A copy of the clock for the device's current time, which clients ask for from inside
  // their own cycles (when the I/O lock is held).
  mutable AudioRealTime::PriorityInheritanceMutex mTimeLock;
  DeviceClock mTimeClock;
  bool mTimeRunning = false;

  std::thread mThread;
  std::atomic<bool> mStopThread{false};
  HostTimeWaiter mWaiter;
};

}  // namespace AudioServer
