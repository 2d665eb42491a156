/*
 * Reports failed Objective-C object, error and exception requirements and answers whether the
 * caller runs on the main thread or queue. Each reporter packs the caller's file, function, line
 * and source text into a CFLogLocation and hands one formatted message to __CFLogError. The
 * not-nil reporter tells nil from NSNull by identity against a singleton fetched once at load.
 */
#include <CoreFoundation/CFString.h>
#include <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <cstring>

#include "RequiredLog.h"
#include "RequiredReporters.h"

const NSObject* NSRequiredNotNSNullCachedValue = nullptr;

// Runs as a load-time constructor so that notNil can compare against the cached NSNull instead of
// fetching it on each check.
__attribute__((constructor)) static void NSRequiredNotNSNullCachedValueConstructor() {
  NSRequiredNotNSNullCachedValue = NSNull::null();
}

void __NSRequiredNSErrorNilBody(const NSError* error, const char* file, const char* function, int line,
                                const char* code) {
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_NSERROR_NIL %@"), error);
}

void __NSRequiredNotNilBody(const NSObject* object, const char* file, const char* function, int line,
                            const char* code) {
  // Both fallbacks print (nil): one for a null object, one for a className that answers null.
  const char* className = object ? object->className() : "(nil)";
  // The second half reads NSNull only for the cached singleton, so the NSNull object gives
  // '<class>==NSNull' and nullptr gives '(nil)==nil'.
  CFStringRef text =
      CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s==%s"), className ? className : "(nil)",
                               object && object == NSRequiredNotNSNullCachedValue ? "NSNull" : "nil");
  // A failed string creation posts nothing rather than a partial message.
  if (!text) return;
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_NOT_NIL %@"), text);
  CFRelease(text);
}

void __NSRequiredNoExceptionBody(const NSException* exception, const char* file, const char* function,
                                 int line, const char* code) {
  const CFLogLocation location{file, function, line, code};
  __CFLogError(&location, CFSTR("REQUIRED_NO_EXCEPTION NSException{ %@ }"), exception);
}

bool __NSIsRunningOnMainThread() {
  if (NSThread::isMainThread()) return true;
  // Falls back to the main operation queue and then to the main dispatch queue's label, so work on
  // the main queue counts even when isMainThread answers false.
  if (NSOperationQueue::currentQueue() == NSOperationQueue::mainQueue()) return true;
  const char* current = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
  const char* main = dispatch_queue_get_label(dispatch_get_main_queue());
  // Labels are compared by their text; a null label on either side answers false.
  return current && main && strcmp(current, main) == 0;
}

bool __NSIsRunningOnMainQueue() {
  // Compares the two label pointers, not their text.
  return dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL) ==
         dispatch_queue_get_label(dispatch_get_main_queue());
}
