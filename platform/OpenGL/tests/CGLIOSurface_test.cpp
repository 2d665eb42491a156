/*
 * Tests `CGLTexImageIOSurface2D` on rectangle textures over surfaces. Texture row 0 is memory row
 * 0 for packed, padded and oddly padded rows. Drawing reaches memory when the framebuffer is left
 * and changes the surface's seed. A writer's pixels show in the texture, and textures of one
 * surface see each other's drawing. Uploads and read-backs are counted where the environment says,
 * the surface is retained and released with its texture, and bad arguments are refused.
 * `SurfaceTexture` ties one texture name to a `RectangleTextureDrawing`, and tests draw between
 * `beginDrawing` and `endDrawing`.
 */
#include <OpenGL/CGLIOSurface.h>
#include <OpenGL/OpenGL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GLTestSupport.h"

namespace {

using gltest::kBlue;
using gltest::kGreen;
using gltest::kRed;

// A rectangle texture showing a surface, and a framebuffer drawing into it.
class SurfaceTexture {
 public:
  // Binds the surface as B, G, R, A words and unbinds again, keeping the error for the test to
  // check rather than asserting here.
  explicit SurfaceTexture(IOSurfaceRef surface)
      : mWidth(IOSurfaceGetWidth(surface)), mHeight(IOSurfaceGetHeight(surface)) {
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTexture);
    mError = CGLTexImageIOSurface2D(CGLGetCurrentContext(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, mWidth,
                                    mHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  }
  // Lets the drawing go before the texture name it draws into is deleted.
  ~SurfaceTexture() {
    mDrawing.release();
    glDeleteTextures(1, &mTexture);
  }

  CGLError error() const { return mError; }
  GLuint name() const { return mTexture; }

  // The texture's texels as GL holds them, GL row 0 first.
  std::vector<uint32_t> texels() {
    std::vector<uint32_t> texels(mWidth * mHeight);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTexture);
    // Reads back with the same format and type as the binding, so words compare directly with
    // `kRed`, `kGreen` and `kBlue`.
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    return texels;
  }
  // Row-major from GL row 0: on a 3 x 3 surface, (2, 1) is element 5.
  uint32_t texel(int x, int y) { return texels().at(y * mWidth + x); }

  void beginDrawing() { mDrawing.begin(mTexture, mWidth, mHeight); }
  void endDrawing() { mDrawing.end(); }

 private:
  GLsizei mWidth, mHeight;
  GLuint mTexture = 0;
  gltest::RectangleTextureDrawing mDrawing;
  // Set only by the constructor, from the one binding call.
  CGLError mError;
};

// One colour a memory row, so that the row order shows.
uint32_t rowColour(int, int y) { return y == 0 ? kRed : y == 1 ? kGreen : kBlue; }

class CGLIOSurface : public testing::TestWithParam<int> {
 protected:
  gltest::CurrentContext context;
};

TEST_P(CGLIOSurface, TextureHoldsMemoryRowZeroAsItsRowZero) {
  // Row bytes come from the parameter; for 3 pixels of 4 bytes, 0 lets the surface choose, while
  // 64 and 18 leave padding after the 12 bytes of pixels.
  IOSurfaceRef surface = gltest::createSurface(3, 3, GetParam());
  gltest::fillSurface(surface, rowColour);
  SurfaceTexture texture(surface);
  ASSERT_EQ(texture.error(), kCGLNoError);
  EXPECT_EQ(texture.texel(0, 0), kRed);
  EXPECT_EQ(texture.texel(2, 1), kGreen);
  EXPECT_EQ(texture.texel(1, 2), kBlue);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(surface);
}

TEST_P(CGLIOSurface, DrawingIntoTheTextureReachesMemoryWhenTheFramebufferIsLeft) {
  IOSurfaceRef surface = gltest::createSurface(4, 4, GetParam());
  SurfaceTexture texture(surface);
  const uint32_t seed = IOSurfaceGetSeed(surface);
  texture.beginDrawing();
  gltest::clearRect(0, 0, 4, 1, 1, 0, 0, 1);  // GL row 0 red
  gltest::clearRect(0, 1, 4, 3, 0, 0, 1, 1);
  // Memory still reads 0 here, since the clears reach the surface only at `endDrawing`.
  EXPECT_EQ(gltest::surfacePixel(surface, 0, 0), 0u) << "written before the drawing ended";
  texture.endDrawing();
  EXPECT_EQ(gltest::surfacePixel(surface, 0, 0), kRed);
  EXPECT_EQ(gltest::surfacePixel(surface, 3, 3), kBlue);
  // A new seed tells readers that the surface holds a new picture.
  EXPECT_NE(IOSurfaceGetSeed(surface), seed);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(surface);
}

// The third value, 4 * 4 + 2 = 18, gives rows that are not a multiple of the 4-byte pixel, so
// padding cannot be read as whole pixels; the names become test suffixes.
INSTANTIATE_TEST_SUITE_P(RowBytes, CGLIOSurface, testing::Values(0, 64, 4 * 4 + 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? "Packed" : info.param == 64 ? "Padded" : "OddlyPadded";
                         });

TEST(CGLIOSurfaceSeed, BindingPicksUpWhatAWriterPutInTheSurface) {
  gltest::CurrentContext context;
  IOSurfaceRef surface = gltest::createSurface(2, 2);
  SurfaceTexture texture(surface);
  EXPECT_EQ(texture.texel(1, 1), 0u);
  gltest::fillSurface(surface, [](int, int) { return kGreen; });
  // No call attaches the surface again between the two reads, yet the writer's green is seen.
  EXPECT_EQ(texture.texel(1, 1), kGreen);
  CFRelease(surface);
}

TEST(CGLIOSurfaceSeed, TexturesOfOneSurfaceSeeEachOthersDrawing) {
  gltest::CurrentContext context;
  IOSurfaceRef surface = gltest::createSurface(2, 2);
  // Two textures over one surface: the drawn one's `endDrawing` writes memory, and the reader then
  // sees blue.
  SurfaceTexture drawn(surface), reader(surface);
  drawn.beginDrawing();
  gltest::clearRect(0, 0, 2, 2, 0, 0, 1, 1);
  drawn.endDrawing();
  EXPECT_EQ(reader.texel(0, 0), kBlue);
  CFRelease(surface);
}

// Benchmarks watch how often surface pixels go through the CPU through a counter in a file
// whose descriptor the environment names.
TEST(CGLIOSurfaceCopies, EachUploadAndReadBackIsCountedWhereTheEnvironmentSays) {
  gltest::CurrentContext context;
  // The counter is one 64-bit word in a shared memory file, and volatile makes each check read it
  // afresh; the environment names the descriptor in decimal.
  const int fd = memfd_create("copies", MFD_CLOEXEC);
  ASSERT_EQ(ftruncate(fd, sizeof(uint64_t)), 0);
  auto* copies = static_cast<volatile uint64_t*>(
      mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(copies, MAP_FAILED);
  setenv("MOXICAM_SURFACE_COPY_COUNTER_FD", std::to_string(fd).c_str(), 1);
  IOSurfaceRef surface = gltest::createSurface(4, 4);
  {
    SurfaceTexture texture(surface);
    // Each upload or read-back adds one: binding uploads once, reading an unchanged surface adds
    // nothing, and leaving the drawing reads back once, giving 2.
    EXPECT_EQ(*copies, 1u) << "the upload of the surface's picture";
    EXPECT_EQ(texture.texel(0, 0), 0u);
    EXPECT_EQ(*copies, 1u) << "binding a texture whose surface did not change";
    texture.beginDrawing();
    gltest::clearRect(0, 0, 4, 4, 1, 0, 0, 1);
    texture.endDrawing();
    EXPECT_EQ(*copies, 2u) << "the read-back of the drawing";
  }
  unsetenv("MOXICAM_SURFACE_COPY_COUNTER_FD");
  gltest::fillSurface(surface, [](int, int) { return kGreen; });
  SurfaceTexture unwatched(surface);
  // Once the variable is unset, the new texture's upload leaves the counter at 2.
  EXPECT_EQ(*copies, 2u) << "no longer named";
  munmap(const_cast<uint64_t*>(copies), sizeof(uint64_t));
  close(fd);
  CFRelease(surface);
}

TEST(CGLIOSurfaceLifetime, TextureLetsGoOfItsSurface) {
  gltest::CurrentContext context;
  IOSurfaceRef surface = gltest::createSurface(2, 2);
  const CFIndex unbound = CFGetRetainCount(surface);
  {
    SurfaceTexture texture(surface);
    // The texture holds one retain of its surface, and deleting it gives that retain back.
    EXPECT_EQ(CFGetRetainCount(surface), unbound + 1);
  }
  EXPECT_EQ(CFGetRetainCount(surface), unbound) << "deleting the texture";
  {
    SurfaceTexture texture(surface);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture.name());
    // Giving the texture another 1 x 1 image lets go of the surface, so later writes to the
    // surface do not change the texture's width.
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(CFGetRetainCount(surface), unbound) << "giving the texture another image";
    gltest::fillSurface(surface, [](int, int) { return kRed; });
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture.name());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1) << "the surface no longer reaches the texture";
  }
  CFRelease(surface);
}

TEST(CGLIOSurfaceErrors, RefusesWhatItCannotShow) {
  gltest::CurrentContext context;
  IOSurfaceRef surface = gltest::createSurface(4, 4);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // Each case gets one argument wrong and names the error it must return.
  const struct {
    const char* what;
    CGLContextObj ctx;
    GLenum target, internal, format, type;
    GLsizei width, height;
    IOSurfaceRef surface;
    GLuint plane;
    CGLError error;
  } cases[] = {
      {"no context", nullptr, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, surface, 0,
       kCGLBadContext},
      {"no surface", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4,
       nullptr, 0, kCGLBadValue},
      {"second plane", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4,
       surface, 1, kCGLBadValue},
      {"unknown format", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_RED, GL_UNSIGNED_BYTE, 4, 4,
       surface, 0, kCGLBadValue},
      {"wider than the surface", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE,
       5, 4, surface, 0, kCGLBadValue},
      {"taller than the surface", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE,
       4, 5, surface, 0, kCGLBadValue},
      {"empty", context.get(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 0, 4, surface, 0,
       kCGLBadValue},
      {"cube map", context.get(), GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, surface, 0,
       kCGLBadEnumeration},
      {"no texture bound", context.get(), GL_TEXTURE_2D, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, surface, 0,
       kCGLBadValue},
  };
  // Only the rectangle target has a texture bound, so the `GL_TEXTURE_2D` case finds none and gets
  // kCGLBadValue, while the cube map target gets kCGLBadEnumeration.
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  for (const auto& c : cases)
    EXPECT_EQ(CGLTexImageIOSurface2D(c.ctx, c.target, c.internal, c.width, c.height, c.format, c.type,
                                     c.surface, c.plane),
              c.error)
        << c.what;
  // Refusals report only through `CGLError`, leaving no GL error pending.
  EXPECT_TRUE(gltest::pendingErrors().empty());
  glDeleteTextures(1, &texture);
  CFRelease(surface);
}

}  // namespace
