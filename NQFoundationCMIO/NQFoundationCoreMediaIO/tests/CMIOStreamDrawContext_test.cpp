/*
 * Checks that CMIOStreamDrawContext draws its default pattern, fills pool-made frames in 32-bit
 * BGRA, and hands drawing to a caller's block when one is given. It also checks that it describes
 * its pixel buffers and reports buffers it cannot make. Bitmap wraps a CoreGraphics context over a
 * byte vector, so pixels drawn by DefaultDrawFrame can be read back. Frame tests call Construct,
 * then AsyncQueueNextCMSampleBuffer, then dequeue and adopt the sample buffer from GetQueueLazy,
 * and end with Destruct. MessageCollector captures console lines so failure reports can be matched
 * by substring. A last test checks OSDictionary::CFDictionarySetSInt64Value against bad
 * dictionaries and bad keys.
 */
#include "CMIOStreamDrawContext.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <MessageCollector.h>
#include <gtest/gtest.h>
#include <mach/mach_time.h>

#include <string>
#include <vector>

#include "NQCMIODictionary.h"

using namespace NQCMIO;

namespace {

// Channels in reading order, after Bitmap::at has reordered them from the bytes in memory.
struct ARGB {
  UInt8 a, r, g, b;
};

// A bitmap in the draw context's layout: B, G, R, A bytes, rows top-down in memory.
struct Bitmap {
  // Members are declared width, height, pixels, context, so pixels already holds width*height*4
  // bytes when the body hands its storage to CGBitmapContextCreate. Premultiplied alpha-first in a
  // 32-bit little-endian word puts blue at the lowest address.
  Bitmap(size_t width, size_t height) : width(width), height(height), pixels(width * height * 4) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Bytes per row is exactly width*4 with no padding, which the index arithmetic in at depends
    // on.
    context = CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4, space,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(space);
  }
  // The destructor body runs before members are destroyed, so the context is released while its
  // pixel storage still exists.
  ~Bitmap() { CGContextRelease(context); }
  // The pixel at CoreGraphics coordinates (origin bottom-left).
  ARGB at(size_t x, size_t y) const {
    // Flips y because CoreGraphics counts rows from the bottom while memory starts at the top:
    // with height 600, y 0 reads memory row 599 and y 599 reads row 0.
    const UInt8* p = &pixels[((height - 1 - y) * width + x) * 4];
    // Memory holds B, G, R, A at offsets 0 to 3, so the fields are filled from the end of the
    // pixel backwards.
    return ARGB{p[3], p[2], p[1], p[0]};
  }
  size_t width, height;
  std::vector<UInt8> pixels;
  CGContextRef context;
};

// True when any line contains text as a substring; an empty list gives false.
bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

bool isWhite(ARGB p) { return p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255; }
// Alpha, red and green must be exact, while blue may be either 127 or 128.
bool isPink(ARGB p) { return p.a == 255 && p.r == 255 && p.g == 0 && (p.b == 127 || p.b == 128); }

}  // namespace

// DefaultDrawFrame is static and needs no constructed stream. It draws straight into the bitmap's
// 800 by 600 context with presentation time zero, and only the host time is offset.
TEST(CMIOStreamDrawContext, DefaultPatternIsAPinkSquareOnWhiteMovingLeftOnceASecond) {
  Bitmap bitmap(800, 600);
  // Half a second into the pattern's second the square's left edge stands near the middle.
  const UInt64 firstHostTime = mach_absolute_time() - 500000000ull;
  CMIOStreamDrawContext::DefaultDrawFrame(bitmap.context, CGSizeMake(800, 600), kCMTimeZero, firstHostTime);
  // Three pink probes down the column x 500, from y 311 to 508, show the square covers at least
  // that height at this moment.
  EXPECT_TRUE(isPink(bitmap.at(500, 410)));
  EXPECT_TRUE(isPink(bitmap.at(500, 311)));
  EXPECT_TRUE(isPink(bitmap.at(500, 508)));
  // White just below and just above the pink probes bounds the square vertically.
  EXPECT_TRUE(isWhite(bitmap.at(500, 300)));
  EXPECT_TRUE(isWhite(bitmap.at(500, 520)));
  // White far left and far right on the same row bounds it horizontally, and the corner pixel
  // checks the background.
  EXPECT_TRUE(isWhite(bitmap.at(10, 410)));
  EXPECT_TRUE(isWhite(bitmap.at(700, 410)));
  EXPECT_TRUE(isWhite(bitmap.at(0, 0)));
}

TEST(CMIOStreamDrawContext, FramesComeFromThePoolInThirtyTwoBitBGRA) {
  CMIOStreamDrawContext stream;
  // A null draw block leaves the stream on its default pattern.
  ASSERT_TRUE(stream.Construct(CGSizeMake(640, 600), nullptr));
  // The buffer is dequeued right after this call and must be non-null, so the call has to have
  // enqueued it before returning.
  stream.AsyncQueueNextCMSampleBuffer();
  const RefPtr<opaqueCMSampleBuffer> held =
      adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(stream.GetQueueLazy()))));
  CMSampleBufferRef buffer = held.get();
  ASSERT_NE(buffer, nullptr);
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(buffer);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(pixels), OSType(kCVPixelFormatType_32BGRA));
  EXPECT_EQ(CVPixelBufferGetWidth(pixels), 640u);
  EXPECT_EQ(CVPixelBufferGetHeight(pixels), 600u);
  // Reading the base address needs the lock, and the unlock must use the same read-only flag.
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  // All four bytes of the first pixel (B, G, R, A) must be 255, which is opaque white.
  const auto* base = static_cast<const UInt8*>(CVPixelBufferGetBaseAddress(pixels));
  // The first frame comes at the start of the pattern's second: the square is still at the
  // right edge, off the frame, so the top-left pixel and the middle are white.
  for (int byte = 0; byte < 4; ++byte) EXPECT_EQ(base[byte], 255) << byte;
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  // Pairs with the successful Construct.
  stream.Destruct();
}

TEST(CMIOStreamDrawContext, ADrawBlockPaintsInsteadOfThePattern) {
  CMIOStreamDrawContext stream;
  CGSize seen{};
  UInt64 seenFirstHostTime = 0;
  // Captures by reference so the test can read what the stream passed in. ClearFrame over the
  // whole frame replaces any pattern drawing.
  CMIODrawFrameBlock block = [&](CGContextRef context, CGSize size, CMTime, UInt64 firstHostTime) {
    seen = size;
    seenFirstHostTime = firstHostTime;
    stream.ClearFrame(context, CGRectMake(0, 0, size.width, size.height));
  };
  // The block's address is passed, so block must stay alive while the stream draws; it lives until
  // the test returns.
  ASSERT_TRUE(stream.Construct(CGSizeMake(32, 16), &block));
  stream.AsyncQueueNextCMSampleBuffer();
  const RefPtr<opaqueCMSampleBuffer> held =
      adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(stream.GetQueueLazy()))));
  CMSampleBufferRef buffer = held.get();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(seen.width, 32);
  EXPECT_EQ(seen.height, 16);
  // A non-zero host time shows the stream supplied one rather than leaving a default.
  EXPECT_NE(seenFirstHostTime, 0u);
  CVPixelBufferRef pixels = CMSampleBufferGetImageBuffer(buffer);
  CVPixelBufferLockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  const auto* base = static_cast<const UInt8*>(CVPixelBufferGetBaseAddress(pixels));
  // After ClearFrame the first pixel is black in B, G and R with alpha 255.
  EXPECT_EQ(base[0], 0);
  EXPECT_EQ(base[1], 0);
  EXPECT_EQ(base[2], 0);
  EXPECT_EQ(base[3], 255) << "opaque";
  CVPixelBufferUnlockBaseAddress(pixels, kCVPixelBufferLock_ReadOnly);
  stream.Destruct();
}

TEST(CMIOStreamDrawContext, PixelBufferPropertiesDescribeTheFrames) {
  CMIOStreamDrawContext stream;
  ASSERT_TRUE(stream.Construct(CGSizeMake(64, 48), nullptr));
  // Copy returns a reference the caller owns, which adopt takes over.
  const RefPtr<const __CFDictionary> heldProperties = adopt(stream.CopyPixelBufferProperties());
  CFDictionaryRef properties = heldProperties.get();
  ASSERT_NE(properties, nullptr);
  // Reads the number stored under key as SInt64; -1 is only the starting value.
  auto number = [&](CFStringRef key) {
    SInt64 value = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(properties, key)), kCFNumberSInt64Type,
                     &value);
    return value;
  };
  EXPECT_EQ(number(kCVPixelBufferPixelFormatTypeKey), SInt64(kCVPixelFormatType_32BGRA));
  EXPECT_EQ(number(kCVPixelBufferWidthKey), 64);
  EXPECT_EQ(number(kCVPixelBufferHeightKey), 48);
  // kCFBooleanTrue is a shared constant, so comparing pointers is enough.
  EXPECT_EQ(CFDictionaryGetValue(properties, kCVPixelBufferCGImageCompatibilityKey), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(properties, kCVPixelBufferCGBitmapContextCompatibilityKey), kCFBooleanTrue);
  // NewPixelBuffer makes a buffer apart from the pool that still has the stream's width.
  const RefPtr<__CVBuffer> outside = adopt(stream.NewPixelBuffer());
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(CVPixelBufferGetWidth(outside.get()), 64u);
  stream.Destruct();
}

TEST(CMIOStreamDrawContext, BuffersThatCannotBeMadeAreReportedAndNotDelivered) {
  MessageCollector console;
  {
    // Never constructed, so there is no pool. The copy returns null, and the report names both the
    // failed pool call's source text and the required-not-null check.
    CMIOStreamDrawContext unconstructed;
    // Drains before each step so only lines from that step are examined.
    console.drain();
    EXPECT_EQ(unconstructed.CopyPixelBufferForPresentationTime(kCMTimeZero), nullptr);
    const std::vector<std::string> lines = console.drain();
    EXPECT_TRUE(anyLineHas(
        lines,
        " - SRC>>CVPixelBufferPoolCreatePixelBuffer(kCFAllocatorDefault,_pixelBufferPool,&pixelBufferRef) "
        "in "))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(
        anyLineHas(lines, "REQUIRED_CFTYPEOF pixelBufferRef==NULL : in CopyPixelBufferForPresentationTime"))
        << ::testing::PrintToString(lines);
  }
  CMIOStreamDrawContext empty;
  console.drain();
  // A 0 by 0 size makes pool creation fail; Construct returns false and reports the
  // CVPixelBufferPoolCreate call.
  EXPECT_FALSE(empty.Construct(CGSizeMake(0, 0), nullptr)) << "no pool holds buffers of no pixels";
  std::vector<std::string> lines = console.drain();
  EXPECT_TRUE(anyLineHas(lines,
                         " - SRC>>CVPixelBufferPoolCreate( kCFAllocatorDefault, pixelBufferPoolOptions, "
                         "options, &outputPool ) in "))
      << ::testing::PrintToString(lines);
  // A direct allocation at zero size fails too, reported with the CVPixelBufferCreate call.
  EXPECT_EQ(empty.NewPixelBuffer(), nullptr);
  lines = console.drain();
  EXPECT_TRUE(anyLineHas(lines,
                         " - SRC>>CVPixelBufferCreate(kCFAllocatorDefault, _width, _height, _pixelFormat, "
                         "options, &pixelBufferRef) in "))
      << ::testing::PrintToString(lines);
  // Destruct is still called after the failed Construct.
  empty.Destruct();
}

TEST(OSDictionary, SetSInt64ValueRefusesWhatIsNotADictionaryOrAStringKey) {
  OSDictionary dictionary;
  ASSERT_NE(dictionary.Get(), nullptr);
  // A CFNumber holding 7 serves as a key of the wrong type.
  const RefPtr<const __CFNumber> number = adopt(CFNumberCreate(nullptr, kCFNumberIntType, &(const int&)7));
  CFNumberRef notAKey = number.get();
  struct Case {
    CFMutableDictionaryRef dictionary;
    CFTypeRef key;
    bool answer;
  };
  // Null, kCFNull and a string are refused as dictionaries; null, kCFNull and a number are refused
  // as keys. Only a real mutable dictionary with a string key returns true.
  for (const Case& c : std::vector<Case>{{nullptr, CFSTR("k"), false},
                                         {(CFMutableDictionaryRef)kCFNull, CFSTR("k"), false},
                                         {(CFMutableDictionaryRef)CFSTR("text"), CFSTR("k"), false},
                                         {dictionary.Get(), nullptr, false},
                                         {dictionary.Get(), kCFNull, false},
                                         {dictionary.Get(), notAKey, false},
                                         {dictionary.Get(), CFSTR("k"), true}}) {
    // 1<<40 does not fit in 32 bits, so reading it back proves the value is stored as a 64-bit
    // number.
    EXPECT_EQ(
        OSDictionary::CFDictionarySetSInt64Value(c.dictionary, static_cast<CFStringRef>(c.key), 1LL << 40),
        c.answer);
  }
  SInt64 value = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary.Get(), CFSTR("k"))),
                   kCFNumberSInt64Type, &value);
  EXPECT_EQ(value, 1LL << 40);
  // A count of one shows that the refused calls on the real dictionary added nothing.
  EXPECT_EQ(CFDictionaryGetCount(dictionary.Get()), 1);
}
