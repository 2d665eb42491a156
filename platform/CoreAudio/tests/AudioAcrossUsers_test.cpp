// The audio server and its clients belong to their user: a client talks to no server of another
// user (nobody), which would record what it plays and feed what it records, a server serves no
// process of another user, and the server's pid file is written through no link another user
// planted. Run as root, the tests start the other user's processes with a home of their own.
#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <ChildProcess.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../backend/AudioServerProtocol.h"
#include "AnotherUser.h"
#include "TemporaryRoot.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using moxicam::test::RunningChild;

std::string Server() { return moxicam::test::productsPath() + "/usr/bin/moxicam-audiod"; }
std::string Host() { return moxicam::test::productsPath() + "/usr/bin/audio-host"; }

class AudioAcrossUsers : public testing::Test {
 protected:
  void SetUp() override {
    moxicam::test::letOtherUsersThrough(mRoot);
    MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyOtherUserCannotRun(Server(), {"--version"}));
    // The runtime folder as earlier versions left it: open to every user.
    fs::create_directories(CFPlatform::runtimePath());
    ASSERT_EQ(chmod(CFPlatform::runtimePath().c_str(), 01777), 0);
  }

  // This user's audio server, once its pid file is there.
  std::unique_ptr<RunningChild> startServer() {
    auto server = std::make_unique<RunningChild>(Server(), std::vector<std::string>{});
    EXPECT_TRUE(moxicam::test::pollUntil(
        [] { return !moxicam::test::readFile(AudioServerProtocol::pidFilePath()).empty(); }, 30s, 20ms));
    return server;
  }

  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(AudioAcrossUsers, AClientRefusesAServerOfAnotherUser) {
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(Server()),
                        {{"HOME", moxicam::test::otherUsersHome(mRoot)}});
  const std::string theirs = moxicam::test::asOtherUsersPath(mRoot, AudioServerProtocol::serverFolder());
  ASSERT_TRUE(
      moxicam::test::pollUntil([&] { return fs::exists(theirs + "/moxicam-audiod.pid"); }, 30s, 20ms));
  // No server of this user runs: the other user's, wherever it is, is not one.
  const moxicam::test::ChildResult alone = moxicam::test::runChild(Host(), {"list"});
  EXPECT_EQ(alone.out.find("Moxicam"), std::string::npos) << alone.out;
  // The other user's socket among this user's files, as only root could put it there.
  ASSERT_TRUE(CFPlatform::makeUserFolder(AudioServerProtocol::kServerFolderKind));
  ASSERT_EQ(rename((theirs + "/audiod.socket").c_str(), AudioServerProtocol::socketPath().c_str()), 0);
  const moxicam::test::ChildResult planted = moxicam::test::runChild(Host(), {"list"});
  EXPECT_NE(planted.err.find("audiod.socket is a socket of another user"), std::string::npos) << planted.err;
  EXPECT_NE(planted.err.find("refused"), std::string::npos) << planted.err;
  // Made to look like this user's file: the server's credentials still tell.
  ASSERT_EQ(lchown(AudioServerProtocol::socketPath().c_str(), 0, 0), 0);
  const moxicam::test::ChildResult disguised = moxicam::test::runChild(Host(), {"list"});
  EXPECT_NE(disguised.err.find("the audio server (pid " + std::to_string(stranger.pid()) +
                               ") is of another user: refused"),
            std::string::npos)
      << disguised.err;
  stranger.signal(SIGTERM);
}

TEST_F(AudioAcrossUsers, TheServerServesNoProcessOfAnotherUser) {
  auto server = startServer();
  // As if the folders on the way had been opened to everyone: the server itself still refuses.
  const std::string socketPath = AudioServerProtocol::socketPath();
  ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
  for (fs::path open = AudioServerProtocol::serverFolder(); open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0711), 0);
  RunningChild stranger(moxicam::test::kSwitchUser, moxicam::test::asOtherUser(MACH_PEER_PROGRAM), {},
                        RunningChild::Input::Open);
  EXPECT_EQ(stranger.ask("dial " + socketPath, 20s), "closed");
  for (fs::path open = AudioServerProtocol::serverFolder(); open.string().size() > mRoot.home().size();
       open = open.parent_path())
    ASSERT_EQ(chmod(open.c_str(), 0700), 0);
  // This user is served all along.
  const moxicam::test::ChildResult listed = moxicam::test::runChild(Host(), {"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  server->signal(SIGTERM);
}

// Links to files of this user at the pid file: in the shared runtime folder, where the other
// user planted one as earlier versions used it, and in the user's own folder (as only root
// could). The server writes through neither, and its pid file holds its pid.
TEST_F(AudioAcrossUsers, ThePidFileIsWrittenThroughNoLink) {
  const std::string shared = CFPlatform::runtimePath() + "/CoreAudio";
  const std::string victimThere = mRoot.writeFile("there", "precious\n");
  const std::string victimHere = mRoot.writeFile("here", "precious\n");
  ASSERT_EQ(
      moxicam::test::runChild(
          moxicam::test::kSwitchUser,
          moxicam::test::asOtherUser("/bin/sh", {"-c", "mkdir -p '" + shared + "' && ln -s '" + victimThere +
                                                           "' '" + shared + "/moxicam-audiod.pid'"}))
          .exitCode,
      0);
  ASSERT_TRUE(CFPlatform::makeUserFolder(AudioServerProtocol::kServerFolderKind));
  fs::create_symlink(victimHere, AudioServerProtocol::pidFilePath());
  auto server = std::make_unique<RunningChild>(Server(), std::vector<std::string>{});
  EXPECT_TRUE(moxicam::test::pollUntil(
      [] { return fs::is_regular_file(fs::symlink_status(AudioServerProtocol::pidFilePath())); }, 30s, 20ms));
  EXPECT_EQ(moxicam::test::readFile(AudioServerProtocol::pidFilePath()),
            std::to_string(server->pid()) + "\n");
  EXPECT_EQ(moxicam::test::readFile(victimThere), "precious\n");
  EXPECT_EQ(moxicam::test::readFile(victimHere), "precious\n");
  server->signal(SIGTERM);
}

}  // namespace
