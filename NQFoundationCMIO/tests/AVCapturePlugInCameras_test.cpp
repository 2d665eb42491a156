// The cameras of the DAL plug-ins as capture devices: loaded into this process as the system
// loads them, listed beside the other cameras and read by sessions like any camera. The root
// holds the test camera's bundle and the MoxicamCMIO bundle, whose network camera shows the
// frames of a publisher in another process.
#include <AVFoundation/AVFoundation.h>
#include <CameraRoot.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSValue.h>
#include <FrameCollector.h>
#include <FramePattern.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

OBJC_CLASS_DEFINE(FrameCollector)

namespace {

using namespace std::chrono_literals;

std::string text(NSString* string) { return string ? string->UTF8String() : ""; }

// One root for the program: the plug-ins are loaded once per process, at the first look.
moxicam::test::CameraRoot& root() {
  static moxicam::test::CameraRoot* made = [] {
    auto* camera = new moxicam::test::CameraRoot(TEST_CAMERA_BUNDLE);
    std::filesystem::create_directory_symlink(
        MOXICAM_CMIO_BUNDLE, std::filesystem::path(camera->root.root()) / "Library/CoreMediaIO/Plug-Ins/DAL" /
                                 "MoxicamCMIO.plugin");
    return camera;
  }();
  return *made;
}

AVCaptureDevice* deviceNamed(const std::string& name) {
  for (NSObject* object : *AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
    auto* device = static_cast<AVCaptureDevice*>(object);
    if (text(device->localizedName()) == name) return device;
  }
  return nullptr;
}

struct Capture {
  explicit Capture(AVCaptureDevice* device) {
    session = adopt(static_cast<AVCaptureSession*>(AVCaptureSession::alloc()->init()));
    session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(device, nullptr));
    output = adopt(static_cast<AVCaptureVideoDataOutput*>(AVCaptureVideoDataOutput::alloc()->init()));
    output->setVideoSettings(
        NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA),
                                                  toNSString(kCVPixelBufferPixelFormatTypeKey)));
    collector = adopt(static_cast<FrameCollector*>(FrameCollector::alloc()->init()));
    queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
    output->setSampleBufferDelegate_queue(collector.get(), queue);
    session->addOutput(output.get());
    session->startRunning();
  }
  ~Capture() {
    session->stopRunning();
    dispatch_sync(queue, [] {});
    dispatch_release(queue);
  }
  RefPtr<AVCaptureSession> session;
  RefPtr<AVCaptureVideoDataOutput> output;
  RefPtr<FrameCollector> collector;
  dispatch_queue_t queue;
};

// The names of the cameras told as connected and as disconnected, from whichever thread tells.
class DeviceEvents {
 public:
  DeviceEvents() {
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    for (auto [name, list] : {std::pair{AVCaptureDeviceWasConnectedNotification, &mConnected},
                              std::pair{AVCaptureDeviceWasDisconnectedNotification, &mDisconnected}})
      mObservers.push_back(center->addObserverForName_object_queue_usingBlock(
          name, nullptr, nullptr, [this, list = list](NSNotification* notification) {
            auto* device = static_cast<AVCaptureDevice*>(notification->object());
            std::lock_guard<std::mutex> guard(mLock);
            list->push_back(text(device->localizedName()));
          }));
  }
  ~DeviceEvents() {
    for (NSObject* observer : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer);
  }
  // Waits until the camera was told connected (or disconnected) `times` times in all.
  bool connected(const std::string& name, size_t times) { return told(mConnected, name, times); }
  size_t connectedCount(const std::string& name) {
    std::lock_guard<std::mutex> guard(mLock);
    return size_t(std::count(mConnected.begin(), mConnected.end(), name));
  }
  bool disconnected(const std::string& name, size_t times) { return told(mDisconnected, name, times); }

 private:
  bool told(const std::vector<std::string>& list, const std::string& name, size_t times) {
    return moxicam::test::pollUntil(
        [&] {
          std::lock_guard<std::mutex> guard(mLock);
          return size_t(std::count(list.begin(), list.end(), name)) >= times;
        },
        20s, 5ms);
  }
  std::mutex mLock;
  std::vector<std::string> mConnected, mDisconnected;
  std::vector<NSObject*> mObservers;
};

TEST(AVCapturePlugInCameras, TheTestCameraIsACaptureDevice) {
  root();
  AVCaptureDevice* device = nullptr;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] { return (device = deviceNamed("Moxicam Test Pattern")) != nullptr; }, 15s, 5ms));
  EXPECT_EQ(text(device->uniqueID()), "com.quillfen.moxicam.test.pattern");
  EXPECT_TRUE(device->supportsAVCaptureSessionPreset(AVCaptureSessionPresetHigh));
  EXPECT_FALSE(device->supportsAVCaptureSessionPreset(AVCaptureSessionPreset1280x720));
  Capture capture(device);
  const std::vector<CollectedFrame> frames = capture.collector->waitFor(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].width, 640u);
  EXPECT_EQ(frames[0].height, 600u);
  // White around the pink square.
  EXPECT_EQ(std::vector<uint8_t>(frames[1].at(0, 0), frames[1].at(0, 0) + 4),
            (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(AVCapturePlugInCameras, TheNetworkCameraShowsAnotherProcesssFrames) {
  root();
  // The cameras standing before the publisher starts are listed first.
  AVCaptureDevice::devices();
  // The camera is told as connected once, when the announcement is found (the platform
  // notices it at once, or a device list read then does).
  std::optional<DeviceEvents> events(std::in_place);
  moxicam::test::RunningChild announcer(SURFACE_ANNOUNCER, {"--frames", "1800"});
  const std::optional<std::string> line = announcer.nextLine();
  ASSERT_TRUE(line && line->rfind("service ", 0) == 0);
  const std::string name = "Webcam " + line->substr(8);
  AVCaptureDevice* device = nullptr;
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return (device = deviceNamed(name)) != nullptr; }, 20s, 5ms))
      << name;
  EXPECT_TRUE(events->connected(name, 1));
  EXPECT_EQ(events->connectedCount(name), 1u);
  events.reset();
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();

  Capture capture(device);
  const std::vector<CollectedFrame> frames = capture.collector->waitFor(6);
  ASSERT_EQ(frames.size(), 6u);
  std::set<long> numbers;
  for (const CollectedFrame& frame : frames) {
    ASSERT_EQ(frame.width, 1280u);
    ASSERT_EQ(frame.height, 720u);
    const long number = moxicam::test::frameOfPixel(frame.at(640, 360));
    EXPECT_GE(number, 0);
    numbers.insert(number);
  }
  EXPECT_GT(numbers.size(), 1u) << "the camera shows the publisher's new frames";

  // The publisher quits while its camera is read: the camera is told as disconnected without
  // anyone listing the devices, and it goes from the list (a test run again starts afresh).
  std::atomic<bool> disconnected{false};
  NSObject* observer = center->addObserverForName_object_queue_usingBlock(
      AVCaptureDeviceWasDisconnectedNotification, device, nullptr,
      [&](NSNotification*) { disconnected = true; });
  announcer.kill();
  announcer.wait();
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return disconnected.load(); }, 20s, 5ms));
  center->removeObserver(observer);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return deviceNamed(name) == nullptr; }, 20s, 5ms));
}

// A network camera that first comes after the cameras were listed, and comes back after its
// publisher was away for a while, is told as connected (nobody lists the cameras meanwhile),
// so that a channel waiting for it takes it and its menu lists it; it shows frames again.
TEST(AVCapturePlugInCameras, ACameraThatComesOrComesBackIsToldAsConnected) {
  root();
  AVCaptureDevice::devices();
  for (const auto away : {500ms, 5000ms}) {
    SCOPED_TRACE(away.count());
    DeviceEvents events;
    std::string name;
    for (size_t arrival = 1; arrival <= 2; ++arrival) {
      SCOPED_TRACE(arrival);
      if (arrival == 2) std::this_thread::sleep_for(away);
      moxicam::test::RunningChild announcer(SURFACE_ANNOUNCER, {"--frames", "1800"});
      const std::optional<std::string> line = announcer.nextLine();
      ASSERT_TRUE(line && line->rfind("service ", 0) == 0);
      name = "Webcam " + line->substr(8);
      ASSERT_TRUE(events.connected(name, arrival)) << name;
      if (arrival == 2) {
        AVCaptureDevice* device = deviceNamed(name);
        ASSERT_NE(device, nullptr);
        Capture capture(device);
        EXPECT_EQ(capture.collector->waitFor(2).size(), 2u);
      }
      announcer.kill();
      announcer.wait();
      ASSERT_TRUE(events.disconnected(name, arrival)) << name;
    }
  }
}

}  // namespace
