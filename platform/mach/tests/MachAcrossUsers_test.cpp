// Services belong to their user: another user (nobody) can neither take a service's name, nor
// reach the service, nor pass a server of theirs off as this user's, nor keep this user's
// services out by making their folder first. Run as root, the tests start the other user's
// processes with the peer program of this folder, with a home of their own.
#include <CFPlatform/CFPlatformRoot.h>
#include <CaptureOutput.h>
#include <gtest/gtest.h>
#include <mach/mach.h>
#include <servers/bootstrap.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "AnotherUser.h"
#include "OwnRuntimeFolder.h"
#include "RunningChild.h"
#include "TemporaryRoot.h"
#include "backend/ServiceNames.h"
#include "tests/support/WhoServes.h"

namespace {

using moxicam::test::RunningChild;

constexpr const char* kService = "com.example.guarded";

// What the round trip of "who serves" answers when the name's server is `server`.
std::string servedBy(const RunningChild& server) { return "pid " + std::to_string(server.pid()); }

// The other user's processes, with its own home.
std::map<std::string, std::string> otherUsersEnvironment(const moxicam::test::TemporaryRoot& root) {
  return {{"HOME", moxicam::test::otherUsersHome(root)}};
}

class MachAcrossUsers : public testing::Test {
 protected:
  void SetUp() override {
    moxicam::test::letOtherUsersThrough(mRoot);
    MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(MACH_PEER_PROGRAM, {}));
    ASSERT_TRUE(mServer.started());
    ASSERT_EQ(mServer.ask(std::string("serve ") + kService), "ok");
  }

  moxicam::test::TemporaryRoot mRoot;
  RunningChild mServer{MACH_PEER_PROGRAM, {}, {}, RunningChild::Input::Open};
};

TEST_F(MachAcrossUsers, AnotherUserNeitherReachesNorTakesTheName) {
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(MACH_PEER_PROGRAM),
                        otherUsersEnvironment(mRoot), RunningChild::Input::Open);
  ASSERT_TRUE(stranger.started());
  EXPECT_EQ(stranger.ask(std::string("call ") + kService), "unknown");
  // The stranger's check-in of the name is its own user's name, which nobody here sees.
  EXPECT_EQ(stranger.ask(std::string("serve ") + kService), "ok");
  EXPECT_EQ(stranger.ask(std::string("call ") + kService), servedBy(stranger));
  EXPECT_EQ(moxicam::test::whoServes(kService), servedBy(mServer));
}

TEST_F(MachAcrossUsers, AServerHangsUpOnAnotherUsersConnection) {
  // As if the folders of names had been opened to everyone: the server itself still refuses.
  const std::string folder = MachLayer::serviceFolderPath();
  const std::string socketPath = folder + "/" + MachLayer::serviceEntry(kService);
  for (std::filesystem::path open = folder; open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(MACH_PEER_PROGRAM),
                        otherUsersEnvironment(mRoot), RunningChild::Input::Open);
  EXPECT_EQ(stranger.ask("dial " + socketPath), "closed");
  for (std::filesystem::path open = folder; open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0700), 0);
  EXPECT_EQ(moxicam::test::whoServes(kService), servedBy(mServer))
      << "the server goes on serving its own user";
}

TEST_F(MachAcrossUsers, AClientRefusesAServerOfAnotherUser) {
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(MACH_PEER_PROGRAM),
                        otherUsersEnvironment(mRoot), RunningChild::Input::Open);
  ASSERT_EQ(stranger.ask("serve com.example.planted"), "ok");
  // The stranger's socket, planted among this user's names (as only root could).
  const std::string entry = MachLayer::serviceEntry("com.example.planted");
  ASSERT_EQ(
      rename((moxicam::test::asOtherUsersPath(mRoot, MachLayer::serviceFolderPath()) + "/" + entry).c_str(),
             (MachLayer::serviceFolderPath() + "/" + entry).c_str()),
      0);
  mach_port_t port = MACH_PORT_NULL;
  const std::string said = moxicam::test::captureStandardError([&] {
    EXPECT_EQ(bootstrap_look_up(bootstrap_port, "com.example.planted", &port), BOOTSTRAP_UNKNOWN_SERVICE);
  });
  EXPECT_NE(said.find("of another user"), std::string::npos) << said;
}

// Another user cannot make the folder of this user's names first: where the user has no runtime
// folder of its own it lies in the user's home, not in the runtime folder shared between users,
// and what the other user makes there (as earlier versions let it) keeps no service out.
TEST(MachAcrossUsersFolders, AFolderAnotherUserMadeUnderThisUsersNameKeepsNoServiceOut) {
  moxicam::test::TemporaryRoot root;
  moxicam::test::letOtherUsersThrough(root);
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(MACH_PEER_PROGRAM, {}));
  const std::string runtime = CFPlatform::runtimePath();
  std::filesystem::create_directories(runtime);
  ASSERT_EQ(chmod(runtime.c_str(), 01777), 0);
  const std::string squatted = runtime + "/bootstrap." + std::to_string(geteuid());
  ASSERT_EQ(moxicam::test::runChild(moxicam::test::kSwitchUser,
                                    moxicam::test::asOtherUser("/bin/mkdir", {squatted}))
                .exitCode,
            0);
  // Nor can it make anything where the user's names lie.
  EXPECT_NE(moxicam::test::runChild(
                moxicam::test::kSwitchUser,
                moxicam::test::asOtherUser("/bin/mkdir", {"-p", MachLayer::serviceFolderPath()}))
                .exitCode,
            0);
  for (bool ownRuntime : {false, true}) {
    SCOPED_TRACE(ownRuntime ? "own runtime folder" : "home folder");
    std::unique_ptr<moxicam::test::OwnRuntimeFolder> own;
    if (ownRuntime) own = std::make_unique<moxicam::test::OwnRuntimeFolder>(root);
    RunningChild server(MACH_PEER_PROGRAM, {}, {}, RunningChild::Input::Open);
    ASSERT_EQ(server.ask("serve com.example.squatted"), "ok");
    EXPECT_EQ(moxicam::test::whoServes("com.example.squatted"), servedBy(server));
    EXPECT_NE(MachLayer::serviceFolderPath().rfind(runtime, 0), 0u) << MachLayer::serviceFolderPath();
  }
}

// A sanitized peer reads the suppressions file that the sanitizer settings name before it runs:
// where the other user cannot read it (a clone in a folder only root may enter), the peer is
// given a copy, the other settings as they were.
TEST(MachAcrossUsersSanitizers, ThePeerReadsACopyOfASuppressionsFileItCannotReach) {
  moxicam::test::TemporaryRoot root;  // its folder is this user's alone
  MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyNoOtherUser());
  const std::string file = root.writeFile("sanitizers/thread.supp", "race:Example\n");
  const char* previous = getenv("UBSAN_OPTIONS");
  const std::string kept = previous ? previous : "";
  setenv("UBSAN_OPTIONS", ("print_stacktrace=1:suppressions=" + file + ":halt_on_error=1").c_str(), 1);
  const auto read = moxicam::test::runChild(
      moxicam::test::kSwitchUser,
      moxicam::test::asOtherUser("/bin/sh", {"-c",
                                             "echo \"$UBSAN_OPTIONS\"; cat \"$(echo \"$UBSAN_OPTIONS\" | "
                                             "sed 's/.*suppressions=\\([^:]*\\).*/\\1/')\""}));
  if (previous) {
    setenv("UBSAN_OPTIONS", kept.c_str(), 1);
  } else {
    unsetenv("UBSAN_OPTIONS");
  }
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const std::string settings = read.out.substr(0, read.out.find('\n'));
  EXPECT_EQ(settings.rfind("print_stacktrace=1:suppressions=", 0), 0u) << settings;
  EXPECT_EQ(settings.find(file), std::string::npos) << settings;
  EXPECT_NE(settings.find(":halt_on_error=1"), std::string::npos) << settings;
  EXPECT_EQ(read.out.substr(read.out.find('\n') + 1), "race:Example\n");
}

}  // namespace
