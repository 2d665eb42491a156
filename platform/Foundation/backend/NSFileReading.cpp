/*
 * Reads a whole regular file into a string, optionally refusing links and bounding the byte count.
 * It answers 0 or an errno and leaves contents empty on any failure.
 */
#include "backend/NSFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Foundation {

int readFile(const char* path, const FileReading& how, std::string& contents) {
  contents.clear();
  if (!path || !*path) return EINVAL;
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; O_NOCTTY keeps a terminal at the
  // path from becoming the controlling one.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!how.followLinks) flags |= O_NOFOLLOW;
  int fd = ::open(path, flags);
  if (fd < 0) return errno;
  struct stat status {};
  int failure = 0;
  if (::fstat(fd, &status) != 0) {
    failure = errno;
  } else if (!S_ISREG(status.st_mode)) {
    failure = EINVAL;
  } else if (status.st_size > 0 && size_t(status.st_size) > how.maximumBytes) {
    failure = EFBIG;
  }
  // The claimed size only reserves space; the loop bounds what is really read.
  if (!failure && status.st_size > 0) contents.reserve(size_t(status.st_size));
  char buffer[65536];
  while (!failure) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    // The size a file claims can be wrong (files of the proc file system claim none).
    if (size_t(count) > how.maximumBytes - contents.size()) {
      failure = EFBIG;
      break;
    }
    contents.append(buffer, size_t(count));
  }
  ::close(fd);
  if (failure) contents.clear();
  return failure;
}

}  // namespace Foundation
