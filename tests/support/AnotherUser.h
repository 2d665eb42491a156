#pragma once
// Running a helper program as a second user (nobody), for the tests of who may reach a
// user's services: only root can switch users, so these tests skip elsewhere (CI runs as root).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryRoot.h"

namespace moxicam::test {

constexpr const char* kSwitchUser = "/usr/bin/setpriv";
constexpr const char* kOtherUser = "nobody";
constexpr const char* kOtherGroup = "nogroup";

// Empty when a test can run programs as the other user; else why not.
inline std::string whyNoOtherUser() {
  if (geteuid() != 0) return "runs only as root, which can start a process as another user";
  if (access(kSwitchUser, X_OK) != 0) return std::string("needs ") + kSwitchUser;
  if (!getpwnam(kOtherUser) || !getgrnam(kOtherGroup)) return "needs the user nobody and the group nogroup";
  return {};
}

inline uid_t otherUserID() {
  const passwd* entry = getpwnam(kOtherUser);
  return entry ? entry->pw_uid : uid_t(-1);
}

// The program and arguments that run `program` as the other user.
inline std::vector<std::string> asOtherUser(const std::string& program,
                                            std::vector<std::string> arguments = {}) {
  std::vector<std::string> words = {std::string("--reuid=") + kOtherUser,
                                    std::string("--regid=") + kOtherGroup, "--clear-groups", "--", program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// Empty when the other user can run `program` with `arguments` to a clean exit; else why not
// (a build in a folder that only root may enter).
inline std::string whyOtherUserCannotRun(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  if (std::string why = whyNoOtherUser(); !why.empty()) return why;
  const ChildResult run = runChild(kSwitchUser, asOtherUser(program, arguments));
  if (run.exitCode == 0) return {};
  return "needs the user nobody to be able to run " + program + " (it exited with " +
         std::to_string(run.exitCode) + ": " + run.err + ")";
}

// A temporary root is its maker's alone; the other user needs to pass through it (and no more)
// to reach the runtime folder, as on a real machine.
inline void letOtherUsersThrough(const TemporaryRoot& root) {
  chmod(root.path().c_str(), 0755);
  chmod(root.root().c_str(), 0755);
  chmod(root.home().c_str(), 0755);
}

}  // namespace moxicam::test
