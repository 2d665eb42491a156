// File URLs of references: a reference's path in the file-system representation of a URL.
#include <Carbon/Files.h>

#include <climits>

#include "backend/FileIdentity.h"

// Finds the reference's path and file status. The directory bit of the mode decides whether the
// URL is made as a directory. The result is null when the reference has no path.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef) {
  std::string path;
  struct statx info;
  if (!CarbonFiles::pathOfRef(fsRef, path, &info)) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(allocator, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), S_ISDIR(info.stx_mode));
}

// Converts the URL to an absolute path in a PATH_MAX buffer. The result is false for null
// arguments, a path that does not fit, or a path FSPathMakeRef refuses.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  UInt8 path[PATH_MAX];
  if (!url || !fsRef || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return false;
  return FSPathMakeRef(path, fsRef, nullptr) == noErr;
}
