// The capture controllers of a key channel over synthetic cameras, without a running session:
// what depends on the selected device, the order of the cameras, the separate audio input a
// camera with sound replaces, the frame a new device's first frame describes, and the class
// answers.
#include <AVFoundation/AVFoundation.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSValue.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/ClassMethods.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NSOGLVideoCVInputFilterAV.h"

const char* g_CoreMachDebug_LogPrefix = "CaptureControllersTest";
const char* g_CoreMachDebug_LogFileName = "CaptureControllersTest.log";

// Counts what it hears, with the new value of each notice.
class ChangeCounter : public NSObject {
 public:
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, NSObject*, NSDictionary* change,
                                                      void*) override {
    heard.push_back(keyPath->UTF8String());
    auto* value = NSDynamicCast<NSNumber>(change->objectForKey(NSKeyValueChangeNewKey));
    lastNew = value && value->boolValue();
  }
  std::vector<std::string> heard;
  bool lastNew = false;
};

namespace {

std::string text(NSString* value) { return value ? value->UTF8String() : "<none>"; }

RefPtr<NSOGLVideoCVInputFilterAV> makeInput() {
  return adopt(static_cast<NSOGLVideoCVInputFilterAV*>(NSOGLVideoCVInputFilterAV::alloc()->init()));
}

// A sample buffer of a BGRA frame of the size.
RefPtr<opaqueCMSampleBuffer> frame(int width, int height) {
  CVPixelBufferRef pixels = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &pixels), 0);
  const RefPtr<__CVBuffer> heldPixels = adopt(pixels);
  CMVideoFormatDescriptionRef format = nullptr;
  EXPECT_EQ(CMVideoFormatDescriptionCreateForImageBuffer(nullptr, pixels, &format), 0);
  const RefPtr<const opaqueCMFormatDescription> heldFormat = adopt(format);
  const CMSampleTimingInfo timing{kCMTimeInvalid, CMTimeMake(1, 30), kCMTimeInvalid};
  CMSampleBufferRef sample = nullptr;
  EXPECT_EQ(CMSampleBufferCreateReadyWithImageBuffer(nullptr, pixels, format, &timing, &sample), 0);
  return adopt(sample);
}

struct CaptureControllers : ::testing::Test {
  CaptureControllers() {
    setenv("MOXICAM_SYNTHETIC_CAMERAS",
           "name=Plain Camera,rate=5;name=Deck With Sound,audio=yes,rate=5;name=Spare Camera,rate=5", 1);
    AVCaptureDevice::devices();
  }
  ~CaptureControllers() override {
    unsetenv("MOXICAM_SYNTHETIC_CAMERAS");
    AVCaptureDevice::devices();
  }
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
};

// The sound the selected device provides follows the device input: an observer hears of it
// when the input changes from a camera without sound to one with.
TEST_F(CaptureControllers, WhatDependsOnTheSelectedDeviceIsToldWhenTheInputChanges) {
  RefPtr<NSOGLVideoCVInputFilterAV> input = makeInput();
  input->setSelectedVideoDeviceName(NSSTR("Plain Camera"));
  ASSERT_EQ(text(input->selectedVideoDeviceName()), "Plain Camera");
  EXPECT_FALSE(input->selectedVideoDeviceProvidesAudio());
  RefPtr<ChangeCounter> counter = adopt(new ChangeCounter());
  for (const char* key :
       {"selectedVideoDeviceProvidesAudio", "selectedVideoDevice", "selectedVideoDeviceName"})
    input->addObserver_forKeyPath_options_context(counter.get(), NSString::stringWithUTF8String(key),
                                                  NSKeyValueObservingOptionNew, nullptr);
  input->setSelectedVideoDeviceName(NSSTR("Deck With Sound"));
  EXPECT_TRUE(input->selectedVideoDeviceProvidesAudio());
  for (const char* key :
       {"selectedVideoDeviceProvidesAudio", "selectedVideoDevice", "selectedVideoDeviceName"}) {
    EXPECT_NE(std::find(counter->heard.begin(), counter->heard.end(), key), counter->heard.end()) << key;
    input->removeObserver_forKeyPath(counter.get(), NSString::stringWithUTF8String(key));
  }
  auto* provides = NSDynamicCast<NSNumber>(input->valueForKey(NSSTR("selectedVideoDeviceProvidesAudio")));
  ASSERT_NE(provides, nullptr);
  EXPECT_TRUE(provides->boolValue());
}

// Choosing a camera with sound (a muxed device) takes away the separate audio input.
TEST_F(CaptureControllers, ACameraWithSoundReplacesTheSeparateAudioInput) {
  RefPtr<NSOGLVideoCVInputFilterAV> input = makeInput();
  input->setSelectedVideoDeviceName(NSSTR("Plain Camera"));
  // The synthetic cameras offer no microphone: another camera stands in as the audio device
  // (a session takes each device once, so not the selected camera itself).
  AVCaptureDevice* spare = AVCaptureDevice::deviceWithUniqueID(NSSTR("synthetic:Spare Camera"));
  ASSERT_NE(spare, nullptr);
  input->setSelectedAudioDevice(spare);
  ASSERT_NE(input->audioDeviceInput(), nullptr);
  input->setSelectedVideoDeviceName(NSSTR("Deck With Sound"));
  EXPECT_EQ(input->audioDeviceInput(), nullptr);
  EXPECT_EQ(input->selectedAudioDevice(), nullptr);
  input->setSelectedAudioDevice(spare);
  EXPECT_EQ(input->audioDeviceInput(), nullptr) << "no separate audio beside a camera with sound";
}

// The first frame of a new device describes the frames; a later frame of another size does
// not, until the description is cleared.
TEST_F(CaptureControllers, TheFirstFrameSetsTheDimensionsAndTheCodecAndALaterOneDoesNot) {
  RefPtr<NSOGLVideoCVInputFilterAV> input = makeInput();
  input->setSelectedVideoDeviceName(NSSTR("Plain Camera"));
  AVCaptureConnection* connection = input->videoCaptureConnection();
  ASSERT_NE(connection, nullptr);
  input->setVideoDimensions({0, 0});
  input->setVideoCodecType(0);
  input->captureOutput_didOutputSampleBuffer_fromConnection(nullptr, frame(640, 480).get(), connection);
  EXPECT_EQ(input->videoDimensions().width, 640);
  EXPECT_EQ(input->videoDimensions().height, 480);
  EXPECT_EQ(input->videoCodecType(), FourCharCode(kCVPixelFormatType_32BGRA));
  input->captureOutput_didOutputSampleBuffer_fromConnection(nullptr, frame(320, 240).get(), connection);
  EXPECT_EQ(input->videoDimensions().width, 640);
  EXPECT_EQ(input->videoDimensions().height, 480);
  CVImageBufferRef latest = input->imageBufferAutoreleasedCopy();
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(CVPixelBufferGetWidth(latest), 320u) << "the frame itself is still the newest";
  // A frame of another connection is not the camera's.
  input->captureOutput_didOutputSampleBuffer_fromConnection(nullptr, frame(160, 120).get(), nullptr);
  EXPECT_EQ(CVPixelBufferGetWidth(input->imageBufferAutoreleasedCopy()), 320u);
}

// Cameras are listed by name without regard to case: names that differ only in case stand
// together, as equals.
TEST_F(CaptureControllers, CamerasAreSortedByNameWithoutRegardToCase) {
  setenv("MOXICAM_SYNTHETIC_CAMERAS",
         "name=cam b,rate=5;name=Cam A,rate=5;name=CAM B,rate=5;name=beta,rate=5", 1);
  const Class cls = NSOGLVideoCVInputFilterAV::class_();
  NSArray* sorted = objc::classMethods<AVControllerBase>(cls).availableVideoInputDevices(cls);
  ASSERT_EQ(sorted->count(), 4u);
  auto device = [&](NSUInteger i) { return static_cast<AVCaptureDevice*>(sorted->objectAtIndex(i)); };
  EXPECT_EQ(text(LocalizedDisplayNameCategory::localizedDisplayName(device(0))), "beta");
  EXPECT_EQ(text(LocalizedDisplayNameCategory::localizedDisplayName(device(1))), "Cam A");
  const struct {
    NSUInteger first, second;
    NSComparisonResult expected;
  } pairs[] = {{2, 3, NSOrderedSame}, {0, 1, NSOrderedAscending}, {3, 1, NSOrderedDescending}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(LocalizedDisplayNameCategory::localizedCaseInsensitiveCompare(device(pair.first),
                                                                            device(pair.second)),
              pair.expected)
        << text(device(pair.first)->localizedName()) << " / " << text(device(pair.second)->localizedName());
  }
}

TEST_F(CaptureControllers, TheClassAnswers) {
  const Class cls = NSOGLVideoCVInputFilterAV::class_();
  const auto& answers = objc::classMethods<NSOGLVideoCVInputFilterAV>(cls);
  EXPECT_EQ(answers.defaultCompressedVideoSettings(cls)->count(), 0u);
  EXPECT_EQ(answers.defaultIOSurfaceProperties(cls)->count(), 0u);
  NSDictionary* format = answers.defaultPixelBufferFormat(cls);
  auto number = [&](CFStringRef key) {
    return NSDynamicCast<NSNumber>(format->objectForKey(toNSString(key)));
  };
  ASSERT_NE(number(kCVPixelBufferPixelFormatTypeKey), nullptr);
  EXPECT_EQ(number(kCVPixelBufferPixelFormatTypeKey)->unsignedIntValue(), kCVPixelFormatType_32BGRA);
  EXPECT_TRUE(number(kCVPixelBufferOpenGLCompatibilityKey)->boolValue());
  EXPECT_TRUE(number(kCVPixelBufferIOSurfaceOpenGLTextureCompatibilityKey)->boolValue());
  EXPECT_NE(
      NSDynamicCast<NSDictionary>(format->objectForKey(toNSString(kCVPixelBufferIOSurfacePropertiesKey))),
      nullptr);
  const CMVideoDimensions size = answers.defaultVideoFrameSize(cls);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);
}

}  // namespace
