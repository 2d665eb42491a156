/*
 * Both initialisers record the default nib name that the class-side classNibName gives for the
 * object's actual class. awakeFromNib reads the mConstructed counter to tell the first awake from
 * later ones. instantiateObjectGraphWithNibName bumps the counter before loading, so the awake
 * sent by the loaded nib goes to awakeFromNibbler, and it keeps the nib's top-level objects in
 * mTopLevelObjects. The static helpers place a window relative to a view in screen coordinates.
 */
#include "NSUIViewNibbler.h"

#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <objc/ClassMethods.h>

// Always 1.
int import_NSUIViewNibbler() { return 1; }

OBJC_CLASS_DEFINE(NSUIViewNibbler)
NS_PROPERTIES(NSUIViewNibbler,
              NS_PROPERTY("nibblerSubView", &NSUIViewNibbler::nibblerSubView,
                          &NSUIViewNibbler::setNibblerSubView),
              NS_PROPERTY("nibblerController", &NSUIViewNibbler::nibblerController,
                          &NSUIViewNibbler::setNibblerController),
              NS_PROPERTY("defaultNibName", &NSUIViewNibbler::defaultNibName,
                          &NSUIViewNibbler::setDefaultNibName))

NSString* NSUIViewNibbler::Meta::classNibName(Class cls) const {
  // The class's own name as a UTF-8 string, so a subclass named Foo loads the nib named Foo.
  return NSString::stringWithUTF8String(class_getName(cls));
}

NSUIViewNibbler::~NSUIViewNibbler() {
  // Releasing the top-level objects lets go of the nib's objects that only this array held.
  setTopLevelObjects(nullptr);
  setNibblerSubView(nullptr);
  setNibblerController(nullptr);
  setDefaultNibName(nullptr);
}

NSView* NSUIViewNibbler::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nullptr;
  // Taken from the runtime class, so each subclass defaults to its own nib.
  mDefaultNibName = RefPtr<NSString>(classDefaultNibName());
  deferConstructionUntilXcodePropertiesSet();
  return this;
}

NSObject* NSUIViewNibbler::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nullptr;
  mDefaultNibName = RefPtr<NSString>(classDefaultNibName());
  deferConstructionUntilXcodePropertiesSet();
  return this;
}

NSString* NSUIViewNibbler::classDefaultNibName() const {
  // objc::classMethods reaches the Meta of the runtime class, so a subclass's classNibName
  // override answers.
  return objc::classMethods<NSUIViewNibbler>(classObject()).classNibName(classObject());
}

void NSUIViewNibbler::awakeFromNib() {
  // Zero means no load has been attempted. A class that refuses to instantiate leaves the counter
  // at zero, so a later awake tries again.
  if (mConstructed == 0) {
    constructWithDefaultNibName();
  } else {
    awakeFromNibbler();
  }
}

void NSUIViewNibbler::constructWithDefaultNibName() {
  RefPtr<NSString> name = mDefaultNibName;
  // With no name nothing loads. setDefaultNibName(nullptr) therefore turns loading off.
  if (!name) return;
  if (!instantiateObjectGraphWithNibName(name.get()) || !nibblerSubView()) return;
  installNibblerSubView();
}

bool NSUIViewNibbler::instantiateObjectGraphWithNibName(NSString* name) {
  // A refusing class returns here before the counter is bumped.
  if (!objc::classMethods<NSUIViewNibbler>(classObject()).shouldInstantiateOnThisVersionOfOSX(classObject()))
    return false;
  // Bumped before the load, because the loaded nib sends its awakeFromNib to this owner while the
  // load is still running.
  ++mConstructed;
  // Keeps this view alive for the whole load.
  RefPtr<NSUIViewNibbler> self(this);
  try {
    // A null bundle makes NSNib look in the main bundle.
    RefPtr<NSNib> nib = adopt(NSNib::alloc()->initWithNibNamed_bundle(name, nullptr));
    if (!nib) return false;
    NSArray* objects = nullptr;
    if (!nib->instantiateNibWithOwner_topLevelObjects(this, &objects)) return false;
    // The top-level objects are kept because the subview and controller outlets are weak. Without
    // this array they could be released at once.
    setTopLevelObjects(objects);
  } catch (const NSException::Raised& raised) {
    NSLog(NSSTR("NSUIViewNibbler::instantiateObjectGraphWithNibName:%@ exception:%@\n"), name,
          raised.exception());
    return false;
  }
  // True only when the nib filled the nibblerSubView outlet.
  return nibblerSubView() != nullptr;
}

bool NSUIViewNibbler::installNibblerSubView() {
  RefPtr<NSView> subview = mNibblerSubView.get();
  if (!subview) return false;
  addSubview(subview.get());
  logView_withName(subview.get(), NSSTR("self.nibblerView"));
  // Passing the subview's own size as the old superview size lets its autoresizing mask fit it to
  // this view.
  subview->resizeWithOldSuperviewSize(subview->frame().size);
  subview->setNeedsDisplay(true);
  return true;
}

void NSUIViewNibbler::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // NSView::setFrameSize resizes the subview through autoresizing. The subview is then marked for
  // redrawing.
  if (RefPtr<NSView> subview = mNibblerSubView.get()) subview->setNeedsDisplay(true);
}

void NSUIViewNibbler::centerWindowAboveNibblerSubView(NSWindow* window) {
  centerWindow_horizontallyPositionedAboveView(window, nibblerSubView());
}

// The class name, not localised, so a language refresh leaves this title unchanged.
NSString* NSUIViewNibbler::multiViewTitle() const { return NSString::stringWithUTF8String(className()); }

void NSUIViewNibbler::setTopLevelObjects(NSArray* objects) { mTopLevelObjects = RefPtr<NSArray>(objects); }

void NSUIViewNibbler::setDefaultNibName(NSString* name) {
  // A copy is kept, so later changes to a mutable string that was passed in cannot change the
  // name.
  mDefaultNibName = RefPtr<NSString>(name ? NSString::stringWithString(name) : nullptr);
}

namespace {

// The view's bounds on screen.
NSRect screenRectOf(NSView* view) {
  // View coordinates go to window coordinates, then to screen coordinates. With no window, the
  // window coordinates are returned unchanged.
  NSRect base = view->convertRectToBase(view->bounds());
  NSWindow* window = view->window();
  return window ? window->convertRectToScreen(base) : base;
}

}  // namespace

// For example, a view whose bottom-left corner is at (100, 500) on screen and a window 200 high
// give the origin (100, 300). The window's top edge then meets the view's bottom.
void NSUIViewNibbler::alignWindowTopLeft_directlyBelowView(NSWindow* window, NSView* view) {
  if (!window || !view) return;
  const CGFloat height = window->frame().size.height;
  const NSRect onScreen = screenRectOf(view);
  window->setFrameOrigin(NSMakePoint(onScreen.origin.x, onScreen.origin.y - height));
}

// For example, a view at x 100 that is 300 wide and a window 100 wide give x = 100 + (300 − 100) /
// 2 = 200. The window's y is kept.
void NSUIViewNibbler::centerWindow_horizontallyPositionedAboveView(NSWindow* window, NSView* view) {
  if (!window || !view) return;
  const NSRect frame = window->frame();
  const NSRect onScreen = screenRectOf(view);
  window->setFrameOrigin(
      NSMakePoint(onScreen.origin.x + (onScreen.size.width - frame.size.width) / 2, frame.origin.y));
}
