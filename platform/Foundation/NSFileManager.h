#pragma once
// The file system as Foundation sees it. The standard folders map the platform's domains onto
// this machine: the user domain is $HOME/Library, the local domain <root>/Library and the
// system domain <root>/System/Library, <root> being the system root ($MOXICAM_ROOT, else the
// folder the platform is installed in); there is no network domain.
#include <Foundation/NSObject.h>
#include <Foundation/NSPathUtilities.h>

#include <string>

#pragma GCC visibility push(default)

class NSArray;
class NSString;

class __attribute__((visibility("default"))) NSFileManager : public NSObject {
  OBJC_CLASS_DECL(NSFileManager, NSObject)

 public:
  static NSFileManager* defaultManager();
  // This layer's own, since a Mac has one system root: a file manager whose local and system
  // domains lie under `systemRoot` (an absolute path), whatever the process's environment says,
  // so that a program names the folders of another root without changing its environment (the
  // install helper does, for the root its request names). The user domain stays the user's.
  // Null (and released) for a root that is not an absolute path.
  NSFileManager* initWithSystemRoot(NSString* systemRoot);

  // Whether something exists at the path, following symbolic links; NO for null.
  bool fileExistsAtPath(NSString* path) const;
  // The folder URLs of the directory in each domain of the mask, user domain first, then
  // local, then system (autoreleased; empty for a directory this layer does not know).
  NSArray* URLsForDirectory_inDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask domains) const;

 protected:
  NSFileManager() = default;

 private:
  // Empty for the process's system root, read at each call.
  std::string mSystemRoot;
};

#pragma GCC visibility pop
