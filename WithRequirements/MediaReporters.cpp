/*
 * Builds and posts the console messages for failed requirement checks. Each status reporter looks
 * up the code in its name table, formats it into a fixed buffer and posts one line through
 * __CFLogError, with a CFLogLocation built from the caller's site. The CoreMedia IO, CoreMedia and
 * Security reporters then also hand the same status to __OSStatusRequiredBody. The object
 * reporters build a CFString with the class names and post it with their label. Small helpers
 * print CMTime values and CF objects and map trust results to names.
 */
#include "MediaReporters.h"

#include <CoreFoundation/CFString.h>
#include <RequiredLog.h>

#include <iterator>

#include "MediaStatusNames.h"

// Turns a null C string into an empty one so that the %s formats never receive null.
static const char* orEmpty(const char* text) { return text ? text : ""; }

// The reporters of the status families: the family's line with the status text, then (for
// those that are OSStatus codes) the general status line.
static void postStatus(CFStringRef format, const char* statusText, const char* function, const char* file,
                       int line, const char* code) {
  // Used by the kernel and IOKit reporters, which post only their own line and no general status
  // line.
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, format, statusText);
}

void __CoreMediaIOStatusRequiredBody(OSStatus status, const char* function, const char* file, int line,
                                     const char* code) {
  char text[kRequiredStatusTextSize];
  // The table writes either the code's name with its number or "statusValue=N" for a code it does
  // not know.
  kRequiredCoreMediaIOStatusNames.format(status, text, sizeof text);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_CMIOSTATUS %d:%s"), int(status), text);
  // Posting the general OSStatus line after the family line gives two lines for each failure,
  // which the tests count.
  __OSStatusRequiredBody(status, function, file, line, code);
}

void __CoreMediaOSStatusRequiredBody(OSStatus status, const char* function, const char* file, int line,
                                     const char* code) {
  char text[kRequiredStatusTextSize];
  kRequiredCoreMediaStatusNames.format(status, text, sizeof text);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_CMSTATUS %d:%s"), int(status), text);
  __OSStatusRequiredBody(status, function, file, line, code);
}

void __SecurityStatusRequiredBody(OSStatus status, const char* function, const char* file, int line,
                                  const char* code) {
  char text[kRequiredStatusTextSize];
  kRequiredSecurityStatusNames.format(status, text, sizeof text);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_SECSTATUS %d:%s"), int(status), text);
  __OSStatusRequiredBody(status, function, file, line, code);
}

void __KernelReturnRequiredBody(kern_return_t status, const char* function, const char* file, int line,
                                const char* code) {
  char text[kRequiredStatusTextSize];
  kRequiredKernelReturnNames.format(status, text, sizeof text);
  postStatus(CFSTR("REQUIRED_KERNRETURN FAILED: %s"), text, function, file, line, code);
}

void __IOKitRequiredBody(SInt32 status, const char* function, const char* file, int line, const char* code) {
  char text[kRequiredStatusTextSize];
  kRequiredIOKitReturnNames.format(status, text, sizeof text);
  // IOKit failures share the REQUIRED_KERNRETURN prefix with kernel returns.
  postStatus(CFSTR("REQUIRED_KERNRETURN FAILED: %s"), text, function, file, line, code);
}

void __CFSocketRequiredBody(CFIndex error, const char* function, const char* file, int line,
                            const char* code) {
  char text[kRequiredStatusTextSize];
  // CFIndex can be wider than 32 bits. Only the low 32 bits are named and printed; for example, -2
  // keeps its low bits 0xFFFFFFFE and prints as -2.
  const SInt32 low = SInt32(error & 0xFFFFFFFF);
  kRequiredSocketErrorNames.format(low, text, sizeof text);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("CFSocketError=%d:%s"), int(low), text);
}

void __BlockPtrRequiredBody(const char* label, const void* block, const char* file, const char* function,
                            int line, const char* code) {
  const CFLogLocation location{file, function, line, code};
  // The block address is printed in hex, so a null block reads "0x00000000==NULL" after the label.
  __CFLogError(&location, CFSTR("REQUIRED_BLOCK_PTR %s 0x%08lx==NULL"), orEmpty(label),
               reinterpret_cast<unsigned long>(block));
}

// Both a null object and an object with no class name print as "(nil)".
static const char* classNameOf(const NSObject* object) {
  const char* name = object ? object->className() : nullptr;
  return name ? name : "(nil)";
}

void __NSRequiredKindOfClassBody(const char* label, const NSObject* object, Class cls, const char* file,
                                 const char* function, int line, const char* code) {
  // A null class prints as "(nil)", in the same way as a null object.
  const char* expected = cls ? class_getName(cls) : nullptr;
  CFStringRef text = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%s isKindOfClass:%s] FAILED"),
                                              classNameOf(object), expected ? expected : "(nil)");
  // If the message string cannot be built, nothing is posted.
  if (!text) return;
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("%s %@"), orEmpty(label), text);
  CFRelease(text);
}

void __NSRequiredDelegateSelectorBody(const char* label, const NSObject* object, const char* selectorName,
                                      const char* file, const char* function, int line, const char* code) {
  const NSObject* delegate = nullptr;
  // The cached NSNull value is treated like nil. Only objects that implement NSRequiredDelegating
  // can name a delegate; any other object reports its delegate as nil.
  if (object && object != NSRequiredNotNSNullCachedValue) {
    if (auto* delegating = dynamic_cast<const NSRequiredDelegating*>(object))
      delegate = delegating->delegate();
  }
  CFStringRef delegateText =
      delegate ? CFCopyDescription(delegate) : CFStringCreateCopy(nullptr, CFSTR("nil"));
  CFStringRef text = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s.delegate=%@ has no @selector(%s)"),
                                              classNameOf(object), delegateText, orEmpty(selectorName));
  if (delegateText) CFRelease(delegateText);
  if (!text) return;
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("%s %@"), orEmpty(label), text);
  CFRelease(text);
}

void __NSRequiredValidIdBody(const NSObject* object, const char* file, const char* function, int line,
                             const char* code) {
  CFStringRef text =
      CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s==%s"), classNameOf(object),
                               object && object == NSRequiredNotNSNullCachedValue ? "NSNull" : "nil");
  if (!text) return;
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("VERIFY_ID %@"), text);
  CFRelease(text);
}

void __CoreMediaCMTimeLogMessage(const char* sourcePath, const char* function, int line, const char* label,
                                 CMTime time) {
  CFStringRef description = CMTimeCopyDescription(nullptr, time);
  if (!description) return;
  // Nothing is printed unless the description is a CFString and a source path was given. The
  // description is converted into a 1024-byte buffer.
  if (CFGetTypeID(description) == CFStringGetTypeID() && sourcePath) {
    char text[1024] = "";
    CFStringGetCString(description, text, sizeof text, kCFStringEncodingUTF8);
    // Only the file name of the path is printed, not its directories.
    __CFLogPrintf(CFSTR("CMTime '%s' %s {%s:%d %s}\n"), text, orEmpty(label),
                  __CFConstStaticJustFileNameUTF8(sourcePath), line, orEmpty(function));
  }
  CFRelease(description);
}

void __CFLogShowTypeRef(CFTypeRef object) {
  // Null, kCFNull and objects with a retain count of zero or less are skipped.
  if (!object || object == static_cast<CFTypeRef>(kCFNull) || CFGetRetainCount(object) <= 0) return;
  __CFLogPrintf(CFSTR("%@"), object);
}

const char* CopySecTrustResultTypeString(UInt32 result) {
  static const char* const names[] = {
      "kSecTrustResultInvalid",           "kSecTrustResultProceed",
      "kSecTrustResultConfirm",           "kSecTrustResultDeny",
      "kSecTrustResultUnspecified",       "kSecTrustResultRecoverableTrustFailure",
      "kSecTrustResultFatalTrustFailure", "kSecTrustResultOtherError",
  };
  // Indexes 0 to 7 name the eight results. Any larger value, such as 8 or 0xFFFFFFFF, gives
  // "(unknown)"; the unsigned type rules out negative indexes.
  return result < std::size(names) ? names[result] : "(unknown)";
}
