/*
 * Tests reach the server through HALClient::Connection and its callback interfaces, and these
 * helpers sit on both sides. Address fills in the main element, so a property needs only its
 * selector, and its scope when that is not global. RecordingEvents and CycleHandler are handed to
 * the connection and record what it delivers, under a mutex or in an atomic counter, so the test
 * thread can read them while delivery goes on. Read, ReadIDs and ReadString turn getPropertyData
 * calls into plain values, with a zero or empty result when a read fails.
 */
#pragma once
// What the audio server's tests share: a server in the test's process on a manual clock with
// a driver of simulated devices, clients of it, and property readers.
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "HostClock.h"
#include "InProcessConnection.h"
#include "Server.h"
#include "SimulatedDriver.h"

namespace AudioServerTest {

constexpr AudioObjectPropertyAddress Address(
    AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
  return {selector, scope, kAudioObjectPropertyElementMain};
}

// Counts the property changes a client is told of.
class RecordingEvents final : public HALClient::ConnectionEvents {
 public:
  // Each address in a batch becomes its own entry, so one call with count 3 adds three entries and
  // each is counted on its own.
  void propertiesChanged(AudioObjectID objectID, UInt32 count,
                         const AudioObjectPropertyAddress* addresses) override {
    std::lock_guard<std::mutex> guard(mLock);
    for (UInt32 i = 0; i < count; ++i) mChanges.push_back({objectID, addresses[i].mSelector});
  }
  void connectionLost() override {}
  // How many times the object's property was told changed.
  size_t count(AudioObjectID objectID, AudioObjectPropertySelector selector) {
    std::lock_guard<std::mutex> guard(mLock);
    size_t found = 0;
    // The comparison adds 0 or 1, so repeated notices of the same property are each counted.
    for (const auto& [object, changed] : mChanges) found += object == objectID && changed == selector;
    return found;
  }

 private:
  std::mutex mLock;
  std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> mChanges;
};

// An I/O handler that runs a function per cycle.
class CycleHandler final : public HALClient::IOCycleHandler {
 public:
  using Function = std::function<void(const AudioTimeStamp& now, const AudioBufferList* input,
                                      const AudioTimeStamp& inputTime, AudioBufferList* output,
                                      const AudioTimeStamp& outputTime)>;
  explicit CycleHandler(Function function) : mFunction(std::move(function)) {}
  void ioCycle(const AudioTimeStamp& now, const AudioBufferList* input, const AudioTimeStamp& inputTime,
               AudioBufferList* output, const AudioTimeStamp& outputTime) override {
    // The count is raised before the function runs, and it is atomic so that a test can poll it
    // while cycles run.
    ++cycles;
    mFunction(now, input, inputTime, output, outputTime);
  }
  std::atomic<int> cycles{0};

 private:
  Function mFunction;
};

// The value starts value-initialised and the size starts at sizeof(T), so only fixed-size
// properties fit. The status is reported only when the caller passes a pointer for it.
template <class T>
T Read(HALClient::Connection& connection, AudioObjectID objectID, const AudioObjectPropertyAddress& address,
       OSStatus* status = nullptr) {
  T value{};
  UInt32 size = sizeof value;
  const OSStatus result = connection.getPropertyData(objectID, address, 0, nullptr, &size, &value);
  if (status) *status = result;
  return value;
}

inline std::vector<AudioObjectID> ReadIDs(HALClient::Connection& connection, AudioObjectID objectID,
                                          const AudioObjectPropertyAddress& address) {
  UInt32 size = 0;
  // The size is read first so that the vector can hold every ID. Any failure gives an empty
  // vector, which looks the same as an empty list.
  if (connection.getPropertyDataSize(objectID, address, 0, nullptr, &size) != noErr) return {};
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
  if (connection.getPropertyData(objectID, address, 0, nullptr, &size, ids.data()) != noErr) return {};
  // The size is trimmed again after the read, in case the data call reports fewer bytes than the
  // size call did. For example, 12 bytes gives 3 IDs.
  ids.resize(size / sizeof(AudioObjectID));
  return ids;
}

// A null string gives an empty result, and the 512-byte buffer limits how long the text can be.
inline std::string Text(CFStringRef string) {
  char buffer[512] = "";
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

inline std::string ReadString(HALClient::Connection& connection, AudioObjectID objectID,
                              AudioObjectPropertySelector selector) {
  // The text is copied into a std::string before the release, because it must outlive the
  // CFString. A null result skips the release.
  CFStringRef value = Read<CFStringRef>(connection, objectID, Address(selector));
  const std::string text = Text(value);
  if (value) CFRelease(value);
  return text;
}

}  // namespace AudioServerTest
