// The frame road: a publisher process renders into a ring of two global 1280 x 720 surfaces at
// 30 frames per second and posts each frame's notification; this process loads the camera
// plug-in as the camera host does and reads the network camera. Per frame it reports the time
// from the post to the buffer in the host's queue (the publisher stamps the post time into the
// frame's first pixels; a stamp that the publisher redrew before the host read it is counted and
// left out), the CPU per frame of host and publisher and how often the host's threads had to be
// woken, how many frames were repeated or skipped, and whether pixels were copied. Beside it, in
// the same run and at the same pace: a datagram from another process to a thread of this one,
// one way, stamped with its send time. Both near idle and beside 8 busy processes.
//   FrameRoadBench [--frames N] [--load N]
// --load runs only the phase beside N busy processes (0 for near idle).
#include <CFNetwork/CFNetServices.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMedia/CMSimpleQueue.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <IOSurface/IOSurface.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "CameraHost.h"
#include "CameraRoot.h"
#include "FramePattern.h"
#include "GlobalSurface.h"
#include "NQBonjourIOSurfaceProtocol.h"
#include "StreamCapture.h"

namespace {

using bench::Figures;
using bench::nowNanoseconds;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int64_t kFrameNanoseconds = 1000000000 / 30;

// What the publisher writes over the first pixels of each frame, after rendering it. The
// check tells a stamp from the pattern that the publisher draws over it when it renders into
// the surface again.
struct Stamp {
  int64_t postedAt;
  int64_t frame;
  uint64_t check;
};

uint64_t checkOf(int64_t postedAt, int64_t frame) {
  return (uint64_t(postedAt) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(frame) + 0x5DEECE66Dull);
}

int publish(int frames) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const RefPtr<__IOSurface> surfaces[2] = {adopt(moxicam::test::createGlobalSurface(kWidth, kHeight)),
                                           adopt(moxicam::test::createGlobalSurface(kWidth, kHeight))};
  if (!surfaces[0] || !surfaces[1]) return 1;
  const RefPtr<__CFDictionary> record = adopt(BonjourIOSurfaceProtocol_CopyDictionary(
      IOSurfaceGetID(surfaces[0].get()), IOSurfaceGetID(surfaces[1].get()), 30.0));
  const RefPtr<const __CFData> txt = adopt(CFNetServiceCreateTXTDataWithDictionary(nullptr, record.get()));
  const RefPtr<const __CFString> name = adopt(BonjourIOSurfaceProtocol_CopyNetServiceName());
  const RefPtr<__CFNetService> service =
      adopt(CFNetServiceCreate(nullptr, BonjourIOSurfaceProtocol_NetServiceDomain,
                               BonjourIOSurfaceProtocol_NetServiceType, name.get(), 30100));
  CFNetServiceSetTXTData(service.get(), txt.get());
  CFStreamError error{};
  if (!CFNetServiceRegisterWithOptions(service.get(), 0, &error)) return 1;
  char text[512] = {};
  CFStringGetCString(CFNetServiceGetName(service.get()), text, sizeof text, kCFStringEncodingUTF8);
  printf("%s\n", text);

  int64_t next = nowNanoseconds();
  for (int64_t frame = 1; frame <= frames; ++frame) {
    IOSurfaceRef surface = surfaces[frame % 2].get();
    moxicam::test::drawFramePattern(surface, frame);
    IOSurfaceLock(surface, 0, nullptr);
    const int64_t postedAt = nowNanoseconds();
    Stamp stamp{postedAt, frame, checkOf(postedAt, frame)};
    memcpy(IOSurfaceGetBaseAddress(surface), &stamp, sizeof stamp);
    IOSurfaceUnlock(surface, 0, nullptr);
    BonjourIOSurfaceProtocol_BroadcastSurfaceNumber(int(frame % 2));
    next += kFrameNanoseconds;
    const timespec until{time_t(next / 1000000000), long(next % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  }
  CFNetServiceCancel(service.get());
  return 0;
}

// What the host sees, gathered in the queue procedure (the moment a buffer is queued).
struct Reading {
  std::mutex lock;
  std::vector<double> latencies;  // milliseconds, one per new frame
  int64_t lastFrame = 0;
  long buffers = 0, repeated = 0, skipped = 0, copied = 0, redrawn = 0;
  CMSimpleQueueRef queue = nullptr;
  bool measuring = false;
};

// The stamp of the frame in the surface, unless the publisher drew over it before it was read:
// the stamp must check, the frame's last pixel must hold the same frame, and no write to the
// surface may have begun or ended while it was read.
bool readStamp(IOSurfaceRef surface, Stamp& stamp) {
  uint32_t seedBefore = 0, seedAfter = 0;
  if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, &seedBefore) != kIOReturnSuccess) return false;
  const auto* base = static_cast<const unsigned char*>(IOSurfaceGetBaseAddress(surface));
  memcpy(&stamp, base, sizeof stamp);
  const size_t last = (IOSurfaceGetHeight(surface) - 1) * IOSurfaceGetBytesPerRow(surface) +
                      (IOSurfaceGetWidth(surface) - 1) * 4;
  const long lastPixelFrame = moxicam::test::frameOfPixel(base + last);
  const bool quiet = IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, &seedAfter) == kIOReturnSuccess;
  return quiet && seedBefore == seedAfter && stamp.check == checkOf(stamp.postedAt, stamp.frame) &&
         lastPixelFrame == (stamp.frame & 0xFFFF);
}

void queueAltered(CMIOObjectID, void*, void* refCon) {
  const int64_t now = nowNanoseconds();
  auto* reading = static_cast<Reading*>(refCon);
  std::lock_guard<std::mutex> guard(reading->lock);
  while (const void* item = CMSimpleQueueDequeue(reading->queue)) {
    const RefPtr<opaqueCMSampleBuffer> buffer =
        adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(item)));
    CVImageBufferRef image = CMSampleBufferGetImageBuffer(buffer.get());
    if (!image) continue;
    IOSurfaceRef surface = CVPixelBufferGetIOSurface(image);
    if (!surface) {
      ++reading->copied;
      continue;
    }
    Stamp stamp;
    const bool stamped = readStamp(surface, stamp);
    if (!reading->measuring) {
      if (stamped) reading->lastFrame = stamp.frame;
      continue;
    }
    ++reading->buffers;
    if (!stamped) {
      ++reading->redrawn;
      continue;
    }
    if (stamp.frame == reading->lastFrame) {
      ++reading->repeated;
      continue;
    }
    if (stamp.frame > reading->lastFrame + 1) reading->skipped += stamp.frame - reading->lastFrame - 1;
    reading->lastFrame = stamp.frame;
    reading->latencies.push_back(double(now - stamp.postedAt) / 1e6);
  }
}

// A process that, when asked, sends datagrams at 30 per second, each stamped with its send
// time: the reference for a frame's notification, one way between two processes at the same
// pace. Started before any thread runs here.
class DatagramPacer {
 public:
  DatagramPacer() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    mPid = fork();
    if (mPid == 0) {
      close(pair[0]);
      pace(pair[1]);
    }
    close(pair[1]);
    mSocket = pair[0];
  }
  ~DatagramPacer() {
    if (mSocket >= 0) close(mSocket);
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  DatagramPacer(const DatagramPacer&) = delete;
  DatagramPacer& operator=(const DatagramPacer&) = delete;

  pid_t pid() const { return mPid; }

  // Asks for `count` datagrams, the first at `firstAt`, and receives them: milliseconds from
  // each send to its receipt here.
  std::vector<double> oneWayMilliseconds(int count, int64_t firstAt) {
    std::vector<double> latencies;
    const int64_t request[2] = {count, firstAt};
    if (send(mSocket, request, sizeof request, 0) != ssize_t(sizeof request)) return latencies;
    for (int i = 0; i < count; ++i) {
      int64_t sentAt = 0;
      if (recv(mSocket, &sentAt, sizeof sentAt, 0) != ssize_t(sizeof sentAt)) break;
      latencies.push_back(double(nowNanoseconds() - sentAt) / 1e6);
    }
    return latencies;
  }

 private:
  [[noreturn]] static void pace(int socket) {
    for (;;) {
      int64_t request[2];
      if (recv(socket, request, sizeof request, 0) != ssize_t(sizeof request)) _exit(0);
      int64_t next = request[1];
      for (int64_t i = 0; i < request[0]; ++i, next += kFrameNanoseconds) {
        const timespec until{time_t(next / 1000000000), long(next % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        const int64_t sentAt = nowNanoseconds();
        if (send(socket, &sentAt, sizeof sentAt, 0) < 0) _exit(0);
      }
    }
  }

  pid_t mPid = -1;
  int mSocket = -1;
};

// CPU seconds, user and system, of another process so far.
double processCPUSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which ends with the last ')'.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14 || index == 15) ticks += atof(field.c_str());
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

double threadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One measured stretch of the road and of the reference, beside `load` busy processes.
void measure(int frames, int load, Reading& reading, DatagramPacer& pacer, pid_t publisher) {
  std::vector<pid_t> busy = bench::startBusyProcesses(load);
  // Let the scheduler spread the load before measuring.
  std::this_thread::sleep_for(std::chrono::nanoseconds(kFrameNanoseconds * 10));
  {
    std::lock_guard<std::mutex> guard(reading.lock);
    reading.latencies.clear();
    reading.buffers = reading.repeated = reading.skipped = reading.copied = reading.redrawn = 0;
    reading.measuring = true;
  }
  const double cpuBefore = bench::cpuSeconds();
  const double publisherBefore = processCPUSeconds(publisher);
  const double pacerBefore = processCPUSeconds(pacer.pid());
  const long blockedBefore = bench::voluntarySwitches(RUSAGE_SELF);
  long referenceBlocked = 0;
  double referenceCPU = 0;
  std::vector<double> oneWay;
  // The reference runs on its own thread over the same stretch, half a frame out of step.
  std::thread reference([&] {
    const long before = bench::voluntarySwitches(RUSAGE_THREAD);
    const double cpu = threadCPUSeconds();
    oneWay = pacer.oneWayMilliseconds(frames, nowNanoseconds() + kFrameNanoseconds / 2);
    referenceCPU = threadCPUSeconds() - cpu;
    referenceBlocked = bench::voluntarySwitches(RUSAGE_THREAD) - before;
  });
  reference.join();
  {
    std::lock_guard<std::mutex> guard(reading.lock);
    reading.measuring = false;
  }
  const double cpu = bench::cpuSeconds() - cpuBefore - referenceCPU;
  const double publisherCPU = processCPUSeconds(publisher) - publisherBefore;
  const double pacerCPU = processCPUSeconds(pacer.pid()) - pacerBefore;
  // Every time one of the host's threads blocks, something has to wake it again; the reference
  // thread's own and the waiting main thread's are left out.
  const long hostBlocked = bench::voluntarySwitches(RUSAGE_SELF) - blockedBefore - referenceBlocked - 1;
  bench::stopBusyProcesses(busy);

  std::lock_guard<std::mutex> guard(reading.lock);
  const Figures road(reading.latencies), datagram(oneWay);
  const long fresh = long(reading.latencies.size());
  const double perFrame = fresh ? 1e3 / double(fresh) : 0.0;
  const double perDatagram = oneWay.empty() ? 0.0 : 1e3 / double(oneWay.size());
  printf("frame road, %dx%d BGRA at 30 fps, %d frames, %s\n", kWidth, kHeight, frames,
         load ? (std::to_string(load) + " busy processes").c_str() : "near idle");
  printf("  %-44s p50 %7.3f  p99 %7.3f  max %7.3f ms\n", "post -> buffer in the host's queue", road.p50,
         road.p99, road.max);
  printf("  %-44s p50 %7.3f  p99 %7.3f  max %7.3f ms\n", "reference: one-way datagram, same pace",
         datagram.p50, datagram.p99, datagram.max);
  printf("  %-44s p50 %7.2f  p99 %7.2f\n", "ratio frame road / datagram", road.p50 / datagram.p50,
         road.p99 / datagram.p99);
  printf("  %-44s host %.3f + publisher %.3f ms (reference: %.3f + %.3f)\n", "CPU per new frame",
         cpu * perFrame, publisherCPU * perFrame, referenceCPU * perDatagram, pacerCPU * perDatagram);
  printf("  %-44s %.2f (reference: %.2f per datagram)\n", "host thread wake-ups per new frame",
         fresh ? double(hostBlocked) / double(fresh) : 0.0,
         oneWay.empty() ? 0.0 : double(referenceBlocked) / double(oneWay.size()));
  printf("  %-44s %ld new, %.1f %% repeated, %.1f %% skipped, %ld redrawn before read\n", "buffers", fresh,
         reading.buffers ? 100.0 * double(reading.repeated) / double(reading.buffers) : 0.0,
         fresh ? 100.0 * double(reading.skipped) / double(fresh + reading.skipped) : 0.0, reading.redrawn);
  printf("  %-44s %ld\n", "pixel copies per frame", reading.buffers ? reading.copied / reading.buffers : 0);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 240;
  std::vector<int> loads = {0, 8};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--frames")) frames = std::max(30, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--load")) loads = {std::max(0, atoi(argv[i + 1]))};
    if (!strcmp(argv[i], "--publish")) return publish(atoi(argv[i + 1]));
  }
  // Children first, before any thread runs here.
  DatagramPacer pacer;

  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  const int warmUp = 30;
  // Enough frames for every stretch, the pauses between them and some to spare.
  const int published = warmUp + int(loads.size()) * (frames + 30) + 60;
  bench::Child publisher({"/proc/self/exe", "--publish", std::to_string(published)});
  const std::string serviceName = publisher.readLine();
  if (serviceName.empty()) {
    fprintf(stderr, "FrameRoadBench: the publisher did not start\n");
    return 1;
  }
  std::string uid = "com.quillfen.webcam." + serviceName;
  std::transform(uid.begin(), uid.end(), uid.begin(),
                 [](char c) { return c == ' ' ? '.' : char(tolower(c)); });

  CameraHost::Host host;
  host.loadPlugIns();
  CameraHost::Device device;
  if (!host.waitForDevice(uid, std::chrono::seconds(20), device) || device.streams.empty()) {
    fprintf(stderr, "FrameRoadBench: no camera %s\n", uid.c_str());
    return 1;
  }
  CMIOHardwarePlugInRef plugIn = device.plugIn->interface();
  Reading reading;
  if ((*plugIn)->StreamCopyBufferQueue(plugIn, device.streams[0], queueAltered, &reading, &reading.queue) !=
      0)
    return 1;
  (*plugIn)->DeviceStartStream(plugIn, device.deviceID, device.streams[0]);
  std::this_thread::sleep_for(std::chrono::nanoseconds(kFrameNanoseconds * warmUp));

  for (int load : loads) measure(frames, load, reading, pacer, publisher.pid());

  (*plugIn)->DeviceStopStream(plugIn, device.deviceID, device.streams[0]);
  CMSimpleQueueRef ignored = nullptr;
  (*plugIn)->StreamCopyBufferQueue(plugIn, device.streams[0], nullptr, nullptr, &ignored);
  if (ignored) CFRelease(ignored);
  while (const void* item = CMSimpleQueueDequeue(reading.queue)) CFRelease(item);
  CFRelease(reading.queue);
  return 0;
}
