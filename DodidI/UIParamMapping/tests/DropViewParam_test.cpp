/*
 * Tests the drop-parameter accessors with Google Test. `DropWell` is a target-action view that
 * stores its contents and acts as its own URL delegate, knowing one cached URL. `Counter` records
 * how many actions it receives and the last sender. Each fixture connects a new well to a new
 * counter. The tests check that a kind reads back only as itself and that each set sends one
 * action, that text which is not a URL changes nothing, that a cached URL is stored as a path, and
 * that a plain `NSControl` stores nothing yet still sends its action.
 */
#include <AppKit/AppKit.h>
#include <Foundation/NSURL.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <cstdlib>
#include <string>

#include "NSControl_category_NSUIDropViewParam.h"
#include "NSUITargetActionView.h"

// The log prefix and log file name for this test binary.
const char* g_CoreMachDebug_LogPrefix = "DropViewParamTest";
const char* g_CoreMachDebug_LogFileName = "DropViewParamTest.log";

namespace {

// Runs during static initialisation, so `DISPLAY` is cleared before any test starts.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

// A control that keeps its contents, with a URL cache that knows one URL.
class DropWell : public NSUITargetActionView,
                 public category_NSUIDropViewParam,
                 public NSUIDropViewParamURLDelegate {
  OBJC_CLASS_DECL(DropWell, NSUITargetActionView)
 public:
  NSObject* contents() override { return mContents.get(); }
  NSUIDropViewParamContentsType contentsType() override { return mType; }
  void setContents_type(NSObject* contents, NSUIDropViewParamContentsType type) override {
    // The `RefPtr` retains the contents as given, without making a copy.
    mContents = RefPtr<NSObject>(contents);
    mType = type;
  }
  void clearContents() override { setContents_type(nullptr, kNSUIDropViewParamNone); }
  // The well is its own delegate, so the setter's cross-cast finds the cache interface on this
  // same object.
  NSObject* contentsURLDelegate() override { return this; }
  // Only the one cached URL maps to a file path; every other URL answers null.
  NSString* getURLCachedPathName(NSURL* url) override {
    return url->absoluteString()->isEqualToString(NSSTR("http://example.invalid/cached.png"))
               ? NSSTR("/tmp/cached.png")
               : nullptr;
  }
  RefPtr<NSObject> mContents;
  NSUIDropViewParamContentsType mType = kNSUIDropViewParamNone;
};

class Counter : public NSObject {
  OBJC_CLASS_DECL(Counter, NSObject)
 public:
  void changed(NSObject* sender) {
    ++count;
    last = sender;
  }
  int count = 0;
  // The last sender is kept without retaining it; it is only compared against.
  NSObject* last = nullptr;
};

}  // namespace

OBJC_CLASS_DEFINE(DropWell)
OBJC_CLASS_DEFINE(Counter)
OBJC_METHODS(Counter, OBJC_METHOD("changed:", &Counter::changed))

namespace {

using Param = category_NSUIDropViewParam;

struct Fixture {
  RefPtr<Counter> counter = adopt(static_cast<Counter*>(Counter::alloc()->init()));
  // The autoreleased well lives until the test's pool drains; the pool is declared before the
  // fixture, so it outlasts it.
  DropWell* well =
      static_cast<DropWell*>(DropWell::alloc()->initWithFrame(NSMakeRect(0, 0, 32, 32))->autorelease());
  Fixture() {
    well->setTarget(counter.get());
    well->setAction(SELECTOR("changed:"));
  }
};

TEST(DropViewParam, EachTypeAnswersOnlyItsOwnValueAndEverySetSendsTheAction) {
  objc::AutoreleasePool pool;
  Fixture f;
  Param::setPathParamValue(f.well, NSSTR("/Library/Skins/a.pdf"));
  EXPECT_STREQ(Param::pathParamValue(f.well)->UTF8String(), "/Library/Skins/a.pdf");
  EXPECT_EQ(Param::nameParamValue(f.well), nullptr);
  EXPECT_EQ(Param::URLParamValue(f.well), nullptr);
  // One set produces one action, and the sender is the well itself.
  EXPECT_EQ(f.counter->count, 1);
  EXPECT_EQ(f.counter->last, f.well);
  Param::setNameParamValue(f.well, NSSTR("Dots"));
  EXPECT_STREQ(Param::nameParamValue(f.well)->UTF8String(), "Dots");
  EXPECT_EQ(Param::pathParamValue(f.well), nullptr);
  Param::setURLParamValue(f.well, NSSTR("http://example.invalid/new.png"));
  EXPECT_STREQ(Param::URLParamValue(f.well)->UTF8String(), "http://example.invalid/new.png");
  // Three sets produce three actions.
  EXPECT_EQ(f.counter->count, 3);
}

TEST(DropViewParam, AStringThatIsNoURLChangesNothing) {
  objc::AutoreleasePool pool;
  Fixture f;
  Param::setNameParamValue(f.well, NSSTR("Before"));
  // `URLWithString` rejects text containing spaces, so nothing is stored and no action is sent.
  Param::setURLParamValue(f.well, NSSTR("not a url"));
  EXPECT_STREQ(Param::nameParamValue(f.well)->UTF8String(), "Before");
  EXPECT_EQ(f.counter->count, 1);
}

TEST(DropViewParam, ACachedURLIsKeptAsItsPath) {
  objc::AutoreleasePool pool;
  Fixture f;
  Param::setURLParamValue(f.well, NSSTR("http://example.invalid/cached.png"));
  // The cached URL is stored under the path kind, so the URL getter answers null, and the path set
  // sends one action.
  EXPECT_EQ(Param::URLParamValue(f.well), nullptr);
  EXPECT_STREQ(Param::pathParamValue(f.well)->UTF8String(), "/tmp/cached.png");
  EXPECT_EQ(f.counter->count, 1);
}

TEST(DropViewParam, APlainControlKeepsNothingButStillSendsItsAction) {
  objc::AutoreleasePool pool;
  RefPtr<Counter> counter = adopt(static_cast<Counter*>(Counter::alloc()->init()));
  auto* control = static_cast<NSControl*>(NSControl::alloc()->initWithFrame(NSZeroRect)->autorelease());
  control->setTarget(counter.get());
  control->setAction(SELECTOR("changed:"));
  Param::setPathParamValue(control, NSSTR("/x"));
  // A plain `NSControl` does not derive from the category, so it reads back null but still sends
  // the action with itself as the sender.
  EXPECT_EQ(Param::pathParamValue(control), nullptr);
  EXPECT_EQ(counter->count, 1);
  EXPECT_EQ(counter->last, control);
}

}  // namespace
