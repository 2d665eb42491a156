/*
 * Each macro expands to a call to a small inline checker that tests the value, calls the matching
 * reporter of MediaReporters.h only on failure, and returns the outcome. The macros supply the
 * call site: __FUNCTION__, REQUIRED_FILE_NAME and __LINE__, and a code text made from the
 * stringized argument, prefixed "SRC>>" for all but the block check. The status checkers take the
 * function before the file, while the object checkers take the file first, which matches the
 * parameter order of their reporters.
 */
#pragma once
// The requirement checks that the media plug-ins carry beside those of URequirements: statuses
// of the camera system, CoreMedia, the kernel, IOKit, Security and sockets, null blocks,
// class and delegate checks, valid objects, and printers for times and objects. Like the
// others, each macro yields whether its requirement held.
#include <CoreMedia/CMTime.h>
#include <URequirements.h>

#include "MediaReporters.h"

namespace WithRequirements {

// The success value is passed in, because kernel returns compare with KERN_SUCCESS while the other
// families compare with 0.
template <class Status>
inline bool statusIs(Status status, Status success,
                     void (*reporter)(Status, const char*, const char*, int, const char*),
                     const char* function, const char* file, int line, const char* code) {
  if (status == success) return true;
  reporter(status, function, file, line, code);
  return false;
}

inline bool blockPresent(const char* label, const void* block, const char* file, const char* function,
                         int line, const char* code) {
  if (block) return true;
  __BlockPtrRequiredBody(label, block, file, function, line, code);
  return false;
}

inline bool validId(const NSObject* object, const char* file, const char* function, int line,
                    const char* code) {
  // The cached NSNull value fails just as nil does, and the reporter tells the two apart.
  if (object && object != NSRequiredNotNSNullCachedValue) return true;
  __NSRequiredValidIdBody(object, file, function, line, code);
  return false;
}

inline bool kindOf(const char* label, const NSObject* object, Class cls, const char* file,
                   const char* function, int line, const char* code) {
  // A null object fails without isKindOfClass being called.
  if (object && object->isKindOfClass(cls)) return true;
  __NSRequiredKindOfClassBody(label, object, cls, file, function, line, code);
  return false;
}

}  // namespace WithRequirements

// The explicit template argument converts a plain int argument, such as REQUIRED_SECSTATUS(0), to
// the status type instead of failing deduction against the reporter's signature.
#define REQUIRED_CMIOSTATUS(status)                                                                \
  WithRequirements::statusIs<OSStatus>((status), 0, __CoreMediaIOStatusRequiredBody, __FUNCTION__, \
                                       REQUIRED_FILE_NAME, __LINE__, "SRC>>" #status)

#define REQUIRED_CMSTATUS(status)                                                                  \
  WithRequirements::statusIs<OSStatus>((status), 0, __CoreMediaOSStatusRequiredBody, __FUNCTION__, \
                                       REQUIRED_FILE_NAME, __LINE__, "SRC>>" #status)

#define REQUIRED_KERNRETURN(status)                                                             \
  WithRequirements::statusIs<kern_return_t>((status), KERN_SUCCESS, __KernelReturnRequiredBody, \
                                            __FUNCTION__, REQUIRED_FILE_NAME, __LINE__, "SRC>>" #status)

#define REQUIRED_IORETURN(status)                                                                        \
  WithRequirements::statusIs<SInt32>((status), 0, __IOKitRequiredBody, __FUNCTION__, REQUIRED_FILE_NAME, \
                                     __LINE__, "SRC>>" #status)

#define REQUIRED_SECSTATUS(status)                                                              \
  WithRequirements::statusIs<OSStatus>((status), 0, __SecurityStatusRequiredBody, __FUNCTION__, \
                                       REQUIRED_FILE_NAME, __LINE__, "SRC>>" #status)

// A socket error must be exactly 0 to pass; any other value is reported with its low 32 bits.
#define REQUIRED_CFSOCKETERROR(error)                                                                       \
  WithRequirements::statusIs<CFIndex>((error), 0, __CFSocketRequiredBody, __FUNCTION__, REQUIRED_FILE_NAME, \
                                      __LINE__, "SRC>>" #error)

// The label passed is the macro's name, and the reporter's format starts with it as well, so the
// posted line reads "REQUIRED_BLOCK_PTR REQUIRED_BLOCK_PTR ...".
#define REQUIRED_BLOCK_PTR(block)                                                                           \
  WithRequirements::blockPresent("REQUIRED_BLOCK_PTR", static_cast<const void*>(block), REQUIRED_FILE_NAME, \
                                 __FUNCTION__, __LINE__, #block)

#define REQUIRED_KINDOFCLASS(object, cls)                                                             \
  WithRequirements::kindOf("REQUIRED_KINDOFCLASS", (object), (cls), REQUIRED_FILE_NAME, __FUNCTION__, \
                           __LINE__, "SRC>>" #object)

// Passes only for an object that is neither nil nor the cached NSNull value.
#define VERIFY_ID(object) \
  WithRequirements::validId((object), REQUIRED_FILE_NAME, __FUNCTION__, __LINE__, "SRC>>" #object)

// Only logs, and yields nothing to test. It passes the full __FILE__ path, which the reporter cuts
// down to the file name.
#define LOG_CMTIME(label, time) __CoreMediaCMTimeLogMessage(__FILE__, __FUNCTION__, __LINE__, (label), (time))
