/*
 * Owns one CoreVideo display link per object and guards the pointer with a recursive mutex that
 * every instance shares. Creating the link installs a C callback with this object as its context.
 * Each tick then runs, inside its own autorelease pool, the virtual displayLinkOutputForTime,
 * which here only returns success. startDisplayLink makes the link on first use, calls the
 * createDisplayLinkSelf hook, then starts it through startDisplayLinkSelf, so a subclass can act
 * on both steps. The display is chosen from a window's screen number, the main display or a CGL
 * context, and dealloc stops the link before dropping it.
 */
#include "NSUIDisplayLink.h"

#include <AppKit/NSScreen.h>
#include <CoreVideo/CVHostTime.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSValue.h>
#include <URequirements.h>

#include <mutex>

OBJC_CLASS_DEFINE(NSUIDisplayLink)

namespace {

// The monitor of "displayLink": one for every instance.
std::recursive_mutex& displayLinkMonitor() {
  // Made with new and never deleted, so no static destructor runs on it and it stays usable for
  // the life of the process.
  static std::recursive_mutex* const sMonitor = new std::recursive_mutex;
  return *sMonitor;
}

CVReturn sNSUIDisplayLinkCallback(CVDisplayLinkRef, const CVTimeStamp*, const CVTimeStamp* inOutputTime,
                                  CVOptionFlags, CVOptionFlags*, void* context) {
  // The context is the object passed at creation; null or kCFNull means there is no object, and
  // the tick is still reported as a success.
  if (!context || context == static_cast<const void*>(kCFNull)) return kCVReturnSuccess;
  // Only an NSUIDisplayLink receives the tick; any other object is ignored.
  auto* link = dynamic_cast<NSUIDisplayLink*>(static_cast<NSObject*>(context));
  if (!link) return kCVReturnSuccess;
  NSAutoreleasePool* pool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
  if (!pool) return kCVReturnSuccess;
  CVReturn result = kCVReturnSuccess;
  try {
    result = link->displayLinkOutputForTime(inOutputTime);
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("sNSUIDisplayLinkCallback:: exception: %@\n"), raised.exception());
  } catch (...) {
    pool->drain();
    throw;
  }
  pool->drain();
  return result;
}

}  // namespace

CVDisplayLinkRef NSUIDisplayLink::displayLink() const {
  std::lock_guard<std::recursive_mutex> lock(displayLinkMonitor());
  return _displayLink;
}

void NSUIDisplayLink::setDisplayLink(CVDisplayLinkRef link) {
  CVDisplayLinkRef old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(displayLinkMonitor());
    // Setting the same link again returns before any retain, so its retain count is unchanged.
    if (link == _displayLink) return;
    old = _displayLink;
    // The member holds its own retain on the new link.
    _displayLink = link ? CVDisplayLinkRetain(link) : nullptr;
  }
  // Outside the lock: the last release of a link stops it, which waits for its callback.
  if (old) CVDisplayLinkRelease(old);
}

// The caller gets its own retain and must release it, so the link outlives a concurrent
// setDisplayLink.
CVDisplayLinkRef NSUIDisplayLink::displayLinkRetainedCopy() const {
  std::lock_guard<std::recursive_mutex> lock(displayLinkMonitor());
  return _displayLink ? CVDisplayLinkRetain(_displayLink) : nullptr;
}

CVDisplayLinkRef NSUIDisplayLink::displayLinkAutoreleasedCopy() const {
  std::lock_guard<std::recursive_mutex> lock(displayLinkMonitor());
  return static_cast<CVDisplayLinkRef>(
      const_cast<void*>(__CFTypeRefPropertySafeRetainAndAutorelease(_displayLink)));
}

NSString* NSUIDisplayLink::displayLinkSync() { return NSSTR("displayLink"); }

// Returns the stored link only when REQUIRED_CFTYPEOF accepts it as a CVDisplayLink, and null
// otherwise, including when none is stored.
CVDisplayLinkRef NSUIDisplayLink::requiredDisplayLink() const {
  CVDisplayLinkRef link = displayLink();
  return REQUIRED_CFTYPEOF(link, CVDisplayLinkGetTypeID()) ? link : nullptr;
}

bool NSUIDisplayLink::createSystemDisplayLinkObjectWithHardwareTimerCallback() {
  // Drops any earlier link first, so a failed creation leaves the object with none.
  setDisplayLink(nullptr);
  CVDisplayLinkRef created = nullptr;
  if (!REQUIRED_CVRETURN(CVDisplayLinkCreateWithActiveCGDisplays(&created))) return false;
  setDisplayLink(created);
  // setDisplayLink took its own retain, so the creation reference is given back and the member
  // holds the only one kept here.
  CVDisplayLinkRelease(created);
  CVDisplayLinkRef link = requiredDisplayLink();
  if (!link) return false;
  // The callback context is this object, passed without a retain.
  return REQUIRED_CVRETURN(CVDisplayLinkSetOutputCallback(link, &sNSUIDisplayLinkCallback, this));
}

bool NSUIDisplayLink::startDisplayLink(bool) {
  // A link is made only on the first start; later calls just start the existing one.
  if (!displayLink()) {
    if (!createSystemDisplayLinkObjectWithHardwareTimerCallback()) return false;
    createDisplayLinkSelf();
  }
  return startDisplayLinkSelf();
}

bool NSUIDisplayLink::startDisplayLinkOnMainDisplay() {
  if (!requiredDisplayLink()) return false;
  return startDisplayLink(true);
}

bool NSUIDisplayLink::startDisplayLinkSelf() {
  CVDisplayLinkRef link = requiredDisplayLink();
  if (!link) return false;
  return REQUIRED_CVRETURN(CVDisplayLinkStart(link));
}

bool NSUIDisplayLink::stopDisplayLink() {
  // Works on a retained copy so the link cannot be freed while it is being stopped; returns false
  // when there is no link or it was not running.
  CVDisplayLinkRef link = displayLinkRetainedCopy();
  if (!link) return false;
  bool stopped = false;
  if (CVDisplayLinkIsRunning(link)) stopped = REQUIRED_CVRETURN(CVDisplayLinkStop(link));
  CVDisplayLinkRelease(link);
  return stopped;
}

bool NSUIDisplayLink::displayLinkIsRunning() const {
  CVDisplayLinkRef link = displayLink();
  return link && CVDisplayLinkIsRunning(link);
}

void NSUIDisplayLink::setDisplayLinkDisplayWithCGLContext_pixelFormat(CGLContextObj context,
                                                                      CGLPixelFormatObj pixelFormat) {
  CVDisplayLinkRef link = requiredDisplayLink();
  if (!link) return;
  if (!REQUIRED_NOT_NULL(context) || !REQUIRED_NOT_NULL(pixelFormat)) return;
  REQUIRED_CVRETURN(CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(link, context, pixelFormat));
}

bool NSUIDisplayLink::setDisplayLinkDisplayToWindowDisplay(NSObject* object) {
  auto* window = dynamic_cast<NSWindow*>(object);
  if (!window) return false;
  NSScreen* screen = window->screen();
  NSDictionary* description = screen ? screen->deviceDescription() : nullptr;
  auto* number =
      description ? dynamic_cast<NSNumber*>(description->objectForKey(NSSTR("NSScreenNumber"))) : nullptr;
  const auto windowDisplayID = static_cast<CGDirectDisplayID>(number ? number->unsignedIntValue() : 0);
  // Returns false without touching the link when the window has no screen number or the link
  // already drives that display.
  if (windowDisplayID == 0 || windowDisplayID == currentDisplayID()) return false;
  CVDisplayLinkRef link = displayLink();
  if (!link) return false;
  return REQUIRED_CVRETURN(CVDisplayLinkSetCurrentCGDisplay(link, windowDisplayID));
}

bool NSUIDisplayLink::setDisplayLinkDisplayToMainDisplay() {
  CVDisplayLinkRef link = requiredDisplayLink();
  if (!link) return false;
  return REQUIRED_CVRETURN(CVDisplayLinkSetCurrentCGDisplay(link, CGMainDisplayID()));
}

CGDirectDisplayID NSUIDisplayLink::currentDisplayID() const {
  CVDisplayLinkRef link = displayLink();
  // Zero stands for no link.
  if (!link || CFGetTypeID(link) != CVDisplayLinkGetTypeID()) return 0;
  return CVDisplayLinkGetCurrentCGDisplay(link);
}

CVReturn NSUIDisplayLink::displayLinkOutputForTime(const CVTimeStamp*) { return kCVReturnSuccess; }

CVTimeStamp NSUIDisplayLink::displayLinkCurrentTime() {
  // Every field but the host time is zero, not left as the stack had it.
  CVTimeStamp now{};
  now.version = 0;
  now.hostTime = CVGetCurrentHostTime();
  // The flags mark the host time as the only valid field.
  now.flags = kCVTimeStampHostTimeValid;
  return now;
}

void NSUIDisplayLink::dealloc() {
  // The link is stopped before it is released, and both happen ahead of the base class teardown.
  stopDisplayLink();
  setDisplayLink(nullptr);
  NSObject::dealloc();
}
