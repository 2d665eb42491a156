#include "HelperConsole.h"

#include <CFPlatform/CFPlatformRoot.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

namespace HelperConsole {

std::string logPath() { return CFPlatform::homePath() + "/Library/Logs/MoxicamInstallHelper.log"; }

void sendTracingToLog() {
  const int terminal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminal < 0) return;
  const std::string path = logPath();
  CFPlatform::makeFolders(path.substr(0, path.find_last_of('/')));
  int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (log < 0) log = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (log < 0 || dup2(log, STDERR_FILENO) < 0) {
    close(terminal);
    if (log >= 0) close(log);
    return;
  }
  close(log);
  gTerminal = terminal;
}

void say(const std::string& text) { writeAll(STDOUT_FILENO, "MoxicamInstallHelper: " + text + "\n"); }
void complain(const std::string& text) { writeAll(gTerminal, "MoxicamInstallHelper: " + text + "\n"); }
void sayVerbatim(const std::string& text) { writeAll(STDOUT_FILENO, text); }
void complainVerbatim(const std::string& text) { writeAll(gTerminal, text); }

}  // namespace HelperConsole
