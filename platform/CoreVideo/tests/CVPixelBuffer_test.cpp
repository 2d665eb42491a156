/*
 * Tests of pixel buffers and buffer attachments through the public calls: row layout for each
 * format, refusal of bad sizes, formats and attributes, pairing of locks and unlocks, caller-owned
 * bytes and their release callback, buffers over IOSurfaces and the surface lifetime they hold,
 * buffers whose attributes ask for a surface, and attachment modes and their propagation.
 */
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreVideo/CoreVideo.h>
#include <IOSurface/IOSurface.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AttributeDictionary.h"

namespace {

using moxicam::test::newDictionary;
using moxicam::test::setNumber;

TEST(CVPixelBuffer, CreateLaysOutRowsForEachFormat) {
  // Rows are rounded up to a multiple of 16 bytes: 3×4=12 becomes 16, 5 pixels of 4:2:2 become
  // 6×2=12 and then 16, 17×1=17 becomes 32, while 1280×4=5120 and 16×3=48 are already multiples.
  struct Case {
    OSType format;
    size_t width, expectedBytesPerRow;
  } cases[] = {
      {kCVPixelFormatType_32BGRA, 1280, 5120},
      {kCVPixelFormatType_32ARGB, 3, 16},      // rows padded to 16 bytes
      {kCVPixelFormatType_422YpCbCr8, 5, 16},  // 4:2:2 rows hold whole pixel pairs
      {kCVPixelFormatType_422YpCbCr8_yuvs, 8, 16},
      {kCVPixelFormatType_24RGB, 16, 48},
      {kCVPixelFormatType_OneComponent8, 17, 32},
  };
  for (const Case& c : cases) {
    // Puts the format as a number and the width into any failure message.
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width));
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, c.width, 3, c.format, nullptr, &buffer),
              kCVReturnSuccess);
    EXPECT_EQ(CFGetTypeID(buffer), CVPixelBufferGetTypeID());
    EXPECT_EQ(CVPixelBufferGetWidth(buffer), c.width);
    EXPECT_EQ(CVPixelBufferGetHeight(buffer), 3u);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), c.format);
    EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), c.expectedBytesPerRow);
    EXPECT_EQ(CVPixelBufferGetDataSize(buffer), c.expectedBytesPerRow * 3);
    EXPECT_FALSE(CVPixelBufferIsPlanar(buffer));
    // A buffer of plain memory has no surface.
    EXPECT_EQ(CVPixelBufferGetIOSurface(buffer), nullptr);
    // The encoded width is the width in pixels, not in row bytes.
    const CGSize size = CVImageBufferGetEncodedSize(buffer);
    EXPECT_EQ(size.width, double(c.width));
    ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
    auto* bytes = static_cast<unsigned char*>(CVPixelBufferGetBaseAddress(buffer));
    EXPECT_EQ(bytes[0], 0);  // new memory is cleared, so an undrawn frame is black, not garbage
    // Writing the last byte of the data size checks that the whole span is the buffer's memory.
    bytes[CVPixelBufferGetDataSize(buffer) - 1] = 1;
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
    CVPixelBufferRelease(buffer);
  }
}

TEST(CVPixelBuffer, CreateRefusesWhatIsNoBuffer) {
  // Starts non-null so that the check below shows a failing create writes null.
  CVPixelBufferRef buffer = reinterpret_cast<CVPixelBufferRef>(0x1);
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 0, 10, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnInvalidSize);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 10, 10, FOUR_CHAR_CODE("zzzz"), nullptr, &buffer),
            kCVReturnInvalidPixelFormat);
  // A null out pointer is refused.
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 10, 10, kCVPixelFormatType_32BGRA, nullptr, nullptr),
            kCVReturnInvalidArgument);
  CFMutableDictionaryRef attributes = newDictionary();
  // A surface properties value that is not a dictionary is refused.
  CFDictionarySetValue(attributes, kCVPixelBufferIOSurfacePropertiesKey, CFSTR("not a dictionary"));
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 10, 10, kCVPixelFormatType_32BGRA, attributes, &buffer),
            kCVReturnInvalidPixelBufferAttributes);
  CFRelease(attributes);
  // An attributes argument that is not itself a dictionary is refused.
  EXPECT_EQ(CVPixelBufferCreate(nullptr, 10, 10, kCVPixelFormatType_32BGRA,
                                static_cast<CFDictionaryRef>(static_cast<CFTypeRef>(CFSTR("x"))), &buffer),
            kCVReturnInvalidPixelBufferAttributes);
}

TEST(CVPixelBuffer, UnlockWithoutLockIsRefused) {
  CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnSuccess);
  // An unlock without a lock is refused.
  EXPECT_NE(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  // A read-only lock cannot be ended by an unlock with flags 0; only the matching flag ends it.
  EXPECT_NE(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  CVPixelBufferRelease(buffer);
}

// What the release callback saw: how often it ran and with which address.
struct Released {
  int calls = 0;
  const void* address = nullptr;
};

TEST(CVPixelBuffer, BytesOfTheCallerAreHandedBackOnce) {
  // 8 rows of 32 bytes, exactly 8 BGRA pixels per row.
  static unsigned char pixels[8 * 32];
  Released released;
  auto callback = [](void* refCon, const void* address) {
    auto* record = static_cast<Released*>(refCon);
    ++record->calls;
    record->address = address;
  };
  CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(CVPixelBufferCreateWithBytes(nullptr, 8, 8, kCVPixelFormatType_32BGRA, pixels, 32, callback,
                                         &released, nullptr, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), pixels);
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), 32u);
  // The callback waits for the last release: one retain plus one release leaves it uncalled.
  CVPixelBufferRetain(buffer);
  CVPixelBufferRelease(buffer);
  EXPECT_EQ(released.calls, 0);
  CVPixelBufferRelease(buffer);
  EXPECT_EQ(released.calls, 1);
  // The callback gets back the same address that was passed in.
  EXPECT_EQ(released.address, pixels);

  // Rows shorter than the pixels are refused rather than read past.
  EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 8, 8, kCVPixelFormatType_32BGRA, pixels, 31, nullptr,
                                         nullptr, nullptr, &buffer),
            kCVReturnInvalidArgument);
  // Null memory is refused.
  EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 8, 8, kCVPixelFormatType_32BGRA, nullptr, 32, nullptr,
                                         nullptr, nullptr, &buffer),
            kCVReturnInvalidArgument);
}

// A 64×48 BGRA surface is wrapped, so the buffer reports its size, format, row bytes and base
// address.
TEST(CVPixelBuffer, BufferOverASurfaceSharesItsMemoryAndSeed) {
  CFMutableDictionaryRef properties = newDictionary();
  setNumber(properties, kIOSurfaceWidth, 64);
  setNumber(properties, kIOSurfaceHeight, 48);
  setNumber(properties, kIOSurfaceBytesPerElement, 4);
  setNumber(properties, kIOSurfacePixelFormat, kCVPixelFormatType_32BGRA);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  ASSERT_NE(surface, nullptr);

  CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(CVPixelBufferCreateWithIOSurface(nullptr, surface, nullptr, &buffer), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetIOSurface(buffer), surface);
  // While a buffer shows the surface, the surface is in use, so nobody recycles it.
  EXPECT_TRUE(IOSurfaceIsInUse(surface));
  EXPECT_EQ(CVPixelBufferGetWidth(buffer), 64u);
  EXPECT_EQ(CVPixelBufferGetHeight(buffer), 48u);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), kCVPixelFormatType_32BGRA);
  // Row bytes come from the surface, padding included.
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), IOSurfaceGetBytesPerRow(surface));
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), IOSurfaceGetBaseAddress(surface));

  // A write lock followed by an unlock changes the surface seed, so readers of the surface can
  // tell that its content changed.
  const uint32_t seed = IOSurfaceGetSeed(surface);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
  std::memset(CVPixelBufferGetBaseAddress(buffer), 0x7f, CVPixelBufferGetDataSize(buffer));
  ASSERT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
  EXPECT_NE(IOSurfaceGetSeed(surface), seed);
  // Offset 100 lies inside the first row, which the memset filled through the buffer.
  EXPECT_EQ(static_cast<unsigned char*>(IOSurfaceGetBaseAddress(surface))[100], 0x7f);

  // The buffer keeps the surface alive after its creator lets go.
  const IOSurfaceID id = IOSurfaceGetID(surface);
  CFRelease(surface);
  // The lookup succeeds only because the buffer still retains the surface; it returns a new
  // reference, which is released below.
  IOSurfaceRef still = IOSurfaceLookup(id);
  ASSERT_NE(still, nullptr);
  CVPixelBufferRelease(buffer);
  // Releasing the buffer ends the surface's in-use mark.
  EXPECT_FALSE(IOSurfaceIsInUse(still));
  CFRelease(still);
  // With both references gone the surface no longer exists.
  EXPECT_EQ(IOSurfaceLookup(id), nullptr);

  EXPECT_EQ(CVPixelBufferCreateWithIOSurface(nullptr, nullptr, nullptr, &buffer), kCVReturnInvalidArgument);

  // A surface of a pixel format that no buffer has is not wrapped.
  CFMutableDictionaryRef unknown = newDictionary();
  setNumber(unknown, kIOSurfaceWidth, 8);
  setNumber(unknown, kIOSurfaceHeight, 8);
  setNumber(unknown, kIOSurfaceBytesPerElement, 4);
  setNumber(unknown, kIOSurfacePixelFormat, 0x61626364);  // 'abcd'
  IOSurfaceRef odd = IOSurfaceCreate(unknown);
  CFRelease(unknown);
  ASSERT_NE(odd, nullptr);
  buffer = nullptr;
  EXPECT_EQ(CVPixelBufferCreateWithIOSurface(nullptr, odd, nullptr, &buffer), kCVReturnInvalidPixelFormat);
  EXPECT_EQ(buffer, nullptr);
  // A refused surface is not left marked as in use.
  EXPECT_FALSE(IOSurfaceIsInUse(odd));
  CFRelease(odd);
}

// A dictionary under kCVPixelBufferIOSurfacePropertiesKey makes CVPixelBufferCreate back the
// buffer with a new surface whose format, element size and row bytes match the buffer.
TEST(CVPixelBuffer, SurfacePropertiesAttributeGivesASurfaceBackedBuffer) {
  CFMutableDictionaryRef attributes = newDictionary();
  CFMutableDictionaryRef surfaceProperties = newDictionary();
  CFDictionarySetValue(surfaceProperties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  CFDictionarySetValue(attributes, kCVPixelBufferIOSurfacePropertiesKey, surfaceProperties);
  CFRelease(surfaceProperties);
  CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 20, 10, kCVPixelFormatType_422YpCbCr8, attributes, &buffer),
            kCVReturnSuccess);
  CFRelease(attributes);
  IOSurfaceRef surface = CVPixelBufferGetIOSurface(buffer);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(IOSurfaceGetPixelFormat(surface), kCVPixelFormatType_422YpCbCr8);
  // 4:2:2 formats take 2 bytes per pixel, the same size bytesPerPixel gives them.
  EXPECT_EQ(IOSurfaceGetBytesPerElement(surface), 2u);
  EXPECT_EQ(IOSurfaceGetBytesPerRow(surface), CVPixelBufferGetBytesPerRow(buffer));
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), IOSurfaceGetBaseAddress(surface));
  CVPixelBufferRelease(buffer);
}

// Each key holds one value in one mode, and setting a key again moves it to the new mode;
// propagation copies only the keys whose mode is ShouldPropagate.
TEST(CVBuffer, AttachmentsKeepOneModePerKeyAndPropagateOnlyTheirOwn) {
  CVPixelBufferRef source = nullptr, destination = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32BGRA, nullptr, &source),
            kCVReturnSuccess);
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 2, 2, kCVPixelFormatType_32BGRA, nullptr, &destination),
            kCVReturnSuccess);
  // An empty set of attachments reads as null, not as an empty dictionary.
  EXPECT_EQ(CVBufferGetAttachments(source, kCVAttachmentMode_ShouldPropagate), nullptr);

  CVBufferSetAttachment(source, CFSTR("colour"), CFSTR("red"), kCVAttachmentMode_ShouldPropagate);
  CVBufferSetAttachment(source, CFSTR("private"), CFSTR("mine"), kCVAttachmentMode_ShouldNotPropagate);
  CVBufferSetAttachment(source, CFSTR("moved"), CFSTR("a"), kCVAttachmentMode_ShouldPropagate);
  CVBufferSetAttachment(source, CFSTR("moved"), CFSTR("b"), kCVAttachmentMode_ShouldNotPropagate);

  // Starts as ShouldPropagate so that the check below shows the getter overwrote it.
  CVAttachmentMode mode = kCVAttachmentMode_ShouldPropagate;
  EXPECT_TRUE(CFEqual(CVBufferGetAttachment(source, CFSTR("moved"), &mode), CFSTR("b")));
  EXPECT_EQ(mode, kCVAttachmentMode_ShouldNotPropagate);
  // Only "colour" remains among the keys to propagate, because "moved" left that mode when it was
  // set again.
  EXPECT_EQ(CFDictionaryGetCount(CVBufferGetAttachments(source, kCVAttachmentMode_ShouldPropagate)), 1);

  CVBufferPropagateAttachments(source, destination);
  EXPECT_TRUE(CFEqual(CVBufferGetAttachment(destination, CFSTR("colour"), nullptr), CFSTR("red")));
  EXPECT_EQ(CVBufferGetAttachment(destination, CFSTR("private"), nullptr), nullptr);
  // "moved" is not copied, since its last mode is ShouldNotPropagate.
  EXPECT_EQ(CVBufferGetAttachment(destination, CFSTR("moved"), nullptr), nullptr);

  CVBufferRemoveAttachment(source, CFSTR("colour"));
  EXPECT_EQ(CVBufferGetAttachment(source, CFSTR("colour"), nullptr), nullptr);
  CVBufferRemoveAllAttachments(source);
  // After all attachments are removed, each mode reads as null again.
  EXPECT_EQ(CVBufferGetAttachments(source, kCVAttachmentMode_ShouldNotPropagate), nullptr);
  CVPixelBufferRelease(source);
  CVPixelBufferRelease(destination);
}

}  // namespace
