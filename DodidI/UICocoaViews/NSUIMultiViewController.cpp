/*
 * Keeps a set of views keyed by their titles, shows one of them inside a placeholder view, and
 * keeps a switching control (pop-up or segmented) listing the same titles. The title-to-view
 * dictionary is made lazily, at the first awakeFromNib or add. It is seeded with the placeholder's
 * initial view, and from then on the controller observes language changes so it can re-key its
 * views under their new titles. Selecting a view hides the previous one and shows the new one. The
 * control reports a user's choice through multiViewSwitchingControlSelectionChanged, and the
 * controller pushes the list and the selection back through refreshSwitchingControlList. Titles
 * come only from NSUIMultiViewTitleOf, so a view without a title can never join.
 */
#include "NSUIMultiViewController.h"

#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNotificationCenter.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "NSUIMultiViewClientViewHolder.h"
#include "NSUIMultiViewPopUpButton.h"
#include "NSUIMultiViewSegmentedControl.h"
#include "NSUIViewNibbler.h"

// The name of the language-change notification. The controller observes it from
// createViewDictionaryOnce until its destructor.
NSString* const UILocalLanguageControllerDidChangeLanguageNotification =
    NSSTR("UILocalLanguageControllerDidChangeLanguage");

int import_NSUIMultiViewController() {
  // Nonzero only when every import reports nonzero. Because && stops at the first zero, the
  // imports after a failing one are not called.
  return import_NSUIMultiViewClientViewHolder() && import_NSUIMultiViewPopUpButton() &&
         import_NSUIMultiViewSegmentedControl() && import_NSUIViewPlaceholder();
}

OBJC_CLASS_DEFINE(NSUIMultiViewController)
NS_PROPERTIES(NSUIMultiViewController,
              NS_PROPERTY("multiViewPlaceholder", &NSUIMultiViewController::multiViewPlaceholder,
                          &NSUIMultiViewController::setMultiViewPlaceholder),
              NS_PROPERTY("multiViewSwitchingControl", &NSUIMultiViewController::multiViewSwitchingControl,
                          &NSUIMultiViewController::setMultiViewSwitchingControl))
OBJC_METHODS(NSUIMultiViewController,
             OBJC_METHOD("multiViewSwitchingControlSelectionChanged:",
                         &NSUIMultiViewController::multiViewSwitchingControlSelectionChanged),
             OBJC_METHOD("addSenderToMultiViewList:", &NSUIMultiViewController::addSenderToMultiViewList),
             OBJC_METHOD("languageSettingsChangedRefreshTitles:",
                         &NSUIMultiViewController::languageSettingsChangedRefreshTitles))

NSString* NSUIMultiViewTitleOf(NSView* view) {
  // A view speaking protocol_MultiViewClient is asked first. So a class that is also a nibbler
  // gets its client title, not its class name.
  if (auto* client = dynamic_cast<protocol_MultiViewClient*>(view)) return client->multiViewTitle();
  if (auto* nibbler = NSDynamicCast<NSUIViewNibbler>(view)) return nibbler->multiViewTitle();
  // Any other view has no title, so addMultiView_selectView refuses it and the dictionary can
  // never hold it.
  return nullptr;
}

// A null mMultiViewsByTitle means the dictionary is not made yet. Most lookups check for this and
// answer null, false or an empty array.
NSObject* NSUIMultiViewController::init() {
  mMultiViewPlaceholder = nullptr;
  mMultiViewSwitchingControl = nullptr;
  mMultiViewsByTitle = nullptr;
  mSelectedMultiView = nullptr;
  return this;
}

NSUIMultiViewController::~NSUIMultiViewController() {
  // The language notification must not reach a controller that is gone.
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  mMultiViewPlaceholder = nullptr;
  mMultiViewSwitchingControl = nullptr;
  mMultiViewsByTitle = nullptr;
  mSelectedMultiView = nullptr;
}

// The dictionary, seeded with the initial view, is made before the control is refreshed. So the
// control's first list already holds the initial view's title when it has one.
void NSUIMultiViewController::awakeFromNib() {
  createViewDictionaryOnce();
  refreshSwitchingControlList(selectedMultiViewTitle());
}

void NSUIMultiViewController::createViewDictionaryOnce() {
  // Only the first call does any work, so the language observer is registered just once however
  // many adds and awakes follow.
  if (mMultiViewsByTitle) return;
  mMultiViewsByTitle = RefPtr<NSMutableDictionary>(NSMutableDictionary::dictionary());
  mSelectedMultiView = nullptr;
  // The placeholder's initial view becomes the selection without being hidden or redrawn. With no
  // placeholder, no initial view or no title, nothing is selected.
  if (NSView* initial = defaultMultiView()) {
    if (NSString* title = NSUIMultiViewTitleOf(initial)) {
      mMultiViewsByTitle->setObject_forKey(initial, title);
      mSelectedMultiView = RefPtr<NSView>(initial);
    }
  }
  // A null object means a change posted by any sender reaches
  // languageSettingsChangedRefreshTitles.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      this, SELECTOR("languageSettingsChangedRefreshTitles:"),
      UILocalLanguageControllerDidChangeLanguageNotification, nullptr);
}

NSView* NSUIMultiViewController::multiViewWithTitle(NSString* title) {
  // Null before the dictionary exists, for a null title, or when the stored object is not an
  // NSView.
  if (!mMultiViewsByTitle || !title) return nullptr;
  return NSDynamicCast<NSView>(mMultiViewsByTitle->objectForKey(title));
}

bool NSUIMultiViewController::selectViewWithMultiViewTitle(NSString* title) {
  // The local RefPtr keeps the view alive while the previous selection is swapped out. An unknown
  // title returns false before the control or any view is touched.
  RefPtr<NSView> view(multiViewWithTitle(title));
  if (!view) return false;
  // The control's answer is ignored. A control that lacks the title still leaves the view selected
  // here.
  setSwitchingControlSelection(title);
  // Reselecting the current view skips the hiding but still shows and redraws it.
  if (view.get() != mSelectedMultiView.get()) {
    if (mSelectedMultiView) {
      mSelectedMultiView->setHidden(true);
      mSelectedMultiView->setNeedsDisplay(false);
    }
    mSelectedMultiView = view;
  }
  mSelectedMultiView->setHidden(false);
  mSelectedMultiView->setNeedsDisplay(true);
  if (NSUIViewPlaceholder* placeholder = multiViewPlaceholder()) {
    // The placeholder's superview is redrawn too, so the area left by the hidden view is
    // repainted.
    if (NSView* superview = placeholder->superview()) superview->setNeedsDisplay(true);
  }
  return true;
}

bool NSUIMultiViewController::addMultiView_selectView(NSView* view, bool select) {
  createViewDictionaryOnce();
  if (!view) return false;
  RefPtr<NSString> title(NSUIMultiViewTitleOf(view));
  // The first view under a title wins. A second view with the same title is refused with false and
  // is not installed.
  if (!title || mMultiViewsByTitle->objectForKey(title.get())) return false;
  mMultiViewsByTitle->setObject_forKey(view, title.get());
  if (NSUIViewPlaceholder* placeholder = multiViewPlaceholder()) placeholder->installView(view);
  if (select) {
    refreshSwitchingControlList(title.get());
    // The control and the placeholder show the same view: the one just added.
    selectViewWithMultiViewTitle(title.get());
  } else {
    refreshSwitchingControlList(selectedMultiViewTitle());
  }
  // Every added view except the selected one is hidden. For example, adding "B" unselected while
  // "A" is shown installs B, refreshes the control with "A", then hides B until it is chosen.
  if (view != mSelectedMultiView.get()) view->setHidden(true);
  return true;
}

void NSUIMultiViewController::addSenderToMultiViewList(NSObject* sender) {
  // A sender that is not an NSView reaches addView as null.
  addView(NSDynamicCast<NSView>(sender));
}

bool NSUIMultiViewController::selectMultiView(NSView* view) {
  if (!view) return false;
  // A member is selected again under its current title. A non-member is added and selected, which
  // fails for a null or untitled view or a title already taken.
  if (isViewMember(view)) return selectViewWithMultiViewTitle(NSUIMultiViewTitleOf(view));
  return addMultiView_selectView(view, true);
}

bool NSUIMultiViewController::isViewMember(NSView* view) {
  // allKeysForObject matches values with isEqual:. Before the dictionary exists, the miss is
  // reported and the answer is false.
  NSArray* keys = mMultiViewsByTitle ? mMultiViewsByTitle->allKeysForObject(view) : nullptr;
  if (!keys) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : keysForView");
    return false;
  }
  return keys->count() > 0;
}

void NSUIMultiViewController::refreshSelectedMultiView() {
  // Hiding and showing again forces the view to redisplay. The local RefPtr holds it through the
  // four calls.
  RefPtr<NSView> view = mSelectedMultiView;
  if (!view) return;
  view->setNeedsDisplay(false);
  view->setHidden(true);
  view->setHidden(false);
  view->setNeedsDisplay(true);
}

protocol_MultiViewSwitchingControl* NSUIMultiViewController::control() const {
  // Null when no switching control is set or when it does not speak
  // protocol_MultiViewSwitchingControl.
  return dynamic_cast<protocol_MultiViewSwitchingControl*>(multiViewSwitchingControl());
}

NSString* NSUIMultiViewController::switchingControlSelection() const {
  protocol_MultiViewSwitchingControl* c = control();
  return c ? c->selectedMultiViewTitle() : nullptr;
}

bool NSUIMultiViewController::setSwitchingControlSelection(NSString* title) {
  protocol_MultiViewSwitchingControl* c = control();
  return c && c->setSelectedMultiViewTitle(title);
}

void NSUIMultiViewController::refreshSwitchingControlList(NSString* title) {
  // Holds the control while it refreshes, because a segmented control calls back into this
  // controller during the refresh.
  RefPtr<NSObject> keep(multiViewSwitchingControl());
  if (protocol_MultiViewSwitchingControl* c = control()) c->refreshMultiViewTitlesWithSelection(title);
}

void NSUIMultiViewController::multiViewSwitchingControlSelectionChanged(NSObject*) {
  // A control with no selection, or with a title that has no view, makes the selection fail, and
  // the failure is reported.
  if (!selectViewWithMultiViewTitle(switchingControlSelection())) {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__,
                             " code : [self selectViewWithMultiViewTitle:[self switchingControlSelection]]");
  }
}

void NSUIMultiViewController::languageSettingsChangedRefreshTitles(NSNotification*) {
  // The views are re-keyed first, so the refresh lists the new titles and selects the selected
  // view's new title.
  refreshViewDictionaryForLocalization();
  refreshSwitchingControlList(selectedMultiViewTitle());
}

void NSUIMultiViewController::refreshViewDictionaryForLocalization() {
  if (!mMultiViewsByTitle) return;
  // Builds a fresh dictionary keyed by each view's current title. Views whose title is now null
  // drop out, and views that now share a title keep only the one stored last. mSelectedMultiView
  // is left as it is.
  RefPtr<NSMutableDictionary> renamed(NSMutableDictionary::dictionary());
  for (NSObject* object : *mMultiViewsByTitle->allValues()) {
    auto* view = static_cast<NSView*>(object);
    if (NSString* title = NSUIMultiViewTitleOf(view)) renamed->setObject_forKey(view, title);
  }
  mMultiViewsByTitle = renamed;
}

NSArray* NSUIMultiViewController::switchingMultiViewList() {
  // The views in dictionary order, not sorted. An empty array is returned before the dictionary
  // exists.
  return mMultiViewsByTitle ? mMultiViewsByTitle->allValues() : NSArray::array();
}

NSArray* NSUIMultiViewController::switchingMultiViewTitleList() {
  if (!mMultiViewsByTitle) return NSArray::array();
  // Sorted case-insensitively, so "beta", "Alpha", "gamma" come out as "Alpha", "beta", "gamma".
  // The segmented control uses this order for its segments.
  return mMultiViewsByTitle->allKeys()->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
    return static_cast<NSString*>(a)->caseInsensitiveCompare(static_cast<NSString*>(b));
  });
}

NSView* NSUIMultiViewController::defaultMultiView() const {
  NSUIViewPlaceholder* placeholder = multiViewPlaceholder();
  // The view in the placeholder's installThisView outlet, or null without a placeholder.
  return placeholder ? placeholder->initialView() : nullptr;
}

NSString* NSUIMultiViewController::selectedMultiViewTitle() const {
  // Worked out again from the view each time, so after a language change it gives the new title.
  return mSelectedMultiView ? NSUIMultiViewTitleOf(mSelectedMultiView.get()) : nullptr;
}
