#include "AudioServerRescan.h"

#include <CFPlatform/CFPlatformTrustedEntry.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <Foundation/Foundation.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

static constexpr const char* kAudioServerName = "moxicam-audiod";

// The pid file is read only from the user's own checked folder, when it is a plain file of the
// user (or root) reached without a link, and never waited on (a pipe would hold the helper up for
// ever).
static long pidInFile(const std::string& root) {
  const int folder = CFPlatform::openUserFolderOfRoot(root, "CoreAudio", false);
  if (folder < 0) return 0;
  const std::string name = std::string(kAudioServerName) + ".pid";
  const int file = CFPlatform::openTrustedEntry(folder, name.c_str(), O_RDONLY, 0, S_IFREG);
  close(folder);
  if (file < 0) return 0;
  char text[32] = {};
  const ssize_t count = read(file, text, sizeof text - 1);
  close(file);
  return count > 0 ? std::strtol(text, nullptr, 10) : 0;
}

void rescanAudioServerPlugIns(const std::string& root) {
  const long pid = pidInFile(root);
  if (pid <= 0) return;
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  if (name != kAudioServerName) return;
  if (kill(pid_t(pid), SIGHUP) == 0) {
    NSLog(NSSTR("MoxicamInstallHelper asked the audio server (pid %ld) to rescan its plug-ins"), pid);
  }
}
