/*
 * Lets a client inside the server's own process reach the server directly. InProcessHAL installs a
 * connection factory hook, so the HAL client library builds an InProcessConnection. That
 * connection registers with the server as a client under the process id and passes each property
 * and I/O call to the server with its client ID. Property-change notices from the server go back
 * through the client's event sink. When I/O starts, the server gets a factory for
 * InProcessEndpoint, which wraps the session buffers in AudioBufferLists and calls the client's
 * cycle handler on the device's own cycle.
 */
#include "InProcessConnection.h"

#include <CFPlatform/CFPlatformHooks.h>
#include <unistd.h>

#include <cstring>

namespace AudioServer {

namespace {

// Fetches the set-connection-factory hook, identified to the lookup by the address of
// AudioObjectGetPropertyData, and hands it the factory pointer; the destructor passes null.
void setConnectionFactory(const HALClient::ConnectionFactory* factory) {
  const void* offeredBy = reinterpret_cast<const void*>(&AudioObjectGetPropertyData);
  reinterpret_cast<HALClient::SetConnectionFactory*>(
      _CFPlatformRequireHook(HALClient::kSetConnectionFactoryHook, offeredBy))(factory);
}

// The session of an in-process client: its procs run on the device's own cycle.
class InProcessEndpoint final : public IOSessionEndpoint {
 public:
  // The two byte vectors are sized once for the layout's stream counts, so each cycle refills them
  // in place without allocating.
  InProcessEndpoint(const DeviceLayout& layout, HALClient::IOCycleHandler* handler)
      : mLayout(layout),
        mBuffers(layout),
        mHandler(handler),
        mInputList(AudioBufferListSize(UInt32(layout.inputChannels.size())), 0),
        mOutputList(AudioBufferListSize(UInt32(layout.outputChannels.size())), 0) {}

  Float32* inputBuffer(UInt32 stream) override { return mBuffers.input(stream); }
  Float32* outputBuffer(UInt32 stream) override { return mBuffers.output(stream); }

  void beginCycle(const IOCycle& cycle) override {
    AudioBufferList* input = list(mInputList, mLayout.inputChannels, cycle.frames, true);
    AudioBufferList* output = list(mOutputList, mLayout.outputChannels, cycle.frames, false);
    // The handler runs synchronously inside the device cycle, so its output is already in mBuffers
    // when beginCycle returns; finishCycle therefore has nothing to wait for and reports success.
    mHandler->ioCycle(cycle.now, input, cycle.inputTime, output, cycle.outputTime);
  }
  bool finishCycle(uint64_t) override { return true; }
  void publishClock(const DeviceClockState&) override {}

 private:
  AudioBufferList* list(std::vector<UInt8>& storage, const std::vector<UInt32>& channels, UInt32 frames,
                        bool input) {
    // The storage holds an AudioBufferList with one AudioBuffer per stream; byte size is frames
    // times channels times 4, e.g. 512 frames of 2 channels gives 4096 bytes.
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = UInt32(channels.size());
    for (UInt32 i = 0; i < channels.size(); ++i) {
      list->mBuffers[i].mNumberChannels = channels[i];
      list->mBuffers[i].mDataByteSize = frames * channels[i] * sizeof(Float32);
      list->mBuffers[i].mData = input ? mBuffers.input(i) : mBuffers.output(i);
    }
    return list;
  }

  DeviceLayout mLayout;
  IOSessionBuffers mBuffers;
  HALClient::IOCycleHandler* mHandler;
  std::vector<UInt8> mInputList;
  std::vector<UInt8> mOutputList;
};

}  // namespace

// Registers with the server at construction under this process's pid, and the destructor removes
// the client, so the client exists exactly as long as the connection.
InProcessConnection::InProcessConnection(Server& server, CFStringRef bundleID,
                                         HALClient::ConnectionEvents& events)
    : mServer(server), mEvents(events), mClientID(server.addClient(getpid(), bundleID, this)) {}

InProcessConnection::~InProcessConnection() { mServer.removeClient(mClientID); }

Boolean InProcessConnection::hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) {
  return mServer.hasProperty(mClientID, objectID, address);
}

OSStatus InProcessConnection::isPropertySettable(AudioObjectID objectID,
                                                 const AudioObjectPropertyAddress& address,
                                                 Boolean* outIsSettable) {
  return mServer.isPropertySettable(mClientID, objectID, address, outIsSettable);
}

OSStatus InProcessConnection::getPropertyDataSize(AudioObjectID objectID,
                                                  const AudioObjectPropertyAddress& address,
                                                  UInt32 qualifierSize, const void* qualifier,
                                                  UInt32* outDataSize) {
  return mServer.getPropertyDataSize(mClientID, objectID, address, qualifierSize, qualifier, outDataSize);
}

OSStatus InProcessConnection::getPropertyData(AudioObjectID objectID,
                                              const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                              const void* qualifier, UInt32* ioDataSize, void* outData) {
  // The server reports the bytes written apart from the capacity; ioDataSize is the capacity on
  // entry and is overwritten with the written count, also when the status is an error.
  UInt32 written = 0;
  const OSStatus status = mServer.getPropertyData(mClientID, objectID, address, qualifierSize, qualifier,
                                                  *ioDataSize, &written, outData);
  *ioDataSize = written;
  return status;
}

OSStatus InProcessConnection::setPropertyData(AudioObjectID objectID,
                                              const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
                                              const void* qualifier, UInt32 inDataSize, const void* inData) {
  return mServer.setPropertyData(mClientID, objectID, address, qualifierSize, qualifier, inDataSize, inData);
}

OSStatus InProcessConnection::startIO(AudioObjectID deviceID, HALClient::IOCycleHandler* handler) {
  // The server calls this with the device's layout to build the session endpoint; the handler
  // pointer is captured, not owned.
  return mServer.startIO(mClientID, deviceID, [handler](const DeviceLayout& layout) {
    return std::make_unique<InProcessEndpoint>(layout, handler);
  });
}

OSStatus InProcessConnection::stopIO(AudioObjectID deviceID) { return mServer.stopIO(mClientID, deviceID); }

OSStatus InProcessConnection::getCurrentTime(AudioObjectID deviceID, AudioTimeStamp* outTime) {
  // Time belongs to the device, so no client ID is passed.
  return mServer.getCurrentTime(deviceID, outTime);
}

void InProcessConnection::propertiesChanged(AudioObjectID objectID, UInt32 count,
                                            const AudioObjectPropertyAddress* addresses) {
  mEvents.propertiesChanged(objectID, count, addresses);
}

InProcessHAL::InProcessHAL(Server& server, CFStringRef bundleID)
    : mBundleID(RefPtr<const __CFString>(bundleID)) {
  // The factory captures server by reference and the bundle ID by a RefPtr copy, so the server
  // must outlive every connection it makes.
  const HALClient::ConnectionFactory factory = [&server,
                                                bundle = mBundleID](HALClient::ConnectionEvents& events) {
    return std::unique_ptr<HALClient::Connection>(new InProcessConnection(server, bundle.get(), events));
  };
  setConnectionFactory(&factory);
}

InProcessHAL::~InProcessHAL() { setConnectionFactory(nullptr); }

}  // namespace AudioServer
