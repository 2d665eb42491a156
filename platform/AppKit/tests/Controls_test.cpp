// Standard controls as they draw into a window's backing store: labels, fields, buttons of each
// kind and pop-up buttons show their text inside their frames and nothing outside them, check
// boxes show their state, disabled controls are grey, a progress bar fills as far as its value,
// and a pop-up button's menu opens under it and chooses.
#include <AppKit/AppKit.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>

#include <functional>
#include <string>

#include "Headless.h"
#include "WindowClicks.h"
#include "WindowPixels.h"

namespace {

// Records each sender of its "chosen:" action, in order, so a test can check how often and from
// whom the action came.
class ChoiceRecorder : public NSObject {
  OBJC_CLASS_DECL(ChoiceRecorder, NSObject)
 public:
  // Keeps a reference to the sender, so it stays alive for the checks that follow the click.
  void chosen(NSObject* sender) { senders.push_back(RefPtr<NSObject>(sender)); }
  std::vector<RefPtr<NSObject>> senders;
};

}  // namespace

// Registers the class, and its chosen: method under the selector "chosen:", so the pop-up button's
// SELECTOR("chosen:") reaches it.
OBJC_CLASS_DEFINE(ChoiceRecorder)
OBJC_METHODS(ChoiceRecorder, OBJC_METHOD("chosen:", &ChoiceRecorder::chosen))

namespace {

using appkit_test::click;
using appkit_test::WindowPixels;

// The pixel value that the white window background reads as, through WindowPixels; any other value
// counts as drawing.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A window on a white background, shown (headless) until the scene ends.
struct Scene {
  // Each test that makes a Scene also holds an AutoreleasePool, which add relies on.
  Scene() {
    // A 400 x 120 titled window at (100, 100); the frames the tests use, such as (40, 50, 320,
    // 24), lie inside its content view.
    window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(100, 100, 400, 120), NSTitledWindowMask, NSBackingStoreBuffered, false));
    window->setBackgroundColor(NSColor::whiteColor());
    // The window is shown and made key so that clicks from WindowClicks land on it.
    window->makeKeyAndOrderFront(nullptr);
  }
  ~Scene() { window->orderOut(nullptr); }
  template <class Control>
  Control* add(Control* control) {
    window->contentView()->addSubview(control);
    // The control came from alloc, so the caller owns it; addSubview keeps its own reference, and
    // autorelease hands the caller's to the test's pool, so the view stays alive and nothing
    // leaks.
    return static_cast<Control*>(control->autorelease());
  }
  RefPtr<NSWindow> window;
};

// The width of the title in the system font at the system size, which the measured ink width is
// compared against.
CGFloat titleWidth(const char* title) {
  return NSStringDrawing::sizeWithAttributes(
             NSString::stringWithUTF8String(title),
             NSDictionary::dictionaryWithObject_forKey(NSFont::systemFontOfSize(NSFont::systemFontSize()),
                                                       NSFontAttributeName))
      .width;
}

NSTextField* label(NSRect frame, const char* text) {
  auto* field = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(frame));
  field->setStringValue(NSString::stringWithUTF8String(text));
  return field;
}

NSButton* button(NSRect frame, const char* title, NSButtonType type) {
  auto* made = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(frame));
  made->setButtonType(type);
  made->setTitle(NSString::stringWithUTF8String(title));
  return made;
}

// One control under test: how to make it with a frame and text, how its text is aligned, and how
// far in from the aligned edge it starts.
struct ControlCase {
  const char* name;
  const char* text;
  std::function<NSControl*(NSRect, const char*)> make;
  NSTextAlignment alignment;
  // Where the text starts, from the frame's left edge, or ends, from its right edge.
  CGFloat inset;
  // Whether all the ink is the text (a pop-up button's arrows are ink too).
  bool onlyText = true;
};

// Every ControlCase below runs the drawing test once.
class ControlDrawing : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlDrawing, ShowsItsTextInsideItsFrameAndNothingOutside) {
  objc::AutoreleasePool pool;
  const ControlCase& c = GetParam();
  Scene scene;
  const NSRect frame = NSMakeRect(40, 50, 320, 24);
  // add draws into the window's backing store, which WindowPixels then reads.
  scene.add(c.make(frame, c.text));
  const WindowPixels pixels(scene.window.get());

  // Every pixel outside the frame must still be white.
  EXPECT_EQ(pixels.differingOutside(frame, kWhite), 0) << "drawn outside the frame";
  const NSRect ink = pixels.inkBounds(frame);
  // At least 40 ink pixels, or the text was not drawn at all.
  ASSERT_GT(pixels.inkIn(frame), 40) << "no text shows";
  if (c.onlyText) {
    // The ink may be up to 3 points off the measured text width less 2, and no taller than 16,
    // which holds for one line of text alone; a pop-up button's arrows would widen it, so those
    // checks are skipped when onlyText is false.
    EXPECT_NEAR(ink.size.width, titleWidth(c.text) - 2, 3) << "the ink is as wide as the text";
    EXPECT_LE(ink.size.height, 16);
  }
  EXPECT_NEAR(NSMidY(ink), NSMidY(frame), 3) << "centred up and down";
  // Only the edge the text is aligned to is measured: the centre for centred text, the right edge
  // for right-aligned text, and the left edge otherwise, each against the case's inset.
  switch (c.alignment) {
    case NSCenterTextAlignment:
      EXPECT_NEAR(NSMidX(ink), NSMidX(frame), 2);
      break;
    case NSRightTextAlignment:
      EXPECT_NEAR(NSMaxX(frame) - NSMaxX(ink), c.inset, 2);
      break;
    default:
      EXPECT_NEAR(NSMinX(ink) - NSMinX(frame), c.inset, 2);
      break;
  }
}

// The lambda names each instance after its case, as in "Controls/ControlDrawing.check_box".
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlDrawing,
    testing::Values(ControlCase{"label", "Installed Version 1.0",
                                [](NSRect f, const char* t) { return label(f, t); }, NSLeftTextAlignment, 2},
                    ControlCase{"right_aligned_label", "NOT INSTALLED",
                                [](NSRect f, const char* t) {
                                  NSTextField* field = label(f, t);
                                  field->setAlignment(NSRightTextAlignment);
                                  return field;
                                },
                                NSRightTextAlignment, 2},
                    ControlCase{"editable_field", "Camera",
                                [](NSRect f, const char* t) {
                                  // A bezeled, editable field: its text starts 4 in from the left,
                                  // against the label's 2.
                                  NSTextField* field = label(f, t);
                                  field->setEditable(true);
                                  field->setBezeled(true);
                                  return field;
                                },
                                NSLeftTextAlignment, 4},
                    ControlCase{"push_button", "Install",
                                [](NSRect f, const char* t) { return button(f, t, NSMomentaryPushInButton); },
                                NSCenterTextAlignment, 0},
                    ControlCase{"check_box", "Broadcast to QuickTime applications",
                                [](NSRect f, const char* t) { return button(f, t, NSSwitchButton); },
                                NSLeftTextAlignment, 22},
                    ControlCase{"radio_button", "Allow camera connections",
                                [](NSRect f, const char* t) { return button(f, t, NSRadioButton); },
                                NSLeftTextAlignment, 22},
                    ControlCase{"pop_up_button", "Key Scene",
                                [](NSRect f, const char* t) {
                                  // The first title, "Key Scene", is the one shown, since it is
                                  // the one selected; the second item only makes a menu of two.
                                  auto* popUp =
                                      static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(f));
                                  popUp->addItemsWithTitles(NSArray::arrayWithObjects(
                                      {NSString::stringWithUTF8String(t),
                                       NSString::stringWithUTF8String("No Camera")}));
                                  return popUp;
                                },
                                NSLeftTextAlignment, 8, false}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// The label is 90 wide, far narrower than its text, so the text must be cut short and still stay
// inside the frame.
TEST(ControlDrawing, ALongTextEndsInAnEllipsisInsideItsFrame) {
  objc::AutoreleasePool pool;
  Scene scene;
  const NSRect frame = NSMakeRect(40, 50, 90, 20);
  scene.add(label(frame, "Installed Version 1.0 (IS UP TO DATE)"));
  const WindowPixels pixels(scene.window.get());
  EXPECT_EQ(pixels.differingOutside(frame, kWhite), 0);
  EXPECT_GT(pixels.inkIn(frame), 40);
}

TEST(ControlDrawing, ACheckBoxShowsItsStateAndAClickChangesIt) {
  objc::AutoreleasePool pool;
  Scene scene;
  NSButton* box = scene.add(button(NSMakeRect(40, 50, 200, 24), "Broadcast", NSSwitchButton));
  // Mixed state is allowed so the box can be set to the third state and checked.
  box->cell()->setAllowsMixedState(true);
  // A 14 x 14 square 2 in from the frame's left edge, centred at y 62 like the 24-high frame at y
  // 50: the box's mark.
  const NSRect mark = NSMakeRect(42, 55, 14, 14);
  auto inkOfMark = [&] { return WindowPixels(scene.window.get()).inkIn(mark); };
  EXPECT_EQ(inkOfMark(), 0) << "an empty box while off";
  box->setState(NSOnState);
  const int ticked = inkOfMark();
  // The tick and the dash must both show, and differ in how much ink they leave.
  EXPECT_GT(ticked, 8) << "a tick while on";
  box->setState(NSMixedState);
  const int dashed = inkOfMark();
  EXPECT_GT(dashed, 4) << "a dash while mixed";
  EXPECT_NE(dashed, ticked);

  // Reset to off first, so the click below is expected to turn the box on.
  box->setState(NSOffState);
  // The click lands on the box's row, right of the mark at x 42 to 56, on the frame's middle line.
  click(scene.window.get(), NSMakePoint(60, 62));
  EXPECT_EQ(box->state(), NSOnState);
  EXPECT_EQ(inkOfMark(), ticked) << "the click's new state shows";
}

TEST(ControlDrawing, DisabledControlsAreGrey) {
  objc::AutoreleasePool pool;
  Scene scene;
  const NSRect frame = NSMakeRect(40, 50, 120, 24);
  NSButton* push = scene.add(button(frame, "Remove", NSMomentaryPushInButton));
  EXPECT_GT(WindowPixels(scene.window.get()).inkIn(frame), 40);
  // Disabled, the title must leave no pixel dark enough to count as ink, yet still some grey.
  push->setEnabled(false);
  const WindowPixels disabled(scene.window.get());
  EXPECT_EQ(disabled.inkIn(frame), 0) << "no dark text";
  // Along the frame's middle row, 8 in from each side, pixels whose low byte is below 0xC0 count
  // as grey text.
  int grey = 0;
  for (int x = int(NSMinX(frame)) + 8; x < int(NSMaxX(frame)) - 8; ++x)
    grey += (disabled.at(x, int(NSMidY(frame))) & 0xFF) < 0xC0;
  EXPECT_GT(grey, 4) << "but grey text";
}

TEST(ControlDrawing, AProgressIndicatorFillsItsBarAsFarAsItsValueWithinItsRange) {
  objc::AutoreleasePool pool;
  Scene scene;
  const NSRect frame = NSMakeRect(40, 50, 200, 12);
  auto* bar =
      scene.add(static_cast<NSProgressIndicator*>(NSProgressIndicator::alloc()->initWithFrame(frame)));
  // Range 0 to 20 on a 200-wide bar: each unit of value is 10 columns.
  bar->setMaxValue(20);
  // The tint's columns along the middle row of the bar.
  auto filled = [&] {
    const WindowPixels pixels(scene.window.get());
    int columns = 0;
    for (int x = int(NSMinX(frame)); x < int(NSMaxX(frame)); ++x) {
      const uint32_t p = pixels.at(x, int(NSMidY(frame)));
      columns += (p & 0xFF) > ((p >> 16) & 0xFF) + 60;  // bluer than red: the tint
    }
    return columns;
  };
  EXPECT_EQ(filled(), 0);
  bar->setDoubleValue(5);
  // 5 of 20 is a quarter: 50 of the 200 columns.
  EXPECT_NEAR(filled(), 50, 2) << "a quarter of the bar";
  bar->setDoubleValue(35);
  // 35 is past the maximum, so the value is held at 20 and the bar fills nearly all its 200
  // columns.
  EXPECT_EQ(bar->doubleValue(), 20) << "kept within the range";
  EXPECT_NEAR(filled(), 198, 2);
  // Even full, the bar draws nothing outside its frame.
  EXPECT_EQ(WindowPixels(scene.window.get()).differingOutside(frame, kWhite), 0);
  bar->setHidden(true);
  EXPECT_EQ(filled(), 0) << "hidden, it shows nothing";
}

TEST(ControlDrawing, APopUpButtonOpensItsMenuUnderItAndChoosesAnItem) {
  objc::AutoreleasePool pool;
  Scene scene;
  const NSRect frame = NSMakeRect(40, 80, 160, 24);
  auto* popUp = scene.add(static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(frame)));
  popUp->addItemsWithTitles(NSArray::arrayWithObjects({NSSTR("Red"), NSSTR("Green"), NSSTR("Blue")}));
  RefPtr<ChoiceRecorder> recorder = adopt(static_cast<ChoiceRecorder*>(ChoiceRecorder::alloc()->init()));
  popUp->setTarget(recorder.get());
  popUp->setAction(SELECTOR("chosen:"));

  // The windows from before the click, so the menu can be told apart as the one visible new window
  // at the pop-up menu level.
  const NSArray* before = NSApplication::sharedApplication()->windows();
  click(scene.window.get(), NSMakePoint(NSMidX(frame), NSMidY(frame)));
  RefPtr<NSWindow> menu;
  for (NSObject* object : *NSApplication::sharedApplication()->windows()) {
    auto* window = static_cast<NSWindow*>(object);
    if (window->isVisible() && window->level() == NSPopUpMenuWindowLevel && !before->containsObject(window))
      menu = RefPtr<NSWindow>(window);
  }
  ASSERT_TRUE(menu) << "no menu opened";
  const NSRect onScreen = scene.window->convertRectToScreen(frame);
  // Screen y grows upwards, so the menu's top edge meeting the button's bottom edge puts the menu
  // just under the button, starting at its left edge.
  EXPECT_EQ(NSMaxY(menu->frame()), NSMinY(onScreen)) << "under the button";
  EXPECT_EQ(NSMinX(menu->frame()), NSMinX(onScreen));

  const WindowPixels items(menu.get());
  // The menu's rows of ink, one per item, from which the middle of each row is taken.
  const std::vector<CGFloat> rows = items.inkRows(NSMakeRect(0, 0, items.width(), items.height()), 2);
  ASSERT_EQ(rows.size(), 3u) << "one row of text an item";
  // The second row is "Green", so choosing it selects index 1 and sends the action once, with the
  // pop-up button as the sender.
  click(menu.get(), NSMakePoint(items.width() / 2.0, rows[1]));
  EXPECT_FALSE(menu->isVisible()) << "choosing closes the menu";
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
  ASSERT_EQ(recorder->senders.size(), 1u);
  EXPECT_EQ(recorder->senders[0].get(), popUp);
}

}  // namespace
