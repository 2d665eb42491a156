/*
 * Implements a sample buffer that holds exactly one image sample: the object retains its image
 * buffer and format description and keeps one timing record and a data-ready flag. Each function
 * that takes a sample buffer first passes it through sampleOf, which logs and yields null for
 * anything that is not one, so those functions answer null, zero, false, an invalid time or an
 * error code instead. The per-sample attachments array is made lazily under the object's lock, and
 * the output-time getters return the sample's own times.
 */
#include <CoreFoundation/CFString.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreVideo/CVPixelBuffer.h>

#include <cstdio>

#include "backend/CMSampleBufferObject.h"

const CMSampleTimingInfo kCMTimingInfoInvalid = {kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid};

const CFStringRef kCMSampleAttachmentKey_NotSync = CFSTR("NotSync");
const CFStringRef kCMSampleAttachmentKey_PartialSync = CFSTR("PartialSync");
const CFStringRef kCMSampleAttachmentKey_DependsOnOthers = CFSTR("DependsOnOthers");
const CFStringRef kCMSampleAttachmentKey_DisplayImmediately = CFSTR("DisplayImmediately");
const CFStringRef kCMSampleAttachmentKey_DoNotDisplay = CFSTR("DoNotDisplay");

CFTypeID opaqueCMSampleBuffer::typeID() {
  // A function-local static, so the class is registered once, on first use, and every later call
  // returns the same id; C++ makes that first initialization thread-safe.
  static const CFTypeID id = _CFRuntimeRegisterClass("CMSampleBuffer");
  return id;
}

opaqueCMSampleBuffer::opaqueCMSampleBuffer(CVImageBufferRef imageBuffer, CMFormatDescriptionRef format,
                                           const CMSampleTimingInfo& timing, bool dataReady)
    : mImageBuffer(static_cast<CVImageBufferRef>(const_cast<void*>(CFRetain(imageBuffer)))),
      mFormat(static_cast<CMFormatDescriptionRef>(CFRetain(format))),
      mTiming(timing),
      mDataReady(dataReady) {}

opaqueCMSampleBuffer::~opaqueCMSampleBuffer() {
  // The attachments array exists only if someone asked for it with creation on.
  if (mSampleAttachments) CFRelease(mSampleAttachments);
  CFRelease(mFormat);
  CFRelease(mImageBuffer);
}

const __CFString* opaqueCMSampleBuffer::copyDescription() const {
  CFStringRef time = CMTimeCopyDescription(nullptr, mTiming.presentationTimeStamp);
  CFStringRef result =
      CFStringCreateWithFormat(nullptr, nullptr, CFSTR("<CMSampleBuffer %p pts %@ image %@>"),
                               static_cast<const void*>(this), time, mImageBuffer);
  // The formatted string holds its own text, so the time description can be released; the caller
  // owns the result.
  CFRelease(time);
  return result;
}

CFArrayRef opaqueCMSampleBuffer::sampleAttachments(bool create) {
  // The lock keeps two first callers from both creating the array.
  std::lock_guard<std::mutex> guard(mLock);
  if (!mSampleAttachments && create) {
    // One dictionary per sample, and the buffer holds one sample, so the array gets a single
    // mutable dictionary; the array retains it, so the local reference is released.
    mSampleAttachments = CFArrayCreateMutable(nullptr, 1, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef sample = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    CFArrayAppendValue(mSampleAttachments, sample);
    CFRelease(sample);
  }
  // Null when none was made and create is false; otherwise the buffer keeps ownership and the
  // caller gets no retain.
  return mSampleAttachments;
}

namespace {

opaqueCMSampleBuffer* sampleOf(CMSampleBufferRef sbuf, const char* function) {
  auto* object = reinterpret_cast<NSObject*>(sbuf);
  // The calling function's name goes into the message so the log shows which call got the bad
  // reference.
  if (!object || object->cfTypeID() != opaqueCMSampleBuffer::typeID()) {
    std::fprintf(stderr, "%s: %p is not a CMSampleBuffer\n", function, static_cast<void*>(sbuf));
    return nullptr;
  }
  return static_cast<opaqueCMSampleBuffer*>(object);
}

}  // namespace

CFTypeID CMSampleBufferGetTypeID(void) { return opaqueCMSampleBuffer::typeID(); }

OSStatus CMSampleBufferCreateForImageBuffer(CFAllocatorRef, CVImageBufferRef imageBuffer, Boolean dataReady,
                                            CMSampleBufferMakeDataReadyCallback, void*,
                                            CMVideoFormatDescriptionRef formatDescription,
                                            const CMSampleTimingInfo* sampleTiming,
                                            CMSampleBufferRef* sampleBufferOut) {
  // Checked first because failures are reported through it; it is then set to null so every
  // failing return below leaves it null.
  if (!sampleBufferOut) return kCMSampleBufferError_RequiredParameterMissing;
  *sampleBufferOut = nullptr;
  if (!imageBuffer || !formatDescription || !sampleTiming)
    return kCMSampleBufferError_RequiredParameterMissing;
  // The format must be a format description that fits the image buffer, or creation fails with an
  // invalid media format.
  if (CFGetTypeID(formatDescription) != CMFormatDescriptionGetTypeID() ||
      !CMVideoFormatDescriptionMatchesImageBuffer(formatDescription, imageBuffer))
    return kCMSampleBufferError_InvalidMediaFormat;
  *sampleBufferOut = new opaqueCMSampleBuffer(imageBuffer, formatDescription, *sampleTiming, dataReady);
  return noErr;
}

OSStatus CMSampleBufferCreateReadyWithImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                                  CMVideoFormatDescriptionRef formatDescription,
                                                  const CMSampleTimingInfo* sampleTiming,
                                                  CMSampleBufferRef* sampleBufferOut) {
  // Same as the general creator, with the data marked ready and no callback.
  return CMSampleBufferCreateForImageBuffer(allocator, imageBuffer, true, nullptr, nullptr, formatDescription,
                                            sampleTiming, sampleBufferOut);
}

Boolean CMSampleBufferIsValid(CMSampleBufferRef sbuf) { return sampleOf(sbuf, __func__) != nullptr; }

Boolean CMSampleBufferDataIsReady(CMSampleBufferRef sbuf) {
  opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__);
  return sample && sample->mDataReady;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef sbuf) {
  opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__);
  return sample ? sample->mImageBuffer : nullptr;
}

CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef sbuf) {
  opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__);
  return sample ? sample->mFormat : nullptr;
}

// Each valid buffer holds exactly one sample.
CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef sbuf) { return sampleOf(sbuf, __func__) ? 1 : 0; }

// Each generated getter returns one timing field, or kCMTimeInvalid for a bad reference.
#define CMSAMPLEBUFFER_TIME(name, field)                     \
  CMTime name(CMSampleBufferRef sbuf) {                      \
    opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__); \
    return sample ? sample->mTiming.field : kCMTimeInvalid;  \
  }

CMSAMPLEBUFFER_TIME(CMSampleBufferGetPresentationTimeStamp, presentationTimeStamp)
CMSAMPLEBUFFER_TIME(CMSampleBufferGetDecodeTimeStamp, decodeTimeStamp)
CMSAMPLEBUFFER_TIME(CMSampleBufferGetDuration, duration)
// Without edits or trims the output times are the sample's own.
CMSAMPLEBUFFER_TIME(CMSampleBufferGetOutputPresentationTimeStamp, presentationTimeStamp)
CMSAMPLEBUFFER_TIME(CMSampleBufferGetOutputDuration, duration)

#undef CMSAMPLEBUFFER_TIME

OSStatus CMSampleBufferGetSampleTimingInfo(CMSampleBufferRef sbuf, CMItemIndex sampleIndex,
                                           CMSampleTimingInfo* timingInfoOut) {
  opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__);
  // A bad sample buffer is reported as a missing parameter, the same code as a null out pointer.
  if (!sample || !timingInfoOut) return kCMSampleBufferError_RequiredParameterMissing;
  // Index 0 is the only sample.
  if (sampleIndex != 0) return kCMSampleBufferError_SampleIndexOutOfRange;
  *timingInfoOut = sample->mTiming;
  return noErr;
}

CFArrayRef CMSampleBufferGetSampleAttachmentsArray(CMSampleBufferRef sbuf, Boolean createIfNecessary) {
  opaqueCMSampleBuffer* sample = sampleOf(sbuf, __func__);
  return sample ? sample->sampleAttachments(createIfNecessary) : nullptr;
}
