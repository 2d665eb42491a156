// Capture over synthetic cameras: the devices the environment configures, frames on the
// delegate's queue in the format and size asked, presets with their fallback, a camera that is
// unplugged or plugged in while a session runs, and denied access.
#include <AVFoundation/AVFoundation.h>
#include <CaptureTimeStamp.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSValue.h>
#include <FrameCollector.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

OBJC_CLASS_DEFINE(FrameCollector)

namespace {

// A null NSString becomes an empty std::string instead of being dereferenced, so results can go
// straight into EXPECT_EQ.
std::string text(NSString* string) { return string ? string->UTF8String() : ""; }

// Names are kept in the array's order, so a test checks both which cameras are listed and in what
// order.
std::vector<std::string> names(NSArray* devices) {
  std::vector<std::string> found;
  for (NSObject* device : *devices)
    found.push_back(text(static_cast<AVCaptureDevice*>(device)->localizedName()));
  return found;
}

// The configuration of the machine's synthetic cameras for the life of the object.
struct Cameras {
  // The third argument 1 overwrites any value already set, so each test starts from its own
  // configuration.
  explicit Cameras(const char* configuration) { setenv("MOXICAM_SYNTHETIC_CAMERAS", configuration, 1); }
  ~Cameras() {
    unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
    unsetenv("MOXICAM_CAMERA_ACCESS");
    // Listing the devices again after the variables are gone brings the device list in line with
    // the cleared configuration, the same way the unplug test rewrites the variable and then
    // lists.
    AVCaptureDevice::devices();
  }
};

// A session over one camera with a data output on "Video Capture Queue".
struct RunningSession {
  // The input is added before the preset because whether a preset can be set depends on the
  // camera's sizes; an unsupported preset raises, as the fallback test shows.
  RunningSession(AVCaptureDevice* device, NSString* preset, NSDictionary* settings) {
    session = adopt(static_cast<AVCaptureSession*>(AVCaptureSession::alloc()->init()));
    NSError* error = nullptr;
    AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error);
    // On failure this prints the error's code, or 0 if no error came back; construction then goes
    // on without adding an input.
    EXPECT_TRUE(input) << (error ? error->code() : 0);
    if (input) session->addInput(input);
    if (preset) session->setSessionPreset(preset);
    output = adopt(static_cast<AVCaptureVideoDataOutput*>(AVCaptureVideoDataOutput::alloc()->init()));
    output->setVideoSettings(settings);
    collector = adopt(static_cast<FrameCollector*>(FrameCollector::alloc()->init()));
    // The queue is serial and carries a label, which lets each collected frame report the label of
    // the queue it arrived on.
    queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
    output->setSampleBufferDelegate_queue(collector.get(), queue);
    session->addOutput(output.get());
    // The session starts only after the output and its delegate are attached, so the collector can
    // receive the first frames.
    session->startRunning();
  }
  ~RunningSession() {
    session->stopRunning();
    // Frames already queued are handed over before the collector goes.
    dispatch_sync(queue, [] {});
    dispatch_release(queue);
  }
  RefPtr<AVCaptureSession> session;
  RefPtr<AVCaptureVideoDataOutput> output;
  RefPtr<FrameCollector> collector;
  // The raw dispatch queue is created in the constructor and released in the destructor, after it
  // has been drained.
  dispatch_queue_t queue;
};

// The settings name only a pixel format, so the output keeps the size that the preset chooses; the
// 320 x 180 case adds width and height keys to scale.
NSDictionary* pixelFormat(OSType format) {
  return NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInt(format),
                                                   toNSString(kCVPixelBufferPixelFormatTypeKey));
}

// Broken's size "12x" cannot be read, so that camera is left out. Deck has audio=yes, so it is
// listed as muxed and not as video.
TEST(AVCaptureDevice, ListsTheConfiguredCamerasAndLeavesOutBadOnes) {
  Cameras cameras(
      "name=Desk Camera,size=1280x720|640x480;name=Broken,size=12x;name=Deck,audio=yes,uid=deck-1;"
      "name=Grid,pattern=grid,rate=15,model=Grid Maker");
  NSArray* video = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  // The video cameras come in configuration order, without Broken and without the muxed Deck.
  EXPECT_EQ(names(video), (std::vector<std::string>{"Desk Camera", "Grid"}));
  EXPECT_EQ(names(AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed)), std::vector<std::string>{"Deck"});
  // The only camera with sound is muxed, so no device is audio-only.
  EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio)->count(), 0u);

  auto* desk = static_cast<AVCaptureDevice*>(video->objectAtIndex(0));
  // With no uid field, the unique ID is "synthetic:" followed by the name. Deck's uid is given
  // explicitly as deck-1.
  EXPECT_EQ(text(desk->uniqueID()), "synthetic:Desk Camera");
  EXPECT_EQ(AVCaptureDevice::deviceWithUniqueID(NSSTR("synthetic:Desk Camera")), desk);
  EXPECT_EQ(text(AVCaptureDevice::deviceWithUniqueID(NSSTR("deck-1"))->localizedName()), "Deck");
  EXPECT_EQ(text(static_cast<AVCaptureDevice*>(video->objectAtIndex(1))->modelID()), "Grid Maker");
  // The default video device is the first video camera in configuration order.
  EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), desk);
  // Two sizes in the configuration give two formats in the given order, so index 1 is 640 x 480,
  // in 32-bit BGRA.
  ASSERT_EQ(desk->formats()->count(), 2u);
  CMFormatDescriptionRef second =
      static_cast<AVCaptureDeviceFormat*>(desk->formats()->objectAtIndex(1))->formatDescription();
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(second).width, 640);
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(second), kCVPixelFormatType_32BGRA);
  // The same camera is the same device each time it is listed.
  EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)->objectAtIndex(0), desk);
}

TEST(AVCaptureVideoDataOutput, FramesArriveOnTheQueueInTheFormatAndSizeAskedAndDiffer) {
  Cameras cameras("name=Bars,size=1280x720|640x480,rate=60");
  AVCaptureDevice* device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  ASSERT_TRUE(device);
  struct Case {
    NSString* preset;
    NSDictionary* settings;
    OSType format;
    size_t width, height;
  } cases[] = {
      {AVCaptureSessionPreset1280x720, pixelFormat(kCVPixelFormatType_32BGRA), kCVPixelFormatType_32BGRA,
       1280, 720},
      {AVCaptureSessionPreset640x480, pixelFormat(kCVPixelFormatType_422YpCbCr8),
       kCVPixelFormatType_422YpCbCr8, 640, 480},
      {AVCaptureSessionPreset1280x720,
       NSDictionary::dictionaryWithObjects_forKeys(
           {NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSNumber::numberWithInt(320),
            NSNumber::numberWithInt(180)},
           {toNSString(kCVPixelBufferPixelFormatTypeKey), toNSString(kCVPixelBufferWidthKey),
            toNSString(kCVPixelBufferHeightKey)}),
       kCVPixelFormatType_32BGRA, 320, 180},
      // No settings: the camera's own format.
      {AVCaptureSessionPresetHigh, nullptr, kCVPixelFormatType_32BGRA, 1280, 720},
  };
  // Each case builds a fresh session, which is destroyed at the end of its iteration before the
  // next case starts.
  for (const Case& c : cases) {
    // The trace adds the width because two cases share the 1280 x 720 preset.
    SCOPED_TRACE(text(c.preset) + " " + std::to_string(c.width));
    RunningSession running(device, c.preset, c.settings);
    // The size is checked next because waitFor may hand back fewer frames than asked.
    const std::vector<CollectedFrame> frames = running.collector->waitFor(3);
    ASSERT_EQ(frames.size(), 3u);
    for (const CollectedFrame& frame : frames) {
      EXPECT_EQ(frame.queueLabel, "Video Capture Queue");
      EXPECT_EQ(frame.pixelFormat, c.format);
      // The format description's codec must match the buffer's own pixel format.
      EXPECT_EQ(frame.codec, c.format);
      EXPECT_EQ(frame.width, c.width);
      EXPECT_EQ(frame.height, c.height);
    }
    // The moving square makes each frame unlike the one before; the bars above it stay.
    EXPECT_NE(frames[0].pixels, frames[1].pixels);
    EXPECT_NE(frames[1].pixels, frames[2].pixels);
    const CollectedFrame& first = frames[0];
    // BGRA stores bytes in the order blue, green, red, alpha, which is why red reads {0, 0, 255,
    // 255}.
    if (c.format == kCVPixelFormatType_32BGRA) {
      // The first bar white, the last black, the red one (sixth) red.
      EXPECT_EQ(std::vector<uint8_t>(first.at(0, 0), first.at(0, 0) + 4),
                (std::vector<uint8_t>{255, 255, 255, 255}));
      EXPECT_EQ(std::vector<uint8_t>(first.at(c.width - 1, 0), first.at(c.width - 1, 0) + 4),
                (std::vector<uint8_t>{0, 0, 0, 255}));
      // x lies two pixels into the sixth eighth of the width: 802 for 1280 and 202 for 320. Half
      // height stays above the moving square in the bottom quarter.
      const uint8_t* red = first.at(c.width * 5 / 8 + 2, c.height / 2);
      EXPECT_EQ(std::vector<uint8_t>(red, red + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    } else {
      // 4:2:2 video range: white is Y 235, black Y 16, both without colour.
      const uint8_t* white = first.pixels.data();
      // In 2vuy the bytes run Cb Y Cr Y, so byte 1 is the first pixel's luma and byte 0 its Cb,
      // which is 128 (no colour).
      EXPECT_NEAR(white[1], 235, 1);
      EXPECT_NEAR(white[0], 128, 1);
      // This is the last Cb Y Cr Y group of the top row, which covers the rightmost pixel pair in
      // the black bar.
      const uint8_t* black = first.pixels.data() + first.rowBytes - 4;
      EXPECT_NEAR(black[1], 16, 1);
    }
  }
}

// A key scene's picture spells the time of its capture, which is the frame's presentation time,
// so that a reader at the end of a longer road can tell how long it took.
TEST(AVCaptureVideoDataOutput, AKeySceneCarriesTheTimeOfItsCapture) {
  // The scene is a red subject on chroma green, checked at both offered sizes.
  Cameras cameras("name=Key,pattern=key:FF0000,size=1280x720|640x480,rate=30");
  AVCaptureDevice* device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  ASSERT_TRUE(device);
  for (NSString* preset : {AVCaptureSessionPreset1280x720, AVCaptureSessionPreset640x480}) {
    SCOPED_TRACE(text(preset));
    RunningSession running(device, preset, pixelFormat(kCVPixelFormatType_32BGRA));
    const std::vector<CollectedFrame> frames = running.collector->waitFor(3);
    ASSERT_EQ(frames.size(), 3u);
    for (const CollectedFrame& frame : frames) {
      uint64_t stamp = 0;
      // ASSERT is used because a failed read leaves the stamp meaningless.
      ASSERT_TRUE(AVFoundationBackend::CaptureTimeStamp::read(frame.pixels.data(), frame.rowBytes,
                                                              frame.width, frame.height, &stamp));
      // Only the bits that kMask keeps are carried by the picture, so the presentation time is
      // masked the same way before comparing.
      EXPECT_EQ(stamp, frame.presentationNanoseconds & AVFoundationBackend::CaptureTimeStamp::kMask);
    }
  }
}

TEST(AVCaptureSession, PresetsFallBackToWhatTheCameraOffers) {
  // Small offers only 640 x 480 and Odd only 800 x 600. So 1280 x 720 fits neither, 640 x 480 fits
  // only Small, High and Low fit any camera, and an unknown name fits none.
  Cameras cameras("name=Small,size=640x480;name=Odd,size=800x600");
  NSArray* devices = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  ASSERT_EQ(devices->count(), 2u);
  auto* small = static_cast<AVCaptureDevice*>(devices->objectAtIndex(0));
  auto* odd = static_cast<AVCaptureDevice*>(devices->objectAtIndex(1));
  struct Case {
    AVCaptureDevice* device;
    NSString* preset;
    bool supported;
  } cases[] = {
      {small, AVCaptureSessionPreset1280x720, false},
      {small, AVCaptureSessionPreset640x480, true},
      {small, AVCaptureSessionPresetHigh, true},
      {odd, AVCaptureSessionPreset1280x720, false},
      {odd, AVCaptureSessionPreset640x480, false},
      {odd, AVCaptureSessionPresetLow, true},
      {small, NSSTR("NotAPreset"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.device->localizedName()) + " " + text(c.preset));
    // The device and the session must give the same answer for each preset.
    EXPECT_EQ(c.device->supportsAVCaptureSessionPreset(c.preset), c.supported);
    RefPtr<AVCaptureSession> session =
        adopt(static_cast<AVCaptureSession*>(AVCaptureSession::alloc()->init()));
    session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(c.device, nullptr));
    EXPECT_EQ(session->canSetSessionPreset(c.preset), c.supported);
    if (!c.supported) {
      // A rejected preset raises an NSException and leaves the session's preset at High.
      EXPECT_THROW(session->setSessionPreset(c.preset), NSException::Raised);
      EXPECT_EQ(text(session->sessionPreset()), "AVCaptureSessionPresetHigh");
    }
  }
  // The channel's chain: 1280 x 720, else 640 x 480; the frames come in the preset's size.
  RunningSession running(small, nullptr, pixelFormat(kCVPixelFormatType_32BGRA));
  // The presets are tried in the channel's order, and the loop stops at the first one the session
  // accepts.
  for (NSString* preset : {AVCaptureSessionPreset1280x720, AVCaptureSessionPreset640x480}) {
    if (running.session->canSetSessionPreset(preset)) {
      running.session->setSessionPreset(preset);
      break;
    }
  }
  EXPECT_EQ(text(running.session->sessionPreset()), "AVCaptureSessionPreset640x480");
  // The preset is changed while the session runs, and the frames follow the new size.
  const std::vector<CollectedFrame> frames = running.collector->waitFor(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 640u);
  EXPECT_EQ(frames[0].height, 480u);
}

TEST(AVCaptureSession, CamerasUnpluggedWhileRunningAndPluggedIn) {
  Cameras cameras("name=Leaving;name=Staying,pattern=solid:102030");
  AVCaptureDevice* leaving = AVCaptureDevice::deviceWithUniqueID(NSSTR("synthetic:Leaving"));
  ASSERT_TRUE(leaving);
  // Holding a reference keeps the device object alive after it drops out of the lists, so it can
  // still be asked whether it is connected.
  RefPtr<AVCaptureDevice> held(leaving);
  RunningSession running(leaving, AVCaptureSessionPreset1280x720, pixelFormat(kCVPixelFormatType_32BGRA));
  // Waiting for one frame makes sure the session is delivering before the camera is unplugged.
  ASSERT_EQ(running.collector->waitFor(1).size(), 1u);

  std::vector<std::string> posted;
  NSInteger errorCode = 0;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  std::vector<NSObject*> observers;
  for (NSString* name :
       {AVCaptureDeviceWasConnectedNotification, AVCaptureDeviceWasDisconnectedNotification,
        AVCaptureSessionRuntimeErrorNotification, AVCaptureSessionDidStopRunningNotification}) {
    // A null queue runs the block on the thread that posts the notification, and no lock guards
    // posted or errorCode.
    observers.push_back(center->addObserverForName_object_queue_usingBlock(
        name, nullptr, nullptr, [&](NSNotification* notification) {
          std::string entry = text(notification->name());
          // Device notifications carry the device as their object and session notifications carry
          // the session, so only device entries get a name.
          if (notification->object()->isKindOfClass(AVCaptureDevice::class_()))
            entry += " " + text(static_cast<AVCaptureDevice*>(notification->object())->localizedName());
          if (notification->userInfo())
            if (auto* error =
                    static_cast<NSError*>(notification->userInfo()->objectForKey(AVCaptureSessionErrorKey)))
              errorCode = error->code();
          posted.push_back(entry);
        }));
  }
  // Dropping Leaving from the configuration unplugs it; the listing on the next line notices the
  // change and posts the notifications.
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Staying,pattern=solid:102030", 1);
  EXPECT_EQ(names(AVCaptureDevice::devices()), std::vector<std::string>{"Staying"});
  // The session hears of the camera as any observer does, so the order among them is free.
  std::sort(posted.begin(), posted.end());
  EXPECT_EQ(posted, (std::vector<std::string>{"AVCaptureDeviceWasDisconnectedNotification Leaving",
                                              "AVCaptureSessionDidStopRunningNotification",
                                              "AVCaptureSessionRuntimeErrorNotification"}));
  EXPECT_EQ(errorCode, AVErrorDeviceWasDisconnected);
  EXPECT_FALSE(running.session->isRunning());
  EXPECT_FALSE(held->isConnected());
  // The output's connection goes inactive along with the stopped session.
  EXPECT_FALSE(running.output->connectionWithMediaType(AVMediaTypeVideo)->isActive());
  // No input can be made of a camera that is gone.
  NSError* error = nullptr;
  EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice_error(held.get(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), AVErrorDeviceNotConnected);

  posted.clear();
  // Adding Arriving plugs in a camera and posts only a connected notification, so there is nothing
  // to sort.
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Staying,pattern=solid:102030;name=Arriving", 1);
  EXPECT_EQ(names(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)),
            (std::vector<std::string>{"Staying", "Arriving"}));
  EXPECT_EQ(posted, std::vector<std::string>{"AVCaptureDeviceWasConnectedNotification Arriving"});
  // The observers capture posted and errorCode by reference, so they are removed before those
  // locals go away.
  for (NSObject* observer : observers) center->removeObserver(observer);
}

TEST(AVCaptureDevice, AccessAnswersFollowTheSetting) {
  Cameras cameras("name=Private");
  struct Case {
    const char* setting;
    AVAuthorizationStatus before;
    bool granted;
    AVAuthorizationStatus after;
  } cases[] = {
      {"denied", AVAuthorizationStatusDenied, false, AVAuthorizationStatusDenied},
      {"restricted", AVAuthorizationStatusRestricted, false, AVAuthorizationStatusRestricted},
      {"authorized", AVAuthorizationStatusAuthorized, true, AVAuthorizationStatusAuthorized},
      {"notDetermined", AVAuthorizationStatusNotDetermined, true, AVAuthorizationStatusAuthorized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // The setting is changed for each case, and the status is read fresh each time.
    setenv("MOXICAM_CAMERA_ACCESS", c.setting, 1);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), c.before);
    // -1 means the handler has not run yet. The value is atomic because the handler may run on
    // another thread, and the bool stores as 0 or 1.
    std::atomic<int> answer{-1};
    AVCaptureDevice::requestAccessForMediaType_completionHandler(AVMediaTypeVideo,
                                                                 [&](bool granted) { answer = granted; });
    // The loop polls for up to 10 seconds, so a handler that never answers fails the test instead
    // of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer < 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    EXPECT_EQ(answer, c.granted);
    EXPECT_EQ(AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeVideo), c.after);
  }
  // Denied: the camera is listed but gives no input, so no frames.
  setenv("MOXICAM_CAMERA_ACCESS", "denied", 1);
  NSError* error = nullptr;
  EXPECT_FALSE(AVCaptureDeviceInput::deviceInputWithDevice_error(
      AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), AVErrorApplicationIsNotAuthorizedToUseDevice);
  // The error comes from the AVFoundation error domain, not just a matching code.
  EXPECT_EQ(text(error->domain()), "AVFoundationErrorDomain");
}

TEST(AVCaptureSession, SessionsShareOneCamera) {
  Cameras cameras("name=Shared,size=1280x720|640x480");
  AVCaptureDevice* device = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  // The two sessions read one camera at different presets, and each one receives frames in its own
  // size.
  RunningSession large(device, AVCaptureSessionPreset1280x720, pixelFormat(kCVPixelFormatType_32BGRA));
  RunningSession small(device, AVCaptureSessionPreset640x480, pixelFormat(kCVPixelFormatType_32BGRA));
  const std::vector<CollectedFrame> a = large.collector->waitFor(2), b = small.collector->waitFor(2);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[1].width, 1280u);
  EXPECT_EQ(b[1].width, 640u);
  EXPECT_EQ(b[1].height, 480u);
}

}  // namespace
