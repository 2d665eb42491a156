/*
 * Tests NSUITargetActionView through a subclass, Broadcast, and a target, Listener. Broadcast
 * counts its initTargetActionView hook and logs "update" from updateViewControls. Listener logs
 * "action" and remembers the object it was sent. Both write to the shared gLog, which each test
 * clears before it checks the order of entries. The tests check the hook and the empty target and
 * action after init from code and from a nib, that nothing is sent unless both are set, and the
 * timing of the queued and immediate action paths. A final test checks how
 * NSUITextViewTakesStringValue exchanges text with a text field.
 */
#include "NSUITargetActionView.h"

#include <AppKit/AppKit.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NSUITextViewTakesStringValue.h"
#include "RunLoopUntil.h"

const char* g_CoreMachDebug_LogPrefix = "TargetActionViewTest";
const char* g_CoreMachDebug_LogFileName = "TargetActionViewTest.log";

namespace {

// Removes DISPLAY from the environment during static initialisation. The value itself is never
// read.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

// Shared by Broadcast and Listener across all tests, so each test clears it before counting
// entries.
std::vector<std::string> gLog;

class Broadcast : public NSUITargetActionView {
  OBJC_CLASS_DECL(Broadcast, NSUITargetActionView)
 public:
  // Counts the hook and then runs the base, so the test can check that each way of initialising
  // calls it exactly once.
  NSView* initTargetActionView() override {
    ++hooks;
    return NSUITargetActionView::initTargetActionView();
  }
  void updateViewControls() override { gLog.push_back("update"); }
  int hooks = 0;
};

class Listener : public NSObject {
  OBJC_CLASS_DECL(Listener, NSObject)
 public:
  // Reached through the "changed:" selector registered by OBJC_METHODS below, which is the action
  // name the tests set.
  void changed(NSObject* object) {
    gLog.push_back("action");
    last = object;
  }
  NSObject* last = nullptr;
};

}  // namespace

OBJC_CLASS_DEFINE(Broadcast)
OBJC_CLASS_DEFINE(Listener)
OBJC_METHODS(Listener, OBJC_METHOD("changed:", &Listener::changed))

namespace {

Broadcast* makeBroadcast() {
  // Autoreleased, so the view lives as long as the test's AutoreleasePool.
  return static_cast<Broadcast*>(Broadcast::alloc()->initWithFrame(NSMakeRect(0, 0, 50, 20))->autorelease());
}

TEST(NSUITargetActionView, EveryInitialiserRunsTheHookAndStartsWithoutTargetAndAction) {
  objc::AutoreleasePool pool;
  Broadcast* made = makeBroadcast();
  EXPECT_EQ(made->hooks, 1);
  EXPECT_EQ(made->target(), nullptr);
  EXPECT_EQ(made->action(), nullptr);
  NibBuilder nib;
  nib.object("Broadcast", "b").setString("frame", "{{0, 0}, {10, 10}}");
  nib.object("Listener", "l");
  // Connects the Broadcast's action to the Listener with the selector "changed:". Decoding the nib
  // should restore both.
  nib.action("b", "changed:", "l");
  std::string xml = nib.xml();
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  NSArray* objects = nullptr;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects));
  auto* decoded = static_cast<Broadcast*>(objects->objectAtIndex(0));
  // A view decoded from the nib also runs the hook exactly once.
  EXPECT_EQ(decoded->hooks, 1);
  EXPECT_EQ(decoded->target(), objects->objectAtIndex(1));
  EXPECT_EQ(decoded->action(), SELECTOR("changed:"));
}

TEST(NSUITargetActionView, WithoutTargetOrActionNothingIsSent) {
  objc::AutoreleasePool pool;
  RefPtr<Listener> listener = adopt(static_cast<Listener*>(Listener::alloc()->init()));
  gLog.clear();
  Broadcast* onlyTarget = makeBroadcast();
  onlyTarget->setTarget(listener.get());
  Broadcast* onlyAction = makeBroadcast();
  onlyAction->setAction(SELECTOR("changed:"));
  // Each view has only one half of the pair, and each is tried on both the immediate path and the
  // queued path.
  for (Broadcast* view : {onlyTarget, onlyAction}) {
    view->performTargetActionWithObject(view);
    view->queueTargetActionWithObject(view);
  }
  // A call queued after them marks when the main loop has passed them all.
  RefPtr<Listener> sentinel = adopt(static_cast<Listener*>(Listener::alloc()->init()));
  // Queued on the main thread after the views' queued calls, so once it has run, any earlier
  // queued action has had its chance.
  sentinel->performSelectorOnMainThread_withObject_waitUntilDone(SELECTOR("changed:"), sentinel.get(), false);
  EXPECT_TRUE(moxicam::test::runLoopUntil([&] { return sentinel->last != nullptr; }));
  // Only the sentinel's own entry appears, so neither half-configured view sent anything.
  EXPECT_EQ(gLog, std::vector<std::string>{"action"});
  EXPECT_EQ(listener->last, nullptr);
}

TEST(NSUITargetActionView, QueuedActionsRunOnALaterPassOfTheMainLoop) {
  objc::AutoreleasePool pool;
  RefPtr<Listener> listener = adopt(static_cast<Listener*>(Listener::alloc()->init()));
  Broadcast* view = makeBroadcast();
  view->setTarget(listener.get());
  view->setAction(SELECTOR("changed:"));
  gLog.clear();
  // The queue variant runs the update at once but leaves the action for the run loop. Right after
  // the call only "update" is logged.
  view->performSelector_withObject(SELECTOR("updateViewControlsQueueAction:"), listener.get());
  EXPECT_EQ(gLog, std::vector<std::string>{"update"});
  // Spins the main loop until the queued action adds the second entry.
  EXPECT_TRUE(moxicam::test::runLoopUntil([] { return gLog.size() == 2; }));
  EXPECT_EQ(listener->last, listener.get());
  gLog.clear();
  view->performSelector_withObject(SELECTOR("updateViewControlsPerformAction:"), view);
  // The perform variant sends the action in the same call, straight after the update.
  EXPECT_EQ(gLog, (std::vector<std::string>{"update", "action"}));
  EXPECT_EQ(listener->last, view);
}

TEST(NSUITextViewTakesStringValue, TakesATextFieldsTextAndHandsOutCopies) {
  objc::AutoreleasePool pool;
  NSTextField* field = NSTextField::labelWithString(NSSTR("Channel 3"));
  auto* text = static_cast<NSUITextViewTakesStringValue*>(
      NSUITextViewTakesStringValue::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 40))->autorelease());
  // Sent through the selector, as a control would send it, with the field as the sender.
  text->performSelector_withObject(SELECTOR("takeStringValueFrom:"), field);
  EXPECT_STREQ(text->string()->UTF8String(), "Channel 3");
  RefPtr<NSString> earlier(text->stringValue());
  text->setString(NSSTR("Channel 4"));
  // stringValue handed out a copy, so the later setString does not change it.
  EXPECT_STREQ(earlier->UTF8String(), "Channel 3");
  // A text field can take its text from the text view just the same.
  field->takeStringValueFrom(text);
  EXPECT_STREQ(field->stringValue()->UTF8String(), "Channel 4");
}

}  // namespace
