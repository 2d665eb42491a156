/*
 * Exercises the application's event queue and mouse dispatch: masked dequeuing and peeking, waking
 * a wait from another thread, the wait limit, a view following the mouse from down to up,
 * first-mouse clicks and local monitors. Helpers build mouse events and take the next event that
 * matches a mask before a deadline. The fixture drains the shared queue before and after each
 * test, so events one test leaves behind cannot reach the next. RecordingView logs each mouse call
 * with its window location, so tests compare the exact sequence a view received.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSThread.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CaptureOutput.h"
#include "Headless.h"

namespace {

// Records the mouse events it gets.
class RecordingView : public NSView {
  OBJC_CLASS_DECL(RecordingView, NSView)
 public:
  void mouseDown(NSEvent* event) override { log.push_back("down@" + where(event)); }
  void mouseDragged(NSEvent* event) override { log.push_back("dragged@" + where(event)); }
  void mouseUp(NSEvent* event) override { log.push_back("up@" + where(event)); }
  bool acceptsFirstMouse(NSEvent*) override { return takesFirstMouse; }
  // Truncates the location to integers, so 70.9 would log as 70; the tests post whole numbers,
  // which makes the logged text exact.
  static std::string where(NSEvent* event) {
    NSPoint p = event->locationInWindow();
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
  }
  std::vector<std::string> log;
  // Defaults to true so clicks reach the view; one test sets it false to check that the click
  // making a window key is withheld.
  bool takesFirstMouse = true;
};

}  // namespace

OBJC_CLASS_DEFINE(RecordingView)

namespace {

// Builds a mouse event at a location in the window, with click count 1 and pressure 1. A null
// window gives window number 0, which suits events queued only to test ordering.
NSEvent* mouse(NSEventType type, NSWindow* window, CGFloat x, CGFloat y, NSEventModifierFlags flags = 0) {
  return NSEvent::
      mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, NSMakePoint(x, y), flags, 0, window ? window->windowNumber() : 0, nullptr, 0, 1, 1);
}

// Dequeues the first event that matches mask, waiting until seconds from now. The default of 0
// makes the deadline now, so the tests expect an immediate null when nothing matches.
NSEvent* next(unsigned long long mask, double seconds = 0) {
  return NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(
      mask, NSDate::dateWithTimeIntervalSinceNow(seconds), NSDefaultRunLoopMode, true);
}

// Empties the queue of every kind of event, stopping when next returns null.
void drain() {
  while (next(NSAnyEventMask)) {
  }
}

class NSEventTest : public testing::Test {
 protected:
  void SetUp() override { drain(); }
  void TearDown() override { drain(); }
};

// Moved, dragged and up are posted at the end, then down at the start, so the queue reads down,
// moved, dragged, up. A masked read skips the down and moved events without removing them.
TEST_F(NSEventTest, TheQueueAnswersTheFirstEventOfTheMaskAndKeepsTheOthers) {
  objc::AutoreleasePool pool;
  NSApplication* app = NSApplication::sharedApplication();
  app->postEvent_atStart(mouse(NSEventTypeMouseMoved, nullptr, 1, 1), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, nullptr, 2, 2), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, nullptr, 3, 3), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDown, nullptr, 0, 0), true);
  // Mask 68: left mouse up or dragged.
  NSEvent* first = next(68);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type(), NSEventTypeLeftMouseDragged);
  // Dequeuing an event makes it the application's current event.
  EXPECT_EQ(app->currentEvent(), first);
  // Passing false for dequeue only peeks, so the up stays queued and the next masked read returns
  // it. distantPast means no waiting.
  NSEvent* peeked = app->nextEventMatchingMask_untilDate_inMode_dequeue(68, NSDate::distantPast(),
                                                                        NSDefaultRunLoopMode, false);
  ASSERT_NE(peeked, nullptr);
  EXPECT_EQ(peeked->type(), NSEventTypeLeftMouseUp);
  EXPECT_EQ(next(68)->type(), NSEventTypeLeftMouseUp);
  EXPECT_EQ(next(68), nullptr);
  // The skipped events remain in their original order, down before moved.
  EXPECT_EQ(next(NSAnyEventMask)->type(), NSEventTypeLeftMouseDown);
  EXPECT_EQ(next(NSAnyEventMask)->type(), NSEventTypeMouseMoved);
}

// The main thread waits up to 10 seconds, and the event posted by the other thread must end that
// wait with its subtype and data1 intact. The join comes after the wait so the poster can run
// while the main thread blocks.
TEST_F(NSEventTest, AnEventPostedFromAnotherThreadWakesTheWait) {
  objc::AutoreleasePool pool;
  std::thread poster([] {
    NSApplication::sharedApplication()->postEvent_atStart(
        NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
            NSEventTypeApplicationDefined, NSZeroPoint, 0, 0, 0, nullptr, 3, 42, 0),
        false);
  });
  NSEvent* event = next(NSApplicationDefinedMask, 10);
  poster.join();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->subtype(), 3);
  EXPECT_EQ(event->data1(), 42);
}

TEST_F(NSEventTest, AWaitWithoutEventsEndsAtTheLimitWithAReport) {
  objc::AutoreleasePool pool;
  // Starts from a non-null sentinel, so the later null check proves that next ran and returned
  // null.
  NSEvent* event = reinterpret_cast<NSEvent*>(1);
  // Asks for an effectively endless wait. The test expects the queue to give up at its own limit,
  // return null and write a report naming that limit to standard error.
  std::string report = moxicam::test::captureStandardError([&] { event = next(NSKeyDownMask, 1e9); });
  EXPECT_EQ(event, nullptr);
  EXPECT_NE(report.find("MOXICAM_EVENT_WAIT_LIMIT"), std::string::npos) << report;
}

// The window is borderless, so window locations fall straight into the content view. Left covers x
// 0..50 and right covers 50..100. The down at x 10 hits left, and the drag at x 70, over right,
// still goes to left, as does the up: the view that took the down keeps the mouse until up.
TEST_F(NSEventTest, MouseEventsGoToTheViewUnderTheDownAndFollowItUntilUp) {
  objc::AutoreleasePool pool;
  NSWindow* window = static_cast<NSWindow*>(
      NSWindow::alloc()
          ->initWithContentRect_styleMask_backing_defer(NSMakeRect(50, 50, 100, 100), NSBorderlessWindowMask,
                                                        NSBackingStoreBuffered, false)
          ->autorelease());
  auto* left = static_cast<RecordingView*>(
      RecordingView::alloc()->initWithFrame(NSMakeRect(0, 0, 50, 100))->autorelease());
  auto* right = static_cast<RecordingView*>(
      RecordingView::alloc()->initWithFrame(NSMakeRect(50, 0, 50, 100))->autorelease());
  window->contentView()->addSubview(left);
  window->contentView()->addSubview(right);
  NSApplication* app = NSApplication::sharedApplication();
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDown, window, 10, 10), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, window, 70, 10), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, window, 80, 20), false);
  while (NSEvent* event = next(NSAnyEventMask)) app->sendEvent(event);
  EXPECT_EQ(left->log, (std::vector<std::string>{"down@10,10", "dragged@70,10", "up@80,20"}));
  EXPECT_TRUE(right->log.empty());
}

// The first down on a window that is not key makes it key but, because the view refuses first
// mouse, never reaches the view. The second down, with the window now key, does reach it.
TEST_F(NSEventTest, TheClickThatMakesAWindowKeyReachesOnlyViewsThatAcceptFirstMouse) {
  objc::AutoreleasePool pool;
  NSWindow* window = static_cast<NSWindow*>(
      NSWindow::alloc()
          ->initWithContentRect_styleMask_backing_defer(NSMakeRect(50, 50, 100, 100), NSTitledWindowMask,
                                                        NSBackingStoreBuffered, false)
          ->autorelease());
  auto* view = static_cast<RecordingView*>(
      RecordingView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100))->autorelease());
  view->takesFirstMouse = false;
  window->contentView()->addSubview(view);
  window->orderFront(nullptr);
  NSApplication* app = NSApplication::sharedApplication();
  ASSERT_FALSE(window->isKeyWindow());
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, window, 5, 5));
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_TRUE(view->log.empty());
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, window, 6, 6));
  EXPECT_EQ(view->log, std::vector<std::string>{"down@6,6"});
  // Ordering the window out must also drop its key status.
  window->orderOut(nullptr);
  EXPECT_FALSE(window->isKeyWindow());
}

// The monitor returns null the first time, swallowing the event, and returns the event itself
// afterwards, letting it through. Once removed, it sees nothing. So seen stops at 2, and the view
// logs only the second and third downs.
TEST_F(NSEventTest, LocalMonitorsSeeEventsFirstAndMaySwallowThem) {
  objc::AutoreleasePool pool;
  NSWindow* window = static_cast<NSWindow*>(
      NSWindow::alloc()
          ->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 100, 100), NSBorderlessWindowMask,
                                                        NSBackingStoreBuffered, false)
          ->autorelease());
  auto* view = static_cast<RecordingView*>(
      RecordingView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100))->autorelease());
  window->contentView()->addSubview(view);
  // Captured by reference in the handler, which stays valid because the monitor is removed before
  // the test returns.
  int seen = 0;
  NSObject* monitor =
      NSEvent::addLocalMonitorForEventsMatchingMask_handler(NSLeftMouseDownMask, [&](NSEvent* event) {
        ++seen;
        return seen == 1 ? nullptr : event;
      });
  NSApplication* app = NSApplication::sharedApplication();
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, window, 1, 1));
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, window, 2, 2));
  NSEvent::removeMonitor(monitor);
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, window, 3, 3));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(view->log, (std::vector<std::string>{"down@2,2", "down@3,3"}));
}

}  // namespace
