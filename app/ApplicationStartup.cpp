/*
 * Runs the process's start-up steps and keeps their shared state in file statics. The load-time
 * pass reads the Darwin release through sysctl to decide on screen-capture devices, creates the
 * serial prompt queue once and snapshots the capture devices. requestPermissions later uses that
 * queue for the screen-recording prompt. SIGTERM and SIGINT reach NSApplication's terminate:
 * through a pipe and a detached thread, because the handler itself only writes one byte.
 */
#include "ApplicationStartup.h"

#include <AVFoundation/AVFoundation.h>
#include <AppKit/NSApplication.h>
#include <CoreAudio/AudioHardware.h>
#include <CoreGraphics/CGDisplay.h>
#include <CoreGraphics/CGDisplayStream.h>
#include <CoreMediaIO/CMIOHardwareObject.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <pthread.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppController.h"
#include "CameraAccessRequest.h"
#include "CoreMachDebug.h"
#include "NQCASystemDevicesAvailableController.h"
#include "NSOGLVideoCVInputFilterAV.h"
#include "RequiredReporters.h"

namespace ApplicationStartup {

namespace {

// 2560 bytes per row is two bytes for each of the 1280 pixels.
const VideoFormat kDefaultVideoFormat{1280, 720, 2560, 0x79757632 /* 'yuv2' */, 30.0f};
dispatch_queue_t sPreMainNibDispatchQueue = nullptr;
RefPtr<NSArray> sCaptureDeviceList;
// The read end [0] serves the termination thread and the write end [1] serves the signal handler.
// Both stay -1 until installTerminationSignals opens the pipe.
int sSignalPipe[2] = {-1, -1};

// The first call only asks for the size and the second fills a buffer of that size. ok is false
// when either call fails or the value is empty, and the text stops at its first NUL.
std::string sysctlString(const char* name, bool* ok) {
  size_t size = 0;
  *ok = sysctlbyname(name, nullptr, &size, nullptr, 0) == 0 && size > 0;
  if (!*ok) return {};
  std::vector<char> buffer(size, 0);
  *ok = sysctlbyname(name, buffer.data(), &size, nullptr, 0) == 0;
  return *ok ? std::string(buffer.data()) : std::string();
}

// Splits at punctuation, as the release "19.6.0" reads as 19, 6 and 0.
std::vector<std::string> releaseChunks(const char* release) {
  std::vector<std::string> chunks;
  std::string chunk;
  // Each punctuation mark ends a chunk, so "19.6.0" gives "19", "6", "0". An empty string gives
  // one empty chunk.
  for (const char* c = release; *c; ++c) {
    if (std::ispunct(static_cast<unsigned char>(*c))) {
      chunks.push_back(chunk);
      chunk.clear();
    } else {
      chunk += *c;
    }
  }
  chunks.push_back(chunk);
  return chunks;
}

void checkOperatingSystem() {
  bool releaseOk = false, buildOk = false;
  const std::string release = sysctlString("kern.osrelease", &releaseOk);
  const std::string build = sysctlString("kern.osversion", &buildOk);
  NSLog(NSSTR("getOSVersionInfo darwinVersion='%s' buildNumber='%s'\n"), release.c_str(), build.c_str());
  // Unless both strings were read, the screen-capture property is left alone.
  if (!releaseOk || !buildOk) return;
  allowScreenCaptureDevicesFromRelease(release.c_str());
}

void onTerminationSignal(int) {
  // write is a call a signal handler may make. The thread never looks at the byte's value, only at
  // its arrival.
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(sSignalPipe[1], &byte, 1);
}

}  // namespace

const VideoFormat& defaultVideoFormat() { return kDefaultVideoFormat; }

void terminateOnMainThread() {
  // terminate: belongs to the main thread, so a call from any thread is handed to the main queue.
  dispatch_async(dispatch_get_main_queue(), [] { NSApplication::sharedApplication()->terminate(nullptr); });
}

CGSize defaultFrameSize() { return CGSize{1280.0, 720.0}; }

CMVideoDimensions defaultVideoDimensions() {
  const CGSize size = defaultFrameSize();
  return CMVideoDimensions{int32_t(size.width), int32_t(size.height)};
}

dispatch_queue_t preMainNibDispatchQueue() { return sPreMainNibDispatchQueue; }

int osMinorVersionFromDarwinRelease(const char* release, int* bugfix) {
  *bugfix = 0;
  // Worked example: "19.6.0" gives major 19, so the result is 15 and bugfix 6, logged as 10.15.6;
  // "14.0.0" gives 10. A null or undivided release has fewer than two chunks and yields 0. A major
  // of 4 or less also yields 0, with bugfix left at 0.
  const std::vector<std::string> chunks = releaseChunks(release ? release : "");
  if (chunks.size() < 2) {
    _CoreMachDebugVerifyBody("getOSMinorVersionNumber", "UAVFoundationDetection", 43,
                             " code : darwinVersionChunks.count>1");
    return 0;
  }
  const int major = std::atoi(chunks[0].c_str());
  if (major <= 4) return 0;
  *bugfix = std::atoi(chunks[1].c_str());
  return major - 4;
}

bool allowScreenCaptureDevicesFromRelease(const char* release) {
  int bugfix = 0;
  const int minor = osMinorVersionFromDarwinRelease(release, &bugfix);
  NSLog(NSSTR("10.%d.%d = getOSMinorVersionNumber()\n"), minor, bugfix);
  // From OS X 10.10 on, screen-capture devices (an attached phone's screen) may show as cameras.
  if (minor < 10) return false;
  const CMIOObjectPropertyAddress address{kCMIOHardwarePropertyAllowScreenCaptureDevices,
                                          kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
  const UInt32 allow = 1;
  const OSStatus status =
      CMIOObjectSetPropertyData(kCMIOObjectSystemObject, &address, 0, nullptr, sizeof allow, &allow);
  if (status == kCMIOHardwareNoError) return true;
  __OSStatusRequiredBody(
      status, "import_UAVFoundationCMIOCamera", "UAVFoundationCMIOCamera", 24,
      "CMIOObjectSetPropertyData(kCMIOObjectSystemObject, &prop, 0, NULL, sizeof(allow), &allow)");
  return false;
}

NSArray* captureDeviceList() { return sCaptureDeviceList.get(); }

void loadTimeInitialisation() {
  ZidaZoraDurodAriSetUseLogger(kCoreLogOutput(1));
  checkOperatingSystem();
  // Once per process, also where a test starts the application's load time again.
  if (!sPreMainNibDispatchQueue)
    sPreMainNibDispatchQueue = dispatch_queue_create("sPreMainNibDispatchQueue", DISPATCH_QUEUE_SERIAL);
  // Taken after the OS check, so that the devices it allows are among them.
  NSMutableArray* devices = NSMutableArray::array();
  NSArray* video = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  for (NSUInteger i = 0; i < video->count(); ++i) devices->addObject(video->objectAtIndex(i));
  NSArray* muxed = AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed);
  for (NSUInteger i = 0; i < muxed->count(); ++i) devices->addObject(muxed->objectAtIndex(i));
  sCaptureDeviceList = RefPtr<NSArray>(devices);
  // The audio device lists are built once launching has finished.
  static bool observingLaunch = false;
  // The first call sets the flag and adds the observer. Later calls return here, so a repeated
  // load-time pass never adds a second launch observer.
  if (std::exchange(observingLaunch, true)) return;
  NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      NSApplicationDidFinishLaunchingNotification, nullptr, nullptr, [](NSNotification* notification) {
        NQCASystemDevicesAvailableController::_applicationDidFinishStartup(notification);
      });
}

void requestPermissions() {
  // Creating a display stream is what makes the system ask for screen recording.
  CGDisplayStreamRef stream = CGDisplayStreamCreateWithDispatchQueue(
      CGMainDisplayID(), 1, 1, kCVPixelFormatType_32BGRA, nullptr, preMainNibDispatchQueue(),
      [](CGDisplayStreamFrameStatus, uint64_t, IOSurfaceRef, CGDisplayStreamUpdateRef) {});
  // The result is checked against kCFNull as well as null. On either, nothing is released and the
  // failure is only reported.
  if (stream && static_cast<CFTypeRef>(stream) != kCFNull) {
    CFRelease(stream);
  } else {
    __CFRequiredNotCFNullBody(stream, "NSOGLVideoCVInputFilterAV",
                              "NSOGLVideoCVInputFilterAV_GetUserPermissionsForScreenRecording", 56,
                              "displayStream");
  }
  RefPtr<AVCaptureSession> session = adopt(static_cast<AVCaptureSession*>(AVCaptureSession::alloc()->init()));
  // When the session cannot be made, the camera question is not asked and
  // gCameraRecordingPermissionGranted keeps its earlier value.
  if (!session) return;
  // askAndWait blocks this thread until the completion delivers the user's answer.
  const bool granted = CameraAccessRequest::askAndWait([](std::function<void(bool)> completion) {
    AVCaptureDevice::requestAccessForMediaType_completionHandler(AVMediaTypeVideo, std::move(completion));
  });
  NSLog(NSSTR("AppController_InitiateCameraRecordingPermissionsPrompt video permission:%@\n"),
        NSNumber::numberWithBool(granted));
  gCameraRecordingPermissionGranted = granted;
}

void installTerminationSignals() {
  // If the pipe cannot be opened, no handler is installed and both signals keep their default
  // action.
  if (pipe(sSignalPipe) != 0) return;
  std::thread([] {
    pthread_setname_np(pthread_self(), "termination");
    char byte = 0;
    // A failed read is retried. The first byte, or end of file, ends the loop, so the thread quits
    // the application once and then exits.
    while (read(sSignalPipe[0], &byte, 1) < 0) {
    }
    terminateOnMainThread();
  }).detach();
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void reportAudioServer() {
  const AudioObjectPropertyAddress devices{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                           kAudioObjectPropertyElementMain};
  UInt32 size = 0;
  const OSStatus status =
      AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices, 0, nullptr, &size);
  // A failed query or a device list of size zero means there is no audio server, and only then is
  // the line written to standard error.
  if (status == 0 && size > 0) return;
  std::fprintf(
      stderr,
      "Moxicam: no audio server runs (start moxicam-audiod for this root); the channels offer no audio "
      "devices\n");
}

void reportRunning() {
  std::printf(
      "Moxicam %s is running: output channel 1; frames go out on UDP port 30100 and the Mach service "
      "com.quillfen.Moxicam.IOSurfaceSharing\n",
      AppController::kApplicationVersion);
  // Flushed at once, so the line is not held back in the buffer when standard output is a pipe.
  std::fflush(stdout);
}

}  // namespace ApplicationStartup
