#pragma once
// Reading a whole file for Foundation's …WithContentsOfFile methods and the user's settings.
#include <cstddef>
#include <string>

namespace Foundation {

struct FileReading {
  // A link at the path is refused (ELOOP) rather than followed.
  bool followLinks = true;
  // A file larger than this is refused (EFBIG).
  size_t maximumBytes = SIZE_MAX;
};

// Reads the regular file at path into contents; answers 0 or the errno of the failure. The
// file is opened without blocking, so that a FIFO or a device at the path can never hang the
// reader; anything but a regular file is refused (EINVAL), as is a read that would pass the
// bound, whatever size the file claims.
int readFile(const char* path, const FileReading& how, std::string& contents);

}  // namespace Foundation
