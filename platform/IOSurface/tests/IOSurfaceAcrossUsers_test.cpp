// Surfaces belong to their user: another user (nobody) can neither have its surfaces shown by
// this user's programs, nor make them overwrite or delete a file through what it plants in a
// registry, in the runtime folder shared between users (where earlier versions kept every
// user's surfaces) or among the user's own entries. Run as root, the tests start the other
// user's processes with the surface owner of this folder, with a home of their own.
#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <CaptureOutput.h>
#include <IOSurface/IOSurface.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "AnotherUser.h"
#include "GlobalSurface.h"
#include "RunningChild.h"
#include "TemporaryRoot.h"

namespace fs = std::filesystem;

namespace {

using moxicam::test::RunningChild;

// A pid no process has: above the kernel's largest.
constexpr const char* kGonePid = "2147483646";

// A file of this user that nothing here may touch.
std::string victim(const moxicam::test::TemporaryRoot& root, const std::string& name) {
  return root.writeFile(name, "precious\n");
}

class IOSurfaceAcrossUsers : public testing::Test {
 protected:
  void SetUp() override {
    moxicam::test::letOtherUsersThrough(mRoot);
    MOXICAM_SKIP_WITHOUT_OTHER_USER(
        moxicam::test::whyOtherUserCannotRun(SURFACE_OWNER_PROGRAM, {"8", "8", "1", "local"}));
    // The runtime folder as earlier versions left it: open to every user.
    fs::create_directories(CFPlatform::runtimePath());
    ASSERT_EQ(chmod(CFPlatform::runtimePath().c_str(), 01777), 0);
  }

  // Runs a shell command as the other user; its exit status.
  int asStranger(const std::string& command) {
    return moxicam::test::runChild(moxicam::test::kSwitchUser,
                                   moxicam::test::asOtherUser("/bin/sh", {"-c", command}))
        .exitCode;
  }

  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(IOSurfaceAcrossUsers, AnotherUsersSurfaceIsNeverFound) {
  RunningChild stranger(moxicam::test::kSwitchUser,
                        moxicam::test::asOtherUser(SURFACE_OWNER_PROGRAM, {"8", "8", "7"}),
                        {{"HOME", moxicam::test::otherUsersHome(mRoot)}}, RunningChild::Input::Open);
  unsigned id = 0;
  ASSERT_EQ(std::sscanf(stranger.nextLine().value_or("").c_str(), "%u", &id), 1);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(IOSurfaceLookup(id), nullptr);
  // Nor is it when this user has a surface of the same id: that id is this user's surface.
  IOSurfaceRef mine = moxicam::test::createGlobalSurface(8, 8);
  ASSERT_NE(mine, nullptr);
  IOSurfaceRef found = IOSurfaceLookup(IOSurfaceGetID(mine));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(IOSurfaceGetBaseAddress(found), IOSurfaceGetBaseAddress(mine));
  CFRelease(found);
  CFRelease(mine);
}

// What the other user planted in the shared runtime folder, as earlier versions used it: a link
// at the id counter to a file of this user, and an entry of a gone owner naming a file of this
// user as its socket. Publishing and looking up write and delete neither file.
TEST_F(IOSurfaceAcrossUsers, WhatAnotherUserPlantsInTheSharedFolderTouchesNoFile) {
  const std::string counted = victim(mRoot, "counted"), named = victim(mRoot, "named");
  const std::string shared = CFPlatform::runtimePath() + "/IOSurface";
  ASSERT_EQ(asStranger("mkdir -p '" + shared + "' && ln -s '" + counted + "' '" + shared +
                       "/next-id' && printf '" + kGonePid + "\\n" + named + "\\n' > '" + shared + "/5'"),
            0);
  IOSurfaceRef mine = moxicam::test::createGlobalSurface(8, 8);
  EXPECT_NE(mine, nullptr);
  EXPECT_EQ(IOSurfaceLookup(5), nullptr);
  EXPECT_EQ(moxicam::test::readFile(counted), "precious\n");
  EXPECT_EQ(moxicam::test::readFile(named), "precious\n");
  if (mine) CFRelease(mine);
}

// An entry of another user's among this user's own (as only root could put it there) is refused
// in one line, and what it names is left alone.
TEST_F(IOSurfaceAcrossUsers, AnEntryOfAnotherUserInTheUsersFolderIsRefusedInOneLine) {
  IOSurfaceRef mine = moxicam::test::createGlobalSurface(8, 8);
  ASSERT_NE(mine, nullptr);
  const std::string named = victim(mRoot, "named");
  const std::string entry = CFPlatform::userFolderPath("IOSurface") + "/77";
  std::ofstream(entry) << kGonePid << "\n" << named << "\n";
  ASSERT_EQ(chown(entry.c_str(), moxicam::test::otherUserID(), moxicam::test::otherGroupID()), 0);
  IOSurfaceRef found = nullptr;
  const std::string said = moxicam::test::captureStandardError([&] { found = IOSurfaceLookup(77); });
  EXPECT_EQ(found, nullptr);
  EXPECT_NE(said.find(entry + " is a file of another user"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  EXPECT_EQ(moxicam::test::readFile(named), "precious\n");
  CFRelease(mine);
}

}  // namespace
