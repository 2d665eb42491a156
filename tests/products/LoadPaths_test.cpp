// Where what lies in build/Products loads its libraries from: each object searches only folders
// inside the products (a bundle only inside itself), a copy of the privileged install helper
// next to an application loads nothing from beside the application, and a camera plug-in copied
// into another root's plug-in folders loads there, or is reported with the loader's message.
#include <ChildProcess.h>
#include <ObjectFiles.h>
#include <ProgramOnPath.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using moxicam::test::isELF;
using moxicam::test::linesOf;
using moxicam::test::runPaths;

bool isInside(const fs::path& path, const fs::path& folder) {
  const std::string text = path.lexically_normal().string() + "/";
  return text.rfind(folder.lexically_normal().string() + "/", 0) == 0;
}

// The bundle (X.plugin, X.driver, X.component, X.app) that holds a file, or empty.
fs::path enclosingBundle(const fs::path& file, const fs::path& products) {
  for (fs::path folder = file.parent_path(); isInside(folder, products) && folder != products;
       folder = folder.parent_path()) {
    const std::string extension = folder.extension().string();
    if (extension == ".plugin" || extension == ".driver" || extension == ".component" ||
        extension == ".bundle")
      return folder;
  }
  return {};
}

TEST(LoadPaths, EveryObjectSearchesOnlyFoldersInsideTheProductsAndABundleOnlyItself) {
  const std::string readelf = moxicam::test::programOnPath("readelf");
  if (readelf.empty()) GTEST_SKIP() << "readelf is not installed";
  const fs::path products = fs::canonical(moxicam::test::productsPath());
  size_t objects = 0;
  for (const auto& entry : fs::recursive_directory_iterator(products)) {
    if (!entry.is_regular_file() || entry.is_symlink() || !isELF(entry.path())) continue;
    ++objects;
    const fs::path bundle = enclosingBundle(entry.path(), products);
    for (const std::string& path : runPaths(readelf, entry.path())) {
      ASSERT_EQ(path.rfind("$ORIGIN/", 0), 0u) << entry.path() << " searches " << path;
      const fs::path folder = entry.path().parent_path() / path.substr(8);
      EXPECT_TRUE(isInside(folder, bundle.empty() ? products : bundle))
          << entry.path() << " searches " << path;
      EXPECT_TRUE(fs::is_directory(folder))
          << entry.path() << " searches " << path << ", which does not exist";
    }
  }
  EXPECT_GT(objects, 10u);
}

// Whoever can write beside an application that carries the install helper must not choose what
// the helper loads when it runs as root: a library planted there is never searched.
TEST(LoadPaths, TheInstallHelperBesideAnApplicationSearchesNothingOutsideIt) {
  moxicam::test::TemporaryRoot root;
  const fs::path beside = fs::path(root.path()) / "Applications";
  const fs::path helpers = beside / "Moxicam.app/Contents/Helpers";
  fs::create_directories(helpers);
  fs::create_directories(beside / "usr/lib");
  fs::copy_file(moxicam::test::productsPath() + "/MoxicamInstallHelper", helpers / "MoxicamInstallHelper");
  fs::permissions(helpers / "MoxicamInstallHelper", fs::perms::owner_exec, fs::perm_options::add);
  std::ofstream(beside / "usr/lib/libgcc_s.so.1") << "planted";

  const auto result =
      moxicam::test::runChild((helpers / "MoxicamInstallHelper").string(), {}, {{"LD_DEBUG", "libs"}}, 60s);
  size_t searched = 0;
  for (const std::string& line : linesOf(result.err)) {
    const size_t at = line.find("trying file=");
    if (at == std::string::npos) continue;
    ++searched;
    const fs::path tried = fs::path(line.substr(at + 12)).lexically_normal();
    if (tried.is_absolute() && isInside(tried, beside)) {
      EXPECT_TRUE(isInside(tried, beside / "Moxicam.app")) << "searched " << tried;
    }
  }
  EXPECT_GT(searched, 0u) << result.err;
}

// A camera plug-in copied (not linked) into the plug-in folders of each domain of another root
// loads in a camera host of the products, its frameworks resolving to the running platform's.
TEST(LoadPaths, ACameraPlugInCopiedIntoAnotherRootLoadsThere) {
  for (const char* domain : {"Library", "System/Library"}) {
    SCOPED_TRACE(domain);
    moxicam::test::TemporaryRoot other;
    const fs::path dal = fs::path(other.root()) / domain / "CoreMediaIO/Plug-Ins/DAL";
    fs::create_directories(dal);
    fs::copy(moxicam::test::productsPath() + "/MoxicamCMIO.plugin", dal / "MoxicamCMIO.plugin",
             fs::copy_options::recursive);
    const auto result = moxicam::test::runChild(moxicam::test::productsPath() + "/usr/bin/camera-host",
                                                {"list"}, {{"MOXICAM_ROOT", other.root()}}, 60s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(" " + (dal / "MoxicamCMIO.plugin").string() + "\n"), std::string::npos)
        << result.out << result.err;
  }
}

TEST(LoadPaths, ACameraPlugInThatCannotLoadIsToldWithTheLoadersMessageAndTheListFails) {
  moxicam::test::TemporaryRoot other;
  const fs::path dal = fs::path(other.root()) / "Library/CoreMediaIO/Plug-Ins/DAL";
  fs::create_directories(dal);
  fs::copy(moxicam::test::productsPath() + "/MoxicamCMIO.plugin", dal / "MoxicamCMIO.plugin",
           fs::copy_options::recursive);
  fs::resize_file(dal / "MoxicamCMIO.plugin/Contents/MacOS/MoxicamCMIO", 16);
  const auto result = moxicam::test::runChild(moxicam::test::productsPath() + "/usr/bin/camera-host",
                                              {"list"}, {{"MOXICAM_ROOT", other.root()}}, 60s);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("camera-host: " + (dal / "MoxicamCMIO.plugin").string() + ": cannot be loaded: "),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("MoxicamCMIO: file too short"), std::string::npos) << result.err;
}

}  // namespace
