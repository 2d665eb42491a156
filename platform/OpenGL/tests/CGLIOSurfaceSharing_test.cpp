// Textures over surfaces whose memory the GL driver takes as the texture's storage: the two are
// one piece of memory, so no pixel goes through the CPU between them; where the driver cannot
// take it, the surface is copied as before.
#include <IOSurface/backend/IOSurfaceHooks.h>
#include <OpenGL/CGLIOSurface.h>
#include <OpenGL/OpenGL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CopyCounter.h"
#include "GLTestSupport.h"

namespace {

// Pixels as R, G, B, A bytes, read as a little-endian word.
constexpr uint32_t kRed = 0xff0000ffu, kGreen = 0xff00ff00u, kBlue = 0xffff0000u;
constexpr uint32_t kRGBA = 0x52474241;  // 'RGBA'

// A new (+1) surface of R, G, B, A pixels; rowBytes 0 lets the surface choose.
IOSurfaceRef createSurface(int width, int height, int rowBytes = 0) {
  return gltest::createSurface(width, height, rowBytes, false, kRGBA);
}

// The pixel at (x, y) as a mapping of its own of the surface's memory sees it, which is what
// another process that maps the surface sees; read without a lock, as a reader handed a
// finished frame may.
uint32_t pixelOfAnotherMapping(IOSurfaceRef surface, int x, int y) {
  const int fd = _IOSurfaceCopyFileDescriptor(surface);
  const size_t offset = _IOSurfaceGetPixelOffset(surface);
  const size_t size = offset + IOSurfaceGetAllocSize(surface);
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (mapping == MAP_FAILED) return 0;
  uint32_t value;
  std::memcpy(&value,
              static_cast<const uint8_t*>(mapping) + offset + y * IOSurfaceGetBytesPerRow(surface) + x * 4,
              4);
  munmap(mapping, size);
  return value;
}

// A rectangle texture showing a surface as R, G, B, A bytes (or as the format given), and a
// framebuffer drawing into it.
class SurfaceTexture {
 public:
  explicit SurfaceTexture(IOSurfaceRef surface, GLenum format = GL_RGBA) { attach(surface, format); }
  ~SurfaceTexture() {
    mDrawing.release();
    glDeleteTextures(1, &mTexture);
  }
  SurfaceTexture(const SurfaceTexture&) = delete;
  SurfaceTexture& operator=(const SurfaceTexture&) = delete;

  // Binds the texture (a new one, or the same name again) to the surface.
  void attach(IOSurfaceRef surface, GLenum format = GL_RGBA) {
    mWidth = GLsizei(IOSurfaceGetWidth(surface));
    mHeight = GLsizei(IOSurfaceGetHeight(surface));
    if (!mTexture) glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTexture);
    mError = CGLTexImageIOSurface2D(CGLGetCurrentContext(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, mWidth,
                                    mHeight, format, GL_UNSIGNED_BYTE, surface, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    // The name may stand for a new texture object now: the framebuffer takes it again.
    mDrawing.retake(mTexture);
  }
  CGLError error() const { return mError; }
  GLuint name() const { return mTexture; }

  uint32_t texel(int x, int y) {
    std::vector<uint32_t> texels(size_t(mWidth) * mHeight);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTexture);
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    return texels.at(size_t(y) * mWidth + x);
  }

  void beginDrawing() { mDrawing.begin(mTexture, mWidth, mHeight); }
  void endDrawing() { mDrawing.end(); }

  // Clears GL row 0 to the first colour and the rest to the second, and leaves the framebuffer.
  void draw(float r0, float g0, float b0, float r, float g, float b) {
    beginDrawing();
    gltest::clearRect(0, 0, mWidth, 1, r0, g0, b0, 1);
    gltest::clearRect(0, 1, mWidth, mHeight - 1, r, g, b, 1);
    endDrawing();
  }

 private:
  GLsizei mWidth = 0, mHeight = 0;
  GLuint mTexture = 0;
  gltest::RectangleTextureDrawing mDrawing;
  CGLError mError = kCGLNoError;
};

uint32_t rowColour(int, int y) { return y == 0 ? kRed : y == 1 ? kGreen : kBlue; }

struct Size {
  int width, height;
};

// Rows of whole 64-byte lines, as the driver lays out its own, with heights in and out of its
// blocks of four rows.
class CGLIOSurfaceSharing : public testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    if (!gltest::driverHasMemoryObjects()) GTEST_SKIP() << "the GL driver has no memory objects";
  }
  gltest::CurrentContext context;
  gltest::CopyCounter counter;
};

TEST_P(CGLIOSurfaceSharing, TextureAndSurfaceAreOnePieceOfMemory) {
  const auto [width, height] = GetParam();
  IOSurfaceRef surface = createSurface(width, height);
  gltest::fillSurface(surface, rowColour);
  SurfaceTexture texture(surface);
  ASSERT_EQ(texture.error(), kCGLNoError);
  EXPECT_EQ(texture.texel(0, 0), kRed);
  EXPECT_EQ(texture.texel(width - 1, 1), kGreen);
  EXPECT_EQ(texture.texel(1, height - 1), rowColour(1, height - 1));

  gltest::fillSurface(surface, [](int x, int) { return x == 0 ? kGreen : kRed; });
  EXPECT_EQ(texture.texel(0, height - 1), kGreen) << "a writer's pixels are the texture's";

  const uint32_t seed = IOSurfaceGetSeed(surface);
  texture.draw(0, 0, 1, 1, 0, 0);
  IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr);
  EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnSuccess);
  EXPECT_NE(IOSurfaceGetSeed(surface), seed) << "the drawing is a new picture for every reader";
  EXPECT_EQ(gltest::surfacePixel(surface, width - 1, 0), kBlue) << "GL row 0 is memory row 0";
  EXPECT_EQ(pixelOfAnotherMapping(surface, 0, height - 1), kRed) << "the drawing is in the memory itself";
  texture.beginDrawing();
  IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr);
  EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnBusy)
      << "a reader learns that GL draws into the surface";
  texture.endDrawing();
  EXPECT_EQ(counter.copies(), 0u) << "no pixel went through the CPU";
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(surface);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CGLIOSurfaceSharing, testing::Values(Size{16, 4}, Size{16, 6}, Size{48, 2}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// A texture over a surface's memory cannot take other storage: another image or another surface
// gives its name a new texture, and the old memory is let go of without a fault.
TEST_F(CGLIOSurfaceSharing, TheNameTakesAnotherImageOrSurface) {
  IOSurfaceRef first = createSurface(16, 4), second = createSurface(16, 4);
  SurfaceTexture texture(first);
  texture.draw(1, 0, 0, 1, 0, 0);
  texture.attach(second);
  ASSERT_EQ(texture.error(), kCGLNoError);
  texture.draw(0, 0, 1, 0, 0, 1);
  EXPECT_EQ(gltest::surfacePixel(first, 3, 3), kRed) << "the old surface keeps its last picture";
  EXPECT_EQ(gltest::surfacePixel(second, 3, 3), kBlue) << "drawing reaches the new surface";

  GLint filter = 0;
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture.name());
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &filter);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  EXPECT_EQ(width, 2) << "another image replaces the surface";
  EXPECT_EQ(filter, GL_NEAREST) << "the texture samples as it did";
  gltest::fillSurface(second, [](int, int) { return kGreen; });
  EXPECT_NE(texture.texel(1, 0), kGreen) << "the surface no longer reaches the texture";
  EXPECT_EQ(counter.copies(), 0u);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(first);
  CFRelease(second);
}

// Where the driver cannot hold the surface's pixels as they lie, they are copied, and the
// picture is the same.
TEST_F(CGLIOSurfaceSharing, SurfacesTheDriverCannotHoldAreCopied) {
  const struct {
    const char* what;
    int width, height, rowBytes;
    GLenum format;
    const char* environment;
    uint32_t red;  // the word a red pixel leaves in memory
  } cases[] = {
      {"rows of no whole 64-byte lines", 5, 4, 0, GL_RGBA, nullptr, kRed},
      {"rows longer than the driver's", 16, 4, 128, GL_RGBA, nullptr, kRed},
      {"memory that ends within the driver's last block of four rows", 1024, 1, 0, GL_RGBA, nullptr, kRed},
      {"copies asked for", 16, 4, 0, GL_RGBA, "copied", kRed},
  };
  for (const auto& c : cases) {
    if (c.environment) setenv("MOXICAM_SURFACE_TEXTURES", c.environment, 1);
    IOSurfaceRef surface = createSurface(c.width, c.height, c.rowBytes);
    const uint64_t before = counter.copies();
    {
      SurfaceTexture texture(surface, c.format);
      ASSERT_EQ(texture.error(), kCGLNoError) << c.what;
      texture.draw(1, 0, 0, 1, 0, 0);
      EXPECT_EQ(counter.copies() - before, 2u) << c.what << ": an upload and a read-back";
    }
    EXPECT_EQ(gltest::surfacePixel(surface, c.width - 1, c.height - 1), c.red) << c.what;
    unsetenv("MOXICAM_SURFACE_TEXTURES");
    CFRelease(surface);
  }
  EXPECT_TRUE(gltest::pendingErrors().empty());
}

}  // namespace
