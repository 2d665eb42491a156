#include "RequiredLog.h"

#include <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "RequiredDrops.h"
#include "RequiredText.h"

const char* const kRequiredOutputQueueLabel = "sCFTypeRefOutputQueue";

// The console keeps its messages itself, in posting order, and hands the queue only drains that
// write what it holds; the teardown can then write what is left on its own thread. Everything
// below is read and changed under sConsoleLock, which is held to add or take a message and never
// while one is written. None of it has a destructor of its own: statics of a bundle are destroyed
// before the console's teardown, which must still find them.
static std::mutex sConsoleLock;
static std::deque<CFStringRef>* sUnwrittenMessages = nullptr;
static dispatch_queue_t sCFTypeRefOutputQueue = nullptr;
// The drains handed to the queue and not yet ended.
static dispatch_group_t sDrains = nullptr;
static bool sDrainQueued = false;
static bool sWriterStopped = false;
static std::atomic<CFLogStringFnPtr> sLogStringHook{nullptr};

static NSString* asNSString(CFStringRef string) { return bridge_cast<NSString*>(string); }

void RequiredTellDrop(const char* function, int line, const char* what) {
  NSLog(asNSString(CFSTR("LOGGING:REQUIRED[%s:%d] %s")), function, line, what);
}

static void createOutputQueue(void*) {
  dispatch_queue_t queue = dispatch_queue_create(kRequiredOutputQueueLabel, DISPATCH_QUEUE_SERIAL);
  if (!queue) {
    REQUIRED_TELL_DROP_IN("RequiredCoreLogTypeRefConstructor", "sCFTypeRefOutputQueue==NULL");
    return;
  }
  {
    std::lock_guard<std::mutex> guard(sConsoleLock);
    sCFTypeRefOutputQueue = queue;
    sDrains = dispatch_group_create();
    sUnwrittenMessages = new std::deque<CFStringRef>;
  }
  REQUIRED_TELL_DROP_IN("RequiredCoreLogTypeRefConstructor", "Startup");
}

__attribute__((constructor)) static void RequiredCoreLogTypeRefConstructor() {
  static dispatch_once_t once;
  dispatch_once_f(&once, nullptr, createOutputQueue);
}

static void writeMessage(CFStringRef message) {
  if (CFLogStringFnPtr hook = sLogStringHook.load()) hook(message);
  NSLog(asNSString(CFSTR("%@")), message);
  CFRelease(message);
}

// A drain writes the messages one at a time until none is left or the writer is stopped. The
// group is left by the queue once this returns, so the teardown never lets the code go while a
// drain still runs in it.
static void drainUnwrittenMessages(void*) {
  for (;;) {
    CFStringRef message;
    {
      std::lock_guard<std::mutex> guard(sConsoleLock);
      if (sWriterStopped || sUnwrittenMessages->empty()) {
        sDrainQueued = false;
        return;
      }
      message = sUnwrittenMessages->front();
      sUnwrittenMessages->pop_front();
    }
    writeMessage(message);
  }
}

// The first part of the teardown, run before the static objects of the program or bundle go:
// from here on the queue's worker begins no message. Writing one can need the loader's lock (a
// thread's first use of thread-local state takes it), which a host that unloads this code holds
// while its destructors run; what is left is written by the teardown itself, below.
__attribute__((destructor)) static void RequiredCoreLogTypeRefStopWriter() {
  std::lock_guard<std::mutex> guard(sConsoleLock);
  sWriterStopped = true;
}

// The last destructor: whatever the other destructors posted is written too. It waits only for a
// drain already handed to the queue, which begins no message now and ends with the one it may be
// writing; every message still held is then written here, on the thread that unloads or exits,
// in posting order. Messages posted afterwards are dropped.
__attribute__((destructor(101))) static void RequiredCoreLogTypeRefDestructor() {
  dispatch_group_t drains;
  {
    std::lock_guard<std::mutex> guard(sConsoleLock);
    sWriterStopped = true;
    drains = sDrains;
  }
  if (!drains) {
    REQUIRED_TELL_DROP("sCFTypeRefOutputQueue==NULL");
    return;
  }
  dispatch_group_wait(drains, DISPATCH_TIME_FOREVER);
  std::deque<CFStringRef>* unwritten;
  dispatch_queue_t queue;
  {
    std::lock_guard<std::mutex> guard(sConsoleLock);
    unwritten = std::exchange(sUnwrittenMessages, nullptr);
    queue = std::exchange(sCFTypeRefOutputQueue, nullptr);
    sDrains = nullptr;
  }
  for (CFStringRef message : *unwritten) writeMessage(message);
  delete unwritten;
  dispatch_release(queue);
  dispatch_release(drains);
}

static bool isString(CFTypeRef object) {
  return object && object != static_cast<CFTypeRef>(kCFNull) && CFGetTypeID(object) == CFStringGetTypeID();
}

void __CFLogStringRefOnQueue(CFStringRef message) {
  dispatch_queue_t queue = nullptr;
  dispatch_group_t drains = nullptr;
  {
    std::lock_guard<std::mutex> guard(sConsoleLock);
    if (isString(message) && sUnwrittenMessages) {
      sUnwrittenMessages->push_back(static_cast<CFStringRef>(CFRetain(message)));
      if (!sDrainQueued && !sWriterStopped) {
        sDrainQueued = true;
        queue = sCFTypeRefOutputQueue;
        drains = sDrains;
        // Counted before the lock is let go, so that a teardown that starts now waits for it.
        dispatch_group_enter(drains);
      }
    } else {
      message = nullptr;
    }
  }
  if (!message) {
    REQUIRED_TELL_DROP("logStringRef==NULL || sCFTypeRefOutputQueue==NULL");
    return;
  }
  if (!queue) return;
  dispatch_group_async_f(drains, queue, nullptr, drainUnwrittenMessages);
  dispatch_group_leave(drains);
}

void __CFLogSetLogStringFnPtr(CFLogStringFnPtr hook) { sLogStringHook = hook; }

CFLogStringFnPtr __CFLogGetLogStringFnPtr(void) { return sLogStringHook.load(); }

static void nothing(void*) {}

// A drain queued before this block writes every message posted so far before the block runs.
void __CFLogFlush(void) {
  dispatch_queue_t queue;
  {
    std::lock_guard<std::mutex> guard(sConsoleLock);
    queue = sCFTypeRefOutputQueue;
    if (queue) dispatch_retain(queue);
  }
  if (!queue) return;
  dispatch_sync_f(queue, nullptr, nothing);
  dispatch_release(queue);
}

// A new string made of a format and its arguments, or null when either cannot make one.
static CFStringRef copyFormatted(const char* caller, CFStringRef format, va_list arguments) {
  if (!isString(format)) {
    REQUIRED_TELL_DROP_IN(caller, "format==NULL");
    return nullptr;
  }
  CFStringRef message = CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, arguments);
  if (!isString(message)) {
    REQUIRED_TELL_DROP_IN(caller, "logStringRef==NULL");
    if (message) CFRelease(message);
    return nullptr;
  }
  return message;
}

static void postFormatted(const char* caller, CFStringRef format, va_list arguments) {
  CFStringRef message = copyFormatted(caller, format, arguments);
  if (!message) return;
  __CFLogStringRefOnQueue(message);
  CFRelease(message);
}

void __CFLogError(const CFLogLocation* location, CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef message = copyFormatted(__FUNCTION__, format, arguments);
  va_end(arguments);
  if (!message) return;
  if (!location) {
    REQUIRED_TELL_DROP("location==NULL");
    __CFLogStringRefOnQueue(CFSTR(""));
    CFRelease(message);
    return;
  }
  CFStringRef line = CFStringCreateWithFormat(
      nullptr, nullptr, CFSTR("%@ - %s in %s:%d (%s)"), message, RequiredText::orEmpty(location->code),
      RequiredText::orEmpty(location->file), int(location->line), RequiredText::orEmpty(location->function));
  CFRelease(message);
  if (!isString(line)) {
    REQUIRED_TELL_DROP("errorStringRef==NULL");
    if (line) CFRelease(line);
    return;
  }
  __CFLogStringRefOnQueue(line);
  CFRelease(line);
}

void __CFLogPrintf(CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  postFormatted(__FUNCTION__, format, arguments);
  va_end(arguments);
}

void __CFNSLog(CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  postFormatted(__FUNCTION__, format, arguments);
  va_end(arguments);
}

// A C-string format as a CFString format, or null.
static CFStringRef copyFormatString(const char* caller, const char* format) {
  if (!format) {
    REQUIRED_TELL_DROP_IN(caller, "pszFormat==NULL");
    return nullptr;
  }
  CFStringRef formatString = CFStringCreateWithCString(nullptr, format, kCFStringEncodingUTF8);
  if (!isString(formatString)) {
    REQUIRED_TELL_DROP_IN(caller, "formatStringRef==NULL");
    if (formatString) CFRelease(formatString);
    return nullptr;
  }
  return formatString;
}

// Posts a message made from a C-string format; the caller owns `arguments`.
static void postFormattedCString(const char* caller, const char* format, va_list arguments) {
  CFStringRef formatString = copyFormatString(caller, format);
  if (!formatString) return;
  postFormatted(caller, formatString, arguments);
  CFRelease(formatString);
}

void __CFRequiredPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  postFormattedCString(__FUNCTION__, format, arguments);
  va_end(arguments);
}

void __CFRequiredLogString(const char* first, const char* second) {
  if (!first || !second) {
    REQUIRED_TELL_DROP("in_location==NULL || cstring==NULL");
    return;
  }
  __CFLogPrintf(CFSTR("%s:%s"), first, second);
}

void __CFRequiredLogPrintf(const char* prefix, const char* format, ...) {
  if (!prefix || !format) {
    REQUIRED_TELL_DROP("in_location==NULL || pszFormat==NULL");
    return;
  }
  // The prefix becomes part of the format; a '%' in it must stay text, not a conversion that
  // would read an argument that was never passed.
  std::string joined;
  for (const char* character = prefix; *character; ++character) {
    joined += *character;
    if (*character == '%') joined += '%';
  }
  joined += ' ';
  joined += format;
  va_list arguments;
  va_start(arguments, format);
  postFormattedCString(__FUNCTION__, joined.c_str(), arguments);
  va_end(arguments);
}
