/*
 * Turns a CFStreamError record into a CFError and reports stream errors that are not clear.
 * __CFStreamErrorCopyCFErrorRef maps each stream domain to a CFError domain, translating known
 * HTTP codes and attaching the getaddrinfo failure for NetDB errors. __CFStreamErrorRequiredBody
 * converts the record through it, checks that the result is a CFError, then logs the CFError
 * together with the raw domain and error numbers.
 */
#include <CFNetwork/CFNetwork.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "RequiredLog.h"
#include "RequiredReporters.h"
#include "URequirements.h"

// The CFNetwork code of an HTTP stream error, or 0 when the error has none.
static CFIndex httpErrorCode(SInt32 error) {
  switch (error) {
    case -1:
      return kCFErrorHTTPParseFailure;
    case -2:
      return kCFErrorHTTPRedirectionLoopDetected;
    case -3:
      return kCFErrorHTTPBadURL;
    case -1000:
      return kCFErrorHTTPAuthenticationTypeUnsupported;
    case -1001:
    // Both -1001 and -1002 map to the same bad-credentials code.
    case -1002:
      return kCFErrorHTTPBadCredentials;
    default:
      return 0;
  }
}

CFErrorRef __CFStreamErrorCopyCFErrorRef(const CFStreamError* in_error) {
  // A null record is reported through REQUIRED_NOT_NULL and answers null, while {0, 0} means no
  // error and answers null without any report.
  if (!REQUIRED_NOT_NULL(in_error)) return nullptr;
  if (in_error->domain == 0 && in_error->error == 0) return nullptr;

  CFMutableDictionaryRef userInfo =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The stream's own error number stays the code for every domain except a mapped HTTP error.
  CFIndex code = in_error->error;
  // Domains not listed below, including domain 0 with a nonzero error, keep this fallback domain
  // string.
  CFStringRef domain = CFSTR("CFStreamErrorDomain");
  switch (in_error->domain) {
    case kCFStreamErrorDomainMacOSStatus:
      domain = kCFErrorDomainOSStatus;
      break;
    case kCFStreamErrorDomainPOSIX:
      domain = kCFErrorDomainPOSIX;
      break;
    case kCFStreamErrorDomainMach:
      domain = kCFErrorDomainMach;
      break;
    case kCFStreamErrorDomainNetDB: {
      domain = kCFErrorDomainCFNetwork;
      SInt32 failure = in_error->error;
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &failure);
      // The dictionary retains the number under kCFTypeDictionaryValueCallBacks, so the local
      // reference is released right after.
      if (userInfo && number) CFDictionarySetValue(userInfo, kCFGetAddrInfoFailureKey, number);
      if (number) CFRelease(number);
      break;
    }
    case kCFStreamErrorDomainNetServices:
      domain = CFSTR("kCFStreamErrorDomainNetServices");
      break;
    case kCFStreamErrorDomainSOCKS:
      domain = CFSTR("kCFStreamErrorDomainSOCKS");
      break;
    case kCFStreamErrorDomainSSL:
      domain = CFSTR("kCFStreamErrorDomainSSL");
      break;
    case kCFStreamErrorDomainHTTP:
      // For example, -2 becomes kCFErrorHTTPRedirectionLoopDetected in the CFNetwork domain, while
      // -5 maps to 0 and keeps code -5 under CFStreamErrorDomain.
      if (CFIndex mapped = httpErrorCode(in_error->error)) {
        domain = kCFErrorDomainCFNetwork;
        code = mapped;
      }
      break;
    default:
      break;
  }
  CFErrorRef error = CFErrorCreate(nullptr, domain, code, userInfo);
  // Drops this function's reference to userInfo once the error has been created.
  if (userInfo) CFRelease(userInfo);
  REQUIRED_CFTYPEOF(error, CFErrorGetTypeID());
  return error;
}

void __CFStreamErrorRequiredBody(const CFStreamError* in_error, const char* function, const char* file,
                                 int line, const char* code) {
  if (!REQUIRED_NOT_NULL(in_error)) return;
  CFErrorRef errorRef = __CFStreamErrorCopyCFErrorRef(in_error);
  // A null conversion result is reported here as a type failure too, so a {0, 0} record passed in
  // directly also ends without a log line.
  if (!REQUIRED_CFTYPEOF(errorRef, CFErrorGetTypeID())) {
    if (errorRef) CFRelease(errorRef);
    return;
  }
  const CFLogLocation location{function, file, line, code};
  // The CFError's description comes first, followed by the raw domain and error, so that both
  // forms appear in one line.
  __CFLogError(&location, CFSTR("%@ CFStreamError{ .domain=%d .error=%d }"), errorRef, int(in_error->domain),
               int(in_error->error));
  CFRelease(errorRef);
}
