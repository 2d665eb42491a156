#pragma once
// Writing a whole file for Foundation's writeTo… methods.
#include <chrono>
#include <cstddef>

namespace Foundation {
// Writes the bytes to path; answers 0 or the errno of the failure. An atomic write goes to an
// unnamed file in the target's folder, is flushed to disk, named beside the target and renamed
// over it, so that a crash leaves the old file or the new one and a process killed while it
// writes leaves no file behind; a failed write removes the temporary file.
int writeFile(const char* path, const void* bytes, size_t length, bool atomically);

// Removes what saves of path left when their process was killed between naming a temporary
// file and renaming it (or, where a file system has no unnamed files, while writing it): the
// user's own regular files named path.XXXXXX not changed for at least age.
void removeStaleTemporaries(const char* path, std::chrono::seconds age);
}  // namespace Foundation
