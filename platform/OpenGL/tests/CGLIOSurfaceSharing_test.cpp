// Textures over surfaces whose rows the driver can take as its own: the texture and the surface
// share memory, so no pixel goes through the CPU on its way between them.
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

// The framework's count of surface copies, watched for the life of the object.
class CopyCounter {
 public:
  CopyCounter() : mFD(memfd_create("copies", MFD_CLOEXEC)) {
    if (ftruncate(mFD, sizeof(uint64_t)) != 0) ADD_FAILURE() << "no counter";
    mValue = static_cast<volatile uint64_t*>(
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, mFD, 0));
    setenv("MOXICAM_SURFACE_COPY_COUNTER_FD", std::to_string(mFD).c_str(), 1);
  }
  ~CopyCounter() {
    unsetenv("MOXICAM_SURFACE_COPY_COUNTER_FD");
    munmap(const_cast<uint64_t*>(mValue), sizeof(uint64_t));
    close(mFD);
  }
  uint64_t copies() const { return *mValue; }

 private:
  int mFD;
  volatile uint64_t* mValue = nullptr;
};

// The pixel at (x, y) of the surface's memory as a separate mapping of its descriptor sees it,
// which is what another process that maps the surface sees.
uint32_t pixelOfAnotherMapping(IOSurfaceRef surface, int x, int y) {
  const int fd = _IOSurfaceCopyFileDescriptor(surface);
  const size_t size = _IOSurfaceGetPixelOffset(surface) + IOSurfaceGetAllocSize(surface);
  void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (mapping == MAP_FAILED) return 0;
  uint32_t value;
  std::memcpy(&value,
              static_cast<const uint8_t*>(mapping) + _IOSurfaceGetPixelOffset(surface) +
                  y * IOSurfaceGetBytesPerRow(surface) + x * 4,
              4);
  munmap(mapping, size);
  return value;
}

struct Texture {
  explicit Texture(IOSurfaceRef surface, GLenum format = GL_BGRA) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    error = CGLTexImageIOSurface2D(CGLGetCurrentContext(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA,
                                   static_cast<GLsizei>(IOSurfaceGetWidth(surface)),
                                   static_cast<GLsizei>(IOSurfaceGetHeight(surface)), format,
                                   GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  }
  ~Texture() { glDeleteTextures(1, &name); }
  uint32_t texel(int x, int y, int width) {
    std::vector<uint32_t> texels(4096);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    return texels.at(size_t(y) * width + x);
  }
  GLuint name = 0;
  CGLError error;
};

uint32_t rowColour(int, int y) { return y == 0 ? kRed : y == 1 ? kGreen : kBlue; }

// Sizes whose rows the surface lays out as the driver does (64-byte rows, whole blocks of four
// pixels), with heights in and out of whole blocks of four rows.
class CGLIOSurfaceSharing : public testing::TestWithParam<std::pair<int, int>> {
 protected:
  gltest::CurrentContext context;
  CopyCounter counter;
};

TEST_P(CGLIOSurfaceSharing, TextureShowsTheSurfaceAndWritersWithoutACopy) {
  const auto [width, height] = GetParam();
  IOSurfaceRef surface = gltest::createSurface(width, height, 64);
  gltest::fillSurface(surface, rowColour);
  Texture texture(surface);
  ASSERT_EQ(texture.error, kCGLNoError);
  EXPECT_EQ(texture.texel(0, 0, width), kRed);
  EXPECT_EQ(texture.texel(width - 1, 1, width), kGreen);
  EXPECT_EQ(texture.texel(1, height - 1, width), rowColour(1, height - 1));
  gltest::fillSurface(surface, [](int x, int) { return x == 0 ? kGreen : kRed; });
  EXPECT_EQ(texture.texel(0, height - 1, width), kGreen) << "a writer's pixels reach the texture";
  EXPECT_EQ(texture.texel(width - 1, 0, width), kRed);
  EXPECT_EQ(counter.copies(), 0u);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(surface);
}

TEST_P(CGLIOSurfaceSharing, DrawingLandsInTheMemoryOtherProcessesMapWithoutACopy) {
  const auto [width, height] = GetParam();
  IOSurfaceRef surface = gltest::createSurface(width, height, 64);
  Texture texture(surface);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE_ARB, texture.name, 0);
  glViewport(0, 0, width, height);
  gltest::clearRect(0, 0, width, 1, 1, 0, 0, 1);  // GL row 0 red
  gltest::clearRect(0, 1, width, height - 1, 0, 0, 1, 1);
  const uint32_t seed = IOSurfaceGetSeed(surface);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(pixelOfAnotherMapping(surface, 0, 0), kRed);
  EXPECT_EQ(pixelOfAnotherMapping(surface, width - 1, height - 1), kBlue);
  EXPECT_NE(IOSurfaceGetSeed(surface), seed);
  EXPECT_EQ(counter.copies(), 0u);
  glDeleteFramebuffers(1, &framebuffer);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(surface);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CGLIOSurfaceSharing,
                         testing::Values(std::make_pair(16, 8), std::make_pair(13, 7), std::make_pair(9, 2)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(CGLIOSurfaceSharingLayouts, RedFirstSurfacesShareAndOtherRowsAreCopied) {
  gltest::CurrentContext context;
  CopyCounter counter;
  // Red first in memory: the bytes of kBlue read as 'BGRA' are red in 'RGBA'.
  IOSurfaceRef shared = gltest::createSurface(4, 4, 64);
  gltest::fillSurface(shared, [](int, int) { return kBlue; });
  Texture rgba(shared, GL_RGBA);
  EXPECT_EQ(rgba.texel(3, 3, 4), kRed);
  EXPECT_EQ(counter.copies(), 0u);
  // Rows the driver does not lay out so: copied, and shown all the same.
  IOSurfaceRef copied = gltest::createSurface(4, 4, 4 * 4 + 4);
  gltest::fillSurface(copied, rowColour);
  Texture texture(copied);
  EXPECT_EQ(texture.texel(2, 1, 4), kGreen);
  EXPECT_EQ(counter.copies(), 1u);
  EXPECT_TRUE(gltest::pendingErrors().empty());
  CFRelease(copied);
  CFRelease(shared);
}

}  // namespace
