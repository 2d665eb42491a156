/*
 * Keeps one application's settings in two dictionaries: values read from and written to the file
 * at mPath, and registered defaults that only answer lookups and are never saved. Methods that
 * touch the dictionaries or flags take mLock, and the …Locked helpers expect it held. Setters
 * store a deep copy and set mDirty. synchronize writes when dirty and otherwise reads the file
 * again; writeChanges, run at exit through the handler that standardUserDefaults installs, only
 * writes. A file that could not be read sets mUnreadableFile, and the next write first renames it
 * aside; only then is anything written to the path.
 */
#include <CFPlatform/CFPlatformRoot.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSUserDefaults.h>
#include <Foundation/NSValue.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/NSFileReading.h"
#include "backend/NSFileWriting.h"

OBJC_CLASS_DEFINE_NO_FACTORY(NSUserDefaults)

namespace {

// The main bundle's identifier is used when it converts to UTF-8 within 1024 bytes, is not empty
// and has no slash, since a slash would place the file in another folder; otherwise the program's
// short name is used, as it is when an overlong identifier fails to convert.
std::string applicationDomain() {
  CFStringRef identifier = CFBundleGetIdentifier(CFBundleGetMainBundle());
  char text[1024];
  if (identifier && CFStringGetCString(identifier, text, sizeof text, kCFStringEncodingUTF8) && text[0] &&
      !std::strchr(text, '/')) {
    return text;
  }
  return program_invocation_short_name;
}

// Guards standard, both while it is made and while reset takes it away.
std::mutex standardLock;
// Owns the reference from new in standardUserDefaults; resetStandardUserDefaults releases it.
NSUserDefaults* standard = nullptr;  // retained

}  // namespace

// Changes not yet written when the process exits are written then; nothing is read, since
// other parts of the process may already be gone.
struct StandardUserDefaults {
  // Taking standardLock waits out a creation or reset under way; after a reset, standard is null
  // and nothing is written here, since reset has already synchronized.
  static void writeChangesAtExit() {
    std::lock_guard<std::mutex> guard(standardLock);
    if (standard) standard->writeChanges();
  }
};

namespace {

// A deep, immutable copy: later changes to the caller's containers do not reach the defaults.
RefPtr<NSObject> propertyListCopy(NSObject* value) {
  // CFPropertyListCreateDeepCopy answers a reference the caller owns; adopt takes it over without
  // adding one.
  return adopt(static_cast<NSObject*>(
      const_cast<void*>(CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListImmutable))));
}

// The extra retain, balanced by autorelease, keeps the answer alive until the pool drains, even
// when another thread replaces or removes the entry once mLock is let go.
NSObject* autoreleasedRetained(NSObject* value) {
  if (!value) return nullptr;
  value->retain();
  return value->autorelease();
}

}  // namespace

// Made once under standardLock and answered unchanged until resetStandardUserDefaults; the file is
// read during creation, still under the lock, so concurrent first callers all get the same,
// already loaded instance.
NSUserDefaults* NSUserDefaults::standardUserDefaults() {
  std::lock_guard<std::mutex> guard(standardLock);
  if (!standard) {
    // A function-local static runs once per process, so making the defaults again after a reset
    // does not register the exit handler a second time.
    static const bool exitHandlerInstalled = std::atexit(StandardUserDefaults::writeChangesAtExit) == 0;
    (void)exitHandlerInstalled;
    // Example: with home /home/user and identifier org.sample.Editor, the path is
    // /home/user/Library/Preferences/org.sample.Editor.plist.
    std::string path = CFPlatform::homePath() + "/Library/Preferences/" + applicationDomain() + ".plist";
    standard = (new NSUserDefaults())->initWithPath(path);
  }
  return standard;
}

// The instance is taken out under the lock but synchronized and released after the lock is let go,
// so its file work does not hold up other callers of standardUserDefaults.
void NSUserDefaults::resetStandardUserDefaults() {
  NSUserDefaults* previous;
  {
    std::lock_guard<std::mutex> guard(standardLock);
    previous = standard;
    standard = nullptr;
  }
  if (!previous) return;
  previous->synchronize();
  previous->release();
}

// Both dictionaries exist before the read, so a missing or unreadable file leaves empty values
// rather than null ones. Only temporaries older than kStaleTemporaryAge are removed; a younger one
// may belong to a save still running in another process.
NSUserDefaults* NSUserDefaults::initWithPath(const std::string& path) {
  mPath = path;
  mValues = RefPtr(NSMutableDictionary::dictionary());
  mRegistered = RefPtr(NSMutableDictionary::dictionary());
  // A save's temporary file outlives a process killed at the wrong moment; nothing else
  // would ever remove it.
  Foundation::removeStaleTemporaries(mPath.c_str(), kStaleTemporaryAge);
  std::lock_guard<std::mutex> guard(mLock);
  readFileLocked();
  return this;
}

NSUserDefaults::~NSUserDefaults() = default;

// Reads with links refused and at most kMaximumFileBytes. ENOENT leaves mValues as they are, so a
// later synchronize keeps this process's values when the file has been deleted. mValues is
// replaced only when the whole file parses as a dictionary.
void NSUserDefaults::readFileLocked() {
  // Said once: the file is kept aside at the next save, and until then the settings are this
  // process's own.
  if (mUnreadableFile) return;
  std::string contents;
  Foundation::FileReading how;
  how.followLinks = false;
  how.maximumBytes = kMaximumFileBytes;
  int failure = Foundation::readFile(mPath.c_str(), how, contents);
  if (failure == ENOENT) return;  // no settings saved yet
  if (failure) {
    // ELOOP comes from O_NOFOLLOW meeting a link, EINVAL from a path that is not a regular file
    // and EFBIG from passing the bound; any other errno is reported as its system text.
    const char* reason = failure == ELOOP    ? "it is a link"
                         : failure == EINVAL ? "it is not a regular file"
                         : failure == EFBIG  ? "it is larger than settings can be"
                                             : std::strerror(failure);
    NSLog(NSSTR("NSUserDefaults: %s cannot be read as settings (%s); it is kept aside at the next save, and "
                "the settings start from their defaults"),
          mPath.c_str(), reason);
    mUnreadableFile = true;
    return;
  }
  // kCFAllocatorNull makes the data borrow the bytes of contents without copying them; it is
  // released below while contents is still alive.
  CFDataRef data = CFDataCreateWithBytesNoCopy(nullptr, reinterpret_cast<const UInt8*>(contents.data()),
                                               CFIndex(contents.size()), kCFAllocatorNull);
  CFErrorRef error = nullptr;
  // Mutable containers let setObject_forKey and removeObjectForKey change the read dictionary in
  // place once it becomes mValues.
  CFPropertyListRef list =
      CFPropertyListCreateWithData(nullptr, data, kCFPropertyListMutableContainers, nullptr, &error);
  CFRelease(data);
  // A well-formed list whose top level is an array or a string counts as unreadable, just like a
  // parse failure. A description that does not fit in 512 bytes fails the conversion, and the
  // generic reason stays.
  if (!list || CFGetTypeID(list) != CFDictionaryGetTypeID()) {
    std::string reason = "it holds no dictionary";
    if (error) {
      CFStringRef description = CFErrorCopyDescription(error);
      char text[512] = "";
      if (description && CFStringGetCString(description, text, sizeof text, kCFStringEncodingUTF8))
        reason = text;
      if (description) CFRelease(description);
    }
    if (error) CFRelease(error);
    if (list) CFRelease(list);
    NSLog(NSSTR("NSUserDefaults: %s is not a property list of settings (%s); it is kept aside at the next "
                "save, and the settings start from their defaults"),
          mPath.c_str(), reason.c_str());
    mUnreadableFile = true;
    return;
  }
  if (error) CFRelease(error);
  // The list is owned from its Create call; adopting it releases the dictionary mValues held
  // before.
  mValues = adopt(static_cast<NSMutableDictionary*>(const_cast<void*>(list)));
}

// RENAME_NOREPLACE makes a taken name fail with EEXIST instead of being replaced. Example: with
// path.unreadable and path.unreadable.2 present, the third pass takes path.unreadable.3. Any error
// other than EEXIST or ENOENT stops the search; after kMaximumKeptAside taken names errno is still
// EEXIST, which picks the message.
bool NSUserDefaults::keepAsideLocked() {
  // Never overwrite what could not be read, nor what was kept aside before: someone may still
  // want it. The first free name of path.unreadable, path.unreadable.2, … takes it.
  for (int number = 1; number <= kMaximumKeptAside; ++number) {
    std::string aside = mPath + ".unreadable";
    if (number > 1) aside += "." + std::to_string(number);
    if (::renameat2(AT_FDCWD, mPath.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      NSLog(NSSTR("NSUserDefaults: %s is kept aside as %s"), mPath.c_str(), aside.c_str());
      return true;
    }
    if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
    if (errno != EEXIST) break;
  }
  NSLog(NSSTR("NSUserDefaults: %s cannot be kept aside (%s); the settings are not saved over it"),
        mPath.c_str(), errno == EEXIST ? "too many files are kept aside already" : std::strerror(errno));
  return false;
}

// Keeping aside comes before serializing. When it fails, nothing is written and the caller leaves
// mDirty set, so the next save tries again. mKeptAside then records that the path holds this
// process's own writing.
bool NSUserDefaults::writeFileLocked() {
  size_t slash = mPath.rfind('/');
  if (slash != std::string::npos) CFPlatform::makeFolders(mPath.substr(0, slash));
  if (mUnreadableFile) {
    if (!keepAsideLocked()) return false;
    mUnreadableFile = false;
    mKeptAside = true;
  }
  CFErrorRef error = nullptr;
  // The error's details are dropped; null data answers false without a message.
  CFDataRef data = CFPropertyListCreateData(nullptr, mValues.get(), kCFPropertyListXMLFormat_v1_0, 0, &error);
  if (error) CFRelease(error);
  if (!data) return false;
  // Written atomically, so readers of the path see either the old file or the whole new one.
  int failure =
      Foundation::writeFile(mPath.c_str(), CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), true);
  CFRelease(data);
  if (failure) {
    NSLog(NSSTR("NSUserDefaults: cannot write %s: %s"), mPath.c_str(), std::strerror(failure));
    return false;
  }
  return true;
}

// Null is ignored, and the validity check and deep copy happen before mLock is taken. A key
// registered again takes the newer value. Registration never sets mDirty, so registered values
// never reach the file.
void NSUserDefaults::registerDefaults(NSDictionary* registrationDictionary) {
  if (!registrationDictionary) return;
  if (!CFPropertyListIsValid(registrationDictionary, kCFPropertyListXMLFormat_v1_0)) {
    NSException::raise_format(
        NSInvalidArgumentException,
        NSSTR("-[NSUserDefaults registerDefaults:]: the defaults are not a property list"));
  }
  RefPtr<NSObject> copy = propertyListCopy(registrationDictionary);
  std::lock_guard<std::mutex> guard(mLock);
  mRegistered->addEntriesFromDictionary(static_cast<NSDictionary*>(copy.get()));
}

// Caller holds mLock. Example: registered Volume 5 and file Volume 7 answer 7; after
// removeObjectForKey(Volume), the answer is 5 again.
NSObject* NSUserDefaults::valueLocked(NSString* defaultName) {
  if (!defaultName) return nullptr;
  if (NSObject* value = mValues->objectForKey(defaultName)) return value;
  return mRegistered->objectForKey(defaultName);
}

NSObject* NSUserDefaults::objectForKey(NSString* defaultName) {
  std::lock_guard<std::mutex> guard(mLock);
  return autoreleasedRetained(valueLocked(defaultName));
}

// A null value removes the key. The key is copied so that a mutable string changed later cannot
// alter the stored key, and only the dictionary change runs under mLock.
void NSUserDefaults::setObject_forKey(NSObject* value, NSString* defaultName) {
  if (!defaultName) return;
  if (!value) {
    removeObjectForKey(defaultName);
    return;
  }
  if (!CFPropertyListIsValid(value, kCFPropertyListXMLFormat_v1_0)) {
    NSException::raise_format(NSInvalidArgumentException,
                              NSSTR("Attempt to insert non-property list object %@ for key %@"), value,
                              defaultName);
  }
  RefPtr<NSObject> copy = propertyListCopy(value);
  RefPtr<NSString> key{NSString::stringWithString(defaultName)};
  std::lock_guard<std::mutex> guard(mLock);
  mValues->setObject_forKey(copy.get(), key.get());
  mDirty = true;
}

// Removing an absent key leaves mDirty as it was, so a following synchronize may still read the
// file rather than write it.
void NSUserDefaults::removeObjectForKey(NSString* defaultName) {
  if (!defaultName) return;
  std::lock_guard<std::mutex> guard(mLock);
  if (!mValues->objectForKey(defaultName)) return;
  mValues->removeObjectForKey(defaultName);
  mDirty = true;
}

// A key with no value of its own changes nothing. Otherwise the value is removed as in
// removeObjectForKey, and the file is marked for keeping aside unless it is already marked or the
// path already holds this process's writing after an earlier keep-aside. The message is logged
// only when this call sets the mark.
void NSUserDefaults::discardUnreadableObjectForKey(NSString* defaultName) {
  if (!defaultName) return;
  std::lock_guard<std::mutex> guard(mLock);
  if (!mValues->objectForKey(defaultName)) return;
  mValues->removeObjectForKey(defaultName);
  mDirty = true;
  // Once kept aside, the file at the path is one this process wrote: the reader's file is safe.
  if (mUnreadableFile || mKeptAside) return;
  mUnreadableFile = true;
  NSLog(
      NSSTR("NSUserDefaults: %s holds settings that cannot be read (%@ is not what it should be); the file "
            "is kept aside as %s.unreadable at the next save, and those settings start from their defaults"),
      mPath.c_str(), defaultName, mPath.c_str());
}

// Example: an NSNumber 3 answers the string 3; an array or a missing key answers null.
NSString* NSUserDefaults::stringForKey(NSString* defaultName) {
  NSObject* value = objectForKey(defaultName);
  if (auto* string = NSDynamicCast<NSString>(value)) return string;
  // Numbers read as their text, as the platform does.
  if (auto* number = NSDynamicCast<NSNumber>(value)) return number->stringValue();
  return nullptr;
}

NSArray* NSUserDefaults::arrayForKey(NSString* defaultName) {
  return NSDynamicCast<NSArray>(objectForKey(defaultName));
}

NSDictionary* NSUserDefaults::dictionaryForKey(NSString* defaultName) {
  return NSDynamicCast<NSDictionary>(objectForKey(defaultName));
}

NSData* NSUserDefaults::dataForKey(NSString* defaultName) {
  return NSDynamicCast<NSData>(objectForKey(defaultName));
}

// strtol reads text in base 10 from its leading digits: 12abc gives 12, abc gives 0, and text
// beyond the range of long gives LONG_MAX or LONG_MIN.
NSInteger NSUserDefaults::integerForKey(NSString* defaultName) {
  NSObject* value = objectForKey(defaultName);
  if (auto* number = NSDynamicCast<NSNumber>(value)) return number->longValue();
  if (auto* string = NSDynamicCast<NSString>(value)) return std::strtol(string->UTF8String(), nullptr, 10);
  return 0;
}

// strtod reads the leading number: 2.5kg gives 2.5, and text with no number gives 0.
double NSUserDefaults::doubleForKey(NSString* defaultName) {
  NSObject* value = objectForKey(defaultName);
  if (auto* number = NSDynamicCast<NSNumber>(value)) return number->doubleValue();
  if (auto* string = NSDynamicCast<NSString>(value)) return std::strtod(string->UTF8String(), nullptr);
  return 0;
}

// Same conversions as doubleForKey, narrowed to float.
float NSUserDefaults::floatForKey(NSString* defaultName) { return float(doubleForKey(defaultName)); }

// Text is true when it is YES or true in any case, or when atol reads a nonzero leading integer: 7
// and 1.5 give true, while 0, 0.5 and no give false.
bool NSUserDefaults::boolForKey(NSString* defaultName) {
  NSObject* value = objectForKey(defaultName);
  if (auto* number = NSDynamicCast<NSNumber>(value)) return number->boolValue();
  if (auto* string = NSDynamicCast<NSString>(value)) {
    return string->caseInsensitiveCompare(NSSTR("YES")) == NSOrderedSame ||
           string->caseInsensitiveCompare(NSSTR("true")) == NSOrderedSame ||
           std::atol(string->UTF8String()) != 0;
  }
  return false;
}

// Each numeric setter boxes its value and goes through setObject_forKey, so validity, copying and
// mDirty work alike for all of them.
void NSUserDefaults::setInteger_forKey(NSInteger value, NSString* defaultName) {
  setObject_forKey(NSNumber::numberWithInteger(value), defaultName);
}

void NSUserDefaults::setFloat_forKey(float value, NSString* defaultName) {
  setObject_forKey(NSNumber::numberWithFloat(value), defaultName);
}

void NSUserDefaults::setDouble_forKey(double value, NSString* defaultName) {
  setObject_forKey(NSNumber::numberWithDouble(value), defaultName);
}

void NSUserDefaults::setBool_forKey(bool value, NSString* defaultName) {
  setObject_forKey(NSNumber::numberWithBool(value), defaultName);
}

// Registered entries are copied first and the application's values are added over them, so a key
// present in both answers its own value.
NSDictionary* NSUserDefaults::dictionaryRepresentation() {
  std::lock_guard<std::mutex> guard(mLock);
  NSMutableDictionary* all = NSMutableDictionary::dictionaryWithDictionary(mRegistered.get());
  all->addEntriesFromDictionary(mValues.get());
  return all;
}

// On failure mDirty stays set.
bool NSUserDefaults::writeChanges() {
  std::lock_guard<std::mutex> guard(mLock);
  if (!mDirty) return true;
  if (!writeFileLocked()) return false;
  mDirty = false;
  return true;
}

// When clean, the file is read again and its dictionary replaces every value, which picks up
// writes by other processes. When dirty, this process's values replace the file whole, so changes
// another process saved meanwhile are replaced. A failed write leaves mDirty set.
bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> guard(mLock);
  if (!mDirty) {
    readFileLocked();
    return true;
  }
  if (!writeFileLocked()) return false;
  mDirty = false;
  return true;
}
