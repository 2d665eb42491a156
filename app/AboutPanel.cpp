/*
 * Builds the About panel once, as a titled, closable panel of fixed width with four centred lines
 * of text: the name, the versions and two lines of description. show() centres it and brings it to
 * the front as the key window.
 */
#include "AboutPanel.h"

#include <AppKit/NSFont.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSTextField.h>

#include "AppController.h"

namespace AboutPanel {

namespace {

constexpr CGFloat kWidth = 420;

void addLine(NSView* content, NSString* text, CGFloat y, NSFont* font) {
  NSTextField* line = NSTextField::labelWithString(text);
  // Each line is 420 - 32 = 388 points wide and 20 high, with 16-point margins, at height y
  // measured from the bottom of the content view.
  line->setFrame(NSMakeRect(16, y, kWidth - 32, 20));
  line->setAlignment(NSCenterTextAlignment);
  line->setFont(font);
  content->addSubview(line);
}

}  // namespace

NSPanel* panel() {
  // The static is built on the first call only and never released; setReleasedWhenClosed(false)
  // keeps closing from freeing it, so later calls show the same panel.
  static NSPanel* const made = [] {
    auto* about = static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, kWidth, 150), NSTitledWindowMask | NSClosableWindowMask, NSBackingStoreBuffered,
        false));
    about->setTitle(NSSTR("About Moxicam"));
    about->setReleasedWhenClosed(false);
    NSView* content = about->contentView();
    // AppKit counts y upward from the bottom, so 110, 84, 52 and 32 in the 150-high content view
    // stack the lines from the top down.
    addLine(content, NSSTR("Moxicam"), 110, NSFont::boldSystemFontOfSize(16));
    addLine(content,
            NSString::stringWithFormat(NSSTR("Version %s (Moxicam project %s)"),
                                       AppController::kApplicationVersion, MOXICAM_VERSION),
            84, NSFont::systemFontOfSize(12));
    addLine(content, NSSTR("Eight key channels of cameras, published to other programs"), 52,
            NSFont::systemFontOfSize(12));
    addLine(content, NSSTR("as a camera, as audio devices and as frames on UDP port 30100."), 32,
            NSFont::systemFontOfSize(12));
    return about;
  }();
  return made;
}

void show(NSObject* sender) {
  NSPanel* about = panel();
  about->center();
  about->makeKeyAndOrderFront(sender);
}

}  // namespace AboutPanel
