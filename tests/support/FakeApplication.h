#pragma once
// A test program that runs some of its tests again as the executable of an application bundle
// it lays out, so that what those tests reach through the main bundle (its helpers, plug-ins
// and resources) is what the test put there. The outer test lays the bundle out and runs the
// copy; the tests inside find their bundle from their own path.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "ChildProcess.h"

namespace moxicam::test {

// Makes `contents`/MacOS/Moxicam, the bundle's executable, a copy of this program.
inline void copyThisProgramInto(const std::string& contents) {
  std::filesystem::create_directories(contents + "/MacOS");
  std::filesystem::copy_file("/proc/self/exe", contents + "/MacOS/Moxicam");
  std::filesystem::permissions(contents + "/MacOS/Moxicam", std::filesystem::perms::owner_all);
}

// Runs the copy in the bundle of `contents` on the tests that `filter` names.
inline ChildResult runFakeApplication(const std::string& contents, const std::string& filter,
                                      const std::map<std::string, std::string>& environment,
                                      std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  return runChild(contents + "/MacOS/Moxicam", {"--gtest_filter=" + filter}, environment, deadline);
}

// The Contents folder of the bundle whose executable this program is; empty when its own path
// cannot be read.
inline std::string ownBundleContents() {
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  return std::filesystem::path(self).parent_path().parent_path().string();
}

}  // namespace moxicam::test
