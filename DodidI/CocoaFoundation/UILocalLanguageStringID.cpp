/*
 * Keeps a process-wide table from string keys to default texts, filled as each
 * UILocalLanguageStringID is constructed, and turns an identifier into an NSString on request.
 * UILocalLanguageStringWithID uses the lookup function installed by UILocalLanguageStringSetLookup
 * when one is set. Otherwise it uses the registered default text, and if that is missing too, the
 * key itself. The first registration creates the table, a mutex guards it, and it is never freed.
 * UILocalLanguageStringVisitDefaults copies the table under the lock and then calls the visitor on
 * the copy in key order.
 */
#include "UILocalLanguageStringID.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "CocoaFoundationStrings.h"

int import_UILocalLanguageStringID() { return 1; }

namespace {

struct DefaultTexts {
  std::mutex lock;
  std::map<std::string, std::string> defaults;
};

// Constant-initialised, so it is null before any static initialiser runs: the registry is made
// by the first registration, whichever file's initialisers run first, and kept for the life of
// the process (identifiers may be looked up from static destructors too).
std::atomic<DefaultTexts*> sDefaultTexts{nullptr};

// Returns the table, creating it only when create is true, so lookups never allocate. If two
// threads create at once, the compare-exchange loser deletes its own table and returns the
// winner's, which the failed exchange has written into existing.
DefaultTexts* defaultTexts(bool create) {
  DefaultTexts* existing = sDefaultTexts.load(std::memory_order_acquire);
  if (existing || !create) return existing;
  auto* made = new DefaultTexts;
  if (sDefaultTexts.compare_exchange_strong(existing, made, std::memory_order_acq_rel)) return made;
  delete made;
  return existing;
}

std::atomic<UILocalLanguageStringLookup> sLookup{nullptr};

}  // namespace

// Registering the same key twice keeps the later default text. A null default is stored as an
// empty string.
UILocalLanguageStringID::UILocalLanguageStringID(const char* key, const char* defaultText) : mKey(key) {
  DefaultTexts* defaults = defaultTexts(true);
  std::lock_guard<std::mutex> lock(defaults->lock);
  defaults->defaults[key] = defaultText ? defaultText : "";
}

NSString* UILocalLanguageStringWithID(const UILocalLanguageStringID& identifier) {
  NSString* key = NSString::stringWithUTF8String(identifier.key());
  // Once a lookup is installed, every key goes to it and the registered defaults are not
  // consulted.
  if (UILocalLanguageStringLookup lookup = sLookup.load()) return lookup(key);
  DefaultTexts* defaults = defaultTexts(false);
  // If nothing has been registered yet, the key's own text is the result.
  if (!defaults) return key;
  std::lock_guard<std::mutex> lock(defaults->lock);
  auto found = defaults->defaults.find(identifier.key());
  return found == defaults->defaults.end() ? key : CocoaFoundationStrings::string(found->second);
}

void UILocalLanguageStringSetLookup(UILocalLanguageStringLookup lookup) { sLookup.store(lookup); }

void UILocalLanguageStringVisitDefaults(
    const std::function<void(NSString* key, NSString* defaultText)>& visit) {
  DefaultTexts* defaults = defaultTexts(false);
  if (!defaults) return;
  std::map<std::string, std::string> entries;
  {
    std::lock_guard<std::mutex> lock(defaults->lock);
    // The table is copied so the visitor runs without holding the mutex, which is not recursive. A
    // visitor that registers identifiers therefore cannot deadlock.
    entries = defaults->defaults;
  }
  for (const auto& [key, text] : entries)
    visit(CocoaFoundationStrings::string(key), CocoaFoundationStrings::string(text));
}
