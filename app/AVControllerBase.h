#pragma once
// A capture session with the machine's cameras and microphones: the lists of devices, the
// selected video and audio device, and the session preset, which falls back from 1280 x 720 to
// 640 x 480 for a camera that lacks the first. Cameras coming and going refresh the lists and
// drop a selection whose device is gone; a camera chosen by name that is not present (not yet,
// or no longer) stays the choice and is selected when it comes.
#include <AVFoundation/AVFoundation.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSError.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>
#include <objc/WeakPtr.h>

#include "UAtomicProperty.h"

// What the delegate of a capture controller may answer; every method is optional.
class AVControllerBaseDelegate {
 public:
  virtual void recorder_recordingError(NSObject* /*recorder*/, NSError* /*error*/) {}
  virtual void recorder_imageBufferChanged(NSObject* /*recorder*/, CVImageBufferRef /*buffer*/) {}

 protected:
  virtual ~AVControllerBaseDelegate() = default;
};

// The category LocalizedDisplayNameCategory of the capture devices: the name a device shows, and
// the order of two devices by it, without regard to case.
namespace LocalizedDisplayNameCategory {
NSString* localizedDisplayName(AVCaptureDevice* device);
NSComparisonResult localizedCaseInsensitiveCompare(AVCaptureDevice* device, AVCaptureDevice* other);
}  // namespace LocalizedDisplayNameCategory

class AVControllerBase : public NSObject {
  OBJC_CLASS_DECL(AVControllerBase, NSObject)

 public:
  struct Meta : NSObject::Meta {
    virtual NSString* defaultSessionPreset(Class) const;
    virtual NSString* fallbackCaptureSessionPreset(Class) const;
    virtual NSDictionary* defaultPixelBufferSettings(Class) const;
    // An empty dictionary.
    virtual NSDictionary* defaultCompressedVideoSettings(Class) const;
    // All video devices, then all muxed devices, sorted by name.
    NSArray* availableVideoInputDevices(Class) const;
    NSArray* availableAudioInputDevices(Class) const;
  };

  NSObject* init() override;
  NSObject* initWithCoder(NSCoder* coder) override;

  virtual void constructRecordingSession();
  virtual void beginRecordingSession();
  void beginRecordingSessionWithVideoCaptureDevice(AVCaptureDevice* device);
  virtual void endRecordingSession();
  void setDefaultInputDeviceSelectionsWithVideoCaptureDevice(AVCaptureDevice* device);
  // Tries the presets of a list ended by null in order; YES at the first the session takes.
  bool setCaptureSessionPresetList(NSString* const* presets);
  bool setCaptureSessionPresetNoException(NSString* preset);
  void updateSessionPresetForSelectedDevice(AVCaptureDevice* device);
  void refreshAudioVideoInputDevices();

  AVCaptureDevice* selectedVideoDevice() const;
  void setSelectedVideoDevice(AVCaptureDevice* device);
  // "No Camera" when none is selected.
  NSString* selectedVideoDeviceName() const;
  // A name that matches no present camera selects none, and is awaited.
  void setSelectedVideoDeviceName(NSString* name);
  // The camera chosen: the awaited name while there is one, else the selected device's name.
  NSString* chosenVideoDeviceName() const;
  // "No Camera" first, then every video device's name.
  NSArray* videoDeviceNames() const;
  AVCaptureDevice* selectedAudioDevice() const;
  void setSelectedAudioDevice(AVCaptureDevice* device);
  bool selectedVideoDeviceProvidesAudio() const;

  virtual void beginSessionConfiguration();
  virtual void commitSessionConfiguration();
  void delegatedRecordingError(NSError* error);

  AVCaptureSession* session() const { return mSession.get(); }
  NSArray* videoDevices() const { return mVideoDevices.get(); }
  NSArray* audioDevices() const { return mAudioDevices.get(); }
  AVCaptureDeviceInput* videoDeviceInput() const { return mVideoDeviceInput.get(); }
  // Announced as "videoDeviceInput", on which the selected device and its name and sound depend.
  virtual void setVideoDeviceInput(AVCaptureDeviceInput* input);
  AVCaptureDeviceInput* audioDeviceInput() const { return mAudioDeviceInput.get(); }
  NSString* defaultSessionPresetValue() const { return mDefaultSessionPreset.get(); }

  // Outlet, not retained.
  WeakPtr<NSObject> delegate;

 protected:
  AVControllerBase() = default;
  void dealloc() override;

 private:
  UAtomicProperty<AVCaptureSession> mSession;
  UAtomicProperty<NSMutableArray> mObservers;
  UAtomicProperty<NSArray> mVideoDevices;
  UAtomicProperty<NSArray> mAudioDevices;
  UAtomicProperty<AVCaptureDeviceInput> mVideoDeviceInput;
  UAtomicProperty<AVCaptureDeviceInput> mAudioDeviceInput;
  UAtomicProperty<NSString> mDefaultSessionPreset;
  // The name of the chosen camera while no device of that name is present.
  UAtomicProperty<NSString> mAwaitedVideoDeviceName;
};
