/*
 * Builds and posts the messages for failed Core Foundation, OSStatus, Core Audio, Core Video and
 * dispatch requirements. Most reporters wrap the caller's location in a CFLogLocation and call
 * __CFLogError, which adds the source text and location to the message. The not-null and type-of
 * reporters instead format the whole line themselves through __CFLogPrintf, inside an autorelease
 * pool. Status reporters turn the number into text first, through the OSStatus error-string
 * lookups or a RequiredStatusTable, and every C string a caller may leave null is printed as empty
 * through RequiredText::orEmpty.
 */
#include "RequiredReporters.h"

#include <CoreFoundation/CFString.h>
#include <CoreServices/CoreServices.h>
#include <objc/runtime.h>

#include "RequiredLog.h"
#include "RequiredStatusText.h"
#include "RequiredText.h"

void __CFRequiredBody(const char* file, const char* function, int line, const char* code) {
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("REQUIREMENT"));
}

void __OSStatusRequiredBody(OSStatus status, const char* function, const char* file, int line,
                            const char* code) {
  // The status reporters take function before file and store them in that order, so their message
  // reads 'in Open:7 (File.cpp)' while file-first reporters read 'in Stream.cpp:12 (Start)'.
  const CFLogLocation location{function, file, line, code};
  // In the tests, -43 prints as fnfErr-'File not found'; a lookup that answers null prints as
  // empty text between the dash and the quotes.
  __CFLogError(&location, CFSTR("REQUIRED_OSSTATUS(%ld) %s-'%s'"), long(status),
               RequiredText::orEmpty(GetMacOSStatusErrorString(status)),
               RequiredText::orEmpty(GetMacOSStatusCommentString(status)));
}

void __CFRequiredNotCFNullBody(const void* value, const char* file, const char* function, int line,
                               const char* code) {
  objc::AutoreleasePool pool;
  char valueText[64];
  // The pointer is printed as 0x%08lx, so null gives 0x00000000==NULL, while kCFNull shows that
  // singleton's address followed by ==NULL.
  snprintf(valueText, sizeof valueText, "0x%08lx==NULL", reinterpret_cast<unsigned long>(value));
  __CFLogPrintf(CFSTR("REQUIRED_NOT_NULL %s : %s in %s LINE# %d (%s)\n"), valueText,
                RequiredText::orEmpty(code), RequiredText::orEmpty(function), line,
                RequiredText::orEmpty(file));
}

// The description of a type id, or "?" for the id that no type has (+1).
static CFStringRef copyTypeDescription(CFTypeID typeID) {
  // Type id 0 is mapped to a copied '?', so both branches answer a +1 string that the caller
  // releases the same way.
  if (typeID == 0) return CFStringCreateCopy(nullptr, CFSTR("?"));
  return CFCopyTypeIDDescription(typeID);
}

void __CFRequiredTypeOfBody(const char* label, CFTypeRef value, CFTypeID expected, const char* file,
                            const char* function, int line, const char* code) {
  objc::AutoreleasePool pool;
  CFStringRef typeText;
  // A null value has no type id to ask for, so only the source text is reported, e.g.
  // 'value==NULL'.
  if (!value) {
    typeText = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s==NULL"), RequiredText::orEmpty(code));
  } else {
    const CFTypeID valueType = CFGetTypeID(value);
    CFStringRef valueDescription = copyTypeDescription(valueType);
    CFStringRef expectedDescription = copyTypeDescription(expected);
    // Shows the value's type name and address, the expected type's name with GetTypeID() appended,
    // and both ids in hex, as the TypeMismatchNamesBothTypes test expects.
    typeText = CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("[%s ((%@)0x%08lx) != %@GetTypeID() (%08lx!=%08lx)] FAILED"),
        RequiredText::orEmpty(code), valueDescription, reinterpret_cast<unsigned long>(value),
        expectedDescription, static_cast<unsigned long>(valueType), static_cast<unsigned long>(expected));
    // The descriptions are only needed while formatting, and either copy may be null.
    if (valueDescription) CFRelease(valueDescription);
    if (expectedDescription) CFRelease(expectedDescription);
  }
  // A failed format posts nothing.
  if (!typeText) return;
  __CFLogPrintf(CFSTR("%s %@ : in %s LINE# %d (%s)\n"), RequiredText::orEmpty(label), typeText,
                RequiredText::orEmpty(function), line, RequiredText::orEmpty(file));
  CFRelease(typeText);
}

void __CoreAudioRequiredBody(OSStatus status, const char* function, const char* file, int line,
                             const char* code) {
  char statusText[kRequiredStatusTextSize];
  // Fills the 2048-byte buffer with '<name> (<status>)' for a status the table knows, or
  // 'statusValue=<status>' for any other.
  kRequiredCoreAudioStatusNames.format(status, statusText, sizeof statusText);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_COREAUDIO FAILED: %s"), statusText);
}

void __CoreVideoRequiredBody(SInt32 status, const char* function, const char* file, int line,
                             const char* code) {
  char statusText[kRequiredStatusTextSize];
  // For example, -6661 gives 'kCVReturnInvalidArgument (-6661)' and 5 gives 'statusValue=5'.
  kRequiredCVReturnStatusNames.format(status, statusText, sizeof statusText);
  const CFLogLocation location{function, file, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_CVRETURN FAILED: %s"), statusText);
}

void __DispatchRequiredBody(const char*, const void* value, const char* file, const char* function, int line,
                            const char* code) {
  const CFLogLocation location{file, function, line, code};
  // dispatchObject calls this only for a null pointer, so the text from the macro reads
  // 0x00000000==NULL.
  __CFLogError(&location, CFSTR("REQUIRED_DISPATCH_QUEUE 0x%08lx==NULL"),
               reinterpret_cast<unsigned long>(value));
}
