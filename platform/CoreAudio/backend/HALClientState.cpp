/*
 * Holds the process-wide client state behind the audio hardware calls: the connection to the
 * server made on first use, the property listeners, one DeviceIO per device, and the run loop
 * property. When the connection is lost, devices are stopped, listeners hear that the device list
 * changed, and reconnecting is retried every 200 ms while anyone listens. Each DeviceIO keeps its
 * IOProcs under a priority-inheritance lock that its I/O cycle also holds, mixes several procs'
 * output, and uses a control lock to order session start and stop. Notifications run on dispatch
 * queues, and each listener carries an alive flag so removal also cancels deliveries already
 * queued.
 */
#include "HALClientState.h"

#include <algorithm>
#include <cstring>

#include "IOSharedMemory.h"
#include "SocketConnection.h"

namespace HALClient {

namespace {

// Set to the DeviceIO whose cycle runs on this thread. Calls made from inside an IOProc then skip
// the cycle lock this thread already holds.
thread_local const DeviceIO* tCurrentDeviceIO = nullptr;

// A wildcard on either side matches any selector.
bool Matches(AudioObjectPropertySelector wanted, AudioObjectPropertySelector given) {
  return wanted == kAudioObjectPropertySelectorWildcard || given == kAudioObjectPropertySelectorWildcard ||
         wanted == given;
}

// All three parts must match, with a wildcard on either side matching anything. A listener with
// wildcard scope and element hears an output-scope change of its selector.
bool AddressMatches(const AudioObjectPropertyAddress& listened, const AudioObjectPropertyAddress& changed) {
  return Matches(listened.mSelector, changed.mSelector) &&
         (listened.mScope == kAudioObjectPropertyScopeWildcard ||
          changed.mScope == kAudioObjectPropertyScopeWildcard || listened.mScope == changed.mScope) &&
         (listened.mElement == kAudioObjectPropertyElementWildcard ||
          changed.mElement == kAudioObjectPropertyElementWildcard || listened.mElement == changed.mElement);
}

constexpr AudioObjectPropertyAddress SystemAddress(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

}  // namespace

// ----- DeviceIO -----

std::unique_lock<AudioRealTime::PriorityInheritanceMutex> DeviceIO::lockCycle() {
  // The device's own I/O thread already holds the lock while its procs run.
  using Lock = std::unique_lock<AudioRealTime::PriorityInheritanceMutex>;
  // On the I/O thread the guard is deferred, so owns_lock() is false and nothing is unlocked
  // later.
  return onIOThread() ? Lock(mCycleLock, std::defer_lock) : Lock(mCycleLock);
}

bool DeviceIO::onIOThread() const { return tCurrentDeviceIO == this; }

OSStatus DeviceIO::createProc(AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* outID) {
  if (!proc || !outID) return kAudio_ParamError;
  // When the list is full, a larger one is made with the lock let go and moved into under it;
  // the previous storage goes with `larger`, after the lock.
  std::vector<Proc> larger;
  // Any allocation happens with the lock released, so the cycle never waits on memory work. After
  // reserving, the loop relocks and checks again, because the list may have changed; if it grew
  // past the reserve, it reserves more.
  for (;;) {
    auto guard = lockCycle();
    // The proc is its own id; one proc is registered once per device.
    for (Proc& existing : mProcs) {
      // A proc already in the list is refused. Holes never match, since a null proc was refused
      // above.
      if (existing.proc == proc) return kAudioHardwareIllegalOperationError;
    }
    if (mProcs.size() == mProcs.capacity()) {
      if (larger.capacity() <= mProcs.size()) {
        // For example, a full list of 4 procs reserves room for 8 + kProcsAtFirst.
        const size_t wanted = 2 * mProcs.size() + kProcsAtFirst;
        if (guard.owns_lock()) guard.unlock();
        larger.reserve(wanted);
        continue;
      }
      // The copy into reserved storage needs no allocation under the lock. After the swap, the old
      // storage sits in `larger`, which is destroyed after the guard.
      larger.assign(mProcs.begin(), mProcs.end());
      mProcs.swap(larger);
    }
    mProcs.push_back({proc, clientData, false});
    *outID = proc;
    return kAudioHardwareNoError;
  }
}

OSStatus DeviceIO::destroyProc(AudioDeviceIOProcID procID) {
  auto guard = lockCycle();
  for (Proc& existing : mProcs) {
    if (existing.proc != procID) continue;
    // Left in place as a hole while a cycle may be walking the list.
    existing = {nullptr, nullptr, false};
    // Off the I/O thread, the held lock keeps any cycle out, so holes are removed at once. On the
    // I/O thread, ioCycle removes them after its loop.
    if (!onIOThread())
      mProcs.erase(std::remove_if(mProcs.begin(), mProcs.end(), [](const Proc& p) { return !p.proc; }),
                   mProcs.end());
    return kAudioHardwareNoError;
  }
  return kAudioHardwareIllegalOperationError;
}

OSStatus DeviceIO::setStarted(AudioDeviceIOProcID procID, bool started, bool& anyStarted) {
  auto guard = lockCycle();
  OSStatus status = kAudioHardwareNoError;
  // A null proc id counts starts of the device itself, and that count never drops below zero: two
  // starts and three stops leave 0.
  if (!procID) {
    mDeviceStarts = started ? mDeviceStarts + 1 : std::max(0, mDeviceStarts - 1);
  } else {
    auto found = std::find_if(mProcs.begin(), mProcs.end(), [&](const Proc& p) { return p.proc == procID; });
    if (found == mProcs.end()) {
      status = kAudioHardwareIllegalOperationError;
    } else {
      found->started = started;
    }
  }
  // Reported after the change, and also when the proc was unknown.
  anyStarted =
      mDeviceStarts > 0 || std::any_of(mProcs.begin(), mProcs.end(), [](const Proc& p) { return p.started; });
  return status;
}

bool DeviceIO::anyStarted() {
  auto guard = lockCycle();
  return mDeviceStarts > 0 ||
         std::any_of(mProcs.begin(), mProcs.end(), [](const Proc& p) { return p.started; });
}

void DeviceIO::stopAll() {
  auto guard = lockCycle();
  mDeviceStarts = 0;
  for (Proc& proc : mProcs) proc.started = false;
}

void DeviceIO::prepareOutputs(const std::vector<UInt32>& channels) {
  // The scratch buffers are built before taking the lock.
  auto scratch = std::make_unique<MixScratch>(channels);
  auto guard = lockCycle();
  mScratch.swap(scratch);
  // The previous buffers are unmapped after the lock: `guard` goes before `scratch`.
}

void DeviceIO::ioCycle(const AudioTimeStamp& now, const AudioBufferList* input,
                       const AudioTimeStamp& inputTime, AudioBufferList* output,
                       const AudioTimeStamp& outputTime) {
  // Held across every proc, so createProc, destroyProc and start/stop from other threads wait
  // until the cycle ends.
  std::lock_guard<AudioRealTime::PriorityInheritanceMutex> guard(mCycleLock);
  tCurrentDeviceIO = this;
  bool first = true;
  AudioBufferList* scratch = mScratch ? mScratch->list() : nullptr;
  // Mixing needs scratch with at least as many buffers as the output. Otherwise every started proc
  // is handed the output list itself.
  const bool canMix = output && scratch && output->mNumberBuffers <= mScratch->buffers();
  for (size_t i = 0; i < mProcs.size(); ++i) {
    // The loop indexes and copies each entry, because a proc calling createProc or destroyProc on
    // this thread changes the list without the lock.
    const Proc proc = mProcs[i];
    if (!proc.proc || !proc.started) continue;
    // The first started proc writes the output directly. With three procs, the second and third
    // each play into zeroed scratch, which is added sample by sample into the output.
    if (first || !canMix) {
      proc.proc(mDeviceID, &now, input, &inputTime, output, &outputTime, proc.clientData);
      first = false;
      continue;
    }
    // Every further proc plays into a buffer of its own, which is mixed into the output.
    scratch->mNumberBuffers = output->mNumberBuffers;
    for (UInt32 b = 0; b < output->mNumberBuffers; ++b) {
      scratch->mBuffers[b] = output->mBuffers[b];
      scratch->mBuffers[b].mData = mScratch->buffer(b);
      std::memset(mScratch->buffer(b), 0, output->mBuffers[b].mDataByteSize);
    }
    proc.proc(mDeviceID, &now, input, &inputTime, scratch, &outputTime, proc.clientData);
    for (UInt32 b = 0; b < output->mNumberBuffers; ++b) {
      auto* into = static_cast<Float32*>(output->mBuffers[b].mData);
      const Float32* from = mScratch->buffer(b);
      for (UInt32 s = 0; s < output->mBuffers[b].mDataByteSize / sizeof(Float32); ++s) into[s] += from[s];
    }
  }
  // Removes holes that destroyProc left during this cycle.
  mProcs.erase(std::remove_if(mProcs.begin(), mProcs.end(), [](const Proc& p) { return !p.proc; }),
               mProcs.end());
  tCurrentDeviceIO = nullptr;
}

// ----- State -----

State& State::shared() {
  // Never destroyed, so threads and queued blocks running at exit still find the state.
  static State* state = new State();  // lives as long as the process's threads may call
  return *state;
}

State::State()
    : mNotificationQueue(dispatch_queue_create("AudioHardware.Notifications", nullptr)),
      mControlQueue(dispatch_queue_create("AudioHardware.DeviceControl", nullptr)) {}

std::shared_ptr<Connection> State::connection(OSStatus& status) {
  std::lock_guard<std::mutex> guard(mLock);
  // Made under mLock, so concurrent first calls make only one connection. The factory is used when
  // set, otherwise the socket. A failed attempt leaves null, and the next call tries again.
  if (!mConnection) {
    std::unique_ptr<Connection> made = mFactory ? (*mFactory)(*this) : SocketConnection::connect(*this);
    mConnection = std::move(made);
    if (mConnection) ++mGeneration;
  }
  status = mConnection ? kAudioHardwareNoError : kAudioHardwareNotRunningError;
  return mConnection;
}

OSStatus State::withConnection(const std::function<OSStatus(Connection&)>& work) {
  OSStatus status = kAudioHardwareNoError;
  // The shared_ptr keeps this connection alive through `work`, even if it is dropped meanwhile.
  std::shared_ptr<Connection> current = connection(status);
  if (!current) return status;
  return work(*current);
}

void State::dropConnection() {
  std::shared_ptr<Connection> old;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Taken out under the lock, and released only later on the notification queue.
    old = std::move(mConnection);
  }
  // A device's own locks are never taken inside the list's: an IOProc may ask for its device.
  std::vector<DeviceIO*> devices;
  {
    std::lock_guard<std::mutex> guard(mDevicesLock);
    for (auto& [id, io] : mDevices) devices.push_back(io.get());
  }
  // Each device's procs are stopped and its session marked not running, so the next start asks the
  // server anew.
  for (DeviceIO* io : devices) {
    io->stopAll();
    std::lock_guard<std::mutex> control(io->controlLock());
    io->sessionRunning = false;
  }
  // A connection is never destroyed on its own thread: it may be the one telling us.
  if (old) dispatch_async(mNotificationQueue, [old] {});
}

void State::setFactory(const ConnectionFactory* factory) {
  dropConnection();
  // Waits until the old connection's release and earlier notifications have run before the factory
  // changes.
  dispatch_sync(mNotificationQueue, [] {});
  std::lock_guard<std::mutex> guard(mLock);
  mFactory = factory ? std::make_unique<ConnectionFactory>(*factory) : nullptr;
}

void State::unload() {
  dropConnection();
  dispatch_sync(mNotificationQueue, [] {});
}

void State::connectionLost() {
  dropConnection();
  // Listeners hear that the device list changed before a reconnect is tried.
  deliver(kAudioObjectSystemObject, {SystemAddress(kAudioHardwarePropertyDevices)});
  scheduleReconnect();
}

// While the process listens, it looks for the server again and tells its listeners when the
// server is back.
void State::scheduleReconnect() {
  {
    std::lock_guard<std::mutex> guard(mLock);
    // At most one retry is pending at a time.
    if (mReconnecting) return;
    mReconnecting = true;
  }
  // The retry runs on the notification queue 200 ms later.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * NSEC_PER_MSEC), mNotificationQueue, [this] {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mReconnecting = false;
    }
    bool listening = false;
    {
      std::lock_guard<std::mutex> guard(mListenersLock);
      listening = !mListeners.empty();
    }
    // With no listeners the retries stop; the next call connects on its own.
    if (!listening) return;
    OSStatus status = kAudioHardwareNoError;
    if (!connection(status)) {
      scheduleReconnect();
      return;
    }
    // Once the server is back, listeners hear of the device list and of the service restart.
    deliver(kAudioObjectSystemObject, {SystemAddress(kAudioHardwarePropertyDevices),
                                       SystemAddress(kAudioHardwarePropertyServiceRestarted)});
  });
}

// ----- Listeners -----

OSStatus State::addListener(Listener listener) {
  // The alive flag is shared with every copy queued for delivery.
  listener.alive = std::make_shared<std::atomic<bool>>(true);
  // The queue is retained while the listener is registered, and released on removal.
  if (listener.queue) dispatch_retain(listener.queue);
  std::lock_guard<std::mutex> guard(mListenersLock);
  mListeners.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus State::removeListener(const std::function<bool(const Listener&)>& matches) {
  Listener removed;
  {
    std::lock_guard<std::mutex> guard(mListenersLock);
    auto found = std::find_if(mListeners.begin(), mListeners.end(), matches);
    if (found == mListeners.end()) return kAudioHardwareUnknownPropertyError;
    // Moved out under the lock; the flag and queue are handled after it.
    removed = std::move(*found);
    mListeners.erase(found);
  }
  // A notification already on its way finds the listener gone.
  removed.alive->store(false);
  if (removed.queue) dispatch_release(removed.queue);
  return kAudioHardwareNoError;
}

void State::propertiesChanged(AudioObjectID objectID, UInt32 count,
                              const AudioObjectPropertyAddress* addresses) {
  deliver(objectID, std::vector<AudioObjectPropertyAddress>(addresses, addresses + count));
}

void State::deliver(AudioObjectID objectID, const std::vector<AudioObjectPropertyAddress>& addresses) {
  struct Delivery {
    Listener listener;
    std::vector<AudioObjectPropertyAddress> addresses;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard<std::mutex> guard(mListenersLock);
    // Each matching listener is copied with only its matched addresses. Callbacks run later, off
    // the lock, so a callback may add or remove listeners.
    for (const Listener& listener : mListeners) {
      if (listener.objectID != objectID) continue;
      std::vector<AudioObjectPropertyAddress> matched;
      for (const AudioObjectPropertyAddress& address : addresses) {
        if (AddressMatches(listener.address, address)) matched.push_back(address);
      }
      if (matched.empty()) continue;
      Delivery delivery{listener, std::move(matched)};
      // This retain keeps the queue alive until dispatch_async holds the block, even if the
      // listener is removed meanwhile.
      if (delivery.listener.queue) dispatch_retain(delivery.listener.queue);
      deliveries.push_back(std::move(delivery));
    }
  }
  for (Delivery& delivery : deliveries) {
    dispatch_queue_t queue = delivery.listener.queue ? delivery.listener.queue : mNotificationQueue;
    dispatch_async(queue, [objectID, delivery] {
      const Listener& listener = delivery.listener;
      // A listener removed after this was queued is skipped.
      if (!listener.alive->load()) return;
      const UInt32 count = UInt32(delivery.addresses.size());
      switch (listener.kind) {
        case Listener::Kind::Proc:
          listener.proc(objectID, count, delivery.addresses.data(), listener.clientData);
          break;
        case Listener::Kind::Block:
          listener.block(count, delivery.addresses.data());
          break;
        case Listener::Kind::Hardware:
          // The older kind hears once per changed selector, with no scope or element.
          for (const AudioObjectPropertyAddress& address : delivery.addresses) {
            listener.hardwareProc(address.mSelector, listener.clientData);
          }
          break;
      }
    });
    if (delivery.listener.queue) dispatch_release(delivery.listener.queue);
  }
}

// ----- Devices -----

DeviceIO& State::deviceIO(AudioObjectID deviceID) {
  std::lock_guard<std::mutex> guard(mDevicesLock);
  // Made on first lookup and never removed. The unique_ptr keeps each DeviceIO in place, so
  // references handed out stay valid.
  std::unique_ptr<DeviceIO>& io = mDevices[deviceID];
  if (!io) io = std::make_unique<DeviceIO>(deviceID);
  return *io;
}

OSStatus State::startDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
  DeviceIO& io = deviceIO(deviceID);
  // The control lock orders starts and stops of this device's session.
  std::lock_guard<std::mutex> control(io.controlLock());
  bool anyStarted = false;
  OSStatus status = io.setStarted(procID, true, anyStarted);
  // If the session already runs, starting only marks the proc.
  if (status != kAudioHardwareNoError || io.sessionRunning) return status;
  status = withConnection([&](Connection& connection) {
    // The output stream layout sizes the mixing scratch, one entry per buffer.
    const AudioObjectPropertyAddress layout{kAudioDevicePropertyStreamConfiguration,
                                            kAudioObjectPropertyScopeOutput, kAudioObjectPropertyElementMain};
    UInt32 size = 0;
    std::vector<UInt32> channels;
    if (connection.getPropertyDataSize(deviceID, layout, 0, nullptr, &size) == kAudioHardwareNoError &&
        size) {
      std::vector<UInt8> data(size);
      if (connection.getPropertyData(deviceID, layout, 0, nullptr, &size, data.data()) ==
              kAudioHardwareNoError &&
          size >= sizeof(UInt32)) {
        const auto* list = reinterpret_cast<const AudioBufferList*>(data.data());
        // Stops at the buffers the returned size really holds. A size for 2 buffers with
        // mNumberBuffers 5 reads 2 channel counts.
        for (UInt32 i = 0; i < list->mNumberBuffers && AudioBufferListSize(i + 1) <= size; ++i) {
          channels.push_back(list->mBuffers[i].mNumberChannels);
        }
      }
    }
    // Prepared before startIO, so the first cycle already finds the scratch.
    io.prepareOutputs(channels);
    return connection.startIO(deviceID, &io);
  });
  if (status != kAudioHardwareNoError) {
    // A failed start undoes the proc's start mark.
    io.setStarted(procID, false, anyStarted);
    return status;
  }
  io.sessionRunning = true;
  return kAudioHardwareNoError;
}

void State::stopSessionIfIdle(DeviceIO& io) {
  std::lock_guard<std::mutex> control(io.controlLock());
  // The session stays while any proc or device start remains.
  if (!io.sessionRunning || io.anyStarted()) return;
  io.sessionRunning = false;
  std::shared_ptr<Connection> current;
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Takes the current connection without making a new one.
    current = mConnection;
  }
  // Stopping a session the server already dropped answers an error nobody needs.
  if (current) current->stopIO(io.deviceID());
}

OSStatus State::stopDevice(AudioObjectID deviceID, AudioDeviceIOProcID procID) {
  DeviceIO& io = deviceIO(deviceID);
  bool anyStarted = true;
  const OSStatus status = io.setStarted(procID, false, anyStarted);
  // An unknown proc, or others still started, leaves the session as it is.
  if (status != kAudioHardwareNoError || anyStarted) return status;
  // From inside one of the device's own IOProcs the session ends after this cycle.
  if (io.onIOThread()) {
    // Capturing `io` by reference holds, because records are never removed from mDevices.
    dispatch_async(mControlQueue, [this, &io] { stopSessionIfIdle(io); });
  } else {
    stopSessionIfIdle(io);
  }
  return kAudioHardwareNoError;
}

CFRunLoopRef State::runLoop() {
  std::lock_guard<std::mutex> guard(mRunLoopLock);
  return mRunLoop.get();
}

void State::setRunLoop(CFRunLoopRef runLoop) {
  std::lock_guard<std::mutex> guard(mRunLoopLock);
  // A null value clears the stored run loop.
  mRunLoop = RefPtr<__CFRunLoop>(runLoop);
}

}  // namespace HALClient
