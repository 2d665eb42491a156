#include "ServerLog.h"

#include <Foundation/Foundation.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ServerLog {

namespace {

using SystemLogFunction = void (*)(int, const char*, va_list);

// Set by start(), before any driver is loaded, and read by every thread that logs (the
// platform's own threads may already run). Until then lines go where syslog would send them.
struct Sink {
  std::atomic<bool> toSystemLog{true};
  std::atomic<int> file{-1};
  std::atomic<bool> toStandardError{false};
};
Sink sSink;

// The C library's own vsyslog, which this program's stands in front of.
SystemLogFunction systemLog() {
  static const auto function = reinterpret_cast<SystemLogFunction>(dlsym(RTLD_NEXT, "vsyslog"));
  return function;
}

// Whether a system logger listens on /dev/log: where none does, syslog's lines are lost.
bool systemLogListens() {
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/dev/log");
  const bool listens = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return listens;
}

// The user's Library/Logs folder, as Foundation names the user's Library.
std::string logFolder() {
  objc::AutoreleasePool pool;
  NSArray* libraries =
      NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, NSUserDomainMask);
  NSObject* library = libraries ? libraries->firstObject() : nullptr;
  return std::string(library ? static_cast<NSURL*>(library)->path()->UTF8String() : "") + "/Logs";
}

// Makes the folder and its parents; true when it is a folder afterwards.
bool makeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    mkdir(folder.substr(0, slash).c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void writeAll(int descriptor, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(descriptor, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= size_t(written);
  }
}

}  // namespace

std::string start(bool copyToStandardError) {
  openlog("moxicam-audiod", LOG_PID, LOG_DAEMON);
  sSink.toStandardError = copyToStandardError;
  if (systemLogListens()) {
    return copyToStandardError ? "the log goes to standard error and the system log (/dev/log)"
                               : "the log goes to the system log (/dev/log); --log-to-stderr shows it here";
  }
  sSink.toSystemLog = false;
  const std::string folder = logFolder();
  const std::string path = folder + "/moxicam-audiod.log";
  const int file = makeFolders(folder)
                       ? open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                       : -1;
  if (file < 0) {
    const std::string reason = std::strerror(errno);
    sSink.toStandardError = true;
    return "no system log listens on /dev/log and " + path + " cannot be written (" + reason +
           "); the log goes to standard error";
  }
  sSink.file = file;
  return copyToStandardError ? "the log goes to standard error and " + path
                             : "no system log listens on /dev/log; the log goes to " + path +
                                   " (--log-to-stderr shows it here)";
}

void write(int priority, const char* format, va_list arguments) {
  if (!format) return;
  const int savedErrno = errno;  // %m names the caller's error
  if (sSink.toSystemLog) {
    if (SystemLogFunction function = systemLog()) {
      va_list copy;
      va_copy(copy, arguments);
      function(priority, format, copy);
      va_end(copy);
      errno = savedErrno;
    }
  }
  const int file = sSink.file;
  const bool toStandardError = sSink.toStandardError;
  if (file < 0 && !toStandardError) return;
  char message[2048];
  vsnprintf(message, sizeof message, format, arguments);
  size_t length = strlen(message);
  while (length > 0 && message[length - 1] == '\n') --length;
  char line[2200];
  const int prefix = snprintf(line, sizeof line, "moxicam-audiod[%d]: ", int(getpid()));
  const size_t body = std::min(length, sizeof line - size_t(prefix) - 1);
  memcpy(line + prefix, message, body);
  line[size_t(prefix) + body] = '\n';
  const size_t lineLength = size_t(prefix) + body + 1;
  if (toStandardError) writeAll(STDERR_FILENO, line, lineLength);
  if (file >= 0) {
    // Each line with its time, in one write, so that lines of several threads never tear.
    char stamped[2300];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const size_t stamp = strftime(stamped, sizeof stamped, "%Y-%m-%d %H:%M:%S ", &local);
    memcpy(stamped + stamp, line, lineLength);
    writeAll(file, stamped, stamp + lineLength);
  }
  errno = savedErrno;
}

}  // namespace ServerLog
