/*
 * Tests the path-text helpers of CoreUnixPath and LUnixPath on plain strings, then a few calls
 * that use a real temporary folder. Where both classes offer the same helper, the table tests run
 * the path through both, so the two must agree on parents and extensions. Each output starts as
 * "stale" to show that a query answering false also clears its output. walk() records the base and
 * name pairs that LUnixPath steps through.
 */
#include "CoreUnixPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "LUnixPath.h"
#include "TemporaryRoot.h"

const char* g_CoreMachDebug_LogPrefix = "CoreUnixPathTest";
const char* g_CoreMachDebug_LogFileName = "CoreUnixPathTest.log";

namespace {

// found is the return value each query must give, and answer is the text it must leave in its
// output.
struct PathCase {
  const char* path;
  bool found;
  const char* answer;
};

TEST(CoreUnixPath, RootIsTheSlashAlone) {
  EXPECT_TRUE(CoreUnixPath::IsRootPath("/"));
  // A path made only of slashes is root; null, empty and any path with a name in it are not.
  EXPECT_TRUE(CoreUnixPath::IsRootPath("//"));
  EXPECT_FALSE(CoreUnixPath::IsRootPath("a/"));
  EXPECT_FALSE(CoreUnixPath::IsRootPath(""));
  EXPECT_FALSE(CoreUnixPath::IsRootPath(nullptr));
  EXPECT_FALSE(CoreUnixPath::IsRootPath("/a"));
}

TEST(CoreUnixPath, ParentsOfPaths) {
  // A parent keeps its trailing slash and ignores one on the input; a name directly under root, a
  // bare name and "a/" have no parent.
  const PathCase cases[] = {
      {"/usr/lib", true, "/usr/"},
      {"/usr/lib/", true, "/usr/"},
      {"a/b/c", true, "a/b/"},
      {"/usr", false, ""},
      {"/", false, ""},
      {"name", false, ""},
      {"a/", false, ""},
  };
  for (const PathCase& c : cases) {
    std::string parent = "stale";
    EXPECT_EQ(CoreUnixPath::GetPathParent(c.path, parent), c.found) << c.path;
    EXPECT_EQ(parent, c.answer) << c.path;
    EXPECT_EQ(LUnixPath::GetPathParent(c.path, parent), c.found) << c.path;
  }
}

TEST(CoreUnixPath, NamesOfPaths) {
  const PathCase cases[] = {
      {"/usr/lib/", true, "lib"}, {"/usr/lib", true, "lib"}, {"a/b.mov", true, "b.mov"},
      {"bare", false, ""},        {"/top", false, ""},       {"/", false, ""},
  };
  for (const PathCase& c : cases) {
    std::string name = "stale";
    EXPECT_EQ(CoreUnixPath::GetPathJustName(c.path, name), c.found) << c.path;
    EXPECT_EQ(name, c.answer) << c.path;
  }
}

TEST(CoreUnixPath, ExtensionsOfPaths) {
  const PathCase cases[] = {
      {"movie.mov", true, "mov"}, {"/a/b/clip.tar.gz", true, "gz"},
      {"a.b/c", true, "b/c"},     {".profile", false, ""},
      {"noext", false, ""},       {"/", false, ""},
  };
  for (const PathCase& c : cases) {
    std::string ext = "stale";
    EXPECT_EQ(CoreUnixPath::GetPathExtension(c.path, ext), c.found) << c.path;
    EXPECT_EQ(ext, c.answer) << c.path;
    EXPECT_EQ(LUnixPath::GetPathExtension(c.path, ext), c.found) << c.path;
    EXPECT_EQ(ext, c.answer) << c.path;
  }
  EXPECT_FALSE(CoreUnixPath::HasValidFileExtension(".profile"));
  EXPECT_FALSE(CoreUnixPath::HasValidFileExtension("a.b/c"));
  EXPECT_TRUE(CoreUnixPath::HasValidFileExtension("a/b.c"));
  // Matching ignores case and an optional leading dot, but the whole extension must match.
  EXPECT_TRUE(CoreUnixPath::HasPathExtension("clip.MOV", ".mov"));
  EXPECT_TRUE(CoreUnixPath::HasPathExtension("clip.MOV", "mov"));
  EXPECT_FALSE(CoreUnixPath::HasPathExtension("clip.MOV", "mo"));
  // HasExtension rejects an extension with a slash in it, even though GetPathExtension returns
  // one.
  EXPECT_FALSE(CoreUnixPath("a.b/c").HasExtension("b/c"));
  EXPECT_TRUE(LUnixPath("clip.Mov").HasExtension("MOV"));
}

TEST(CoreUnixPath, ReplacingAndAddingExtensions) {
  struct {
    const char* path;
    const char* ext;
    const char* replaced;
  } cases[] = {
      {"movie.mov", "mp4", "movie.mp4"},
      {"movie", "mp4", "movie.mp4"},
      {"movie.mov", ".mp4", "movie.mp4"},
      {"/a/b.c/file", "txt", "/a/b.c/file.txt"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_TRUE(CoreUnixPath::ReplacePathExtension(path, c.ext)) << c.path;
    EXPECT_EQ(path, c.replaced) << c.path;
  }
  std::string path = "name";
  EXPECT_TRUE(CoreUnixPath::AddPathExtension(path, ".txt"));
  EXPECT_EQ(path, "name.txt");
  path = "name";
  // An empty extension still adds the dot.
  EXPECT_TRUE(CoreUnixPath::AddPathExtension(path, ""));
  EXPECT_EQ(path, "name.");
  path = "/";
  // Root takes no extension, and a failed replace leaves the text unchanged.
  EXPECT_FALSE(CoreUnixPath::AddPathExtension(path, "txt"));
  EXPECT_FALSE(CoreUnixPath::ReplacePathExtension(path, "txt"));
  EXPECT_EQ(path, "/");
}

TEST(CoreUnixPath, TrailingSlashes) {
  std::string text;
  // AddTrailingSlash returns true only when it adds a slash, and empty text becomes "/".
  EXPECT_TRUE(CoreUnixPath::AddTrailingSlash(text));
  EXPECT_EQ(text, "/");
  text = "a/";
  EXPECT_FALSE(CoreUnixPath::AddTrailingSlash(text));
  EXPECT_EQ(text, "a/");
  text = "a//";
  // Only one trailing slash is removed, and empty text has none to remove.
  EXPECT_TRUE(CoreUnixPath::RemoveTrailingSlash(text));
  EXPECT_EQ(text, "a/");
  text = "";
  EXPECT_FALSE(CoreUnixPath::RemoveTrailingSlash(text));
}

TEST(CoreUnixPath, Qualification) {
  struct {
    const char* path;
    bool full, partial, qualified, justName;
  } cases[] = {
      {"/a", true, false, true, false},
      {"a/b", false, true, true, false},
      {"a", false, false, false, true},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoreUnixPath::IsFullyQualified(c.path), c.full) << c.path;
    EXPECT_EQ(CoreUnixPath::IsPartiallyQualified(c.path), c.partial) << c.path;
    EXPECT_EQ(CoreUnixPath::IsQualified(c.path), c.qualified) << c.path;
    EXPECT_EQ(CoreUnixPath::IsJustName(c.path), c.justName) << c.path;
  }
  EXPECT_FALSE(CoreUnixPath::IsQualified(nullptr));
}

std::vector<std::pair<std::string, std::string>> walk(const char* text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  LUnixPath path(text);
  std::string base;
  std::string name;
  // The cap of 20 pairs keeps a walk that never ends from hanging the test.
  for (bool more = path.GetFirstPair(base, name); more && pairs.size() < 20;
       more = path.GetNextPair(base, name)) {
    pairs.emplace_back(base, name);
  }
  return pairs;
}

TEST(CoreUnixPath, WalksComponentByComponent) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(walk("a/b/c"), (Pairs{{"a/", "b/c"}, {"a/b/", "c"}}));
  EXPECT_EQ(walk("/a/b"), (Pairs{{"/", "a/b"}, {"/a/", "b"}}));
  // A bare name walks once, with "./" as its base.
  EXPECT_EQ(walk("x"), (Pairs{{"./", "x"}}));
  // A trailing slash adds a last pair whose name is empty.
  EXPECT_EQ(walk("a/b/"), (Pairs{{"a/", "b/"}, {"a/b/", ""}}));
  EXPECT_EQ(walk("/"), (Pairs{{"/", ""}}));
  EXPECT_TRUE(walk("").empty());
}

TEST(CoreUnixPath, FileOperationsOnARealFolder) {
  moxicam::test::TemporaryRoot root;
  std::string file = root.writeFile("data/file.txt", "x");
  std::string link = root.path() + "/link";
  EXPECT_TRUE(CoreUnixPath::FileExists(file.c_str()));
  EXPECT_TRUE(CoreUnixPath::FileExistsReadWrite(file.c_str()));
  // A link to a missing source is refused, and nothing is left at the link path.
  EXPECT_FALSE(CoreUnixPath::MakeSymbolicLinkFromTo((root.path() + "/missing").c_str(), link.c_str()));
  EXPECT_FALSE(CoreUnixPath::FileExists(link.c_str()));
  EXPECT_TRUE(CoreUnixPath::MakeSymbolicLinkFromTo((root.path() + "/data/").c_str(), (link + "/").c_str()));
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  // The trailing slashes on both arguments are dropped from the link that is made and from its
  // target.
  EXPECT_EQ(std::string(target), root.path() + "/data");
  EXPECT_TRUE(CoreUnixPath::FileDelete(link.c_str()));
  EXPECT_TRUE(CoreUnixPath::FileDelete(file.c_str()));
  // Deleting a file that is already gone fails.
  EXPECT_FALSE(CoreUnixPath::FileDelete(file.c_str()));
  // The folder can be deleted once the file inside it is gone.
  EXPECT_TRUE(CoreUnixPath::FolderDelete((root.path() + "/data").c_str()));
}

TEST(CoreUnixPath, WorkingFolder) {
  moxicam::test::TemporaryRoot root;
  CoreUnixPath previous;
  ASSERT_TRUE(previous.getcwd());
  CoreUnixPath folder(root.path().c_str());
  EXPECT_TRUE(folder.chdir());
  CoreUnixPath now;
  ASSERT_TRUE(now.getcwd());
  char resolved[PATH_MAX];
  // The working folder comes back resolved, so it is compared with the realpath of the root.
  ASSERT_NE(realpath(root.path().c_str(), resolved), nullptr);
  EXPECT_EQ(now.Path(), resolved);
  EXPECT_TRUE(previous.chdir());
  // A path with no text cannot become the working folder.
  EXPECT_FALSE(CoreUnixPath().chdir());
}

TEST(CoreUnixPath, FromStringsAndURLs) {
  CoreUnixPath fromString(CFSTR("/tmp/caf\u00e9"));
  // A CFString path keeps its non-ASCII character in the stored text.
  EXPECT_EQ(fromString.Path(), "/tmp/caf\u00e9");
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/dir"), kCFURLPOSIXPathStyle, true);
  ASSERT_NE(url, nullptr);
  CoreUnixPath fromURL(url);
  CFRelease(url);
  // The URL was made as a directory, and its path comes back without a trailing slash.
  EXPECT_EQ(fromURL.Path(), "/tmp/dir");
  // Construct fails when given a null CFString.
  EXPECT_FALSE(CoreUnixPath().Construct(static_cast<CFStringRef>(nullptr)));
}

}  // namespace
