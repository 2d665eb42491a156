/*
 * Builds camera sample buffers from image buffers and reads back their sequence number and
 * discontinuity flags, which are stored as CFNumber attachments under two fixed keys. Creation
 * makes the CoreMedia buffer first, then attaches both values as SInt64 with the
 * ShouldNotPropagate mode. The getters go through numberAttachment. They fall back to
 * kCMIOInvalidSequenceNumber or the unknown-discontinuity flag when the buffer is null, the
 * attachment is missing or not a number, or the conversion fails.
 */
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreMedia/CMAttachment.h>
#include <CoreMediaIO/CMIOHardwareObject.h>
#include <CoreMediaIO/CMIOSampleBuffer.h>

// The sequence number and discontinuity flags travel as attachments of the sample buffer.
static CFStringRef sequenceNumberKey() { return CFSTR("CMIOSampleBufferSequenceNumber"); }
static CFStringRef discontinuityFlagsKey() { return CFSTR("CMIOSampleBufferDiscontinuityFlags"); }

OSStatus CMIOSampleBufferCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                              CMFormatDescriptionRef formatDescription,
                                              const CMSampleTimingInfo* sampleTiming, UInt64 sequenceNumber,
                                              UInt32 discontinuityFlags, CMSampleBufferRef* sBufOut) {
  // Once past this check, *sBufOut is cleared, so every failure below leaves it null.
  if (!sBufOut) return kCMIOHardwareIllegalOperationError;
  *sBufOut = nullptr;
  CMSampleBufferRef buffer = nullptr;
  // The buffer is created with its data marked ready and no make-data-ready callback.
  OSStatus status = CMSampleBufferCreateForImageBuffer(allocator, imageBuffer, true, nullptr, nullptr,
                                                       formatDescription, sampleTiming, &buffer);
  if (status != 0) return status;
  CFNumberRef sequence = CFNumberCreate(nullptr, kCFNumberSInt64Type, &sequenceNumber);
  // Widening to SInt64 lets both attachments use one number type and one read helper.
  const SInt64 flags = discontinuityFlags;
  CFNumberRef discontinuity = CFNumberCreate(nullptr, kCFNumberSInt64Type, &flags);
  CMSetAttachment(buffer, sequenceNumberKey(), sequence, kCMAttachmentMode_ShouldNotPropagate);
  CMSetAttachment(buffer, discontinuityFlagsKey(), discontinuity, kCMAttachmentMode_ShouldNotPropagate);
  CFRelease(sequence);
  CFRelease(discontinuity);
  *sBufOut = buffer;
  return kCMIOHardwareNoError;
}

static bool numberAttachment(CMSampleBufferRef sbuf, CFStringRef key, SInt64* value) {
  if (!sbuf) return false;
  CFTypeRef number = CMGetAttachment(sbuf, key, nullptr);
  if (!number || CFGetTypeID(number) != CFNumberGetTypeID()) return false;
  // CFNumberGetValue returns false when the stored value does not fit SInt64 exactly, which the
  // getters treat as absent.
  return CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, value);
}

UInt64 CMIOSampleBufferGetSequenceNumber(CMSampleBufferRef sbuf) {
  SInt64 value = 0;
  // The unsigned value goes in and out as the same 64 bits. Example: 2^64−1 is stored as SInt64
  // −1, read back as −1, and cast back to 2^64−1.
  return numberAttachment(sbuf, sequenceNumberKey(), &value) ? UInt64(value) : kCMIOInvalidSequenceNumber;
}

UInt32 CMIOSampleBufferGetDiscontinuityFlags(CMSampleBufferRef sbuf) {
  SInt64 value = 0;
  // The value was written from a UInt32, so narrowing it back loses nothing for buffers made here.
  return numberAttachment(sbuf, discontinuityFlagsKey(), &value)
             ? UInt32(value)
             : kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity;
}
