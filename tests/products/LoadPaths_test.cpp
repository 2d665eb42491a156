// Where what lies in build/Products loads its libraries from: each object searches only folders
// inside the products (a bundle, and the helpers of the application, only inside their bundle),
// the install helper of a copy of the application loads nothing from beside the application,
// and a camera plug-in copied into another root's plug-in folders loads there, or is reported
// with the loader's message.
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

// The bundle that a file must load from alone, or empty: a plug-in bundle (X.plugin, X.driver,
// X.component, X.bundle) that holds it, or the application for the helpers it carries, which
// run as root wherever the application was put.
fs::path enclosingBundle(const fs::path& file, const fs::path& products) {
  for (fs::path folder = file.parent_path(); isInside(folder, products) && folder != products;
       folder = folder.parent_path()) {
    const std::string extension = folder.extension().string();
    if (extension == ".plugin" || extension == ".driver" || extension == ".component" ||
        extension == ".bundle")
      return folder;
    if (extension == ".app" && isInside(file, folder / "Contents/Helpers")) return folder;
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
// the helper loads when it runs as root: in a copy of the application as built, with libraries
// planted beside it under the names the helper loads, the loader searches and maps nothing
// outside the application but the system's own libraries, and the helper does its work.
TEST(LoadPaths, TheInstallHelperOfACopiedApplicationLoadsNothingFromBesideIt) {
  moxicam::test::TemporaryRoot root;
  const fs::path beside = fs::path(root.path()) / "Applications";
  const fs::path app = beside / "Moxicam.app";
  fs::create_directories(beside);
  fs::copy(moxicam::test::productsPath() + "/Moxicam.app", app,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* planted : {"usr/lib/libgcc_s.so.1", "usr/lib/libCFPlatform.so", "usr/lib/libstdc++.so.6",
                              "System/Library/Frameworks/Foundation.framework/Versions/A/Foundation"}) {
    fs::create_directories((beside / planted).parent_path());
    std::ofstream(beside / planted) << "planted";
  }

  const std::string helper = (app / "Contents/Helpers/MoxicamInstallHelper").string();
  const std::string payload = (app / "Contents/PlugIns/MoxicamCMIO.plugin").string();
  const auto result = moxicam::test::runChild(
      helper, {"--verbose", "--root", root.root(), helper, "install", "Library.CoreMediaIO", payload},
      {{"LD_DEBUG", "libs"}, {"MOXICAM_AUTHORIZATION", "granted"}}, 120s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::is_directory(root.root() + "/Library/CoreMediaIO/Plug-Ins/DAL/MoxicamCMIO.plugin"));

  // Outside the application, only what no user of the test's folders could have put there.
  const auto fromOutside = [&](const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return !normal.is_absolute() || (isInside(normal, root.path()) && !isInside(normal, app));
  };
  size_t searched = 0, initialised = 0;
  for (const std::string& line : linesOf(result.err)) {
    if (const size_t at = line.find("search path=");
        at != std::string::npos && line.find("RUNPATH") != std::string::npos) {
      std::istringstream folders(line.substr(at + 12, line.find_first_of(" \t", at + 12) - at - 12));
      for (std::string folder; std::getline(folders, folder, ':');) {
        EXPECT_TRUE(isInside(fs::path(folder).lexically_normal(), app)) << line;
      }
    } else if (const size_t at = line.find("trying file="); at != std::string::npos) {
      ++searched;
      EXPECT_FALSE(fromOutside(line.substr(at + 12))) << line;
    } else if (const size_t at = line.find("calling init: "); at != std::string::npos) {
      ++initialised;
      EXPECT_FALSE(fromOutside(line.substr(at + 14))) << line;
    }
  }
  EXPECT_GT(searched, 0u) << result.err;
  EXPECT_GT(initialised, 0u) << result.err;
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
                                                {"list", "--verbose"}, {{"MOXICAM_ROOT", other.root()}}, 60s);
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
