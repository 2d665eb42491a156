// The window camera: this program shows a window whose picture changes 60 times a second (800 x
// 600, then 1280 x 1024), and draws the window camera's 1280 x 720 frames of it on a 30 Hz
// schedule, as the stream's timer does. For each size it reports the distinct frames per second,
// the CPU per frame of the drawing thread and of the X server, and the pages the drawing thread
// faults in per frame (fresh memory, dear on some machines), beside ffmpeg's x11grab of
// the same window area doing the same work: scaled to the same size with the same filter
// (nearest neighbour, as the camera draws window pictures), placed the same way on black, in
// the same pixel format, without the pointer (which the camera does not draw), its start-up left
// out (when ffmpeg is installed). The painting is the same in both stretches, so the X server's
// share of it is too. Needs an X display on this machine whose screen holds the window (the
// 1280 x 1024 screen of tools/with-display does).
//   WindowGrabBench [--seconds N] [--size WIDTHxHEIGHT]
#include <CoreVideo/CVPixelBuffer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "CMIODALGrabberWindowStream.h"
#include "UGrabberAppWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int64_t kFrameNanoseconds = 1000000000 / 30;

struct Size {
  int width, height;
};

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Pages the calling thread has touched for the first time: fresh memory costs a fault a page,
// which on some machines costs more than drawing the pixels in it.
long threadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The window's owner as the window list names it: this program's process name.
std::string ownName() {
  char name[64] = {};
  FILE* comm = fopen("/proc/self/comm", "r");
  if (comm) {
    if (fgets(name, sizeof name, comm)) name[strcspn(name, "\n")] = 0;
    fclose(comm);
  }
  return name;
}

// "--size WIDTHxHEIGHT" among the arguments, or every size.
std::vector<Size> sizesArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    Size size{};
    if (!strcmp(argv[i], "--size") && sscanf(argv[i + 1], "%dx%d", &size.width, &size.height) == 2 &&
        size.width > 0 && size.height > 0)
      return {size};
  }
  return {{800, 600}, {1280, 1024}};
}

// Where the camera draws a window picture of this size into its frame: fitted inside the frame
// inset by 12 on each side, as whole pixels, and ffmpeg's filters that do the same.
std::string referenceFilters(Size window) {
  const double scale = std::min(1256.0 / window.width, 696.0 / window.height);
  const int width = int(window.width * scale + 0.5), height = int(window.height * scale + 0.5);
  char filters[200];
  snprintf(filters, sizeof filters, "scale=%d:%d:flags=neighbor,pad=1280:720:%d:%d,format=bgra", width,
           height, (1280 - width) / 2, (720 - height) / 2);
  return filters;
}

class Painter {
 public:
  Painter(Display* display, Window window, Size size)
      : mDisplay(display), mWindow(window), mSize(size), mGC(XCreateGC(display, window, 0, nullptr)) {}
  ~Painter() { XFreeGC(mDisplay, mGC); }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Fills the whole window with a new colour 60 times a second.
  void paintFor(int64_t nanoseconds) {
    const int64_t start = bench::nowNanoseconds();
    while (bench::nowNanoseconds() - start < nanoseconds) {
      ++mPaint;
      XSetForeground(mDisplay, mGC, (mPaint * 0x1F3D5B) & 0xFFFFFF);
      XFillRectangle(mDisplay, mWindow, mGC, 0, 0, unsigned(mSize.width), unsigned(mSize.height));
      XSync(mDisplay, False);
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
    }
  }

 private:
  Display* mDisplay;
  Window mWindow;
  Size mSize;
  GC mGC;
  long mPaint = 0;
};

// Returns false when the window camera could not run.
bool measure(Display* painter, Size size, int seconds, UGrabberAppWindow& owners, size_t ownerIndex) {
  const int screen = DefaultScreen(painter);
  printf("window grab, %dx%d window into 1280x720 BGRA at 30 fps, %d s, window changing at 60 Hz\n",
         size.width, size.height, seconds);
  if (DisplayWidth(painter, screen) < size.width || DisplayHeight(painter, screen) < size.height) {
    printf("  the %dx%d screen does not hold the window: not measured\n", DisplayWidth(painter, screen),
           DisplayHeight(painter, screen));
    return true;
  }
  const Window window = XCreateSimpleWindow(painter, RootWindow(painter, screen), 0, 0, unsigned(size.width),
                                            unsigned(size.height), 0, 0, 0);
  const long pid = getpid();
  XChangeProperty(painter, window, XInternAtom(painter, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapRaised(painter, window);
  XSync(painter, False);
  Painter painting(painter, window, size);

  NQCMIO::GrabberWindowStream stream(owners, ownerIndex);
  if (!stream.Construct(NQCMIO::GrabberWindowStream::kFrameSize, nullptr)) {
    fprintf(stderr, "WindowGrabBench: the window camera could not be made\n");
    return false;
  }
  // The first frames set up what the camera keeps (its connection, its shared memory).
  for (int frame = 0; frame < 3; ++frame)
    CVPixelBufferRelease(stream.CopyPixelBufferForPresentationTime(kCMTimeZero));

  // The camera's side: a frame per tick of a 30 Hz schedule; a frame that overran skips the
  // ticks it missed, as the stream's timer does.
  std::atomic<bool> stop{false};
  long frames = 0, distinct = 0, faults = 0;
  double cpu = 0;
  std::thread camera([&] {
    uint32_t last = 0;
    const double cpuBefore = threadCpuSeconds();
    const long faultsBefore = threadPageFaults();
    int64_t next = bench::nowNanoseconds();
    while (!stop) {
      CVPixelBufferRef buffer = stream.CopyPixelBufferForPresentationTime(kCMTimeZero);
      if (buffer) {
        ++frames;
        CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
        const auto* centre = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer)) +
                             360 * CVPixelBufferGetBytesPerRow(buffer) + 640 * 4;
        uint32_t pixel;
        memcpy(&pixel, centre, 4);
        CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
        if (pixel != last) ++distinct;
        last = pixel;
        CVPixelBufferRelease(buffer);
      }
      next += kFrameNanoseconds;
      const int64_t now = bench::nowNanoseconds();
      if (next < now) next += (now - next) / kFrameNanoseconds * kFrameNanoseconds + kFrameNanoseconds;
      const timespec until{time_t(next / 1000000000), long(next % 1000000000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
    cpu = threadCpuSeconds() - cpuBefore;
    faults = threadPageFaults() - faultsBefore;
  });

  const pid_t server = bench::peerProcess(ConnectionNumber(painter));
  const double serverBefore = bench::processCpuSeconds(server);
  const int64_t start = bench::nowNanoseconds();
  painting.paintFor(int64_t(seconds) * 1000000000);
  stop = true;
  camera.join();
  const double elapsed = double(bench::nowNanoseconds() - start) / 1e9;
  const double serverCpu = bench::processCpuSeconds(server) - serverBefore;
  stream.Destruct();

  // The same window area, scaled to where the camera draws it and put in its pixel layout.
  bench::GrabReference reference;
  bool referenced = false;
  const double referenceServerBefore = bench::processCpuSeconds(server);
  const int64_t referenceStart = bench::nowNanoseconds();
  {
    const std::string filters = referenceFilters(size);
    std::thread ffmpeg([&] {
      referenced = bench::ffmpegGrab(0, 0, size.width, size.height, seconds, filters.c_str(), reference);
    });
    painting.paintFor(int64_t(seconds) * 1000000000 + 500000000);
    ffmpeg.join();
  }
  const double referenceElapsed = double(bench::nowNanoseconds() - referenceStart) / 1e9;
  const double referenceServerCpu = bench::processCpuSeconds(server) - referenceServerBefore;
  XDestroyWindow(painter, window);
  XSync(painter, False);

  const double perFrame = frames ? cpu * 1e3 / double(frames) : 0.0;
  const bool serverKnown = server > 0 && serverBefore >= 0 && serverCpu >= 0;
  const double serverPerFrame = serverKnown && frames ? serverCpu * 1e3 / double(frames) : 0.0;
  const double faultsPerFrame = frames ? double(faults) / double(frames) : 0.0;
  auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
  if (!referenced) {
    printf("  %-44s %.1f (%.1f frames per second)\n", "distinct frames per second",
           double(distinct) / elapsed, double(frames) / elapsed);
    printf("  %-44s %.3f ms (reference: no ffmpeg; apt-get install ffmpeg)\n", "camera CPU per frame",
           perFrame);
    printf("  %-44s %.1f\n", "camera page faults per frame", faultsPerFrame);
    if (serverKnown)
      printf("  %-44s %.3f ms\n", "X server CPU per frame (with the painting)", serverPerFrame);
    return true;
  }
  const double referenceFrames = reference.framesPerSecond * referenceElapsed;
  const double referenceServer =
      serverKnown && referenceFrames > 0 ? referenceServerCpu * 1e3 / referenceFrames : 0.0;
  printf("  %-44s %.1f (reference: ffmpeg x11grab %.1f)\n", "distinct frames per second",
         double(distinct) / elapsed, reference.framesPerSecond);
  printf("  %-44s %.3f ms (reference: ffmpeg x11grab %.3f ms, ratio %.2f)\n", "camera CPU per frame",
         perFrame, reference.cpuPerFrameMilliseconds, ratio(perFrame, reference.cpuPerFrameMilliseconds));
  printf("  %-44s %.1f\n", "camera page faults per frame", faultsPerFrame);
  if (serverKnown) {
    printf("  %-44s %.3f ms (reference: %.3f ms, ratio %.2f)\n", "X server CPU per frame (with the painting)",
           serverPerFrame, referenceServer, ratio(serverPerFrame, referenceServer));
    const double ours = perFrame + serverPerFrame;
    const double theirs = reference.cpuPerFrameMilliseconds + referenceServer;
    printf("  %-44s %.3f ms (reference: %.3f ms, ratio %.2f)\n", "camera + X server CPU per frame", ours,
           theirs, ratio(ours, theirs));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = bench::secondsArgument(argc, argv, 5);
  const std::vector<Size> sizes = sizesArgument(argc, argv);
  Display* painter = XOpenDisplay(nullptr);
  if (!painter) {
    fprintf(stderr, "WindowGrabBench: no X display\n");
    return 1;
  }
  // The owner list is made while a window of this program is on screen, so that it names it.
  const Window marker = XCreateSimpleWindow(painter, DefaultRootWindow(painter), 0, 0, 16, 16, 0, 0, 0);
  const long pid = getpid();
  XChangeProperty(painter, marker, XInternAtom(painter, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSync(painter, False);
  const std::string owner = ownName();
  UGrabberAppWindow owners;
  XDestroyWindow(painter, marker);
  XSync(painter, False);
  size_t index = 0;
  std::string name;
  while (owners.GetWindowOwnerAtIndex(index, name) && name != owner) ++index;
  if (name != owner) {
    fprintf(stderr, "WindowGrabBench: the window list has no window of %s\n", owner.c_str());
    return 1;
  }
  bool measured = true;
  for (const Size& size : sizes) measured = measure(painter, size, seconds, owners, index) && measured;
  XCloseDisplay(painter);
  return measured ? 0 : 1;
}
