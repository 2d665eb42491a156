// Textures of pictures (encoded data, a drawing, an image view's picture), the picture
// controller that renders an image view's picture only when it changed, and the render timer.
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>
#include <GLTest.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "NSOGLDrawRectTexture.h"
#include "NSOGLImageViewTextureController.h"
#include "NSOGLRenderTextureIntoIOSurfaceFBO.h"
#include "NSOGLTextureBitmapImageData.h"
#include "NSTimer_NSOGLRenderTimer.h"
#include "RunLoopUntil.h"

const char* g_CoreMachDebug_LogPrefix = "PictureTexturesTest";
const char* g_CoreMachDebug_LogFileName = "PictureTexturesTest.log";

// A drawing of a red left half over a clear right half.
class HalfRedTexture : public NSOGLDrawRectTexture {
  OBJC_CLASS_DECL(HalfRedTexture, NSOGLDrawRectTexture)

 public:
  // Runs the base drawing first, so whatever it leaves shows in the right half. It then fills the
  // left half over the full height; for the 16-by-16 texture below that is x from 0 to 8.
  void drawRect(CGRect rect) override {
    NSOGLDrawRectTexture::drawRect(rect);
    NSColor::redColor()->set();
    NSRectFill(NSMakeRect(0, 0, rect.size.width / 2, rect.size.height));
  }

 protected:
  // Protected, so instances come from alloc() and an init method, as the drawing case does.
  HalfRedTexture() = default;
};
OBJC_CLASS_DEFINE(HalfRedTexture)

// Counts the timer's calls.
class TimerTarget : public NSObject {
  OBJC_CLASS_DECL(TimerTarget, NSObject)

 public:
  // Reached through the "renderTick:" selector registered with OBJC_METHODS below, which the timer
  // case hands to the render timer. Each call adds one tick.
  void renderTick(NSTimer*) { ++ticks; }
  std::atomic<int> ticks{0};

 protected:
  TimerTarget() = default;
};
OBJC_CLASS_DEFINE(TimerTarget)
OBJC_METHODS(TimerTarget, OBJC_METHOD("renderTick:", &TimerTarget::renderTick))

namespace {

using cocoagltest::GLTest;
using cocoagltest::kBlue;
using cocoagltest::kRed;

// A bitmap with its top rows in one colour and its bottom rows in another (RGBA bytes).
RefPtr<NSBitmapImageRep> twoBandBitmap(NSInteger width, NSInteger height, uint32_t topRGBA,
                                       uint32_t bottomRGBA) {
  // Null planes make the representation allocate its own buffer: 8 bits per sample and 4
  // interleaved samples with alpha, at 32 bits per pixel in rows of width * 4 bytes. The fill loop
  // below writes that buffer directly.
  RefPtr<NSBitmapImageRep> bitmap = adopt(
      NSBitmapImageRep::alloc()
          ->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
              nullptr, width, height, 8, 4, true, false, NSDeviceRGBColorSpace, 0, width * 4, 32));
  for (NSInteger y = 0; y < height; ++y)
    for (NSInteger x = 0; x < width; ++x) {
      // Memory row 0 of the bitmap is the picture's top row, and rows below height / 2 take the
      // top colour. At height 200, rows 0 to 99 are top and rows 100 to 199 are bottom. At an odd
      // height such as 5, the bottom band gets the extra row (rows 2 to 4).
      const uint32_t rgba = y < height / 2 ? topRGBA : bottomRGBA;
      // Splits the colour most significant byte first, so memory holds R, G, B, A; kRedRGBA,
      // 0xFF0000FF, becomes FF 00 00 FF.
      const uint8_t bytes[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
      // Offsets use the representation's own bytesPerRow rather than an assumed width * 4.
      std::memcpy(bitmap->bitmapData() + y * bitmap->bytesPerRow() + x * 4, bytes, 4);
    }
  return bitmap;
}

constexpr uint32_t kRedRGBA = 0xFF0000FF, kBlueRGBA = 0x0000FFFF;

RefPtr<NSImage> imageOf(NSBitmapImageRep* bitmap) {
  // The image takes the bitmap's size and holds the bitmap as its one representation.
  RefPtr<NSImage> image = adopt(static_cast<NSImage*>(NSImage::alloc()->initWithSize(bitmap->size())));
  image->addRepresentation(bitmap);
  return image;
}

class NSOGLPictureTexturesTest : public GLTest {
 protected:
  void SetUp() override {
    // Base setup runs first, before any surface or render target is made. The 8-by-8 surface is
    // what every drawn() call reads back.
    GLTest::SetUp();
    mSurface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(8, 8);
    mTarget = RefPtr<NSOGLRenderTextureIntoIOSurfaceFBO>(
        NSOGLRenderTextureIntoIOSurfaceFBO::textureWithIOSurface(mSurface));
  }
  void TearDown() override {
    // Teardown runs in reverse order: the render target built on the surface goes first, then the
    // fixture's own reference to the surface, then the base.
    mTarget = nullptr;
    CFRelease(mSurface);
    GLTest::TearDown();
  }
  // The texture drawn over the whole target; answers the target's top and bottom rows' colours
  // (by the picture's rows: GL row 0, memory row 0, is its bottom).
  std::pair<uint32_t, uint32_t> drawn(protocol_NSOGLDynamicTexture* texture) {
    // The source is set for this one render and cleared right after, so the target holds no
    // texture between calls or at teardown.
    mTarget->setSourceTexture(texture);
    mTarget->renderScene();
    mTarget->setSourceTexture(nullptr);
    // Reads column 2 at row 7 and then at row 0 of the 8-row surface, so the pair comes back as
    // (top, bottom).
    return {cocoagltest::surfacePixel(mSurface, 2, 7), cocoagltest::surfacePixel(mSurface, 2, 0)};
  }

  IOSurfaceRef mSurface = nullptr;
  RefPtr<NSOGLRenderTextureIntoIOSurfaceFBO> mTarget;
};

TEST_F(NSOGLPictureTexturesTest, EncodedPictureBecomesAnUprightRectangleTextureOfItsSize) {
  // A 300-by-200 picture, red over blue, is passed as TIFF data. The texture must be a rectangle
  // texture of exactly 300 by 200 with its upload already done. It must also be turned vertically,
  // so that red lands in the target's top row.
  RefPtr<NSBitmapImageRep> bitmap = twoBandBitmap(300, 200, kRedRGBA, kBlueRGBA);
  RefPtr<NSOGLTextureBitmapImageData> texture(
      NSOGLTextureBitmapImageData::textureWithImageData(bitmap->TIFFRepresentation()));
  ASSERT_NE(texture->textureName(), NSOGLTextureBase::kNoTextureName);
  EXPECT_EQ(texture->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(texture->textureWidth(), 300u);
  EXPECT_EQ(texture->textureHeight(), 200u);
  EXPECT_TRUE(texture->flipVertical());
  EXPECT_FALSE(texture->textureUpdateNeeded());
  EXPECT_EQ(drawn(texture.get()), std::make_pair(kRed, kBlue)) << "the picture's top row stays on top";
  // Replacing the bitmap only marks the texture stale. The first textureUpdate() uploads and
  // answers true, the next answers false, and only then does drawn() show the swapped bands.
  texture->setBitmapImage(twoBandBitmap(300, 200, kBlueRGBA, kRedRGBA).get());
  EXPECT_TRUE(texture->textureUpdateNeeded());
  EXPECT_TRUE(texture->textureUpdate());
  EXPECT_FALSE(texture->textureUpdate()) << "nothing more to upload";
  EXPECT_EQ(drawn(texture.get()), std::make_pair(kBlue, kRed));
}

// Null data and 14 bytes of text (sizeof counts the terminating zero) must each still give a
// texture object, but one with no GL name and nothing to upload.
TEST_F(NSOGLPictureTexturesTest, DataThatIsNoPictureMakesNoTexture) {
  const char garbage[] = "not a picture";
  for (NSData* data :
       {static_cast<NSData*>(nullptr), NSData::dataWithBytes_length(garbage, sizeof garbage)}) {
    RefPtr<NSOGLTextureBitmapImageData> texture(NSOGLTextureBitmapImageData::textureWithImageData(data));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->textureName(), NSOGLTextureBase::kNoTextureName);
    EXPECT_FALSE(texture->textureUpdate());
  }
}

TEST_F(NSOGLPictureTexturesTest, DrawingIsCapturedAtTheTexturesSize) {
  // A 16-by-16 drawing is shown on the 8-by-8 surface, so each surface pixel covers two texels. x
  // 1 falls in the red left half and x 6 in the right half that the base drawing left.
  RefPtr<HalfRedTexture> texture = adopt(
      static_cast<HalfRedTexture*>(HalfRedTexture::alloc()->initWithTextureTarget_textureWidth_textureHeight(
          GL_TEXTURE_RECTANGLE_ARB, 16, 16)));
  // The flag is raised by hand so that textureUpdate() draws; it answers true and lowers the flag
  // again.
  texture->setTextureUpdateNeeded(true);
  EXPECT_TRUE(texture->textureUpdate());
  EXPECT_FALSE(texture->textureUpdateNeeded());
  mTarget->setSourceTexture(texture.get());
  mTarget->renderScene();
  EXPECT_EQ(cocoagltest::surfacePixel(mSurface, 1, 4), kRed);
  EXPECT_EQ(cocoagltest::surfacePixel(mSurface, 6, 4), 0u) << "the base drawing is clear";
}

TEST_F(NSOGLPictureTexturesTest, ImageViewPictureIsDrawnAtTheTexturesSizeOverBlack) {
  // A 10-by-10 view holds a 4-by-2 picture, a red top row over a fully transparent bottom row,
  // drawn into a 32-by-32 texture. The transparent part must read back as opaque black,
  // 0xFF000000, not as zero.
  RefPtr<NSImageView> view =
      adopt(static_cast<NSImageView*>(NSImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10))));
  view->setImage(imageOf(twoBandBitmap(4, 2, kRedRGBA, 0x00000000).get()).get());
  RefPtr<NSOGLImageViewTexture> texture =
      adopt(NSOGLImageViewTexture::alloc()->initWithImageView_textureTarget_textureWidth_textureHeight(
          view.get(), GL_TEXTURE_RECTANGLE_ARB, 32, 32));
  // The view already holds a picture when the texture is made, so an update is pending from the
  // start.
  EXPECT_TRUE(texture->textureUpdateNeeded()) << "the view has a picture";
  EXPECT_TRUE(texture->textureUpdate());
  EXPECT_EQ(drawn(texture.get()), std::make_pair(kRed, 0xFF000000u)) << "transparent parts show black";
  // With the picture removed, a forced update answers false and clears the pending flag. The
  // texture keeps its last red-over-black content.
  view->setImage(nullptr);
  texture->setTextureUpdateNeeded(true);
  EXPECT_FALSE(texture->textureUpdate());
  EXPECT_FALSE(texture->textureUpdateNeeded());
  EXPECT_EQ(drawn(texture.get()), std::make_pair(kRed, 0xFF000000u)) << "the old picture stays";
}

// The controller renders the picture when it is told it changed, and not again until then.
TEST_F(NSOGLPictureTexturesTest, ControllerRendersThePictureOnlyWhenItChanged) {
  // A new controller has a 640-by-480 texture size but no image view, so neither call below makes
  // a texture.
  RefPtr<NSOGLImageViewTextureController> controller =
      adopt(static_cast<NSOGLImageViewTextureController*>(NSOGLImageViewTextureController::alloc()->init()));
  EXPECT_EQ(controller->textureSizePixels().width, 640);
  EXPECT_EQ(controller->textureSizePixels().height, 480);
  controller->updatePictureTextureIfNecessary();
  controller->pictureTextureChanged(nullptr);
  EXPECT_FALSE(controller->pictureTexture()) << "no image view, no texture";

  RefPtr<NSImageView> view =
      adopt(static_cast<NSImageView*>(NSImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10))));
  view->setImage(imageOf(twoBandBitmap(4, 4, kRedRGBA, kRedRGBA).get()).get());
  // The view is set before pictureTextureChanged(view). That call builds a 640-wide rectangle
  // texture and renders it at once, leaving no update pending.
  controller->setPictureImageView(view.get());
  controller->pictureTextureChanged(view.get());
  RefPtr<NSOGLImageViewTexture> texture = controller->pictureTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(texture->textureWidth(), 640u);
  EXPECT_FALSE(texture->textureUpdateNeeded());
  EXPECT_EQ(drawn(texture.get()).first, kRed);

  // Changing the view's picture alone changes nothing, and two updatePictureTextureIfNecessary()
  // calls still leave red. Only pictureTextureChanged(view) re-renders, and it renders into the
  // same texture object.
  view->setImage(imageOf(twoBandBitmap(4, 4, kBlueRGBA, kBlueRGBA).get()).get());
  controller->updatePictureTextureIfNecessary();
  controller->updatePictureTextureIfNecessary();
  EXPECT_EQ(drawn(texture.get()).first, kRed) << "not told, not rendered";
  controller->pictureTextureChanged(view.get());
  EXPECT_EQ(controller->pictureTexture(), texture) << "the texture is kept";
  EXPECT_EQ(drawn(texture.get()).first, kBlue);
}

TEST(NSOGLRenderTimer, FiresAtTheRateInEveryModeItNames) {
  RefPtr<TimerTarget> target = adopt(static_cast<TimerTarget*>(TimerTarget::alloc()->init()));
  // At 25 frames per second the interval is 1 / 25 = 0.04 s.
  RefPtr<NSTimer> timer =
      adopt(NSOGLRenderTimer::renderTimerWithFPS_target_selector(25, target.get(), SELECTOR("renderTick:")));
  ASSERT_TRUE(timer);
  EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.04);
  int expected = 0;
  // Each mode must add at least one tick, since the expected count rises by one per mode. The run
  // loop is run in that mode in 0.05 s slices, at most 500 of them (about 25 s), until the count
  // is reached.
  for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode}) {
    ++expected;
    for (int i = 0; i < 500 && target->ticks < expected; ++i)
      NSRunLoop::currentRunLoop()->runMode_beforeDate(mode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    EXPECT_GE(target->ticks, expected) << "in mode " << expected;
  }
  // The timer is stopped before the rate checks, and a rate of 0 or -25 must give no timer at all.
  timer->invalidate();
  for (double rate : {0.0, -25.0})
    EXPECT_EQ(
        NSOGLRenderTimer::renderTimerWithFPS_target_selector(rate, target.get(), SELECTOR("renderTick:")),
        nullptr);
}

}  // namespace
