// The application restarted under one camera host: the camera plug-in is loaded once in this
// process, as a video application that keeps running loads it, and the application is started
// and stopped N times, by SIGTERM and SIGKILL in turn. Per start it notes whether the host sees
// the application's camera again, how many cameras of the application it then lists (goal:
// exactly one), and the time from the application's "is running" to the first frame of the
// camera (goal within 1 s). It reports the share of starts seen and of starts with exactly one
// camera, and the latencies as p50/p99/max.
// The application serves UDP on its fixed port, which it shares with no other: run it in a
// network of its own (bench/run does, through private-network).
//   AppRestartBench [--restarts N]   (default 100)
#include <CoreMedia/CMSampleBuffer.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "CameraHost.h"
#include "CameraRoot.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "StreamCapture.h"

const char* g_CoreMachDebug_LogPrefix = "AppRestartBench";
const char* g_CoreMachDebug_LogFileName = "AppRestartBench.log";

namespace {

using namespace std::chrono_literals;

int restartsArgument(int argc, char** argv) {
  int restarts = 100;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!strcmp(argv[i], "--restarts")) restarts = std::max(1, atoi(argv[i + 1]));
  return restarts;
}

std::vector<CameraHost::Device> applicationCameras(const CameraHost::Host& host) {
  std::vector<CameraHost::Device> cameras;
  for (const CameraHost::Device& device : host.devices())
    if (device.name.rfind("Webcam", 0) == 0 && !device.streams.empty()) cameras.push_back(device);
  return cameras;
}

// Waits until the application's camera stands as another than `previous` (the camera of the
// run before, which the plug-in replaces); false after the deadline.
bool waitForNewCamera(const CameraHost::Host& host, CMIOObjectID previous, std::chrono::milliseconds deadline,
                      CameraHost::Device& found) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    for (const CameraHost::Device& device : applicationCameras(host))
      if (device.deviceID != previous) {
        found = device;
        return true;
      }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Channel 1 shows the bench's camera, as a user's saved settings have it.
bool seedDefaults(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  NSDictionary* record =
      NSDictionary::dictionaryWithObject_forKey(NSSTR("Bench"), NSSTR("selectedInputCameraName"));
  NSMutableDictionary* defaults = NSMutableDictionary::dictionary();
  defaults->setObject_forKey(
      NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController")),
      NSSTR("KeyChannelController.0"));
  return defaults->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), true);
}

}  // namespace

int main(int argc, char** argv) {
  const int restarts = restartsArgument(argc, argv);
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  if (!seedDefaults(root.root.home() + "/Library/Preferences/com.quillfen.Moxicam.plist")) {
    std::fprintf(stderr, "AppRestartBench: cannot write the defaults\n");
    return 1;
  }
  setenv("MOXICAM_SYNTHETIC_CAMERAS", "name=Bench,pattern=bars,size=1280x720,rate=30", 1);
  CameraHost::Host host;
  host.loadPlugIns();

  int seen = 0, exactlyOne = 0, started = 0;
  std::vector<double> firstFrame;  // milliseconds from "is running"
  CMIOObjectID previous = kCMIOObjectUnknown;
  for (int run = 0; run < restarts; ++run) {
    // Its log, a few hundred lines per start, stays out of the figures.
    bench::Child app({"/bin/sh", "-c", "exec \"$0\" 2>/dev/null", MOXICAM_APP});
    int64_t runningAt = 0;
    for (std::string line = app.readLine(); !line.empty(); line = app.readLine())
      if (line.find("is running") != std::string::npos) {
        runningAt = bench::nowNanoseconds();
        break;
      }
    if (!runningAt) {
      std::fprintf(stderr, "AppRestartBench: start %d: the application did not come up\n", run + 1);
      continue;
    }
    ++started;
    // What the application says from now on is read and dropped, so that it never waits on a
    // full pipe.
    std::thread drain([&app] {
      while (!app.readLine().empty()) {
      }
    });
    CameraHost::Device camera;
    if (waitForNewCamera(host, previous, 30s, camera)) {
      ++seen;
      previous = camera.deviceID;
      if (applicationCameras(host).size() == 1) ++exactlyOne;
      CameraHost::StreamCapture capture(*camera.plugIn, camera.deviceID, camera.streams[0]);
      if (capture.start() == kCMIOHardwareNoError) {
        if (CMSampleBufferRef sample = capture.next(10s)) {
          firstFrame.push_back(double(bench::nowNanoseconds() - runningAt) / 1e6);
          CFRelease(sample);
        }
        capture.stop();
      }
    } else {
      std::fprintf(stderr, "AppRestartBench: start %d: the camera host did not see the camera\n", run + 1);
    }
    kill(app.pid(), run % 2 ? SIGKILL : SIGTERM);
    drain.join();
  }

  std::printf(
      "AppRestartBench: the application started %d times under one camera host (%d came up), "
      "stopped by SIGTERM and SIGKILL in turn\n",
      restarts, started);
  std::printf("  starts whose camera the host saw: %d, %.3f of those that came up (goal 1)\n", seen,
              started ? double(seen) / started : 0.0);
  std::printf("  starts with exactly one camera of the application: %d, %.3f of those seen (goal 1)\n",
              exactlyOne, seen ? double(exactlyOne) / seen : 0.0);
  if (!firstFrame.empty()) {
    const bench::Figures latency(firstFrame);
    std::printf(
        "  \"is running\" to the first frame: p50 %.0f ms, p99 %.0f ms, max %.0f ms over %zu starts "
        "(goal within 1000 ms)\n",
        latency.p50, latency.p99, latency.max, firstFrame.size());
  }
  return 0;
}
