/*
 * An image view whose value is a reference to a picture rather than the picture. Dropped URLs pass
 * through `droppedURL` to the path or URL setters. Those setters reach `setContents_type`, which
 * stores the reference, loads its picture, syncs the presets pop-up and shows the picture. A web
 * URL is loaded on a global queue by `fetchImageOfURL`. The result is handed back on the main
 * queue to `showFetchedImage`, which shows it only if the same URL is still the reference. The
 * presets menu is filled from resource names, and each item calls `setImageNamedBySenderTitle`,
 * which sets the name parameter. An image set directly drops the reference.
 */
#include "NSUIImageViewParam.h"

#include <AppKit/NSButton.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSPasteboard.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLHandle.h>
#include <dispatch/dispatch.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "NSMenuItem_mutex_NSMenu.h"

int import_NSUIImageViewParam() {
  import_NSMenuItem_mutex_NSMenu();
  return import_category_NSUIDropViewParam();
}

OBJC_CLASS_DEFINE(NSUIImageViewParam)
OBJC_METHODS(NSUIImageViewParam,
             OBJC_METHOD("setImageNamedBySenderTitle:", &NSUIImageViewParam::setImageNamedBySenderTitle))
NS_PROPERTIES(NSUIImageViewParam,
              NS_PROPERTY("outletPresets", &NSUIImageViewParam::outletPresets,
                          &NSUIImageViewParam::setOutletPresets),
              NS_PROPERTY("contentsURLDelegate", &NSUIImageViewParam::contentsURLDelegate,
                          &NSUIImageViewParam::setContentsURLDelegate))

NSUIImageViewParam::~NSUIImageViewParam() = default;

void NSUIImageViewParam::awakeFromNib() {
  NSImageView::awakeFromNib();
  // Only the URL pasteboard type is registered; dropped files arrive as file URLs.
  registerForDraggedTypes(NSArray::arrayWithObject(NSURLPboardType));
}

NSURL* NSUIImageViewParam::droppedURL(NSDraggingInfo* drag) {
  // A drag that starts from this view gives no URL, so it goes to the image view's own handling.
  if (!drag || drag->draggingSource() == this) return nullptr;
  return NSPasteboardSupport::URLFromPasteboard(drag->draggingPasteboard());
}

NSDragOperation NSUIImageViewParam::draggingEntered(NSDraggingInfo* drag) {
  // A URL drag is offered as a copy; every other drag is left to the image view.
  if (droppedURL(drag)) return NSDragOperationCopy;
  return NSImageView::draggingEntered(drag);
}

bool NSUIImageViewParam::performDragOperation(NSDraggingInfo* drag) {
  NSURL* url = droppedURL(drag);
  if (!url) return NSImageView::performDragOperation(drag);
  // A reference is held across the setter, which sends the action.
  RefPtr<NSUIImageViewParam> keep(this);
  if (url->isFileURL()) {
    // A file URL is stored as a path; any other URL goes through the URL setter.
    setPathParamValue(this, url->path());
  } else {
    // The URL setter may swap in the delegate's cached file or, for text it cannot parse, change
    // nothing. The drop is reported as done either way.
    setURLParamValue(this, url->absoluteString());
  }
  return true;
}

RefPtr<NSImage> NSUIImageViewParam::imageForContents(NSString* contents, NSUIDropViewParamContentsType type) {
  switch (type) {
    case kNSUIDropViewParamURL: {
      NSURL* url = contents ? NSURL::URLWithString(contents) : nullptr;
      // Only file URLs are loaded here. A web URL answers null, and the view shows nothing until
      // the fetch completes.
      if (!url || !url->isFileURL()) return nullptr;
      return adopt(NSImage::alloc()->initWithContentsOfURL(url));
    }
    case kNSUIDropViewParamPath:
      return contents ? adopt(NSImage::alloc()->initWithContentsOfFile(contents)) : nullptr;
    case kNSUIDropViewParamName:
      // `imageNamed` hands back an object the caller does not own, so the `RefPtr` retains it
      // rather than adopting it.
      return RefPtr<NSImage>(contents ? NSImage::imageNamed(contents) : nullptr);
    default:
      // The None kind shows an empty image rather than no image.
      return adopt(static_cast<NSImage*>(NSImage::alloc()->init()));
  }
}

void NSUIImageViewParam::setContents_type(NSObject* contents, NSUIDropViewParamContentsType type) {
  NSString* reference = NSDynamicCast<NSString>(contents);
  // The reference is stored as a copy, so later edits to the caller's string do not change it.
  mContents.set(reference ? NSString::stringWithString(reference) : nullptr);
  mContentsType = type;
  RefPtr<NSImage> image = imageForContents(reference, type);
  // Must come after `mContentsType` is set, because the presets sync reads it.
  updatePresetsSelection();
  // The base `setImage` is called directly, because this class's override would clear the
  // reference that was just stored.
  NSImageView::setImage(image.get());
  NSURL* url = type == kNSUIDropViewParamURL && reference ? NSURL::URLWithString(reference) : nullptr;
  // A web URL is fetched only after the null image has been shown.
  if (url && !url->isFileURL()) fetchImageOfURL(url);
}

void NSUIImageViewParam::fetchImageOfURL(NSURL* url) {
  // A weak reference means the pending load does not keep the well alive; if the well is freed
  // first, the result is dropped.
  WeakPtr<NSUIImageViewParam> weakSelf(this);
  RefPtr<NSURL> address(url);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weakSelf, address] {
    objc::AutoreleasePool pool;
    // The load blocks this background thread, not the main thread.
    NSURLHandle* handle = address->URLHandleUsingCache(true);
    RefPtr<NSData> data(handle ? handle->resourceData() : nullptr);
    // With no handle there is no data, and the failure is a fixed message.
    RefPtr<NSString> failure(handle ? handle->failureReason() : NSSTR("the URL cannot be loaded"));
    // With neither data nor a failure reason, the load is reported as empty.
    if (!data && !failure) failure = RefPtr<NSString>(NSSTR("the resource is empty"));
    RefPtr<NSString> reference(address->absoluteString());
    // The result goes back to the main queue, where the view may be touched.
    dispatch_async(dispatch_get_main_queue(), [weakSelf, reference, data, failure] {
      if (RefPtr<NSUIImageViewParam> self = weakSelf.get())
        self->showFetchedImage(reference.get(), data.get(), failure.get());
    });
  });
}

void NSUIImageViewParam::showFetchedImage(NSString* reference, NSData* data, NSString* failure) {
  RefPtr<NSImage> image = data ? adopt(NSImage::alloc()->initWithData(data)) : nullptr;
  // Data that does not decode as an image is reported as no picture.
  if (!image && !failure) failure = NSSTR("the resource is no picture");
  if (failure) NSLog(NSSTR("NSUIImageViewParam: no picture from %@: %@\n"), reference, failure);
  // A reference set since the fetch began is the one that shows.
  NSString* current = mContents.get();
  // The reference is compared by its URL text, so a late result for an older URL never replaces
  // the current picture.
  if (mContentsType != kNSUIDropViewParamURL || !current || !current->isEqualToString(reference)) return;
  // The base `setImage` keeps the stored reference intact.
  if (image) NSImageView::setImage(image.get());
}

void NSUIImageViewParam::updatePresetsSelection() {
  NSPopUpButton* presets = outletPresets();
  NSMenu* menu = presets ? presets->menu() : nullptr;
  if (!menu) return;
  if (mContentsType == kNSUIDropViewParamName) {
    // Passing false avoids sending the item's action, which would set the name again.
    mutex_NSMenu::selectExclusiveTitle_performAction(menu, mContents.get(), false);
  } else {
    mutex_NSMenu::setNoneSelected(menu);
  }
}

void NSUIImageViewParam::clearContents() {
  mContents.set(nullptr);
  mContentsType = kNSUIDropViewParamNone;
  // The base `setImage` is used here, because the override calls this method.
  NSImageView::setImage(nullptr);
}

void NSUIImageViewParam::setImage(NSImage* image) {
  // The reference is cleared first; a null image leaves the well empty.
  clearContents();
  if (image) NSImageView::setImage(image);
}

void NSUIImageViewParam::setImageNamedBySenderTitle(NSObject* sender) {
  NSString* title = nullptr;
  if (auto* item = NSDynamicCast<NSMenuItem>(sender)) {
    title = item->title();
  } else if (auto* button = NSDynamicCast<NSButton>(sender)) {
    title = button->title();
  }
  // A sender that is neither a menu item nor a button gives a null title. The result is a null
  // name, no image, and the action is still sent.
  setNameParamValue(this, title);
}

NSMenu* NSUIImageViewParam::removeAllCurrentPresetMenuItems() {
  NSPopUpButton* presets = outletPresets();
  NSMenu* menu = presets ? presets->menu() : nullptr;
  // Items are then removed from the end until only item 0, the pop-up's title item, is left; for
  // example, 5 items become 1.
  if (!menu) return nullptr;
  while (menu->numberOfItems() > 1) menu->removeItemAtIndex(menu->numberOfItems() - 1);
  return menu;
}

void NSUIImageViewParam::setPresetsMenuResourceFileNames(NSArray* names) {
  try {
    NSMenu* menu = removeAllCurrentPresetMenuItems();
    if (!menu || !names) return;
    for (NSUInteger i = 0; i < names->count(); ++i) {
      // A name that is no string ends the list, as the platform's refusal of it would.
      NSString* name = NSDynamicCast<NSString>(names->objectAtIndex(i));
      if (!VERIFY(name)) return;
      NSMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(
          name, sel_registerName("setImageNamedBySenderTitle:"), NSString::string());
      item->setTarget(this);
    }
  } catch (const NSException::Raised&) {
    // The items added so far stay; the rest of the list is given up.
  }
}
