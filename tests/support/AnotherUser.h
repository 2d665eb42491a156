#pragma once
// Running a helper program as a second user (nobody), for the tests of who may reach a user's
// services. Only root can start a process as another user: elsewhere these tests skip. CI runs
// as root (and sets CI): there a test that cannot run as the other user fails with the reason,
// so that the tests of what another user may do never stop running unseen.
//
// A program of a build the other user cannot reach (a clone in a folder only root may enter)
// runs from a copy: the program and the libraries it loads from there, in a temporary folder of
// this process that the other user may read but not change. So does a sanitizer's suppressions
// file that the sanitizer settings name, which a sanitized program must read to start.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryRoot.h"

namespace moxicam::test {

constexpr const char* kSwitchUser = "/usr/bin/setpriv";
constexpr const char* kOtherUser = "nobody";
constexpr const char* kOtherGroup = "nogroup";

// Empty when a test can run programs as the other user; else why not.
std::string whyNoOtherUser();
// Whether a test of what another user may do must run rather than skip: as root in CI.
bool otherUserTestsMustRun();

uid_t otherUserID();
gid_t otherGroupID();

// The program and arguments that run `program` as the other user (to be run by kSwitchUser),
// from a copy when the other user cannot reach the program or a library it loads.
std::vector<std::string> asOtherUser(const std::string& program, std::vector<std::string> arguments = {});

// Empty when the other user can run `program` with `arguments` to a clean exit; else why not.
std::string whyOtherUserCannotRun(const std::string& program, const std::vector<std::string>& arguments);

// A temporary root is its maker's alone; the other user needs to pass through it (and no more)
// to reach the runtime folder, as on a real machine.
void letOtherUsersThrough(const TemporaryRoot& root);

// A home folder of the other user's own inside the temporary root, made once: its processes get
// it as HOME, so that their registries lie there, as on a real machine.
std::string otherUsersHome(const TemporaryRoot& root);
// Where the other user's `path`, one of this user's below its home folder, lies.
std::string asOtherUsersPath(const TemporaryRoot& root, const std::string& path);

}  // namespace moxicam::test

// Ends the test when `why` (a reason it cannot run as the other user) is not empty: a skip, or
// a failure where the test must run.
#define MOXICAM_SKIP_WITHOUT_OTHER_USER(why)                                    \
  do {                                                                          \
    const std::string moxicamWhy = (why);                                       \
    if (!moxicamWhy.empty()) {                                                  \
      if (::moxicam::test::otherUserTestsMustRun()) {                           \
        GTEST_FAIL() << "this test must run in CI as root, and " << moxicamWhy; \
      } else {                                                                  \
        GTEST_SKIP() << "this test " << moxicamWhy;                             \
      }                                                                         \
    }                                                                           \
  } while (false)
