/*
 * Routes each attachment call by bearer: a sample buffer keeps its attachments in its own table,
 * and anything else is treated as a CoreVideo buffer and handed to the matching CVBuffer call. The
 * two helpers pick the route, and CMPropagateAttachments builds on the copy and set calls,
 * carrying over only the attachments marked to propagate.
 */
#include <CoreMedia/CMAttachment.h>
#include <CoreVideo/CVBuffer.h>

#include "backend/CMSampleBufferObject.h"

namespace {

// A sample buffer's own attachments, or null for any other bearer: a CoreVideo buffer keeps
// its own, reached through CoreVideo (which reports a bearer that is neither).
CoreVideo::AttachmentTable* sampleBufferAttachments(CMAttachmentBearerRef target) {
  // A null bearer also takes the CoreVideo route.
  if (!target || CFGetTypeID(target) != opaqueCMSampleBuffer::typeID()) return nullptr;
  return &static_cast<opaqueCMSampleBuffer*>(const_cast<NSObject*>(static_cast<const NSObject*>(target)))
              ->attachments;
}

CVBufferRef coreVideoBuffer(CMAttachmentBearerRef target) {
  // A plain cast with no type check; CoreVideo receives the bearer as it is.
  return static_cast<CVBufferRef>(const_cast<void*>(target));
}

}  // namespace

void CMSetAttachment(CMAttachmentBearerRef target, CFStringRef key, CFTypeRef value,
                     CMAttachmentMode attachmentMode) {
  if (auto* table = sampleBufferAttachments(target))
    table->set(key, value, attachmentMode);
  else
    CVBufferSetAttachment(coreVideoBuffer(target), key, value, attachmentMode);
}

CFTypeRef CMGetAttachment(CMAttachmentBearerRef target, CFStringRef key,
                          CMAttachmentMode* attachmentModeOut) {
  if (auto* table = sampleBufferAttachments(target)) return table->get(key, attachmentModeOut);
  return CVBufferGetAttachment(coreVideoBuffer(target), key, attachmentModeOut);
}

void CMRemoveAttachment(CMAttachmentBearerRef target, CFStringRef key) {
  if (auto* table = sampleBufferAttachments(target))
    table->remove(key);
  else
    CVBufferRemoveAttachment(coreVideoBuffer(target), key);
}

void CMRemoveAllAttachments(CMAttachmentBearerRef target) {
  if (auto* table = sampleBufferAttachments(target))
    table->removeAll();
  else
    CVBufferRemoveAllAttachments(coreVideoBuffer(target));
}

CFDictionaryRef CMCopyDictionaryOfAttachments(CFAllocatorRef, CMAttachmentBearerRef target,
                                              CMAttachmentMode attachmentMode) {
  if (auto* table = sampleBufferAttachments(target)) return table->copy(attachmentMode);
  return CVBufferCopyAttachments(coreVideoBuffer(target), attachmentMode);
}

void CMSetAttachments(CMAttachmentBearerRef target, CFDictionaryRef theAttachments,
                      CMAttachmentMode attachmentMode) {
  if (auto* table = sampleBufferAttachments(target))
    table->setAll(theAttachments, attachmentMode);
  else
    CVBufferSetAttachments(coreVideoBuffer(target), theAttachments, attachmentMode);
}

void CMPropagateAttachments(CMAttachmentBearerRef source, CMAttachmentBearerRef destination) {
  // Copying a bearer's attachments onto itself would change nothing.
  if (source == destination) return;
  CFDictionaryRef propagated =
      CMCopyDictionaryOfAttachments(nullptr, source, kCMAttachmentMode_ShouldPropagate);
  // Nothing to propagate when the copy yields null.
  if (!propagated) return;
  CMSetAttachments(destination, propagated, kCMAttachmentMode_ShouldPropagate);
  // The copy is owned here under the Create rule, so it is released once set on the destination.
  CFRelease(propagated);
}
