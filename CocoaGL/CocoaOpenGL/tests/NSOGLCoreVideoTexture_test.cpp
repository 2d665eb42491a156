/*
 * Checks a texture that is fed Core Video pixel buffers through a texture cache. The fixture makes
 * one such texture on the default shared context before each test. The tests push buffers through
 * updateTextureWithPixelBuffer and then read back the texture's size, target, orientation flags
 * and texture coordinates. They also check that input which is not a usable pixel buffer leaves
 * the last frame in place. Finally, they check that a cache the texture makes for itself carries a
 * single retain.
 */
#include "NSOGLCoreVideoTexture.h"

#include <CoreVideo/CoreVideo.h>
#include <GLTest.h>
#include <gtest/gtest.h>

#include "NSOGLCVTextureCacheTexture.h"

const char* g_CoreMachDebug_LogPrefix = "CoreVideoTextureTest";
const char* g_CoreMachDebug_LogFileName = "CoreVideoTextureTest.log";

namespace {

using cocoagltest::GLTest;

// Makes a 32BGRA buffer of the given size whose contents are never filled, since these tests look
// only at size and orientation. The caller owns the buffer and frees it with CVPixelBufferRelease.
CVPixelBufferRef bgraBuffer(size_t width, size_t height) {
  CVPixelBufferRef buffer = nullptr;
  CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &buffer);
  return buffer;
}

class NSOGLCoreVideoTextureTest : public GLTest {
 protected:
  // GLTest::SetUp runs first so a GL context exists before the texture is made. If the factory
  // gives null, the ASSERT stops SetUp and the test body is not run.
  void SetUp() override {
    GLTest::SetUp();
    mTexture =
        RefPtr<NSOGLCVTextureCacheTexture>(NSOGLCVTextureCacheTexture::textureWithDefaultSharedContext());
    ASSERT_TRUE(mTexture);
  }
  RefPtr<NSOGLCVTextureCacheTexture> mTexture;
};

TEST_F(NSOGLCoreVideoTextureTest, AFlippedFrameIsDrawnUprightAndFlipsTurnItOver) {
  // Before any frame there is no texture to copy, and the texture reports itself invalid.
  EXPECT_EQ(mTexture->textureCopy(), nullptr);
  EXPECT_FALSE(mTexture->isTextureValid());
  CVPixelBufferRef frame = bgraBuffer(1280, 720);
  ASSERT_TRUE(mTexture->updateTextureWithPixelBuffer(frame));
  EXPECT_TRUE(mTexture->isTextureValid());
  EXPECT_EQ(mTexture->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_NE(mTexture->textureName(), 0u);
  EXPECT_EQ(mTexture->textureWidth(), 1280u);
  EXPECT_EQ(mTexture->textureHeight(), 720u);
  // After a frame from the cache, flipVertical is on and upsideDown is off. In every case below,
  // upsideDown is the inverse of flipVertical.
  EXPECT_TRUE(mTexture->flipVertical());
  EXPECT_FALSE(mTexture->upsideDown());
  // Each row: SMin, SMax, TMin, TMax after the change.
  struct Case {
    const char* change;
    bool flipVertical, flipHorizontal, upsideDown;
    float sMin, sMax, tMin, tMax;
  } cases[] = {
      {"as the frame says", true, false, false, 0, 1280, 720, 0},
      {"vertical flip off", false, false, true, 0, 1280, 0, 720},
      {"horizontal flip on", false, true, true, 1280, 0, 0, 720},
  };
  // Worked example for the 1280 x 720 frame: turning the vertical flip off takes T from 720..0 to
  // 0..720, and turning the horizontal flip on takes S from 0..1280 to 1280..0. The coordinates
  // are in pixels because the target is a rectangle texture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    mTexture->setFlipVertical(c.flipVertical);
    mTexture->setFlipHorizontal(c.flipHorizontal);
    EXPECT_EQ(mTexture->upsideDown(), c.upsideDown);
    EXPECT_EQ(mTexture->textureCoordSMin(), c.sMin);
    EXPECT_EQ(mTexture->textureCoordSMax(), c.sMax);
    EXPECT_EQ(mTexture->textureCoordTMin(), c.tMin);
    EXPECT_EQ(mTexture->textureCoordTMax(), c.tMax);
  }
  // A new frame sets the vertical flip from the frame again.
  ASSERT_TRUE(mTexture->updateTextureWithPixelBuffer(frame));
  EXPECT_TRUE(mTexture->flipVertical());
  CVPixelBufferRelease(frame);
}

TEST_F(NSOGLCoreVideoTextureTest, WhatIsNoPixelBufferKeepsThePreviousFrame) {
  CVPixelBufferRef frame = bgraBuffer(4, 2);
  ASSERT_TRUE(mTexture->updateTextureWithPixelBuffer(frame));
  // The copy is a CVOpenGLTexture that the test owns and releases at the end. It also serves below
  // as the wrong-typed input.
  CVOpenGLTextureRef kept = mTexture->textureCopy();
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(mTexture->updateTextureWithPixelBuffer(kept)) << "a texture is not a pixel buffer";
  EXPECT_FALSE(mTexture->updateTextureWithPixelBuffer(nullptr));
  CVPixelBufferRef rgb = nullptr;
  CVPixelBufferCreate(nullptr, 4, 2, kCVPixelFormatType_24RGB, nullptr, &rgb);
  EXPECT_FALSE(mTexture->updateTextureWithPixelBuffer(rgb)) << "a format the cache cannot show";
  // None of the three refusals replaced the texture: it is still the object copied earlier, and
  // its width is still that of the 4 x 2 frame.
  EXPECT_EQ(mTexture->texture(), kept);
  EXPECT_EQ(mTexture->textureWidth(), 4u);
  CVOpenGLTextureRelease(kept);
  CVPixelBufferRelease(rgb);
  CVPixelBufferRelease(frame);
}

// The texture keeps one reference to a cache it made itself, not two.
TEST_F(NSOGLCoreVideoTextureTest, ANewCacheIsHeldOnce) {
  RefPtr<NSOGLCVTextureCacheTexture> own =
      adopt(NSOGLCVTextureCacheTexture::alloc()->initWithNewTextureCacheUsingDefaultSharedContext());
  ASSERT_NE(own->textureCache(), nullptr);
  // A retain count of 1 means the texture is the only owner of the cache it created.
  EXPECT_EQ(CFGetRetainCount(own->textureCache()), 1);
  // Given no context and no pixel format, the factory makes no texture and returns null.
  EXPECT_EQ(NSOGLCVTextureCacheTexture::textureWithOpenGLContext_pixelFormat(nullptr, nullptr), nullptr);
}

}  // namespace
