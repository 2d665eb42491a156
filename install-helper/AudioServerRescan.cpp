#include "AudioServerRescan.h"

#include <CFPlatform/CFPlatformRoot.h>
#include <Foundation/Foundation.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

static constexpr const char* kAudioServerName = "moxicam-audiod";

// The pid file lies in a folder that any user of the machine may have made: it is read only
// when it is a plain file, reached without a link, and never waited on (a pipe would hold the
// helper up for ever).
static long pidInFile(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return 0;
  struct stat status;
  char text[32] = {};
  const bool plain = fstat(file, &status) == 0 && S_ISREG(status.st_mode);
  const ssize_t count = plain ? read(file, text, sizeof text - 1) : -1;
  close(file);
  return count > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void rescanAudioServerPlugIns() {
  const std::string pidFile =
      std::string(_CFPlatformRuntimePath()) + "/CoreAudio/" + kAudioServerName + ".pid";
  const long pid = pidInFile(pidFile);
  if (pid <= 0) return;
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  if (name != kAudioServerName) return;
  if (kill(pid_t(pid), SIGHUP) == 0) {
    NSLog(NSSTR("MoxicamInstallHelper asked the audio server (pid %ld) to rescan its plug-ins"), pid);
  }
}
