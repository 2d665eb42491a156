#pragma once
// How the application process comes up and goes down: the defaults set before main, the
// permission prompts that run while the main nib loads, quitting on SIGTERM and SIGINT as the
// Quit menu item does.
#include <CoreGraphics/CGGeometry.h>
#include <CoreMedia/CMFormatDescription.h>
#include <Foundation/NSArray.h>
#include <dispatch/dispatch.h>

#include <cstdint>

namespace ApplicationStartup {

// The default video format: what the capture inputs start with.
struct VideoFormat {
  uint16_t width;
  uint16_t height;
  uint64_t bytesPerRow;
  uint32_t pixelFormat;
  float framesPerSecond;
};
const VideoFormat& defaultVideoFormat();
// The size of the frames the application works in: what the channels render, the Core Video
// input's frame and its no-camera frame, the picture texture.
CGSize defaultFrameSize();
CMVideoDimensions defaultVideoDimensions();

// The serial queue of the permission prompts; launching waits on it once.
dispatch_queue_t preMainNibDispatchQueue();

// Load time: log sink, OS check, queue, language string, device list. Run once, before main.
void loadTimeInitialisation();
// The prompts: the one-pixel display stream that asks for screen recording, then the camera
// access request, whose answer it waits for.
void requestPermissions();
// SIGTERM and SIGINT quit the application through NSApplication's terminate: (settings saved).
void installTerminationSignals();
// Quits as the Quit menu item does, from any thread.
void terminateOnMainThread();
// Says once when there is no audio server to offer audio devices.
void reportAudioServer();
// The line that says the application runs and publishes (standard output).
void reportRunning();

// The parts of a Darwin release string ("19.6.0"); the OS check reads the first two.
int osMinorVersionFromDarwinRelease(const char* release, int* bugfix);
// The OS check after the release was read: logs the version it stands for and, from OS X 10.10
// (Darwin 14) on, lets screen-capture devices show as cameras through the camera system's
// property 'yes ' (a failure is reported). Answers whether it set the property.
bool allowScreenCaptureDevicesFromRelease(const char* release);
// The capture devices of load time: the video devices, then the muxed ones.
NSArray* captureDeviceList();

}  // namespace ApplicationStartup
