#include "HelperConsole.h"

#include <Foundation/Foundation.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ChangeableByOthers.h"
#include "PrintableText.h"

namespace {

int gTerminal = STDERR_FILENO;

void writeAll(int descriptor, const std::string& text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += size_t(count);
  }
}

constexpr const char* kLogFolders[] = {"Library", "Logs"};

// The user's home folder, as Foundation names it.
std::string homePath() {
  objc::AutoreleasePool pool;
  NSString* home = NSHomeDirectory();
  return home ? home->UTF8String() : "";
}
constexpr const char* kLogName = "MoxicamInstallHelper.log";

// The folder `name` of the open folder, made when missing, if it is a real folder only root and
// this user may change; else -1. The folder given is closed.
int enter(int folder, const std::string& name, bool make) {
  if (make) mkdirat(folder, name.c_str(), 0755);
  const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  close(folder);
  struct stat info;
  if (next >= 0 && fstat(next, &info) == 0 && whyOthersMayChange(info, name, geteuid()).empty()) return next;
  if (next >= 0) close(next);
  return -1;
}

// The log file open for appending; -1 when it cannot be reached safely.
int openLog() {
  // The home as its user named it may pass through links of the system's own.
  char home[PATH_MAX];
  if (!realpath(homePath().c_str(), home)) return -1;
  std::vector<std::string> path;
  for (const char* start = home; *start;) {
    const char* slash = strchrnul(start + 1, '/');
    if (slash > start + 1) path.emplace_back(start + 1, slash);
    start = slash;
  }
  const size_t homeDepth = path.size();
  path.insert(path.end(), std::begin(kLogFolders), std::end(kLogFolders));
  int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  if (folder < 0 || fstat(folder, &info) != 0 || !whyOthersMayChange(info, "/", geteuid()).empty()) {
    if (folder >= 0) close(folder);
    return -1;
  }
  for (size_t index = 0; folder >= 0 && index < path.size(); ++index)
    folder = enter(folder, path[index], index >= homeDepth);
  if (folder < 0) return -1;
  const int log = openat(
      folder, kLogName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  close(folder);
  if (log >= 0 && fstat(log, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) return log;
  if (log >= 0) close(log);
  return -1;
}

}  // namespace

namespace HelperConsole {

std::string logPath() { return homePath() + "/Library/Logs/" + kLogName; }

void sendTracingToLog() {
  const int terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminal < 0) return;
  int log = openLog();
  if (log < 0) log = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (log < 0 || dup2(log, STDERR_FILENO) < 0) {
    close(terminal);
    if (log >= 0) close(log);
    return;
  }
  close(log);
  gTerminal = terminal;
}

void say(const std::string& text) {
  writeAll(STDOUT_FILENO, "MoxicamInstallHelper: " + printable(text) + "\n");
}
void complain(const std::string& text) {
  writeAll(gTerminal, "MoxicamInstallHelper: " + printable(text) + "\n");
}
void sayVerbatim(const std::string& text) { writeAll(STDOUT_FILENO, text); }
void complainVerbatim(const std::string& text) { writeAll(gTerminal, text); }

}  // namespace HelperConsole
