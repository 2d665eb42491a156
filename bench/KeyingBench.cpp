// The camera filter and the chroma key on 1280 x 720 frames: wall time and CPU time per frame,
// with the upload of each camera frame and the read-back of each output into its surface, as a
// channel spends them on each tick, then the keyed frame drawn into a global surface as the
// sharing server publishes it; and how many times a surface's pixels went through the CPU per
// keyed frame and per shared frame (the OpenGL framework counts each upload or read-back of a
// surface). Both ways the framework has of meeting a surface run in the same process: copies
// between the surface's memory and GL, and textures over the surface's own memory (which the
// application runs where the driver takes memory; a driver without a B, G, R, A format holds a
// 'BGRA' surface with red and blue exchanged, and the framework exchanges them back on every
// draw and read). When ffmpeg is installed, its chromakey and colorkey
// filters key the same frames in the same run, and the figures are given side by side.
#include <CoreVideo/CoreVideo.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "NSOGLCVTextureCacheTexture.h"
#include "NSOGLCameraInputFilterController.h"
#include "NSOGLChromaKeyShaderController.h"
#include "NSOGLRenderTextureIntoIOSurfaceFBO.h"
#include "NSOGLSharingContext.h"

const char* g_CoreMachDebug_LogPrefix = "KeyingBench";
const char* g_CoreMachDebug_LogFileName = "KeyingBench.log";

// The camera input: its output is the Core Video texture of the frame.
class BenchCameraInput : public NSObject, public NSOGLImageFilterProtocol {
  OBJC_CLASS_DECL(BenchCameraInput, NSObject)

 public:
  RefPtr<protocol_NSOGLDynamicTexture> inputImage() override { return nullptr; }
  RefPtr<protocol_NSOGLDynamicTexture> outputImage() override {
    return RefPtr<protocol_NSOGLDynamicTexture>(texture.get());
  }
  bool outputImageUpdated() const override { return true; }
  void setOutputImageUpdated(bool) override {}

  RefPtr<NSOGLCVTextureCacheTexture> texture{NSOGLCVTextureCacheTexture::textureWithDefaultSharedContext()};

 protected:
  BenchCameraInput() = default;
};
OBJC_CLASS_DEFINE(BenchCameraInput)

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 120, kWarmUp = 10;

// A green screen with a subject whose place moves with the frame number.
std::vector<uint8_t> frameBytes(int number) {
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
  const int left = 200 + (number * 7) % 400;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &bytes[(size_t(y) * kWidth + x) * 4];
      const bool subject = x >= left && x < left + 400 && y >= 150 && y < 650;
      p[0] = subject ? 40 : 20;   // B
      p[1] = subject ? 60 : 230;  // G
      p[2] = subject ? 200 : 30;  // R
      p[3] = 255;
    }
  return bytes;
}

struct Figure {
  double wallMs = 0, cpuMs = 0;
};

template <class Step>
Figure measure(Step step) {
  for (int i = 0; i < kWarmUp; ++i) step(i);
  const double cpu = bench::cpuSeconds(RUSAGE_SELF);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) step(i);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {wall * 1000.0 / kFrames, (bench::cpuSeconds(RUSAGE_SELF) - cpu) * 1000.0 / kFrames};
}

// The OpenGL framework's count of surface copies, watched from now on.
class SurfaceCopies {
 public:
  SurfaceCopies() {
    const int fd = memfd_create("KeyingBench copies", 0);
    if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) return;
    void* mapping = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) return;
    mValue = static_cast<volatile uint64_t*>(mapping);
    setenv("MOXICAM_SURFACE_COPY_COUNTER_FD", std::to_string(fd).c_str(), 1);
  }
  uint64_t count() const { return mValue ? *mValue : 0; }

 private:
  volatile uint64_t* mValue = nullptr;
};

bool ffmpegInstalled() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// ffmpeg keying the raw frames with a filter graph; nullopt-like (negative) on failure.
Figure ffmpegFigure(const std::string& rawPath, const std::string& filter) {
  const std::string command = "ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt bgra -s " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i " + rawPath +
                              " -vf " + filter + " -f null -";
  const double cpu = bench::cpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) return {-1, -1};
  return {wall * 1000.0 / kFrames, (bench::cpuSeconds(RUSAGE_CHILDREN) - cpu) * 1000.0 / kFrames};
}

void print(const char* name, const Figure& figure, const Figure& reference) {
  std::printf("%-44s %8.2f ms wall %8.2f ms CPU   %6.2fx wall %6.2fx CPU\n", name, figure.wallMs,
              figure.cpuMs, figure.wallMs / reference.wallMs, figure.cpuMs / reference.cpuMs);
}

// What one way of meeting surfaces costs a channel per frame.
struct Keying {
  Figure upload, cameraFilter, keyed, shared;
  double copiesPerKeyedFrame = 0, copiesPerSharedFrame = 0;
};

// The channel's filters and the sharing server's two global surfaces, made while the
// environment asks for copies or not (the framework asks when a texture is bound to its surface).
Keying keyFrames(bool copied, const std::vector<CVPixelBufferRef>& buffers, const SurfaceCopies& copies) {
  if (copied) setenv("MOXICAM_SURFACE_TEXTURES", "copied", 1);
  RefPtr<BenchCameraInput> input = adopt(static_cast<BenchCameraInput*>(BenchCameraInput::alloc()->init()));
  RefPtr<NSOGLCameraInputFilterController> camera = adopt(
      static_cast<NSOGLCameraInputFilterController*>(NSOGLCameraInputFilterController::alloc()->init()));
  RefPtr<NSOGLChromaKeyShaderController> key =
      adopt(static_cast<NSOGLChromaKeyShaderController*>(NSOGLChromaKeyShaderController::alloc()->init()));
  camera->outletInputFilter = input.get();
  camera->outletShaderName = RefPtr<NSString>(NSSTR("NSOGLCameraInputFilter"));
  key->outletInputFilter = camera.get();
  key->outletCameraInputFilterController = camera.get();
  key->outletShaderName = RefPtr<NSString>(NSSTR("NSOGLChromaKeyShader"));
  camera->drawableInitialize(nullptr);
  key->drawableInitialize(nullptr);
  key->setKeyBackgroundMode(NSOGLChromaKeyShaderController::kBackgroundTransparent);
  std::vector<RefPtr<NSOGLRenderTextureIntoIOSurfaceFBO>> ring;
  for (int i = 0; i < 2; ++i) {
    IOSurfaceRef surface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(
        kWidth, kHeight, true, NSOGLTextureIOSurface::class_());
    ring.emplace_back(NSOGLRenderTextureIntoIOSurfaceFBO::textureWithIOSurface(surface));
    CFRelease(surface);
  }
  const size_t count = buffers.size();
  Keying figures;
  figures.upload = measure([&](int i) { input->texture->updateTextureWithPixelBuffer(buffers[i % count]); });
  figures.cameraFilter = measure([&](int i) {
    input->texture->updateTextureWithPixelBuffer(buffers[i % count]);
    camera->textureUpdate();
  });
  uint64_t before = copies.count();
  figures.keyed = measure([&](int i) {
    input->texture->updateTextureWithPixelBuffer(buffers[i % count]);
    camera->textureUpdate();
    key->textureUpdate();
  });
  figures.copiesPerKeyedFrame = double(copies.count() - before) / double(kFrames + kWarmUp);
  // As the sharing server asks the application for the next surface of its ring.
  const auto keyedTexture = key->outputImage();
  before = copies.count();
  figures.shared = measure([&](int i) {
    NSOGLRenderTextureIntoIOSurfaceFBO* target = ring[size_t(i) % ring.size()].get();
    target->setSourceTexture(keyedTexture.get());
    target->renderScene();
  });
  figures.copiesPerSharedFrame = double(copies.count() - before) / double(kFrames + kWarmUp);
  unsetenv("MOXICAM_SURFACE_TEXTURES");
  return figures;
}

void printKeying(const char* title, const Keying& figures) {
  const Figure whole{figures.keyed.wallMs + figures.shared.wallMs,
                     figures.keyed.cpuMs + figures.shared.cpuMs};
  std::printf("%s, per frame:\n", title);
  print("upload of the camera frame", figures.upload, figures.keyed);
  print("upload + camera filter", figures.cameraFilter, figures.keyed);
  print(
      "chroma key (difference)",
      {figures.keyed.wallMs - figures.cameraFilter.wallMs, figures.keyed.cpuMs - figures.cameraFilter.cpuMs},
      figures.keyed);
  print("upload + camera filter + chroma key", figures.keyed, figures.keyed);
  print("keyed frame into a shared surface", figures.shared, figures.keyed);
  print("keyed and shared", whole, figures.keyed);
  std::printf("CPU copies of surface pixels per keyed frame (two filter passes): %.2f\n",
              figures.copiesPerKeyedFrame);
  std::printf("CPU copies of surface pixels per shared frame: %.2f\n", figures.copiesPerSharedFrame);
}

}  // namespace

int main() {
  const SurfaceCopies copies;
  NSOpenGLContext* shared = NSOGLSharingContext::defaultSharedContext();
  if (!shared) {
    std::fprintf(stderr, "no OpenGL context\n");
    return 1;
  }
  shared->makeCurrentContext();

  // A few distinct frames, cycled, in pixel buffers and in one raw file for ffmpeg.
  constexpr int kDistinct = 8;
  std::vector<CVPixelBufferRef> buffers;
  char rawPath[] = "/tmp/KeyingBenchXXXXXX";
  const int rawFile = mkstemp(rawPath);
  for (int i = 0; i < kDistinct; ++i) {
    std::vector<uint8_t> bytes = frameBytes(i);
    CVPixelBufferRef buffer = nullptr;
    CVPixelBufferCreate(nullptr, kWidth, kHeight, kCVPixelFormatType_32BGRA, nullptr, &buffer);
    CVPixelBufferLockBaseAddress(buffer, 0);
    auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(base + y * CVPixelBufferGetBytesPerRow(buffer), &bytes[size_t(y) * kWidth * 4], kWidth * 4);
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    buffers.push_back(buffer);
  }
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> bytes = frameBytes(i % kDistinct);
    if (write(rawFile, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("write");
  }
  close(rawFile);

  // Each way twice, alternately, so that a machine whose load changes meanwhile weighs on both.
  Keying copied = keyFrames(true, buffers, copies);
  Keying inMemory = keyFrames(false, buffers, copies);
  const Keying copiedAgain = keyFrames(true, buffers, copies);
  const Keying inMemoryAgain = keyFrames(false, buffers, copies);
  if (copiedAgain.keyed.cpuMs + copiedAgain.shared.cpuMs < copied.keyed.cpuMs + copied.shared.cpuMs)
    copied = copiedAgain;
  if (inMemoryAgain.keyed.cpuMs + inMemoryAgain.shared.cpuMs < inMemory.keyed.cpuMs + inMemory.shared.cpuMs)
    inMemory = inMemoryAgain;

  std::printf("Keying %d frames of %dx%d (after %d to warm up; the better of two rounds of each way)\n",
              kFrames, kWidth, kHeight, kWarmUp);
  printKeying("Surfaces copied between memory and GL", copied);
  printKeying("Textures over the surfaces' own memory (red and blue exchanged in GL)", inMemory);
  const Figure copiedWhole{copied.keyed.wallMs + copied.shared.wallMs,
                           copied.keyed.cpuMs + copied.shared.cpuMs};
  const Figure memoryWhole{inMemory.keyed.wallMs + inMemory.shared.wallMs,
                           inMemory.keyed.cpuMs + inMemory.shared.cpuMs};
  std::printf("keyed and shared, textures over memory against copies: %.2fx CPU, %.2fx wall\n",
              memoryWhole.cpuMs / copiedWhole.cpuMs, memoryWhole.wallMs / copiedWhole.wallMs);
  if (!ffmpegInstalled()) {
    std::printf("ffmpeg not installed: no reference (apt-get install ffmpeg)\n");
  } else {
    const std::string rawFrames = rawPath;
    const Figure chroma = ffmpegFigure(rawFrames, "chromakey=0x1EE614:0.1:0.05");
    const Figure colour = ffmpegFigure(rawFrames, "colorkey=0x1EE614:0.1:0.05");
    if (chroma.wallMs < 0 || colour.wallMs < 0) {
      std::printf("ffmpeg failed to key the frames\n");
    } else {
      std::printf("ffmpeg on the same frames (decode of raw frames included), per frame:\n");
      print("ffmpeg chromakey", chroma, copied.keyed);
      print("ffmpeg colorkey", colour, copied.keyed);
      std::printf(
          "upload + camera filter + chroma key against ffmpeg colorkey: %.2fx CPU, %.2fx wall (copies); "
          "%.2fx CPU, %.2fx wall (textures over memory)\n",
          copied.keyed.cpuMs / colour.cpuMs, copied.keyed.wallMs / colour.wallMs,
          inMemory.keyed.cpuMs / colour.cpuMs, inMemory.keyed.wallMs / colour.wallMs);
    }
  }
  std::remove(rawPath);
  for (CVPixelBufferRef buffer : buffers) CVPixelBufferRelease(buffer);
  return 0;
}
