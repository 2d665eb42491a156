// The QTKit capture controllers over synthetic cameras: the device list and its notices, a
// device that cannot be opened, numbered recordings, the tape transport table, the media
// format summary, and the grabber's frames and black filler.
#include "QVTRControllerVideo.h"

#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSValue.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "PollUntil.h"
#include "QVTRControllerCVGrabber.h"
#include "RunLoopUntil.h"
#include "TemporaryRoot.h"

// The test program supplies the log prefix and log file name as these two globals.
const char* g_CoreMachDebug_LogPrefix = "QVTRControllerTest";
const char* g_CoreMachDebug_LogFileName = "QVTRControllerTest.log";

namespace {

using namespace std::chrono_literals;

// A null string gives "", so comparing with "" covers both no string and an empty one.
std::string text(NSString* string) { return string ? string->UTF8String() : ""; }

// Each element is cast to NSString without a check, so the array must hold only strings.
std::vector<std::string> strings(NSArray* array) {
  std::vector<std::string> found;
  for (NSObject* object : *array) found.push_back(text(static_cast<NSString*>(object)));
  return found;
}

// The constructor sets MOXICAM_SYNTHETIC_CAMERAS to a list of cameras separated by semicolons.
// Each camera is a comma-separated list of settings such as name, size, rate, audio and transport.
struct Cameras {
  explicit Cameras(const char* configuration) { setenv("MOXICAM_SYNTHETIC_CAMERAS", configuration, 1); }
  // Removes both variables, including an access setting a test may have added. It then queries the
  // input devices once with them gone, so the next test does not start with this test's cameras or
  // refusal.
  ~Cameras() {
    unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
    unsetenv("MOXICAM_CAMERA_ACCESS");
    QTCaptureDevice::inputDevices();
  }
};

// Counts the changes of each key it observes.
class ChangeCounter : public NSObject {
 public:
  // Notices may arrive on another thread, hence the lock. Each notice adds one to the count for
  // its key path.
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, NSObject*, NSDictionary*,
                                                      void*) override {
    std::lock_guard lock(mLock);
    ++mCounts[text(keyPath)];
  }
  // A key never observed reads as 0, because map's operator[] inserts a zero entry.
  int count(const std::string& key) {
    std::lock_guard lock(mLock);
    return mCounts[key];
  }

 private:
  std::mutex mLock;
  std::map<std::string, int> mCounts;
};

// The controller's delegate: what it was told.
class SessionListener : public NSObject, public QVTRControllerSession {
 public:
  // Stores the error's code, or 0 when the controller passes a null error.
  void captureSessionError(NSError* error) override {
    std::lock_guard lock(mLock);
    errors.push_back(error ? error->code() : 0);
  }
  // Stores the path of each finished recording. The URL is read without a null check, so it must
  // not be null.
  void captureSessionEnded(NSURL* url) override {
    std::lock_guard lock(mLock);
    ended.push_back(text(url->path()));
  }
  // This is the locked read used for polling from the test thread while the callback may run
  // elsewhere.
  size_t endedCount() {
    std::lock_guard lock(mLock);
    return ended.size();
  }
  // The fields are public so that tests can read them directly once polling shows the callbacks
  // ran.
  std::mutex mLock;
  std::vector<NSInteger> errors;
  std::vector<std::string> ended;
};

// Allocates and initialises a T and adopts that reference, so the RefPtr owns it.
template <class T>
RefPtr<T> make() {
  return adopt(static_cast<T*>(T::alloc()->init()));
}

// Devices are listed by name, sorted, with "None" first. The first read of the list already
// produced one notice per key, and a later refresh notifies only if the set of cameras changed.
TEST(QVTRControllerVideo, ListsDevicesByNameAndAnnouncesOnlyChanges) {
  Cameras cameras("name=Zed;name=Alpha;name=Deck,audio=yes");
  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  RefPtr<ChangeCounter> counter = adopt(new ChangeCounter);
  controller->addObserver_forKeyPath_options_context(counter.get(), NSSTR("videoDevices"), 0, nullptr);
  controller->addObserver_forKeyPath_options_context(counter.get(), NSSTR("videoDevicesLocalizedNames"), 0,
                                                     nullptr);
  EXPECT_EQ(strings(controller->videoDevicesLocalizedNames()),
            (std::vector<std::string>{"None", "Alpha", "Deck", "Zed"}));
  EXPECT_EQ(counter->count("videoDevices"), 1);
  // The same cameras again: no notice.
  controller->refreshAudioVideoInputDevices();
  EXPECT_EQ(counter->count("videoDevices"), 1);
  EXPECT_EQ(counter->count("videoDevicesLocalizedNames"), 1);
  // Adding Beta changes the set, so videoDevices gets its second notice and Beta sorts between
  // Alpha and Deck.
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Zed;name=Alpha;name=Deck,audio=yes;name=Beta", 1);
  controller->refreshAudioVideoInputDevices();
  EXPECT_EQ(counter->count("videoDevices"), 2);
  EXPECT_EQ(strings(controller->videoDevicesLocalizedNames()),
            (std::vector<std::string>{"None", "Alpha", "Beta", "Deck", "Zed"}));
  // No session has begun, so no device is selected: the name reads "None" and the format summary
  // is empty.
  EXPECT_EQ(text(controller->selectedVideoDeviceLocalizedName()), "None");
  EXPECT_EQ(text(controller->mediaFormatSummary()), "");
  // Both observers are removed before the controller and the counter are released.
  controller->removeObserver_forKeyPath(counter.get(), NSSTR("videoDevices"));
  controller->removeObserver_forKeyPath(counter.get(), NSSTR("videoDevicesLocalizedNames"));
}

// With a single camera, beginning a session selects it without an explicit choice.
TEST(QVTRControllerVideo, ADeviceThatCannotBeOpenedIsReportedAndTheListStillRefreshes) {
  Cameras cameras("name=Locked");
  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  RefPtr<SessionListener> listener = adopt(new SessionListener);
  controller->setDelegate(listener.get());
  controller->captureSessionBegin(nullptr);
  EXPECT_EQ(text(controller->selectedVideoDeviceLocalizedName()), "Locked");
  controller->captureSessionEnd(nullptr);

  // With access refused, selecting the camera again leaves no input and no recording device. The
  // delegate receives exactly one error, QTErrorDeviceNotAuthorized.
  setenv("MOXICAM_CAMERA_ACCESS", "denied", 1);
  controller->setSelectedVideoDeviceLocalizedName(NSSTR("Locked"));
  EXPECT_FALSE(controller->videoDeviceInput());
  EXPECT_FALSE(controller->hasRecordingDevice());
  ASSERT_EQ(listener->errors.size(), 1u);
  EXPECT_EQ(listener->errors[0], QTErrorDeviceNotAuthorized);
  // The refresh queued on the main thread finds the camera plugged in meanwhile.
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Locked;name=Later", 1);
  // runLoopUntil turns the main run loop so the refresh queued there can run and see both cameras.
  EXPECT_TRUE(moxicam::test::runLoopUntil([&] { return controller->videoInputDevices()->count() == 2; }));
}

// Files 000 and 001 already exist, so recording must pick 002, the first free number in the TMPDIR
// folder.
TEST(QVTRControllerVideo, RecordsToTheFirstFreeNumberedFile) {
  Cameras cameras("name=Recorder,size=64x48,rate=60");
  moxicam::test::TemporaryRoot root;
  const std::string folder = root.path() + "/tmp";
  std::filesystem::create_directories(folder);
  // TMPDIR points recordings into the test's own folder.
  setenv("TMPDIR", folder.c_str(), 1);
  for (const char* taken : {"Moxicam_000.mov", "Moxicam_001.mov"})
    std::ofstream(folder + "/" + taken) << "taken";

  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  RefPtr<SessionListener> listener = adopt(new SessionListener);
  controller->setDelegate(listener.get());
  controller->captureSessionBegin(nullptr);
  EXPECT_TRUE(controller->hasRecordingDevice());
  EXPECT_FALSE(controller->isRecording());
  controller->setRecording(true);
  ASSERT_TRUE(controller->isRecording());
  EXPECT_EQ(text(controller->movieFileOutput()->outputFileURL()->path()), folder + "/Moxicam_002.mov");
  controller->setRecording(false);
  // The end of a recording reaches the delegate asynchronously, so the test polls for up to 20
  // seconds.
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return listener->endedCount() == 1; }, 20s));
  EXPECT_EQ(listener->ended[0], folder + "/Moxicam_002.mov");
  // The new file must hold more than 28 bytes, and the existing numbered file must keep its text,
  // so recording did not overwrite it.
  EXPECT_GT(std::filesystem::file_size(folder + "/Moxicam_002.mov"), 28u);
  EXPECT_EQ(moxicam::test::readFile(folder + "/Moxicam_000.mov"), "taken");
  controller->captureSessionEnd(nullptr);
  // Cameras does not clear TMPDIR, so the test clears it here.
  unsetenv("TMPDIR");
}

// A camera without transport=yes yields no controllable device, and asking it to play changes
// nothing.
TEST(QVTRControllerVideo, DrivesTheTransportOfATapeDeck) {
  Cameras cameras("name=Deck,audio=yes,transport=yes;name=Plain");
  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  controller->captureSessionBegin(nullptr);
  controller->setSelectedVideoDeviceLocalizedName(NSSTR("Plain"));
  EXPECT_FALSE(controller->controllableDevice());
  controller->setDevicePlaying(true);
  EXPECT_FALSE(controller->isDevicePlaying());

  controller->setSelectedVideoDeviceLocalizedName(NSSTR("Deck"));
  ASSERT_TRUE(controller->controllableDevice());
  RefPtr<ChangeCounter> counter = adopt(new ChangeCounter);
  controller->addObserver_forKeyPath_options_context(counter.get(), NSSTR("devicePlaying"), 0, nullptr);
  QTCaptureDevice* deck = controller->controllableDevice();
  // Writes speed and playback mode together as the deck's transport attribute, the way a deck
  // reports its state.
  auto setSpeed = [&](long speed, unsigned long mode) {
    deck->setAttribute_forKey(NSDictionary::dictionaryWithObjects_forKeys(
                                  {NSNumber::numberWithLong(speed), NSNumber::numberWithUnsignedLong(mode)},
                                  {QTCaptureDeviceAVCTransportControlsSpeedKey,
                                   QTCaptureDeviceAVCTransportControlsPlaybackModeKey}),
                              QTCaptureDeviceAVCTransportControlsAttribute);
  };
  // Expected states by row: speed 10000 plays only with mode 1. Speeds -1000 and -19000 rewind
  // whatever the mode, and speeds 1000 and 19000 with mode 1 fast-forward. Speeds 0 and -2000 with
  // mode 1 are none of the three.
  struct Case {
    long speed;
    unsigned long mode;
    bool playing, rewinding, fastforwarding;
  } cases[] = {
      {10000, 1, true, false, false},  {10000, 0, false, false, false}, {-1000, 1, false, true, false},
      {-19000, 0, false, true, false}, {1000, 1, false, false, true},   {19000, 1, false, false, true},
      {0, 1, false, false, false},     {-2000, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    setSpeed(c.speed, c.mode);
    EXPECT_EQ(controller->isDevicePlaying(), c.playing);
    EXPECT_EQ(controller->isDeviceRewinding(), c.rewinding);
    EXPECT_EQ(controller->isDeviceFastforwarding(), c.fastforwarding);
  }
  // Each of the eight settings sends one devicePlaying notice, even when playing stays false.
  EXPECT_EQ(counter->count("devicePlaying"), int(std::size(cases)));
  controller->setDevicePlaying(true);
  EXPECT_TRUE(controller->isDevicePlaying());
  controller->setDeviceRewinding(true);
  EXPECT_TRUE(controller->isDeviceRewinding());
  // Fast-forwarding clears playing, and stopDevice then clears fast-forwarding.
  controller->setDeviceFastforwarding(true);
  EXPECT_TRUE(controller->isDeviceFastforwarding());
  EXPECT_FALSE(controller->isDevicePlaying());
  controller->stopDevice(nullptr);
  EXPECT_FALSE(controller->isDeviceFastforwarding());
  controller->removeObserver_forKeyPath(counter.get(), NSSTR("devicePlaying"));
  controller->captureSessionEnd(nullptr);
}

// Each connection adds one line ending in a newline, and the summary is empty once the session
// ends.
TEST(QVTRControllerVideo, TheMediaFormatSummaryEndsEachConnectionWithANewLine) {
  Cameras cameras("name=Summary,size=640x480");
  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  controller->captureSessionBegin(nullptr);
  EXPECT_EQ(text(controller->mediaFormatSummary()), "32-bit BGRA, 640 x 480\n");
  controller->captureSessionEnd(nullptr);
  EXPECT_EQ(text(controller->mediaFormatSummary()), "");
}

// The optional capture view shows the controller's session and asks the controller of each
// picture, which answers it unchanged; without a view nothing is attached.
TEST(QVTRControllerVideo, AWiredCaptureViewShowsTheSessionAndAsksTheController) {
  // The view set through the outlet key gets the session and the controller as delegate when the
  // session begins. The controller returns each displayed image unchanged.
  Cameras cameras("name=Preview,size=320x240,rate=30");
  RefPtr<QVTRControllerVideo> controller = make<QVTRControllerVideo>();
  RefPtr<QTCaptureView> view =
      adopt(static_cast<QTCaptureView*>(QTCaptureView::alloc()->initWithFrame(NSMakeRect(0, 0, 160, 120))));
  controller->setValue_forKey(view.get(), NSSTR("outletQTCaptureView"));
  EXPECT_EQ(controller->_captureView().get(), view.get());
  controller->captureSessionBegin(nullptr);
  EXPECT_EQ(view->captureSession(), controller->session().get());
  EXPECT_EQ(view->delegate(), controller.get());
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return view->displayedImage() != nullptr; }));
  CIImage* image = view->displayedImage();
  EXPECT_EQ(controller->view_willDisplayImage(view.get(), image), image);
  controller->captureSessionEnd(nullptr);
  view->setCaptureSession(nullptr);

  // Without the outlet set, a session still runs and no view is attached.
  RefPtr<QVTRControllerVideo> withoutView = make<QVTRControllerVideo>();
  withoutView->captureSessionBegin(nullptr);
  EXPECT_EQ(withoutView->_captureView(), nullptr);
  withoutView->captureSessionEnd(nullptr);
}

// Counts the frames it is told of.
class CountingGrabber : public QVTRControllerCVGrabber {
  OBJC_CLASS_DECL(CountingGrabber, QVTRControllerCVGrabber)

 public:
  // Frames may be announced from a capture thread, hence the atomic counter.
  void videoFrameChanged() override { ++changes; }
  std::atomic<int> changes{0};

 protected:
  // The constructor is protected, so instances are created through alloc and init, as make does.
  CountingGrabber() = default;
};

OBJC_CLASS_DEFINE(CountingGrabber)

TEST(QVTRControllerCVGrabber, KeepsTheNewestFrameAndShowsBlackWithoutADevice) {
  // The camera delivers 320x240, but frames come out at the grabber's set size, 32x16, in 4:2:2
  // format.
  Cameras cameras("name=Grab,size=320x240");
  RefPtr<CountingGrabber> grabber = make<CountingGrabber>();
  // The default format has no size yet: no filler can be made.
  EXPECT_EQ(grabber->createEmptyBlackVideoFramePixelBuffer(), nullptr);
  // The size is set before the session begins, since without a size no filler can be made.
  grabber->setVideoFrameSize(CGSizeMake(32, 16));
  grabber->captureSessionBegin(nullptr);
  // Waits up to 20 seconds for at least two frame notices.
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return grabber->changes >= 2; }, 20s));
  // videoFrameCopy returns a retained buffer, which the caller releases.
  CVBufferRef frame = grabber->videoFrameCopy();
  ASSERT_TRUE(frame);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(frame), kCVPixelFormatType_422YpCbCr8);
  EXPECT_EQ(CVPixelBufferGetWidth(frame), 32u);
  CVBufferRelease(frame);

  // Once the session ends, videoFrameCopy returns a black filler at the set size instead of null.
  grabber->captureSessionEnd(nullptr);
  CVBufferRef filler = grabber->videoFrameCopy();
  ASSERT_TRUE(filler);
  EXPECT_EQ(CVPixelBufferGetWidth(filler), 32u);
  EXPECT_EQ(CVPixelBufferGetHeight(filler), 16u);
  // The base address is read only between lock and unlock.
  CVPixelBufferLockBaseAddress(filler, kCVPixelBufferLock_ReadOnly);
  const auto* bytes = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(filler));
  // Black in 4:2:2, not white.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x80, 0x10, 0x80, 0x10}));
  CVPixelBufferUnlockBaseAddress(filler, kCVPixelBufferLock_ReadOnly);
  CVBufferRelease(filler);
}

}  // namespace
