/*
 * Turns a camera name into its UID: the name is lowercased, every case-insensitive match of the
 * prefix is replaced, then spaces become dots. Example: "GrabberApp: My Notes" becomes
 * "grabberapp: my notes", then the replacement followed by "my notes", then by "my.notes".
 */
#include "GrabberDeviceNames.h"

namespace NQCMIOGrabber {

namespace {

// Replaces every occurrence, left to right, never looking into what it put in.
void replaceAll(CFMutableStringRef string, CFStringRef target, CFStringRef replacement,
                CFStringCompareFlags options) {
  const CFIndex replacementLength = CFStringGetLength(replacement);
  CFIndex from = 0;
  CFRange found;
  while (from < CFStringGetLength(string) &&
         CFStringFindWithOptions(string, target, CFRangeMake(from, CFStringGetLength(string) - from), options,
                                 &found)) {
    CFStringReplace(string, found, replacement);
    // Resuming after the inserted text means a replacement that contains the target is not matched
    // again.
    from = found.location + replacementLength;
  }
}

}  // namespace

CFStringRef CopyGrabberDeviceUID(CFStringRef name, CFStringRef prefix, CFStringRef replacement) {
  if (!name) return nullptr;
  CFMutableStringRef uid = CFStringCreateMutableCopy(nullptr, 0, name);
  if (!uid) return nullptr;
  CFStringLowercase(uid, nullptr);
  replaceAll(uid, prefix, replacement, kCFCompareCaseInsensitive);
  replaceAll(uid, CFSTR(" "), CFSTR("."), 0);
  return uid;
}

}  // namespace NQCMIOGrabber
