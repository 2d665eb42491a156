/*
 * Tests for NSPopover, run without a display. makeScene builds a borderless window with an anchor
 * view and a popover whose content is a 120 x 80 view. Each test shows the popover against an edge
 * of the anchor and checks the frame and contents of the popover's window, the order of delegate
 * calls, what clicks and drags do, how long the popover stays alive, and its look. Mouse events
 * are either sent straight to the application or posted to the queue first, so that the tracking
 * loop a mouse-down starts finds the events that follow it. The fixture empties the queue before
 * and after each test.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Headless.h"

// Records the delegate calls; detaches when told to.
class PopoverRecorder : public NSObject, public NSPopoverDelegate {
 public:
  // Answers the popover from the detaches flag, which starts false, so a drag only detaches where
  // a test sets it.
  bool popoverShouldDetach(NSPopover*) override { return detaches; }
  // Returns the window field, which stays null unless a test assigns a window; the
  // WithoutADetachedWindow test leaves it null.
  NSWindow* detachableWindowForPopover(NSPopover*) override { return window.get(); }
  void popoverDidShow(NSNotification*) override { calls.push_back("didShow"); }
  void popoverDidClose(NSNotification*) override { calls.push_back("didClose"); }
  bool detaches = false;
  RefPtr<NSWindow> window;
  // Calls are stored in the order they arrive, and tests compare the whole sequence.
  std::vector<std::string> calls;
};

namespace {

// Builds a mouse event at (x, y) in the given window's coordinates, using that window's number,
// with no modifiers, timestamp 0, click count 1 and pressure 1. The window must not be null.
NSEvent* mouse(NSEventType type, NSWindow* window, CGFloat x, CGFloat y) {
  return NSEvent::
      mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, NSMakePoint(x, y), 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
}

// distantPast makes each call return at once, so the loop dequeues and discards every pending
// event without dispatching it and stops when the queue is empty.
void drain() {
  while (NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(
      NSAnyEventMask, NSDate::distantPast(), NSDefaultRunLoopMode, true)) {
  }
}

// Its y axis grows downward, so its maximum y edge is its bottom on screen.
class FlippedView : public NSView {
 public:
  bool isFlipped() const override { return true; }
};

// Holds strong references to every object of a scene, so they live as long as the Scene value and
// are released together when it goes.
struct Scene {
  RefPtr<NSWindow> window;
  RefPtr<NSView> anchor;
  RefPtr<NSViewController> controller;
  RefPtr<NSPopover> popover;
  RefPtr<PopoverRecorder> delegate;
};

// A window at (100, 100) with a 40 x 20 anchor view at (30, 50) in it, and a popover of a
// 120 x 80 view.
Scene makeScene(bool flipped = false) {
  Scene scene;
  scene.window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false));
  RefPtr<NSView> content = adopt(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200)));
  scene.window->setContentView(content.get());
  // Both branches produce an uninitialised view, which the next line initialises the same way.
  NSView* anchor = flipped ? new FlippedView : static_cast<NSView*>(NSView::alloc());
  scene.anchor = adopt(anchor->initWithFrame(NSMakeRect(30, 50, 40, 20)));
  content->addSubview(scene.anchor.get());
  scene.window->orderFront(nullptr);
  RefPtr<NSView> shown = adopt(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 120, 80)));
  scene.controller = adopt(static_cast<NSViewController*>(NSViewController::alloc()->init()));
  scene.controller->setView(shown.get());
  scene.popover = adopt(static_cast<NSPopover*>(NSPopover::alloc()->init()));
  scene.popover->setContentViewController(scene.controller.get());
  scene.delegate = adopt(new PopoverRecorder);
  scene.popover->setDelegate(scene.delegate.get());
  return scene;
}

// Draining in SetUp and TearDown keeps events that one test posted but never consumed from
// reaching the next test.
class NSPopoverTest : public testing::Test {
 protected:
  void SetUp() override { drain(); }
  void TearDown() override { drain(); }
};

// frame is the popover window's expected frame on screen.
struct EdgeCase {
  NSRectEdge edge;
  bool flipped;
  NSRect frame;
};

TEST_F(NSPopoverTest, ShowsBesideTheRectangleOnThePreferredEdge) {
  objc::AutoreleasePool pool;
  // The anchor is at (130, 150, 40, 20) on screen; the popover is 120 x 80.
  const EdgeCase cases[] = {
      {NSMaxYEdge, false, NSMakeRect(90, 170, 120, 80)},
      {NSMinYEdge, false, NSMakeRect(90, 70, 120, 80)},
      {NSMaxXEdge, false, NSMakeRect(170, 120, 120, 80)},
      {NSMinXEdge, false, NSMakeRect(10, 120, 120, 80)},
      // A flipped view's maximum y is its bottom.
      {NSMaxYEdge, true, NSMakeRect(90, 70, 120, 80)},
  };
  // Each case builds a fresh scene, so the delegate's call list starts empty.
  for (const EdgeCase& c : cases) {
    Scene scene = makeScene(c.flipped);
    // The rectangle is in the anchor's own coordinates. For NSMaxYEdge: the anchor spans x 130 to
    // 170, so a popover 120 wide centred on x 150 starts at x 90, and its bottom sits on the
    // anchor's top at y 170.
    scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                           c.edge);
    ASSERT_TRUE(scene.popover->isShown());
    NSWindow* shown = scene.popover->popoverWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(NSEqualRects(shown->frame(), c.frame)) << "edge " << c.edge << " flipped " << c.flipped;
    EXPECT_TRUE(shown->isVisible());
    // The popover window shows the controller's view itself as its content view.
    EXPECT_EQ(shown->contentView(), scene.controller->view());
    scene.popover->close();
    EXPECT_FALSE(shown->isVisible());
    // Closing also takes the controller's view out of every window.
    EXPECT_EQ(scene.controller->view()->window(), nullptr);
    EXPECT_EQ(scene.delegate->calls, (std::vector<std::string>{"didShow", "didClose"}));
  }
}

// Checks that the popover moves to the opposite edge when the preferred edge has no room on
// screen.
TEST_F(NSPopoverTest, TakesTheOppositeEdgeWhereThePreferredOneLeavesTheScreen) {
  objc::AutoreleasePool pool;
  // The screen is 1280 x 1024 (no X server); the window's anchor is at (130, 150, 40, 20) on
  // it, 150 above the bottom: a popover of 200 below it would reach under the screen.
  Scene scene = makeScene();
  // Below the anchor, a 200-tall view would start at 150 - 200 = -50, under the screen. Above it,
  // it spans 170 to 370, which fits.
  scene.controller->view()->setFrame(NSMakeRect(0, 0, 120, 200));
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMinYEdge);
  EXPECT_TRUE(NSEqualRects(scene.popover->popoverWindow()->frame(), NSMakeRect(90, 170, 120, 200)))
      << "above the anchor";
  // The same popover is shown again after closing.
  scene.popover->close();
  // Where neither edge has room, the preferred one stays.
  scene.controller->view()->setFrame(NSMakeRect(0, 0, 120, 900));
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMinYEdge);
  EXPECT_TRUE(NSEqualRects(scene.popover->popoverWindow()->frame(), NSMakeRect(90, -750, 120, 900)));
  scene.popover->close();
}

// Checks that showing raises when the anchor has no window or the content controller has no view.
TEST_F(NSPopoverTest, ShowingWithoutContentOrWindowRaises) {
  objc::AutoreleasePool pool;
  Scene scene = makeScene();
  // This view is in no window; the popover still has a valid content controller.
  RefPtr<NSView> loose = adopt(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
  EXPECT_THROW(
      scene.popover->showRelativeToRect_ofView_preferredEdge(loose->bounds(), loose.get(), NSMaxYEdge),
      NSException::Raised);
  RefPtr<NSViewController> empty = adopt(static_cast<NSViewController*>(NSViewController::alloc()->init()));
  scene.popover->setContentViewController(empty.get());
  EXPECT_THROW(scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(),
                                                                      scene.anchor.get(), NSMaxYEdge),
               NSException::Raised);
  // Neither failed call left the popover shown or reached the delegate.
  EXPECT_FALSE(scene.popover->isShown());
  EXPECT_TRUE(scene.delegate->calls.empty());
}

TEST_F(NSPopoverTest, ATransientPopoverClosesOnAClickOutsideOnly) {
  objc::AutoreleasePool pool;
  NSApplication* app = NSApplication::sharedApplication();
  // Both behaviours run through the same clicks. Only the expected state after the outside click
  // differs.
  for (NSPopoverBehavior behavior : {NSPopoverBehaviorTransient, NSPopoverBehaviorApplicationDefined}) {
    Scene scene = makeScene();
    scene.popover->setBehavior(behavior);
    scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                           NSMaxYEdge);
    NSWindow* shown = scene.popover->popoverWindow();
    // The mouse-up is queued before the mouse-down is sent, so a tracking loop started by the
    // press can find its release. drain then removes whatever was not consumed.
    app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, shown, 10, 10), false);
    app->sendEvent(mouse(NSEventTypeLeftMouseDown, shown, 10, 10));
    drain();
    EXPECT_TRUE(scene.popover->isShown());
    // Window point (250, 10) is screen (350, 110), outside both the anchor and the popover window
    // (x 90 to 210, y 170 to 250).
    app->sendEvent(mouse(NSEventTypeLeftMouseDown, scene.window.get(), 250, 10));
    app->sendEvent(mouse(NSEventTypeLeftMouseUp, scene.window.get(), 250, 10));
    EXPECT_EQ(scene.popover->isShown(), behavior != NSPopoverBehaviorTransient);
    scene.popover->close();
  }
}

// Checks that choosing from a pop-up menu inside a transient popover does not count as a click
// outside it.
TEST_F(NSPopoverTest, AChoiceFromTheMenuOfItsPopUpButtonLeavesItOpen) {
  objc::AutoreleasePool pool;
  NSApplication* app = NSApplication::sharedApplication();
  Scene scene = makeScene();
  RefPtr<NSPopUpButton> choices =
      adopt(static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(10, 40, 100, 24))));
  choices->addItemsWithTitles(NSArray::arrayWithObjects({NSSTR("Key Red"), NSSTR("Key Blue")}));
  scene.controller->view()->addSubview(choices.get());
  scene.popover->setBehavior(NSPopoverBehaviorTransient);
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMaxYEdge);
  NSWindow* shown = scene.popover->popoverWindow();
  // (60, 52) is the middle of the pop-up button's frame (10, 40, 100, 24) in the popover's
  // content.
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, shown, 60, 52));
  app->sendEvent(mouse(NSEventTypeLeftMouseUp, shown, 60, 52));
  RefPtr<NSWindow> menu;
  // Picks a visible window at pop-up menu level other than the popover window. If several match,
  // the last one wins.
  for (NSObject* object : *app->windows()) {
    auto* window = static_cast<NSWindow*>(object);
    if (window->isVisible() && window != shown && window->level() == NSPopUpMenuWindowLevel)
      menu = RefPtr<NSWindow>(window);
  }
  ASSERT_TRUE(menu) << "the pop-up button's menu did not open";
  // The second item's row, from the bottom of the two-row menu.
  const NSSize size = menu->frame().size;
  // Rows run top to bottom, so height / 4 lies in the lower of the two equal rows, the second
  // item, at index 1.
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, menu.get(), size.width / 2, size.height / 4));
  app->sendEvent(mouse(NSEventTypeLeftMouseUp, menu.get(), size.width / 2, size.height / 4));
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(choices->indexOfSelectedItem(), 1);
  EXPECT_TRUE(scene.popover->isShown()) << "the menu's click was no click outside the popover";
  scene.popover->close();
}

// Checks that a shown popover stays alive after the test drops its own reference, and is freed
// once it closes.
TEST_F(NSPopoverTest, AShownPopoverLivesUntilItCloses) {
  objc::AutoreleasePool pool;
  Scene scene = makeScene();
  WeakPtr<NSPopover> weak(scene.popover.get());
  NSPopover* popover = scene.popover.get();
  {
    // The notifications hold it until their pool drains.
    objc::AutoreleasePool inner;
    popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(), NSMaxYEdge);
    // From here on, only references taken by showing the popover keep it alive.
    scene.popover = nullptr;
  }
  // It outlives the pool holding the notifications, so something beyond them holds the shown
  // popover.
  ASSERT_TRUE(weak.get());
  {
    objc::AutoreleasePool inner;
    // The close runs in its own pool so that its notification's autoreleased references go before
    // the weak pointer is checked.
    popover->close();
  }
  EXPECT_FALSE(weak.get());
}

// Drags the popover's background by (dx, dy) from its middle.
void dragBackground(NSPopover* popover, CGFloat dx, CGFloat dy) {
  NSApplication* app = NSApplication::sharedApplication();
  NSWindow* shown = popover->popoverWindow();
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, shown, 60 + dx / 2, 40 + dy / 2), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, shown, 60 + dx, 40 + dy), false);
  app->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, shown, 60 + dx, 40 + dy), false);
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, shown, 60, 40));
  drain();
}

TEST_F(NSPopoverTest, DraggedOffItTurnsIntoTheDelegatesWindow) {
  objc::AutoreleasePool pool;
  Scene scene = makeScene();
  scene.popover->setBehavior(NSPopoverBehaviorTransient);
  scene.delegate->detaches = true;
  // The panel is deferred and gets the controller first; showing the popover then takes the view
  // away from it.
  scene.delegate->window = adopt(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 120, 100), NSTitledWindowMask, NSBackingStoreBuffered, true));
  scene.delegate->window->setContentViewController(scene.controller.get());
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMaxYEdge);
  EXPECT_EQ(scene.delegate->window->contentView(), nullptr);  // the popover shows the view now
  // A drag of 30 right and 20 down.
  dragBackground(scene.popover.get(), 30, -20);
  EXPECT_FALSE(scene.popover->isShown());
  NSWindow* detached = scene.delegate->window.get();
  EXPECT_TRUE(detached->isVisible());
  EXPECT_EQ(detached->contentView(), scene.controller->view());
  // The panel took the view's size; its top-left corner is where the popover's was (90, 250),
  // moved by the drag.
  EXPECT_TRUE(NSEqualRects(detached->frame(), NSMakeRect(120, 150, 120, 80)));
  // Detaching closes the popover, so the last delegate call is didClose.
  EXPECT_EQ(scene.delegate->calls.back(), "didClose");
  // Takes the panel off screen before the scene's references go.
  detached->orderOut(nullptr);
}

// Checks that a detach with no window from the delegate detaches the popover itself, which then
// ignores clicks outside.
TEST_F(NSPopoverTest, WithoutADetachedWindowThePopoverStaysOpenOnItsOwn) {
  objc::AutoreleasePool pool;
  Scene scene = makeScene();
  scene.popover->setBehavior(NSPopoverBehaviorTransient);
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMaxYEdge);
  NSRect before = scene.popover->popoverWindow()->frame();
  dragBackground(scene.popover.get(), 40, 0);  // the delegate refuses: nothing moves
  EXPECT_FALSE(scene.popover->isDetached());
  EXPECT_TRUE(NSEqualRects(scene.popover->popoverWindow()->frame(), before));

  // The delegate now agrees but still gives no window, so the popover window itself detaches and
  // moves.
  scene.delegate->detaches = true;
  dragBackground(scene.popover.get(), 40, 0);
  EXPECT_TRUE(scene.popover->isDetached());
  EXPECT_TRUE(NSEqualRects(scene.popover->popoverWindow()->frame(), NSOffsetRect(before, 40, 0)));
  NSApplication* app = NSApplication::sharedApplication();
  app->sendEvent(mouse(NSEventTypeLeftMouseDown, scene.window.get(), 250, 10));
  app->sendEvent(mouse(NSEventTypeLeftMouseUp, scene.window.get(), 250, 10));
  // A transient popover that has detached stays open after a click outside.
  EXPECT_TRUE(scene.popover->isShown());
  scene.popover->close();
}

TEST_F(NSPopoverTest, TheHeadsUpAppearanceIsDark) {
  objc::AutoreleasePool pool;
  Scene scene = makeScene();
  scene.popover->setAppearance(NSPopoverAppearanceHUD);
  scene.popover->showRelativeToRect_ofView_preferredEdge(scene.anchor->bounds(), scene.anchor.get(),
                                                         NSMaxYEdge);
  // Converted to calibrated RGB so that redComponent can be read. A red component below 0.3 is
  // taken as dark.
  NSColor* background =
      scene.popover->popoverWindow()->backgroundColor()->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  EXPECT_LT(background->redComponent(), 0.3);
  EXPECT_FALSE(scene.popover->popoverWindow()->isOpaque());
  scene.popover->close();
}

}  // namespace
