/*
 * Status codes of the CoreVideo calls: zero is success and every error is negative, grouped in
 * blocks for general, display link, pixel buffer and pool errors.
 */
#pragma once
#include <cstdint>

typedef int32_t CVReturn;

enum : CVReturn {
  kCVReturnSuccess = 0,
  /* The range runs downward, from -6660 down to -6699, and kCVReturnError shares the value of
     kCVReturnFirst. */
  kCVReturnFirst = -6660,
  kCVReturnError = kCVReturnFirst,
  kCVReturnInvalidArgument = -6661,
  kCVReturnAllocationFailed = -6662,
  kCVReturnUnsupported = -6663,
  kCVReturnInvalidDisplay = -6670,
  kCVReturnDisplayLinkAlreadyRunning = -6671,
  kCVReturnDisplayLinkNotRunning = -6672,
  kCVReturnDisplayLinkCallbacksNotSet = -6673,
  kCVReturnInvalidPixelFormat = -6680,
  kCVReturnInvalidSize = -6681,
  kCVReturnInvalidPixelBufferAttributes = -6682,
  kCVReturnPixelBufferNotOpenGLCompatible = -6683,
  kCVReturnPixelBufferNotMetalCompatible = -6684,
  kCVReturnWouldExceedAllocationThreshold = -6689,
  kCVReturnPoolAllocationFailed = -6690,
  kCVReturnInvalidPoolAttributes = -6691,
  kCVReturnRetry = -6692,
  kCVReturnLast = -6699,
};
