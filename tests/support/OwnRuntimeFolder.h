#pragma once
// A runtime folder of the user's own ($XDG_RUNTIME_DIR, mode 0700, as a login session has one)
// inside a temporary root, for the life of the object; the processes the test starts meanwhile
// have it too.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "TemporaryRoot.h"

namespace moxicam::test {

class OwnRuntimeFolder {
 public:
  explicit OwnRuntimeFolder(const TemporaryRoot& root) : mPath(root.path() + "/run-user") {
    mkdir(mPath.c_str(), 0700);
    chmod(mPath.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", mPath.c_str(), 1);
  }
  ~OwnRuntimeFolder() { unsetenv("XDG_RUNTIME_DIR"); }
  OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
  OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
};

}  // namespace moxicam::test
