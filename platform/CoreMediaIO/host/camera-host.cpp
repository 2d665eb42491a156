// camera-host: opens cameras the way a video application does. It loads the camera plug-ins
// of the DAL plug-ins folders, lists their devices (with their streams and properties when
// asked), captures frames of a device's stream into PNG files, and shows them in a window.
//
//   camera-host list [--wait SECONDS] [--verbose]
//   camera-host capture --device UID --frames N --out FOLDER [--timeout SECONDS]
//   camera-host show --device UID [--frames N] [--timeout SECONDS]
//   camera-host watch [--timeout SECONDS]
//
// watch keeps the plug-ins loaded and answers one line per command line on its standard input,
// until the input ends:
//   cameras       -> "cameras N UID..." (the cameras published now)
//   frame UID     -> "frame UID R G B A" (the top-left pixel of that camera's next frame, its
//                    stream started for the one frame), or "frame UID none"
#include <CommandLine.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMediaIO/CMIOSampleBuffer.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "CameraHost.h"
#include "FrameImage.h"
#include "FrameWindow.h"
#include "PropertyText.h"
#include "StreamCapture.h"

using namespace CameraHost;

namespace {

const char* const kUsage =
    "usage: camera-host list [--wait SECONDS] [--verbose]\n"
    "       camera-host capture --device UID --frames N --out FOLDER [--timeout SECONDS]\n"
    "       camera-host show --device UID [--frames N] [--timeout SECONDS]\n"
    "       camera-host watch [--timeout SECONDS]\n"
    "       camera-host --help | --version\n"
    "\n"
    "Opens the cameras of the camera plug-ins in the DAL plug-ins folders as a video application does.\n"
    "  list      one line per camera: its number, uid, name, frame size and frame rate, once the\n"
    "            plug-ins have published their devices, or after waiting SECONDS; with --verbose\n"
    "            the plug-ins, the devices and their streams with all their properties\n"
    "  capture   saves N frames of the device's stream as FOLDER/frame-NNNN.png (FOLDER is made)\n"
    "  show      shows the device's frames live in a window on $DISPLAY, with the rate they come\n"
    "            at in its title, until the window is closed (or N frames were shown)\n"
    "  watch     answers the lines \"cameras\" and \"frame UID\" of its standard input\n"
    "  --timeout how long to wait for a device or a frame (default 10 seconds)\n";

// How long the plug-ins are given to publish what they find before a list is printed: the
// list waits for a pause of this length in their device notifications.
constexpr std::chrono::milliseconds kSettledAfter{500};
constexpr std::chrono::milliseconds kSettleLimit{10000};

struct Options {
  std::string command;
  std::string device;
  std::string out;
  long frames = 0;
  double wait = 0;
  double timeout = 10;
  bool verbose = false;
};

// Reads the command and its options; answers the status to end with when it must not run.
std::optional<int> parse(int argc, char** argv, Options& options) {
  HostCommandLine::Options reader("camera-host", kUsage);
  if (argc < 2 || argv[1][0] == '-') {
    if (auto status = reader.parse(argc, argv, 1)) return status;
    return reader.mistake("no command: it takes list, capture, show or watch");
  }
  options.command = argv[1];
  if (options.command == "list") {
    reader.number("--wait", options.wait, 0, 3600, "seconds");
    reader.flag("--verbose", options.verbose);
  } else if (options.command == "show") {
    reader.text("--device", options.device, "a camera's UID");
    reader.integer("--frames", options.frames, 1, 1000000);
    reader.number("--timeout", options.timeout, 0, 3600, "seconds");
  } else if (options.command == "capture") {
    reader.text("--device", options.device, "a camera's UID");
    reader.integer("--frames", options.frames, 1, 1000000);
    reader.text("--out", options.out, "a folder");
    reader.number("--timeout", options.timeout, 0, 3600, "seconds");
  } else if (options.command == "watch") {
    reader.number("--timeout", options.timeout, 0, 3600, "seconds");
  } else {
    if (auto status = reader.parse(argc, argv, 2)) return status;
    return reader.mistake("unknown command \"" + options.command +
                          "\": it takes list, capture, show or watch");
  }
  if (auto status = reader.parse(argc, argv, 2)) return status;
  if (options.command == "capture" && (options.device.empty() || options.out.empty() || !options.frames))
    return reader.mistake("capture needs --device, --frames and --out");
  if (options.command == "show" && options.device.empty()) return reader.mistake("show needs --device");
  return std::nullopt;
}

std::chrono::milliseconds seconds(double value) { return std::chrono::milliseconds(long(value * 1000)); }

void printObject(const char* indent, CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID,
                 const std::vector<CMIOObjectPropertySelector>& selectors) {
  for (CMIOObjectPropertySelector selector : selectors) {
    std::printf("%s%s\n", indent, describe(readProperty(plugIn, objectID, selector)).c_str());
  }
}

// "device <number> uid "<uid>" name "<name>" size <width>x<height> rate <frames a second>", of
// the device's first stream ("size - rate -" without one).
std::string summary(const Device& device) {
  std::string size = "-", rate = "-";
  if (!device.streams.empty()) {
    const CMIOHardwarePlugInRef plugIn = device.plugIn->interface();
    // "'2vuy' 640x600": the size follows the pixel format's code.
    const std::string format =
        readProperty(plugIn, device.streams.front(), kCMIOStreamPropertyFormatDescription).value;
    if (const size_t space = format.rfind(' '); space != std::string::npos) size = format.substr(space + 1);
    const std::string frameRate =
        readProperty(plugIn, device.streams.front(), kCMIOStreamPropertyFrameRate).value;
    if (!frameRate.empty()) rate = frameRate;
  }
  return "device " + std::to_string(device.deviceID) + " uid \"" + device.uid + "\" name \"" + device.name +
         "\" size " + size + " rate " + rate;
}

int list(Host& host, const Options& options) {
  // A wait asked for is waited in full: what the plug-ins publish meanwhile is listed, not
  // only the first camera.
  if (options.wait > 0) std::this_thread::sleep_for(seconds(options.wait));
  if (!host.waitUntilSettled(kSettledAfter, kSettleLimit))
    std::fprintf(stderr, "camera-host: the plug-ins kept changing their devices; listing them as they are\n");
  if (!options.verbose) {
    for (const Device& device : host.devices()) std::printf("%s\n", summary(device).c_str());
    return 0;
  }
  for (const auto& plugIn : host.plugIns()) {
    std::printf("plugin %u %s\n", unsigned(plugIn->objectID()), plugIn->bundlePath().c_str());
    printObject("  ", plugIn->interface(), plugIn->objectID(), plugInSelectors());
  }
  for (const Device& device : host.devices()) {
    std::printf("device %u uid \"%s\" name \"%s\"\n", unsigned(device.deviceID), device.uid.c_str(),
                device.name.c_str());
    printObject("  ", device.plugIn->interface(), device.deviceID, deviceSelectors());
    for (CMIOObjectID stream : device.streams) {
      std::printf("  stream %u\n", unsigned(stream));
      printObject("    ", device.plugIn->interface(), stream, streamSelectors());
    }
  }
  return 0;
}

int capture(Host& host, const Options& options) {
  Device device;
  if (!host.waitForDevice(options.device, seconds(options.timeout), device)) {
    std::fprintf(stderr, "camera-host: no device with UID \"%s\"\n", options.device.c_str());
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(options.out, made);
  if (!std::filesystem::is_directory(options.out)) {
    std::fprintf(stderr, "camera-host: cannot make the folder %s\n", options.out.c_str());
    return 1;
  }
  StreamCapture stream(*device.plugIn, device.deviceID, device.streams.front());
  if (OSStatus status = stream.start()) {
    std::fprintf(stderr, "camera-host: the stream did not start (%s)\n", statusText(status).c_str());
    return 1;
  }
  for (long frame = 1; frame <= options.frames; ++frame) {
    CMSampleBufferRef buffer = stream.next(seconds(options.timeout));
    if (!buffer) {
      std::fprintf(stderr, "camera-host: no frame %ld within %g seconds\n", frame, options.timeout);
      return 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04ld.png", frame);
    const std::string path = (std::filesystem::path(options.out) / name).string();
    std::string error;
    const bool saved = writePNG(CMSampleBufferGetImageBuffer(buffer), path, error);
    const CMTime pts = CMSampleBufferGetPresentationTimeStamp(buffer);
    const CMTime duration = CMSampleBufferGetDuration(buffer);
    std::printf("frame %ld sequence %llu pts %lld/%d duration %lld/%d file %s\n", frame,
                (unsigned long long)CMIOSampleBufferGetSequenceNumber(buffer), (long long)pts.value,
                pts.timescale, (long long)duration.value, duration.timescale, path.c_str());
    std::fflush(stdout);
    CFRelease(buffer);
    if (!saved) {
      std::fprintf(stderr, "camera-host: %s\n", error.c_str());
      return 1;
    }
  }
  stream.stop();
  return 0;
}

int show(Host& host, const Options& options) {
  Device device;
  if (!host.waitForDevice(options.device, seconds(options.timeout), device)) {
    std::fprintf(stderr, "camera-host: no device with UID \"%s\"\n", options.device.c_str());
    return 1;
  }
  StreamCapture stream(*device.plugIn, device.deviceID, device.streams.front());
  if (OSStatus status = stream.start()) {
    std::fprintf(stderr, "camera-host: the stream did not start (%s)\n", statusText(status).c_str());
    return 1;
  }
  FrameWindow window;
  std::vector<uint8_t> rgba;
  long shown = 0;
  auto lastFrame = std::chrono::steady_clock::now();
  // The window is looked at between frames, often enough that closing it ends the program at once.
  while (!options.frames || shown < options.frames) {
    CMSampleBufferRef buffer = stream.next(std::chrono::milliseconds(100));
    if (shown && window.closed()) {
      if (buffer) CFRelease(buffer);
      break;
    }
    if (!buffer) {
      if (std::chrono::steady_clock::now() - lastFrame < seconds(options.timeout)) continue;
      std::fprintf(stderr, "camera-host: no frame within %g seconds\n", options.timeout);
      return 1;
    }
    lastFrame = std::chrono::steady_clock::now();
    size_t width = 0, height = 0;
    std::string error;
    bool read = readRGBA(CMSampleBufferGetImageBuffer(buffer), rgba, width, height, error);
    CFRelease(buffer);
    if (read && !shown && !window.open(device.name, width, height, error)) read = false;
    if (!read) {
      std::fprintf(stderr, "camera-host: %s\n", error.c_str());
      return 1;
    }
    window.show(rgba, width, height);
    ++shown;
  }
  stream.stop();
  return 0;
}

// The top-left pixel of the next frame of a camera, read through a stream of its own.
std::string frameOf(Host& host, const std::string& uid, const Options& options) {
  for (const Device& device : host.devices()) {
    if (device.uid != uid || device.streams.empty()) continue;
    StreamCapture stream(*device.plugIn, device.deviceID, device.streams.front());
    if (stream.start() != 0) break;
    CMSampleBufferRef buffer = stream.next(seconds(options.timeout));
    uint8_t rgba[4];
    const bool read = buffer && topLeftPixel(CMSampleBufferGetImageBuffer(buffer), rgba);
    if (buffer) CFRelease(buffer);
    stream.stop();
    if (!read) break;
    return std::to_string(rgba[0]) + " " + std::to_string(rgba[1]) + " " + std::to_string(rgba[2]) + " " +
           std::to_string(rgba[3]);
  }
  return "none";
}

int watch(Host& host, const Options& options) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "cameras") {
      const std::vector<Device> devices = host.devices();
      std::printf("cameras %zu", devices.size());
      for (const Device& device : devices) std::printf(" %s", device.uid.c_str());
      std::printf("\n");
    } else if (line.rfind("frame ", 0) == 0) {
      const std::string uid = line.substr(6);
      std::printf("frame %s %s\n", uid.c_str(), frameOf(host, uid, options).c_str());
    } else {
      std::printf("unknown %s\n", line.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> status = parse(argc, argv, options)) return *status;

  Host host;
  host.loadPlugIns();
  for (const std::string& problem : host.problems())
    std::fprintf(stderr, "camera-host: %s\n", problem.c_str());
  // With no plug-in there is no camera to list, capture or watch: the user is told where the
  // host looked and what to put there.
  if (host.plugIns().empty()) {
    std::fprintf(
        stderr,
        "camera-host: no camera plug-in in %s or %s: put a camera plug-in bundle (.plugin), or a link "
        "to one, into either folder\n",
        Host::plugInFolders()[0].c_str(), Host::plugInFolders()[1].c_str());
    return 1;
  }
  if (options.command == "watch") return watch(host, options);
  if (options.command == "capture") return capture(host, options);
  if (options.command == "show") return show(host, options);
  // A list that misses the cameras of a plug-in that would not load is not the whole answer.
  return list(host, options) != 0 || host.hasLoadFailures() ? 1 : 0;
}
