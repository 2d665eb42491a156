// Copying a payload tree as root: only folders, plain files and links are copied, and none of
// them is opened in a way another kind could hold up; holes stay holes and a payload past the
// bound is refused; an installed copy is replaced without a moment when nothing is installed.
#include "PayloadTree.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "TemporaryRoot.h"

namespace {

namespace fs = std::filesystem;

// Makes the rename that puts a copy in place fail, as a full or failing disk would.
std::atomic<bool> gPuttingInPlaceFails{false};

}  // namespace

// Every rename of the copy goes through here.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  using Rename = int (*)(int, const char*, int, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
  if (gPuttingInPlaceFails && std::string(from).find(".installing-") != std::string::npos) {
    errno = EIO;
    return -1;
  }
  return real(fromFolder, from, toFolder, to);
}

namespace {

class PayloadTree : public testing::Test {
 protected:
  void SetUp() override {
    mSource = mRoot.path() + "/Payload.driver";
    mDestination = mRoot.path() + "/HAL";
    fs::create_directories(mSource + "/Contents");
    fs::create_directories(mDestination);
    mRoot.writeFile("Payload.driver/Contents/Info.plist", "<plist/>");
  }
  void TearDown() override {
    for (int descriptor : {mSourceFolder, mDestinationFolder})
      if (descriptor >= 0) close(descriptor);
  }

  std::string copy() {
    if (mSourceFolder < 0) mSourceFolder = open(mSource.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mDestinationFolder < 0)
      mDestinationFolder = open(mDestination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ::PayloadTree::copy(mSourceFolder, mSource, mDestinationFolder, "Payload.driver", getuid(),
                               getgid());
  }
  std::vector<std::string> destinationNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mDestination)) names.push_back(entry.path().filename());
    return names;
  }
  // A file of `size` bytes that holds data only in the given extents (offset, text).
  std::string sparseFile(const std::string& relative, off_t size,
                         const std::vector<std::pair<off_t, std::string>>& extents) {
    const std::string path = mSource + "/" + relative;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(file, 0) << path;
    for (const auto& [offset, text] : extents)
      EXPECT_EQ(pwrite(file, text.data(), text.size(), offset), ssize_t(text.size()));
    EXPECT_EQ(ftruncate(file, size), 0);
    close(file);
    return path;
  }

  moxicam::test::TemporaryRoot mRoot;
  std::string mSource;
  std::string mDestination;
  int mSourceFolder = -1;
  int mDestinationFolder = -1;
};

TEST_F(PayloadTree, RefusesEntriesOtherThanFoldersFilesAndLinksAndLeavesNothingBehind) {
  ASSERT_EQ(mkfifo((mSource + "/Contents/pipe").c_str(), 0600), 0);
  EXPECT_EQ(copy(), mSource + "/Contents/pipe is neither a folder, a file nor a link");
  EXPECT_TRUE(destinationNames().empty());
}

// Whoever may write the payload's folders can swap a file for a FIFO between the look and the
// open: an open that waited for a writer would hold root's helper for good. Every copy must
// end, as a copy of the file or as a refusal, and leave nothing of itself behind.
TEST_F(PayloadTree, AFileSwappedForAFifoWhileCopiedDoesNotHoldTheCopy) {
  const std::string entry = mSource + "/Contents/Code";
  const std::string file = mRoot.path() + "/file", fifo = mRoot.path() + "/fifo";
  const std::string next = mRoot.path() + "/next";
  mRoot.writeFile("Payload.driver/Contents/Code", "code");
  mRoot.writeFile("file", "code");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> copying{true};
  std::thread swapper([&] {
    // The same file and FIFO, linked beside the entry and renamed over it: the entry is always
    // one of them, and the FIFO can be reached to let a waiting open go.
    for (bool toFifo = true; copying; toFifo = !toFifo) {
      link((toFifo ? fifo : file).c_str(), next.c_str());
      rename(next.c_str(), entry.c_str());
    }
  });
  std::atomic<bool> done{false};
  std::vector<std::string> outcomes;
  std::thread copier([&] {
    for (int round = 0; round < 300; ++round) {
      outcomes.push_back(copy());
      if (outcomes.back().empty()) fs::remove_all(mDestination + "/Payload.driver");
    }
    done = true;
  });
  const bool finished = moxicam::test::pollUntil([&] { return done.load(); }, std::chrono::seconds(20));
  copying = false;
  swapper.join();
  EXPECT_TRUE(finished) << "a copy waited in the open of a FIFO";
  // A writer lets a copy held in the open go, so that the test can end.
  moxicam::test::pollUntil([&] {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    return done.load();
  });
  copier.join();
  for (const std::string& outcome : outcomes) {
    if (outcome.empty()) continue;
    EXPECT_TRUE(outcome == entry + " is neither a folder, a file nor a link" ||
                outcome == entry + " changed while it was copied")
        << outcome;
  }
  EXPECT_TRUE(destinationNames().empty());
}

TEST_F(PayloadTree, KeepsTheHolesOfSparseFiles) {
  constexpr off_t kSize = off_t(64) << 20;
  const std::string start(4096, 's'), middle(8192, 'm');
  sparseFile("Contents/Sparse", kSize, {{0, start}, {kSize / 2, middle}});
  sparseFile("Contents/Hole", off_t(16) << 20, {});
  ASSERT_EQ(copy(), "");

  const std::string copied = mDestination + "/Payload.driver/Contents/Sparse";
  struct stat info;
  ASSERT_EQ(stat(copied.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kSize);
  EXPECT_LT(off_t(info.st_blocks) * 512, off_t(1) << 20) << "the holes were written out";
  const int file = open(copied.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  std::string text(middle.size() + 2, '\0');
  EXPECT_EQ(pread(file, text.data(), start.size() + 1, 0), ssize_t(start.size() + 1));
  EXPECT_EQ(text.substr(0, start.size() + 1), start + '\0');
  EXPECT_EQ(pread(file, text.data(), text.size(), kSize / 2 - 1), ssize_t(text.size()));
  EXPECT_EQ(text, '\0' + middle + '\0');
  close(file);

  ASSERT_EQ(stat((mDestination + "/Payload.driver/Contents/Hole").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, off_t(16) << 20);
  EXPECT_EQ(info.st_blocks, 0);
}

TEST_F(PayloadTree, RefusesAPayloadLargerThanTheBound) {
  // However the bytes are shared out between files, holes included.
  const std::vector<std::vector<off_t>> cases = {
      {::PayloadTree::kMaximumBytes + 1},
      {::PayloadTree::kMaximumBytes / 2 + 1, ::PayloadTree::kMaximumBytes / 2}};
  for (const std::vector<off_t>& sizes : cases) {
    fs::remove_all(mSource + "/Contents/Big");
    fs::create_directory(mSource + "/Contents/Big");
    for (size_t index = 0; index < sizes.size(); ++index)
      sparseFile("Contents/Big/" + std::to_string(index), sizes[index], {});
    const std::string outcome = copy();
    EXPECT_EQ(outcome.rfind("the payload holds more than 1 GiB (at " + mSource + "/Contents/Big/", 0), 0u)
        << outcome;
    EXPECT_TRUE(destinationNames().empty());
  }
  // Up to the bound is copied.
  fs::remove_all(mSource + "/Contents/Big");
  sparseFile("Contents/Big", ::PayloadTree::kMaximumBytes - 8, {});
  EXPECT_EQ(copy(), "");
}

// The installed copy is renamed aside, the new one renamed in, and only then the old one
// removed: at no moment is there nothing under the name.
TEST_F(PayloadTree, ReplacesTheInstalledCopyWithoutLeavingTheNameEmpty) {
  mRoot.writeFile("HAL/Payload.driver/Contents/Old", "old");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, mDestination.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0);
  ASSERT_EQ(copy(), "");

  std::vector<std::pair<uint32_t, std::string>> events;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t count; (count = read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events.emplace_back(event->mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE),
                          event->len ? event->name : "");
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  const std::string aside = ".Payload.driver.replaced-" + std::to_string(getpid());
  const std::string temporary = ".Payload.driver.installing-" + std::to_string(getpid());
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {IN_MOVED_FROM, "Payload.driver"}, {IN_MOVED_TO, aside}, {IN_MOVED_FROM, temporary},
      {IN_MOVED_TO, "Payload.driver"},   {IN_DELETE, aside},
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(fs::exists(mDestination + "/Payload.driver/Contents/Info.plist"));
  EXPECT_FALSE(fs::exists(mDestination + "/Payload.driver/Contents/Old"));
  EXPECT_EQ(destinationNames(), std::vector<std::string>{"Payload.driver"});
}

// A copy that cannot be renamed in puts the installed one back where it was.
TEST_F(PayloadTree, ACopyThatCannotBePutInPlaceLeavesTheInstalledOne) {
  mRoot.writeFile("HAL/Payload.driver/Contents/Old", "old");
  gPuttingInPlaceFails = true;
  const std::string outcome = copy();
  gPuttingInPlaceFails = false;
  EXPECT_EQ(outcome, "cannot put in place Payload.driver (" + std::string(strerror(EIO)) + ")");
  EXPECT_EQ(moxicam::test::readFile(mDestination + "/Payload.driver/Contents/Old"), "old");
  EXPECT_EQ(destinationNames(), std::vector<std::string>{"Payload.driver"});
}

}  // namespace
