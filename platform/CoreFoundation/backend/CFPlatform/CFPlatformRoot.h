#pragma once
// Where this layer keeps what macOS keeps in fixed system places. These names are no
// framework's: they come from the platform's private library (usr/lib/libCFPlatform.so), for
// the frameworks and the tests that arrange a machine. The system's own code and the programs
// that stand for the operating system find these folders through platform API instead
// (NSHomeDirectory, NSFileManager, FSFindFolder), as code on a Mac does; a test checks it
// (cmake/CheckPlatformRootUse.cmake).
//
// The system root holds the local domain (<root>/Library) and the system domain
// (<root>/System/Library, with the platform frameworks in System/Library/Frameworks).
// MOXICAM_ROOT sets it; without it the root is the folder the platform was built or installed
// into (the one that holds System/Library/Frameworks and usr/lib, where this library lies).
// The runtime folder, <root>/private/var/run/moxicam, names the registries of the stand-ins
// that span processes (surfaces, services, notifications): each user keeps them in folders of
// its own, one set per runtime folder (see CFPlatformUserFolder.h); nothing is made in it.
#include <CoreFoundation/CFBase.h>

#include <string>

// The paths as they stand now (the environment may change between calls); each answer stays
// valid on the calling thread until its next call of the same function.
CF_EXPORT const char* _CFPlatformRootPath(void);
CF_EXPORT const char* _CFPlatformRuntimePath(void);
// The user's home folder ($HOME, else the password database).
CF_EXPORT const char* _CFPlatformHomePath(void);
// Makes a folder and its parents; true when it exists afterwards.
CF_EXPORT Boolean _CFPlatformMakeFolders(const char* path);

namespace CFPlatform {
inline std::string rootPath() { return _CFPlatformRootPath(); }
inline std::string runtimePath() { return _CFPlatformRuntimePath(); }
// A path of the system as macOS names it ("/System/Library/Frameworks/X.framework/X"),
// under the given root.
inline std::string systemPathUnder(std::string root, const std::string& macPath) {
  if (root == "/") return macPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + macPath;
}
// The same under the current root.
inline std::string systemPath(const std::string& macPath) { return systemPathUnder(rootPath(), macPath); }
// The runtime folder of the given root.
inline std::string runtimePathOf(const std::string& root) {
  return systemPathUnder(root, "/private/var/run/moxicam");
}
inline std::string homePath() { return _CFPlatformHomePath(); }
inline bool makeFolders(const std::string& path) { return _CFPlatformMakeFolders(path.c_str()); }
}  // namespace CFPlatform
