/*
 * Keeps one category's named designs in two layers. The built-ins come from the category's
 * property list in the main bundle, and the feed layer is restored from user defaults under
 * prefsKey and replaced by Atom feed downloads. Lookups merge the layers, with the feed layer
 * winning. refreshFeedDictionaryFromWebWithHTTP starts a background download whose reply arrives
 * on the main thread and replaces the feed layer; with an update URL set, a second download's
 * entries are merged in before the delegate is told. mLock is recursive because locked methods
 * call other locked methods, such as designNames through designDictionary.
 */
#include "NSUIDesignFeed.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSUserDefaults.h>
#include <objc/MethodTable.h>

#include "CoreMachDebug.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "NSUIBookmarksTarget.h"

int import_NSUIDesignFeed() {
  import_NSUIBookmarksTarget();
  import_ATOM_FEED_HTTP_GET();
  import_NSDictionary_PropertyListArchiving();
  return 1;
}

// The completion handlers are registered below by selector name, because the download's reply
// reaches them through performSelectorOnMainThread with these names.
OBJC_CLASS_DEFINE(NSUIDesignFeed)
OBJC_METHODS(NSUIDesignFeed,
             OBJC_METHOD("thread_HTTP_GET_primary_completed:",
                         &NSUIDesignFeed::thread_HTTP_GET_primary_completed),
             OBJC_METHOD("thread_HTTP_GET_secondary_completed:",
                         &NSUIDesignFeed::thread_HTTP_GET_secondary_completed),
             OBJC_METHOD("designDictionaryChanged:", &NSUIDesignFeed::designDictionaryChanged))

namespace {

NSArray* sortedKeys(NSDictionary* dictionary) {
  if (!dictionary) return NSArray::array();
  return dictionary->allKeys()->sortedArrayUsingComparator([](NSObject* a, NSObject* b) {
    // Keys are ordered case-insensitively, so designNames lists "apple" before "Banana".
    return static_cast<NSString*>(a)->caseInsensitiveCompare(static_cast<NSString*>(b));
  });
}

// The entries of a reply that is an Atom feed, none or many: a feed that lists no entries
// withdraws every downloaded design. A reply that is no feed (a maintenance page, say) is
// reported and answers null, so that what was downloaded before stays.
NSDictionary* deliveredEntries(ATOM_FEED_HTTP_GET* request) {
  ATOM_FEED* feed = request->atomFeed();
  const bool replyIsAnAtomFeed = feed && feed->isAtomFeed();
  if (!VERIFY(replyIsAnAtomFeed)) return nullptr;
  return feed->feedEntries();
}

}  // namespace

NSUIDesignFeed* NSUIDesignFeed::designFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category,
                                                                                  NSString* feedURL,
                                                                                  NSString* prefsKey,
                                                                                  NSString* updateURL) {
  auto* feed = static_cast<NSUIDesignFeed*>(alloc())->initFeedWithCategory_feedURL_prefsKey_updateURL(
      category, feedURL, prefsKey, updateURL);
  return feed ? static_cast<NSUIDesignFeed*>(feed->autorelease()) : nullptr;
}

NSUIDesignFeed* NSUIDesignFeed::designFeedWithCategory_feedURL_prefsKey(NSString* category, NSString* feedURL,
                                                                        NSString* prefsKey) {
  return designFeedWithCategory_feedURL_prefsKey_updateURL(category, feedURL, prefsKey, nullptr);
}

NSUIDesignFeed* NSUIDesignFeed::initFeedWithCategory_feedURL_prefsKey_updateURL(NSString* category,
                                                                                NSString* feedURL,
                                                                                NSString* prefsKey,
                                                                                NSString* updateURL) {
  setCategoryName(category);
  setFeedURL(feedURL);
  setPrefsKey(prefsKey);
  // The feed layer is set to an empty dictionary first, so it is never null when no prefsKey is
  // given.
  setFeedDesignDictionary(NSDictionary::dictionary());
  setBuiltinDesignDictionary(builtinDesignsWithCategoryName(category));
  // A missing prefs entry gives an empty feed layer.
  if (prefsKey) setFeedDesignDictionary(designsDictionaryFromPrefs(prefsKey));
  setUpdateURL(updateURL);
  return this;
}

NSDictionary* NSUIDesignFeed::mergedDesignDictionary() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  NSMutableDictionary* merged = NSMutableDictionary::dictionary();
  if (NSDictionary* builtin = builtinDesignDictionary()) merged->addEntriesFromDictionary(builtin);
  // Added second, so a feed design overrides a built-in of the same name: built-ins {A, B} and
  // feed {B, C} give A from the built-ins and B and C from the feed.
  if (NSDictionary* feed = feedDesignDictionary()) merged->addEntriesFromDictionary(feed);
  // An immutable autoreleased snapshot, taken under the lock.
  return static_cast<NSDictionary*>(merged->copy()->autorelease());
}

NSDictionary* NSUIDesignFeed::designDictionary() { return mergedDesignDictionary(); }

NSArray* NSUIDesignFeed::designNames() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  return sortedKeys(designDictionary());
}

NSString* NSUIDesignFeed::feedDesignCodeStringForDesignNamed(NSString* name) {
  if (!name) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mLock);
  NSDictionary* feed = feedDesignDictionary();
  // Only ATOM_FEED_ITEM entries give a code string here. Built-in dictionaries copied into the
  // feed layer by an update fail the cast, and are then found in the built-in layer instead.
  auto* item = feed ? NSDynamicCast<ATOM_FEED_ITEM>(feed->objectForKey(name)) : nullptr;
  NSString* content = item ? item->content() : nullptr;
  return content ? NSString::stringWithString(content) : nullptr;
}

NSString* NSUIDesignFeed::designCodeStringForDesignNamed(NSString* name) {
  // Lookup order is the feed item's content, then a built-in design turned into a script, then a
  // code string holding only the two markers.
  if (NSString* fromFeed = feedDesignCodeStringForDesignNamed(name)) return fromFeed;
  NSDictionary* builtin = builtinDesignDictionary();
  auto* design = builtin && name ? NSDynamicCast<NSDictionary>(builtin->objectForKey(name)) : nullptr;
  if (design) return NSObject_protocol_NSUIBookmarksTarget::scriptFromDictionary(design);
  return NSUIDesignCodes::codeStringFromDictionary(nullptr);
}

NSUIDesignCodes* NSUIDesignFeed::designNamed(NSString* name) {
  // The design's name becomes its title; the identifier is the default one.
  return NSUIDesignCodes::codesWithCodeString_title(designCodeStringForDesignNamed(name), name);
}

void NSUIDesignFeed::refreshFeedDictionaryFromWebWithHTTP() {
  // Returns at once; the feed is fetched on a background thread and the reply comes to
  // thread_HTTP_GET_primary_completed.
  ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(feedURL(), this,
                                                            SELECTOR("thread_HTTP_GET_primary_completed:"));
}

void NSUIDesignFeed::thread_HTTP_GET_primary_completed(ATOM_FEED_HTTP_GET* request) {
  if (!request) return;
  // Keeps the finished request, which holds the downloaded feed.
  setHttp_get(request);
  NSDictionary* entries = deliveredEntries(request);
  // A feed's entries replace the whole feed layer, so designs missing from the feed are withdrawn.
  if (entries) setFeedDesignDictionary(entries);
  if (NSString* update = updateURL()) {
    // The update is fetched even when the primary reply was no feed. The change notice then waits
    // for the update's reply and is sent only if that reply is a feed.
    ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(
        update, this, SELECTOR("thread_HTTP_GET_secondary_completed:"));
    return;
  }
  // A reply that is no feed changed nothing, so nobody is told of a change.
  if (entries) designDictionaryChanged(feedURL());
}

void NSUIDesignFeed::thread_HTTP_GET_secondary_completed(ATOM_FEED_HTTP_GET* request) {
  if (!request) return;
  setHttp_get(request);
  // An update that is no feed changed nothing, so nobody is told of a change.
  NSDictionary* entries = deliveredEntries(request);
  if (!entries) return;
  // Unlike the primary reply, the update is merged over the current designs rather than replacing
  // them.
  updateDesignDictionary(entries);
  designDictionaryChanged(updateURL());
}

void NSUIDesignFeed::updateDesignDictionary(NSObject* update) {
  if (!update) return;
  auto* updateDictionary = NSDynamicCast<NSDictionary>(update);
  // The check's text is part of the report: keep it exactly as written.
  if (!VERIFY(updateDictionary)) return;
  std::lock_guard<std::recursive_mutex> lock(mLock);
  // The merge starts from what the feed shows, built-in designs included, so the feed layer
  // (and the copy saved from it) holds them too.
  NSMutableDictionary* merged = NSMutableDictionary::dictionary();
  if (auto* current = NSDynamicCast<NSDictionary>(designDictionary())) {
    merged->addEntriesFromDictionary(current);
  } else {
    _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : self.designDictionary");
  }
  for (NSObject* name : *updateDictionary) {
    // Update entries win over current ones with the same name.
    if (NSObject* entry = updateDictionary->objectForKey(name)) merged->setObject_forKey(entry, name);
  }
  setFeedDesignDictionary(static_cast<NSDictionary*>(merged->copy()->autorelease()));
}

void NSUIDesignFeed::designDictionaryChanged(NSObject* sender) {
  // The delegate is held for the call; one that does not implement NSUIDesignFeedProtocol is not
  // told.
  RefPtr<NSObject> told = mDelegate.get();
  // The sender passed on is the URL whose reply caused the change.
  if (auto* listener = dynamic_cast<NSUIDesignFeedProtocol*>(told.get())) listener->designFeedUpdated(sender);
}

bool NSUIDesignFeed::saveToUserDefaults() {
  std::lock_guard<std::recursive_mutex> lock(mLock);
  // Only the feed layer is saved; the built-ins are read from the bundle again at each launch.
  // False when the layer or prefsKey is null or archiving fails.
  return setPrefsDesignsDictionary_prefsKey(feedDesignDictionary(), prefsKey());
}

NSDictionary* NSUIDesignFeed::builtinDesignsWithCategoryName(NSString* category) {
  // Looks for "<category>.plist" in the main bundle; a missing resource or no design list gives an
  // empty dictionary.
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(category, NSSTR("plist"));
  NSDictionary* designs = path ? loadDesignsPropertyListWithURL(NSURL::fileURLWithPath(path)) : nullptr;
  return designs ? designs : NSDictionary::dictionary();
}

NSDictionary* NSUIDesignFeed::loadDesignsPropertyListWithURL(NSURL* url) {
  NSData* data = url ? NSData::dataWithContentsOfURL(url) : nullptr;
  if (!data) return NSDictionary::dictionary();
  return NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData(data);
}

bool NSUIDesignFeed::saveDesigns_propertyListWithURL(NSDictionary* designs, NSURL* url) {
  if (!designs || !url) return false;
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs);
  // The write is atomic, so a failed write leaves whatever was at the URL before. False on null
  // input or a failed write.
  return data && data->writeToURL_atomically(url, true);
}

NSDictionary* NSUIDesignFeed::designsDictionaryFromPrefs(NSString* key) {
  if (!key) return NSDictionary::dictionary();
  NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(key);
  if (!data) return NSDictionary::dictionary();
  // The archive key is the prefs key itself, matching how setPrefsDesignsDictionary_prefsKey
  // writes it.
  return NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(data, key);
}

bool NSUIDesignFeed::setPrefsDesignsDictionary_prefsKey(NSDictionary* designs, NSString* key) {
  if (!designs || !key) return false;
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(designs, key);
  if (!data) return false;
  NSUserDefaults::standardUserDefaults()->setObject_forKey(data, key);
  return true;
}

NSString* NSUIDesignFeed::description() const {
  NSUIDesignFeed* self = const_cast<NSUIDesignFeed*>(this);
  return NSString::stringWithFormat(NSSTR("<%@ name:%@ url:%@ (designDictionary: %d items)>"),
                                    NSString::stringWithUTF8String(className()), categoryName(), feedURL(),
                                    int(self->designDictionary()->count()));
}

const __CFString* NSUIDesignFeed::copyDescription() const {
  // The caller owns the copy, per the Core Foundation Create rule.
  return CFStringCreateCopy(nullptr, description()->cfString());
}
