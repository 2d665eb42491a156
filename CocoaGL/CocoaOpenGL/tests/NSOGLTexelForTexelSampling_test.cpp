#include "NSOGLTexelForTexelSampling.h"

#include <GLTest.h>
#include <ViewportQuad.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NSOGLSLShaderProgram.h"
#include "NSOGLSLShaderProgramObject.h"

const char* g_CoreMachDebug_LogPrefix = "TexelForTexelTest";
const char* g_CoreMachDebug_LogFileName = "TexelForTexelTest.log";

namespace {

using cocoagltest::GLTest;

constexpr int kWidth = 97, kHeight = 61;

GLint filterOf(GLuint texture, GLenum which) {
  GLint bound = 0, filter = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  glGetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, which, &filter);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, GLuint(bound));
  return filter;
}

// A rectangle texture of noise, drawn texel for texel into GL's own texture of its size by a
// program (0: fixed function), with each filter in turn.
class TexelForTexelDraw {
 public:
  TexelForTexelDraw() {
    std::mt19937 random(46);
    std::vector<uint32_t> noise(kWidth * kHeight);
    for (uint32_t& texel : noise) texel = random();
    glGenTextures(2, mTextures);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTextures[0]);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, noise.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTextures[1]);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glGenFramebuffers(1, &mFramebuffer);
  }
  ~TexelForTexelDraw() {
    glDeleteFramebuffers(1, &mFramebuffer);
    glDeleteTextures(2, mTextures);
  }
  TexelForTexelDraw(const TexelForTexelDraw&) = delete;
  TexelForTexelDraw& operator=(const TexelForTexelDraw&) = delete;

  std::vector<uint32_t> draw(GLuint program, GLint filter) {
    GLint framebuffer = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE_ARB, mTextures[1], 0);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mTextures[0]);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glUseProgram(program);
    moxicam::test::drawViewportQuad(kWidth, kHeight);
    glUseProgram(0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return pixels;
  }

 private:
  GLuint mTextures[2] = {};
  GLuint mFramebuffer = 0;
};

class NSOGLTexelForTexelSamplingTest : public GLTest {};

// What lets the key and the shared frame sample the nearest texel: drawn texel for texel, the
// chroma key (which also samples the four neighbours) and a plain copy give the same bytes
// with either filter.
TEST_F(NSOGLTexelForTexelSamplingTest, ATexelForTexelDrawGivesTheSameBytesWithEitherFilter) {
  NSOGLSLShaderProgram* key =
      NSOGLSLShaderProgram::shaderProgramWithResourceName(NSSTR("NSOGLChromaKeyShader"));
  ASSERT_NE(key, nullptr);
  const GLuint program = key->shaderProgramObject()->programID();
  ASSERT_NE(program, 0u);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_texture0"), 0);
  glUniform2f(glGetUniformLocation(program, "u_textureUnit0Size"), kWidth, kHeight);
  glUniform4f(glGetUniformLocation(program, "u_keyControls"), 0.3f, 0.4f, 0.05f, 0.0f);
  glUniform3f(glGetUniformLocation(program, "u_keyColor"), 0.1f, 0.8f, 0.2f);
  glUseProgram(0);
  TexelForTexelDraw draw;
  for (const GLuint drawing : {program, 0u}) {
    SCOPED_TRACE(drawing ? "the chroma key" : "fixed function");
    const std::vector<uint32_t> linear = draw.draw(drawing, GL_LINEAR);
    const std::vector<uint32_t> nearest = draw.draw(drawing, GL_NEAREST);
    size_t differing = 0;
    for (size_t i = 0; i < linear.size(); ++i) differing += linear[i] != nearest[i];
    EXPECT_EQ(differing, 0u) << "pixels of " << linear.size();
  }
}

TEST_F(NSOGLTexelForTexelSamplingTest, SamplesTheNearestTexelOnlyWhileATextureIsDrawnTexelForTexel) {
  cocoagltest::Picture picture(16, 8);
  NSOGLTextureIOSurface* texture = picture.texture.get();
  const GLuint name = texture->textureName();
  const struct {
    uint32_t width, height;
    GLint during;
  } cases[] = {{16, 8, GL_NEAREST}, {16, 9, GL_LINEAR}, {32, 16, GL_LINEAR}, {8, 8, GL_LINEAR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    {
      NSOGLTexelForTexelSampling sampling(texture, c.width, c.height);
      EXPECT_EQ(filterOf(name, GL_TEXTURE_MIN_FILTER), c.during);
      EXPECT_EQ(filterOf(name, GL_TEXTURE_MAG_FILTER), c.during);
      GLint bound = -1;
      glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
      EXPECT_EQ(bound, 0) << "the binding is left as it was";
    }
    EXPECT_EQ(filterOf(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(filterOf(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  }
  NSOGLTexelForTexelSampling none(nullptr, 16, 8);
}

}  // namespace
