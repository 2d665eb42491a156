/*
 * Implements CVDisplayLink on a fixed 60 Hz timer. Each link shares one state with its ticking
 * thread: callback, user info, display, the running and stop flags, and a count of callbacks in
 * flight, all guarded by the state's mutex. start spawns a thread that holds the state, not the
 * link, and calls the callback once per period. stop clears running, wakes the thread, waits for
 * callbacks under way and joins it. With manual ticks switched on through a registered hook, start
 * spawns no thread and each _CVDisplayLinkTick delivers one callback at the given host time. The
 * chosen display is stored but never changes the timing.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <CoreVideo/CVDisplayLink.h>
#include <CoreVideo/CVHostTime.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "backend/CVDisplayLinkObject.h"
#include "backend/CoreVideoHooks.h"
#include "backend/DisplayLinkGrid.h"

namespace {

// One refresh at 60 Hz in whole nanoseconds: 1000000000 / 60 truncates to 16666666.
constexpr uint64_t kRefreshPeriodNanoseconds = 1000000000ull / 60;

// Read by start, so it affects only links started after it changes; manual links get no thread and
// advance only through _CVDisplayLinkTick.
std::atomic<bool> sManualTicks{false};

// The link whose callback this thread is running, if any: a stop from inside it must not wait
// for itself.
thread_local const CoreVideo::DisplayLinkState* tCallingBack = nullptr;

// Checks the runtime type id before the downcast, so a null or foreign reference is logged with
// the calling function's name and answered with null, which each public call turns into an error
// or a neutral value.
__CVDisplayLink* linkOf(CVDisplayLinkRef link, const char* function) {
  auto* object = reinterpret_cast<NSObject*>(link);
  if (!object || object->cfTypeID() != __CVDisplayLink::typeID()) {
    std::fprintf(stderr, "%s: %p is not a CVDisplayLink\n", function, static_cast<void*>(link));
    return nullptr;
  }
  return static_cast<__CVDisplayLink*>(object);
}

// If the displays cannot even be counted, only the main display is accepted. The second call
// rewrites count, and the loop uses that value, so it never reads past what was filled in.
bool isActiveDisplay(CGDirectDisplayID display) {
  uint32_t count = 0;
  if (CGGetActiveDisplayList(0, nullptr, &count) != kCGErrorSuccess) return display == CGMainDisplayID();
  std::vector<CGDirectDisplayID> displays(count);
  CGGetActiveDisplayList(count, displays.data(), &count);
  for (uint32_t i = 0; i < count; ++i)
    if (displays[i] == display) return true;
  return false;
}

// Video time is set to the host time on a 1e9 scale, with a rate of 1.0 and the fixed refresh
// period, and the flags mark these fields valid.
CVTimeStamp timeStampAt(uint64_t hostTime) {
  CVTimeStamp stamp{};
  stamp.version = 0;
  stamp.videoTimeScale = 1000000000;
  stamp.videoTime = static_cast<int64_t>(hostTime);
  stamp.hostTime = hostTime;
  stamp.rateScalar = 1.0;
  stamp.videoRefreshPeriod = static_cast<int64_t>(kRefreshPeriodNanoseconds);
  stamp.flags =
      kCVTimeStampVideoHostTimeValid | kCVTimeStampVideoRefreshPeriodValid | kCVTimeStampRateScalarValid;
  return stamp;
}

// One callback with the state's callback of the moment, outside the state's lock.
void callBack(CVDisplayLinkRef link, const std::shared_ptr<CoreVideo::DisplayLinkState>& state,
              uint64_t hostTime) {
  // The callback and user info are copied together under the lock, so a concurrent
  // SetOutputCallback cannot hand out one without the other.
  CVDisplayLinkOutputCallback callback;
  void* userInfo;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    callback = state->callback;
    userInfo = state->userInfo;
    // Once a stop has begun no new callback starts: the stop waits only for those under way.
    if (!callback || !state->running) return;
    // The call is counted before the lock is released, so a stop that takes the lock next will
    // wait for it.
    ++state->callbacksInFlight;
  }
  const CVTimeStamp now = timeStampAt(hostTime);
  // The output stamp is one refresh ahead: for host time 1000000000 it reads 1016666666.
  const CVTimeStamp output = timeStampAt(hostTime + kRefreshPeriodNanoseconds);
  CVOptionFlags flagsOut = 0;
  // Saved and restored, so when a callback on this thread ticks another link, the outer link is
  // marked again once the inner callback returns.
  const CoreVideo::DisplayLinkState* outer = tCallingBack;
  tCallingBack = state.get();
  // Runs without the lock, so the callback may call back into this link, stop included.
  callback(link, &now, &output, 0, &flagsOut, userInfo);
  tCallingBack = outer;
  std::lock_guard<std::mutex> lock(state->mutex);
  --state->callbacksInFlight;
  // Wakes any stop waiting for callbacksInFlight to reach zero.
  state->changed.notify_all();
}

// The ticking thread: one callback per refresh until asked to stop. It keeps the state, not
// the link; the link is only passed on to the callback while it is running.
void tickUntilStopped(CVDisplayLinkRef link, std::shared_ptr<CoreVideo::DisplayLinkState> state) {
  pthread_setname_np(pthread_self(), "CVDisplayLink");
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(kRefreshPeriodNanoseconds);
  // The first tick comes one full period after start, not at once.
  auto next = Clock::now() + period;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      // Sleeps until the next tick unless stopRequested becomes true; the predicate also catches a
      // stop that happened before the wait began.
      if (state->changed.wait_until(lock, next, [&] { return state->stopRequested; })) return;
    }
    callBack(link, state, CVGetCurrentHostTime());
    // A late tick is not made up for, but the ticks stay on their grid.
    next = CoreVideo::nextDisplayLinkTick(next, Clock::now(), period);
  }
}

}  // namespace

CFTypeID __CVDisplayLink::typeID() {
  // C++ initializes this static once, even if several threads make the first call together, so the
  // class is registered only one time.
  static const CFTypeID id = _CFRuntimeRegisterClass("CVDisplayLink");
  return id;
}

__CVDisplayLink::__CVDisplayLink(CGDirectDisplayID display) { state->display = display; }

// Stopping here ends the ticking thread and waits for callbacks under way before the link is gone;
// the thread keeps only the shared state.
__CVDisplayLink::~__CVDisplayLink() { stop(); }

CVReturn __CVDisplayLink::start() {
  std::lock_guard<std::mutex> lock(state->mutex);
  // A link without a callback cannot start, and starting a link that is already running succeeds
  // without a second thread.
  if (!state->callback) return kCVReturnDisplayLinkCallbacksNotSet;
  if (state->running) return kCVReturnSuccess;
  state->running = true;
  // Must be cleared before the new thread waits, or its stopRequested predicate would end it at
  // once.
  state->stopRequested = false;
  if (!sManualTicks.load())
    mThread = std::thread(tickUntilStopped, reinterpret_cast<CVDisplayLinkRef>(this), state);
  return kCVReturnSuccess;
}

CVReturn __CVDisplayLink::stop() {
  std::thread thread;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    // Stopping a link that is not running, including a second stop, returns success at once.
    if (!state->running) return kCVReturnSuccess;
    state->running = false;
    state->stopRequested = true;
    state->changed.notify_all();
    // Taken under the lock, so only one stop ever gets the thread to join.
    thread = std::move(mThread);
    // Waits for callbacks already under way, except when this thread is inside this link's own
    // callback, where it would wait for itself forever.
    if (tCallingBack != state.get()) state->changed.wait(lock, [&] { return state->callbacksInFlight == 0; });
  }
  if (!thread.joinable()) return kCVReturnSuccess;
  // A thread cannot join itself, so it is detached. It still holds the state, and once its
  // callback returns, the next wait sees stopRequested and the loop returns.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();  // stopped from its own callback: it ends once that returns
  else
    thread.join();
  return kCVReturnSuccess;
}

// A manual tick is refused when the link is not running. callBack checks running again, so a stop
// that slips in between drops the callback.
CVReturn __CVDisplayLink::tick(uint64_t hostTime) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->running) return kCVReturnDisplayLinkNotRunning;
  }
  callBack(reinterpret_cast<CVDisplayLinkRef>(this), state, hostTime);
  return kCVReturnSuccess;
}

CFTypeID CVDisplayLinkGetTypeID(void) { return __CVDisplayLink::typeID(); }

CVReturn CVDisplayLinkCreateWithActiveCGDisplays(CVDisplayLinkRef* displayLinkOut) {
  if (!displayLinkOut) return kCVReturnInvalidArgument;
  *displayLinkOut = reinterpret_cast<CVDisplayLinkRef>(new __CVDisplayLink(CGMainDisplayID()));
  return kCVReturnSuccess;
}

CVReturn CVDisplayLinkCreateWithCGDisplay(CGDirectDisplayID displayID, CVDisplayLinkRef* displayLinkOut) {
  if (!displayLinkOut) return kCVReturnInvalidArgument;
  *displayLinkOut = nullptr;
  if (!isActiveDisplay(displayID)) return kCVReturnInvalidDisplay;
  *displayLinkOut = reinterpret_cast<CVDisplayLinkRef>(new __CVDisplayLink(displayID));
  return kCVReturnSuccess;
}

CVDisplayLinkRef CVDisplayLinkRetain(CVDisplayLinkRef displayLink) {
  // Null is passed through instead of being handed to CFRetain; release below does the same.
  if (displayLink) CFRetain(displayLink);
  return displayLink;
}

void CVDisplayLinkRelease(CVDisplayLinkRef displayLink) {
  if (displayLink) CFRelease(displayLink);
}

CVReturn CVDisplayLinkSetOutputCallback(CVDisplayLinkRef displayLink, CVDisplayLinkOutputCallback callback,
                                        void* userInfo) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  if (!link) return kCVReturnInvalidArgument;
  // A new callback takes effect from the next tick, since callBack copies the pair for each tick.
  std::lock_guard<std::mutex> lock(link->state->mutex);
  link->state->callback = callback;
  link->state->userInfo = userInfo;
  return kCVReturnSuccess;
}

CVReturn CVDisplayLinkStart(CVDisplayLinkRef displayLink) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  return link ? link->start() : kCVReturnInvalidArgument;
}

CVReturn CVDisplayLinkStop(CVDisplayLinkRef displayLink) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  return link ? link->stop() : kCVReturnInvalidArgument;
}

Boolean CVDisplayLinkIsRunning(CVDisplayLinkRef displayLink) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  if (!link) return false;
  std::lock_guard<std::mutex> lock(link->state->mutex);
  return link->state->running;
}

CVReturn CVDisplayLinkSetCurrentCGDisplay(CVDisplayLinkRef displayLink, CGDirectDisplayID displayID) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  if (!link) return kCVReturnInvalidArgument;
  if (!isActiveDisplay(displayID)) return kCVReturnInvalidDisplay;
  std::lock_guard<std::mutex> lock(link->state->mutex);
  link->state->display = displayID;
  return kCVReturnSuccess;
}

CGDirectDisplayID CVDisplayLinkGetCurrentCGDisplay(CVDisplayLinkRef displayLink) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  if (!link) return kCGNullDirectDisplay;
  std::lock_guard<std::mutex> lock(link->state->mutex);
  return link->state->display;
}

CVReturn CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(CVDisplayLinkRef displayLink,
                                                           CGLContextObj cglContext,
                                                           CGLPixelFormatObj cglPixelFormat) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  if (!link || !cglContext || !cglPixelFormat) return kCVReturnInvalidArgument;
  std::lock_guard<std::mutex> lock(link->state->mutex);
  // The context and pixel format are only checked for null; the main display is chosen either way.
  link->state->display = CGMainDisplayID();
  return kCVReturnSuccess;
}

CVTime CVDisplayLinkGetNominalOutputVideoRefreshPeriod(CVDisplayLinkRef displayLink) {
  // A reference that is not a link answers an indefinite time; any link answers the fixed period,
  // 16666666 over 1000000000.
  if (!linkOf(displayLink, __func__)) return CVTime{0, 0, kCVTimeIsIndefinite};
  return CVTime{static_cast<int64_t>(kRefreshPeriodNanoseconds), 1000000000, 0};
}

CVReturn CVDisplayLinkGetCurrentTime(CVDisplayLinkRef displayLink, CVTimeStamp* outTime) {
  if (!linkOf(displayLink, __func__) || !outTime) return kCVReturnInvalidArgument;
  *outTime = timeStampAt(CVGetCurrentHostTime());
  return kCVReturnSuccess;
}

// Links already running keep their thread; only later starts see the new setting.
void _CVDisplayLinkSetManualTicks(Boolean manual) { sManualTicks = manual; }

CVReturn _CVDisplayLinkTick(CVDisplayLinkRef displayLink, uint64_t hostTime) {
  __CVDisplayLink* link = linkOf(displayLink, __func__);
  return link ? link->tick(hostTime) : kCVReturnInvalidArgument;
}

namespace {
// Registration runs during static initialization, so both test hooks are registered by name before
// any test code calls them.
[[maybe_unused]] const bool sHooks =
    CFPlatform::registerHook("_CVDisplayLinkSetManualTicks", &_CVDisplayLinkSetManualTicks) &&
    CFPlatform::registerHook("_CVDisplayLinkTick", &_CVDisplayLinkTick);
}  // namespace
