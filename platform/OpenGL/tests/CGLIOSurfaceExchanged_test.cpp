// Surfaces of B, G, R, A bytes over whose memory the GL driver can only lay R, G, B, A texels:
// GL holds them with red and blue exchanged, and every way this system draws into and reads
// such a texture exchanges them back, so memory keeps the surface's own byte order and no
// pixel goes through the CPU.
#include <OpenGL/CGLIOSurface.h>
#include <OpenGL/OpenGL.h>
#include <ViewportQuad.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "CopyCounter.h"
#include "GLTestSupport.h"

namespace {

using gltest::kBlue;
using gltest::kGreen;
using gltest::kRed;
constexpr uint32_t kOrange = 0xFFFF8000;  // 'BGRA' words, as surfaces of that format keep them
constexpr int kWidth = 16, kHeight = 4;

// A rectangle texture showing a 'BGRA' surface, and a framebuffer that draws into it.
struct SurfaceTarget {
  explicit SurfaceTarget(IOSurfaceRef s) : surface(s) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    error = CGLTexImageIOSurface2D(CGLGetCurrentContext(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, kWidth, kHeight,
                                   GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  }
  ~SurfaceTarget() {
    drawing.release();
    glDeleteTextures(1, &texture);
    CFRelease(surface);
  }
  SurfaceTarget(const SurfaceTarget&) = delete;
  SurfaceTarget& operator=(const SurfaceTarget&) = delete;

  IOSurfaceRef surface;
  GLuint texture = 0;
  CGLError error = kCGLNoError;
  gltest::RectangleTextureDrawing drawing;
};

// A plain rectangle texture of one colour, whose storage is GL's own.
GLuint plainTexture(uint32_t colour) {
  const std::vector<uint32_t> texels(kWidth * kHeight, colour);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  return texture;
}

// Fixed function: the whole viewport, untextured in the current colour or showing the texture.
void drawQuad(GLuint texture = 0) {
  if (texture) {
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  moxicam::test::drawViewportQuad(kWidth, kHeight);
  if (texture) {
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  }
}

// A program of a fragment shader given as its source; 0 when it does not link.
GLuint program(const char* source) {
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  const GLuint linked = glCreateProgram();
  glAttachShader(linked, shader);
  glLinkProgram(linked);
  glDeleteShader(shader);
  GLint status = GL_FALSE;
  glGetProgramiv(linked, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return linked;
  glDeleteProgram(linked);
  return 0;
}

uint32_t texelOf(GLuint texture, GLenum format = GL_BGRA) {
  std::vector<uint32_t> texels(kWidth * kHeight);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, format, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  return texels[kWidth + 1];
}

class CGLIOSurfaceExchanged : public testing::Test {
 protected:
  void SetUp() override {
    if (!gltest::driverHasMemoryObjects()) GTEST_SKIP() << "the GL driver has no memory objects";
  }
  // A new surface target filled with one colour.
  static std::unique_ptr<SurfaceTarget> target(uint32_t colour) {
    IOSurfaceRef surface = gltest::createSurface(kWidth, kHeight);
    gltest::fillSurface(surface, [colour](int, int) { return colour; });
    return std::make_unique<SurfaceTarget>(surface);
  }
  gltest::CurrentContext context;
  gltest::CopyCounter counter;
};

TEST_F(CGLIOSurfaceExchanged, TextureSamplesTheSurfacesPixels) {
  auto source = target(kOrange);
  ASSERT_EQ(source->error, kCGLNoError);
  EXPECT_EQ(texelOf(source->texture), kOrange) << "read as B, G, R, A";
  EXPECT_EQ(texelOf(source->texture, GL_RGBA), 0xFF0080FFu) << "read as R, G, B, A";

  // Drawn into GL's own texture, by fixed function and by a shader.
  const GLuint plain = plainTexture(kBlue);
  gltest::RectangleTextureDrawing drawing;
  drawing.begin(plain, kWidth, kHeight);
  glColor4f(1, 1, 1, 1);
  drawQuad(source->texture);
  EXPECT_EQ(gltest::readPixel(2, 2), kOrange) << "fixed function";
  const GLuint copy = program(
      "#extension GL_ARB_texture_rectangle : enable\n"
      "uniform sampler2DRect picture;\n"
      "void main() { gl_FragColor = texture2DRect(picture, gl_FragCoord.xy); }\n");
  ASSERT_NE(copy, 0u);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(copy);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, source->texture);
  drawQuad();
  glUseProgram(0);
  EXPECT_EQ(gltest::readPixel(2, 2), kOrange) << "a shader";
  drawing.end();
  drawing.release();
  glDeleteProgram(copy);
  glDeleteTextures(1, &plain);
  EXPECT_EQ(counter.copies(), 0u);
  EXPECT_TRUE(gltest::pendingErrors().empty());
}

// Each way of drawing leaves the surface's own bytes in its memory.
TEST_F(CGLIOSurfaceExchanged, DrawingLeavesTheSurfacesByteOrderInMemory) {
  const GLuint red = program("void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
  const GLuint spaced = program(
      "vec4 colour() { return vec4(0.0, 0.0, 1.0, 1.0); }\n"
      "void main ( void ) { gl_FragColor = colour(); }\n");
  ASSERT_NE(red, 0u);
  ASSERT_NE(spaced, 0u);
  const GLuint plainRed = plainTexture(kRed);
  auto orange = target(kOrange);
  const struct {
    const char* what;
    std::function<void()> draw;
    uint32_t expected;
  } cases[] = {
      {"a clear",
       [] {
         glClearColor(1, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT);
       },
       kRed},
      {"an untextured quad in a colour",
       [] {
         glColor4f(0, 0, 1, 1);
         drawQuad();
       },
       kBlue},
      {"a quad of GL's own texture",
       [&] {
         glColor4f(1, 1, 1, 1);
         drawQuad(plainRed);
       },
       kRed},
      {"a quad of another such surface",
       [&] {
         glColor4f(1, 1, 1, 1);
         drawQuad(orange->texture);
       },
       kOrange},
      {"a shader", [&] { glUseProgram(red); }, kRed},
      {"a shader whose main is spelt otherwise", [&] { glUseProgram(spaced); }, kBlue},
  };
  for (const auto& c : cases) {
    auto drawn = target(kGreen);
    drawn->drawing.begin(drawn->texture, kWidth, kHeight);
    c.draw();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program) {
      drawQuad();
      glUseProgram(0);
    }
    EXPECT_EQ(gltest::readPixel(3, 1), c.expected) << c.what << ": read back through GL";
    drawn->drawing.end();
    EXPECT_EQ(gltest::surfacePixel(drawn->surface, 3, 1), c.expected) << c.what << ": in memory";
    EXPECT_EQ(texelOf(drawn->texture), c.expected) << c.what << ": the texture";
  }

  // What was exchanged for a draw is put back: the colour, the texture's sampling, and a
  // program drawing into GL's own texture writes its colour as it is.
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{1, 1, 1, 1}));
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, plainRed);
  GLint swizzleRed = 0;
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_SWIZZLE_R, &swizzleRed);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  EXPECT_EQ(swizzleRed, GL_RED);
  EXPECT_EQ(texelOf(orange->texture), kOrange);
  const GLuint plain = plainTexture(kGreen);
  gltest::RectangleTextureDrawing drawing;
  drawing.begin(plain, kWidth, kHeight);
  glUseProgram(red);
  drawQuad();
  glUseProgram(0);
  EXPECT_EQ(gltest::readPixel(3, 1), kRed);
  drawing.end();
  drawing.release();

  glDeleteTextures(1, &plain);
  glDeleteTextures(1, &plainRed);
  glDeleteProgram(red);
  glDeleteProgram(spaced);
  EXPECT_EQ(counter.copies(), 0u) << "no pixel went through the CPU";
  EXPECT_TRUE(gltest::pendingErrors().empty());
}

}  // namespace
