// Announcements belong to their user: a service another user (nobody) registers, or plants in
// the runtime folder shared between users as earlier versions kept it, is never browsed nor
// resolved by this user, and a record of another user's found among this user's own is refused
// in one line. Run as root, the tests start the other user's processes with the probe of this
// folder, with a home of their own.
#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <CaptureOutput.h>
#include <arpa/inet.h>
#include <dns_sd.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AnotherUser.h"
#include "PollUntil.h"
#include "RunningChild.h"
#include "TemporaryRoot.h"

namespace {

using namespace std::chrono_literals;
using moxicam::test::RunningChild;

constexpr const char* kType = "_test_cam._udp.";

void browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType, const char* name,
                 const char*, const char*, void* context) {
  if (flags & kDNSServiceFlagsAdd) static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// The names a browse finds once this process's own service "Mine" shows: the browse lists what
// stands when it starts at once, so whatever else stood is in by then.
std::vector<std::string> namesBrowsed() {
  DNSServiceRef mine = nullptr;
  EXPECT_EQ(DNSServiceRegister(&mine, 0, 0, "Mine", kType, "local.", nullptr, htons(9), 0, nullptr, nullptr,
                               nullptr),
            kDNSServiceErr_NoError);
  std::vector<std::string> names;
  DNSServiceRef browser = nullptr;
  EXPECT_EQ(DNSServiceBrowse(&browser, 0, 0, kType, "local.", browseReply, &names), kDNSServiceErr_NoError);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (browser && std::find(names.begin(), names.end(), "Mine") == names.end() &&
         std::chrono::steady_clock::now() < end) {
    pollfd ready{DNSServiceRefSockFD(browser), POLLIN, 0};
    if (poll(&ready, 1, 100) > 0) DNSServiceProcessResult(browser);
  }
  if (browser) DNSServiceRefDeallocate(browser);
  if (mine) DNSServiceRefDeallocate(mine);
  return names;
}

class DNSServiceAcrossUsers : public testing::Test {
 protected:
  void SetUp() override {
    moxicam::test::letOtherUsersThrough(mRoot);
    MOXICAM_SKIP_WITHOUT_OTHER_USER(moxicam::test::whyNoOtherUser());
    // The runtime folder as earlier versions left it: open to every user.
    std::filesystem::create_directories(CFPlatform::runtimePath());
    ASSERT_EQ(chmod(CFPlatform::runtimePath().c_str(), 01777), 0);
  }

  // The other user's probe, registering `name` with its own home.
  std::unique_ptr<RunningChild> strangersService(const std::string& name) {
    auto probe = std::make_unique<RunningChild>(
        moxicam::test::kSwitchUser, moxicam::test::asOtherUser(DNS_SERVICE_PROBE, {name, "9", kType}),
        std::map<std::string, std::string>{{"HOME", moxicam::test::otherUsersHome(mRoot)}},
        RunningChild::Input::Open);
    const std::string said = "registered " + name;
    EXPECT_TRUE(probe->lineWhere([&](const std::string& line) { return line == said; }).has_value());
    return probe;
  }

  moxicam::test::TemporaryRoot mRoot;
};

TEST_F(DNSServiceAcrossUsers, AnotherUsersServiceIsNeitherBrowsedNorResolved) {
  auto stranger = strangersService("Stranger");
  // Where earlier versions kept every user's announcements, planted by the other user and held
  // standing by its lock.
  const std::string shared = CFPlatform::runtimePath() + "/dnssd/local./" + kType;
  ASSERT_EQ(moxicam::test::runChild(moxicam::test::kSwitchUser,
                                    moxicam::test::asOtherUser("/bin/mkdir", {"-p", shared}))
                .exitCode,
            0);
  const std::string record =
      "name 506c616e746564\ntype _test_cam._udp.\ndomain local.\nport 9\npid 1\n"
      "instance 1\ntxt 00\nend\n";
  RunningChild holder(moxicam::test::kSwitchUser,
                      moxicam::test::asOtherUser(
                          "/bin/sh", {"-c", "printf '" + record + "' > '" + shared +
                                                "/Planted' && exec flock '" + shared + "/Planted' cat"}),
                      {}, RunningChild::Input::Open);
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return std::filesystem::exists(shared + "/Planted"); }));

  const std::vector<std::string> names = namesBrowsed();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Stranger"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Planted"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Mine"), 1);
}

// A record of another user's among this user's own (as only root could put it there) is refused,
// and said so, however whole it reads.
TEST_F(DNSServiceAcrossUsers, ARecordOfAnotherUserInTheUsersFolderIsRefusedInOneLine) {
  auto stranger = strangersService("Stranger");
  const std::string theirs = moxicam::test::asOtherUsersPath(
      mRoot, CFPlatform::userFolderPath(std::string("dnssd/local./") + kType));
  ASSERT_TRUE(CFPlatform::makeUserFolder(std::string("dnssd/local./") + kType));
  const std::string ours = CFPlatform::userFolderPath(std::string("dnssd/local./") + kType);
  ASSERT_EQ(rename((theirs + "/Stranger").c_str(), (ours + "/Stranger").c_str()), 0);
  std::vector<std::string> names;
  const std::string said = moxicam::test::captureStandardError([&] { names = namesBrowsed(); });
  EXPECT_EQ(std::count(names.begin(), names.end(), "Stranger"), 0);
  EXPECT_NE(said.find(ours + "/Stranger is a file of another user"), std::string::npos) << said;
  EXPECT_NE(said.find("refused"), std::string::npos) << said;
}

}  // namespace
