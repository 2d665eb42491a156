// The application at work: eight channels, each on its own 1280 x 720 synthetic camera with a
// keyable scene at 30 frames per second, output channel 1, read as another program reads the
// application's camera (the camera plug-in loaded in this process, as the camera host does).
// It reports, in one run:
//   - the distinct frames per second that reach the camera (goal 30);
//   - each channel's monitor rate: the frames per second the channel keyed, each a new picture
//     in its monitor (goal: every monitor at least 15), counted by the application and read
//     through its command input;
//   - the application's CPU per output frame beside ffmpeg's chromakey filter keying one
//     1280 x 720 frame (goal: the eight channels together within 1x of that one frame);
//   - the same beside the floor of one output frame: ffmpeg's colorkey of one 1280 x 720 frame on
//     one thread and one memcpy of the frame (goal: at most 20x);
//   - the latency from a frame's capture by channel 1's camera to the camera host holding it
//     (goal: p99 within two frame intervals), read from the capture time that the camera's key
//     scene spells in its picture, which the key leaves as it is;
//   - the application's resident memory at the start and the end of the run, and its largest
//     (goal: flat); and at half-time against the end, which leaves out the first half's warm-up
//     (the allocator's arenas filling up to the working set of each thread);
//   - how many times surface pixels went through the CPU in the application per output frame:
//     every channel's filter passes and the shared frame (the OpenGL framework counts each upload
//     or read-back of a surface; goal 0).
//   AppBench [--seconds N]   (default 600: the memory over ten minutes)
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreVideo/CVPixelBuffer.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "CameraHost.h"
#include "CameraRoot.h"
#include "CaptureTimeStamp.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "StreamCapture.h"

const char* g_CoreMachDebug_LogPrefix = "AppBench";
const char* g_CoreMachDebug_LogFileName = "AppBench.log";

namespace {

using namespace std::chrono_literals;

// Eight keyable scenes, subjects of eight colours.
std::string cameras() {
  const char* colours[] = {"FF0000", "0000FF", "FF00FF", "FFFF00", "00FFFF", "FF8000", "8000FF", "FFFFFF"};
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "name=Bench " + std::to_string(i + 1) + ",pattern=key:" + colours[i] + ",size=1280x720,rate=30;";
  return text;
}

bool seedDefaults(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  NSMutableDictionary* defaults = NSMutableDictionary::dictionary();
  for (int channel = 0; channel < 8; ++channel) {
    NSDictionary* record = NSDictionary::dictionaryWithObject_forKey(
        NSString::stringWithFormat(NSSTR("Bench %d"), channel + 1), NSSTR("selectedInputCameraName"));
    NSData* data =
        NSDictionary_PropertyListArchiving::propertyListData(record, NSSTR("UPersistentObjectsController"));
    defaults->setObject_forKey(data, NSString::stringWithFormat(NSSTR("KeyChannelController.%d"), channel));
  }
  return defaults->writeToFile_atomically(NSString::stringWithUTF8String(path.c_str()), true);
}

// The CPU seconds and resident kilobytes of a process, from /proc.
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long residentKilobytesOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The CPU seconds of one ffmpeg run over 300 frames of a 1280 x 720 test picture through
// `filters`, or a negative number when ffmpeg is missing or failed.
double ffmpegSeconds(const char* filters) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
           "testsrc2=size=1280x720:rate=30", "-frames:v", "300", "-threads", "1", "-filter_threads", "1",
           "-vf", filters, "-f", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ffmpeg's key `filter` of one 1280 x 720 frame, in CPU milliseconds: the run with the key less
// the same run without it (making the test picture and converting it to RGBA); negative when
// ffmpeg is missing or failed.
double ffmpegKeyMilliseconds(const char* filter) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return -1;
  const double keyed = ffmpegSeconds((std::string("format=rgba,") + filter).c_str());
  const double plain = ffmpegSeconds("format=rgba");
  if (keyed < 0 || plain < 0) return -1;
  return std::max(keyed - plain, 0.0) * 1e3 / 300;
}

// The CPU milliseconds of one memcpy of a 1280 x 720 B, G, R, A frame, the median of 300.
double frameCopyMilliseconds() {
  const size_t size = size_t(1280) * 720 * 4;
  std::vector<uint8_t> from(size, 0x5A), to(size);
  std::vector<double> times;
  for (int i = 0; i < 300; ++i) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    std::memcpy(to.data(), from.data(), size);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    times.push_back(double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6);
    // The copy is kept: the compiler may not drop a write that this says is read.
    asm volatile("" : : "r"(to.data()) : "memory");
  }
  return bench::Figures(times).p50;
}

// The capture time a frame's picture spells; false when it spells none (not B,G,R,A, or no
// key scene).
bool captureTime(CVPixelBufferRef buffer, uint64_t* hostTime) {
  if (CVPixelBufferGetPixelFormatType(buffer) != kCVPixelFormatType_32BGRA ||
      CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess)
    return false;
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const bool read = base && AVFoundationBackend::CaptureTimeStamp::read(
                                base, CVPixelBufferGetBytesPerRow(buffer), CVPixelBufferGetWidth(buffer),
                                CVPixelBufferGetHeight(buffer), hostTime);
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return read;
}

// A fingerprint of a frame: its rows sampled, enough to tell two frames of a moving scene apart.
uint64_t fingerprint(CVPixelBufferRef buffer) {
  uint64_t hash = 1469598103934665603ull;
  if (CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) return 0;
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(buffer), height = CVPixelBufferGetHeight(buffer);
  for (size_t y = 0; base && y < height; y += 9)
    for (size_t x = 0; x < rowBytes; x += 64) hash = (hash ^ base[y * rowBytes + x]) * 1099511628211ull;
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return hash;
}

// How many frames each channel has keyed so far, channel 1 first, as the application says on
// its command input; empty when it says nothing.
std::vector<uint64_t> keyedFrames(bench::Child& app) {
  std::vector<uint64_t> counts;
  if (!app.writeLine("keyed frames")) return counts;
  for (std::string line = app.readLine(); !line.empty(); line = app.readLine()) {
    if (line.rfind("keyed frames", 0) != 0) continue;
    std::istringstream numbers(line.substr(sizeof "keyed frames" - 1));
    for (uint64_t count = 0; numbers >> count;) counts.push_back(count);
    break;
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = bench::secondsArgument(argc, argv, 600);
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  if (!seedDefaults(root.root.home() + "/Library/Preferences/com.quillfen.Moxicam.plist")) {
    std::fprintf(stderr, "AppBench: cannot write the defaults\n");
    return 1;
  }
  setenv("MOXICAM_SYNTHETIC_CAMERAS", cameras().c_str(), 1);
  // The application's count of surface copies, in a file it inherits.
  const int counter = memfd_create("AppBench copies", 0);
  volatile uint64_t* copies = nullptr;
  if (counter >= 0 && ftruncate(counter, sizeof(uint64_t)) == 0) {
    void* mapping = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, counter, 0);
    if (mapping != MAP_FAILED) copies = static_cast<volatile uint64_t*>(mapping);
    setenv("MOXICAM_SURFACE_COPY_COUNTER_FD", std::to_string(counter).c_str(), 1);
  }
  // The monitors' counts are read through the command input; a write to an application that
  // ended is reported, not a signal that ends the bench.
  setenv("MOXICAM_APP_COMMANDS", "1", 1);
  signal(SIGPIPE, SIG_IGN);
  bench::Child app({MOXICAM_APP}, bench::Child::Input::Pipe);
  bool running = false;
  for (std::string line = app.readLine(); !line.empty(); line = app.readLine()) {
    if (line.find("is running") != std::string::npos) {
      running = true;
      break;
    }
  }
  if (!running) {
    std::fprintf(stderr, "AppBench: the application did not come up\n");
    return 1;
  }

  CameraHost::Host host;
  host.loadPlugIns();
  CameraHost::Device device;
  if (!host.waitForDevice("", 30s, device) || device.name.rfind("Webcam", 0) != 0) {
    std::fprintf(stderr, "AppBench: the application's camera did not appear\n");
    return 1;
  }
  CameraHost::StreamCapture capture(*device.plugIn, device.deviceID, device.streams[0]);
  if (capture.start() != kCMIOHardwareNoError) {
    std::fprintf(stderr, "AppBench: the camera's stream did not start\n");
    return 1;
  }
  // Warm up: every channel's camera and shaders running.
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;)
    if (CMSampleBufferRef sample = capture.next(1s)) CFRelease(sample);

  const long firstResident = residentKilobytesOf(app.pid());
  long largestResident = firstResident;
  long halfTimeResident = 0;
  const double firstCPU = cpuSecondsOf(app.pid());
  const uint64_t firstCopies = copies ? *copies : 0;
  const std::vector<uint64_t> firstKeyed = keyedFrames(app);
  const auto start = std::chrono::steady_clock::now();
  auto nextSample = start + 10s;
  long distinct = 0, received = 0;
  uint64_t last = 0, lastCapture = 0;
  std::vector<double> latencies;  // milliseconds, once per captured frame
  while (std::chrono::steady_clock::now() < start + std::chrono::seconds(seconds)) {
    if (CMSampleBufferRef sample = capture.next(1s)) {
      const uint64_t held = uint64_t(bench::nowNanoseconds());
      ++received;
      if (CVImageBufferRef image = CMSampleBufferGetImageBuffer(sample)) {
        const uint64_t print = fingerprint(image);
        if (print != last) ++distinct;
        last = print;
        // A frame the camera hands on again counts once, from when it was first held.
        uint64_t captured = 0;
        if (captureTime(image, &captured) && captured != lastCapture) {
          latencies.push_back(double(AVFoundationBackend::CaptureTimeStamp::elapsedSince(captured, held)) /
                              1e6);
          lastCapture = captured;
        }
      }
      CFRelease(sample);
    }
    if (std::chrono::steady_clock::now() >= nextSample) {
      const long resident = residentKilobytesOf(app.pid());
      largestResident = std::max(largestResident, resident);
      if (!halfTimeResident && nextSample >= start + std::chrono::seconds(seconds) / 2)
        halfTimeResident = resident;
      nextSample += 10s;
    }
  }
  const std::vector<uint64_t> lastKeyed = keyedFrames(app);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpuSecondsOf(app.pid()) - firstCPU;
  const uint64_t copiesMade = copies ? *copies - firstCopies : 0;
  const long lastResident = residentKilobytesOf(app.pid());
  largestResident = std::max(largestResident, lastResident);
  capture.stop();

  std::printf("AppBench: eight channels of 1280x720 synthetic cameras at 30 fps, output channel 1, %.0f s\n",
              elapsed);
  std::printf("  frames at the camera: %.1f distinct per second (%.1f received; goal 30)\n",
              double(distinct) / elapsed, double(received) / elapsed);
  if (firstKeyed.size() == lastKeyed.size() && !firstKeyed.empty()) {
    std::printf("  monitors, frames keyed per second (channel 1 is the output):");
    double slowest = 0;
    for (size_t i = 0; i < lastKeyed.size(); ++i) {
      const double rate = double(lastKeyed[i] - firstKeyed[i]) / elapsed;
      std::printf(" %zu: %.1f", i + 1, rate);
      if (i > 0) slowest = i == 1 ? rate : std::min(slowest, rate);
    }
    std::printf("\n  slowest monitor of another channel: %.1f frames per second (goal at least 15)\n",
                slowest);
  } else {
    std::printf("  monitors: not measured (the application did not say its channels' keyed frames)\n");
  }
  const double perFrame = distinct ? cpu * 1e3 / double(distinct) : 0;
  std::printf("  application CPU: %.1f%% of one core, %.2f ms per output frame\n", cpu * 100 / elapsed,
              perFrame);
  if (!latencies.empty()) {
    const bench::Figures latency(latencies);
    std::printf(
        "  capture to camera host: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %zu frames (goal p99 within "
        "two "
        "frame intervals, %.1f ms)\n",
        latency.p50, latency.p99, latency.max, latencies.size(), 2e3 / 30);
  } else {
    std::printf("  capture to camera host: not measured (the frames spell no capture time)\n");
  }
  const double reference = ffmpegKeyMilliseconds("chromakey=0x00FF00:0.1:0.0");
  if (reference > 0) {
    std::printf(
        "  ffmpeg chromakey of one 1280x720 frame: %.2f ms; the eight channels per output frame: %.2fx "
        "(goal within 1x)\n",
        reference, perFrame / reference);
  } else {
    std::printf("  ffmpeg chromakey: not measured (ffmpeg is not installed: apt-get install ffmpeg)\n");
  }
  // The least one output frame can cost: one frame keyed by the cheapest single-threaded key
  // (ffmpeg's colorkey, in RGB) and copied once.
  const double colorkey = ffmpegKeyMilliseconds("colorkey=0x00FF00:0.3:0.1");
  if (colorkey > 0) {
    const double floor = colorkey + frameCopyMilliseconds();
    std::printf(
        "  floor of one output frame (ffmpeg colorkey %.2f ms and a memcpy of the frame): %.2f ms; the "
        "application per output frame: %.1fx (goal at most 20x)\n",
        colorkey, floor, perFrame / floor);
  }
  if (copies && distinct)
    std::printf("  CPU copies of surface pixels in the application: %.2f per output frame (goal 0)\n",
                double(copiesMade) / double(distinct));
  std::printf("  resident memory: %ld kB at the start, %ld kB at the end (%.3fx), largest %ld kB\n",
              firstResident, lastResident, firstResident ? double(lastResident) / double(firstResident) : 0.0,
              largestResident);
  if (halfTimeResident)
    std::printf("  resident memory past the warm-up: %ld kB at half-time, %ld kB at the end (%.3fx)\n",
                halfTimeResident, lastResident, double(lastResident) / double(halfTimeResident));
  return 0;
}
