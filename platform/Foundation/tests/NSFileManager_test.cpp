// The file manager's standard folders and existence test, the path methods of strings, and
// which bundle a class comes from.
#include <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <string>

#include "TemporaryRoot.h"

namespace {

// Null maps to "(null)" so comparisons on std::string can report a missing result instead of
// crashing.
std::string text(NSString* string) { return string ? string->UTF8String() : "(null)"; }

// A class defined in the test executable itself, used to check which bundle such a class resolves
// to.
class LocalClass : public NSObject {
  OBJC_CLASS_DECL(LocalClass, NSObject)
};
OBJC_CLASS_DEFINE(LocalClass)

TEST(NSPathUtilities, LastPathComponent) {
  objc::AutoreleasePool pool;
  // Trailing and doubled slashes are ignored, "/" and "//" give "/", and "." and ".." are returned
  // as they are, not resolved.
  const std::pair<const char*, const char*> cases[] = {
      {"/Library/Audio/Foo.driver", "Foo.driver"},
      {"/a/b/", "b"},
      {"/x/..", ".."},
      {"/x/.", "."},
      {"name", "name"},
      {"/", "/"},
      {"//", "/"},
      {"", ""},
      {"a//b//", "b"},
  };
  for (const auto& [path, last] : cases) {
    EXPECT_EQ(text(NSStringPathExtensions::lastPathComponent(NSString::stringWithUTF8String(path))), last)
        << path;
  }
  // A null path gives a null component.
  EXPECT_EQ(NSStringPathExtensions::lastPathComponent(nullptr), nullptr);
}

TEST(NSPathUtilities, StringByAppendingPathComponent) {
  objc::AutoreleasePool pool;
  struct Case {
    const char* path;
    const char* component;
    const char* joined;
  };
  // Exactly one slash joins the parts, and the component's slashes at either end are dropped. An
  // empty side yields the other side alone. Doubled slashes in the base collapse, so "/x//y" plus
  // "z" gives "/x/y/z".
  const Case cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b/", "a/b"},      {"", "b", "b"},
      {"/", "b", "/b"},  {"a", "", "a"},     {"/x//y", "z", "/x/y/z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(NSStringPathExtensions::stringByAppendingPathComponent(
                  NSString::stringWithUTF8String(c.path), NSString::stringWithUTF8String(c.component))),
              c.joined)
        << c.path << " + " << c.component;
  }
}

TEST(NSFileManager, LibraryFoldersOfTheDomainsLieUnderHomeAndTheSystemRoot) {
  objc::AutoreleasePool pool;
  // The temporary root supplies both home() and root(): the user domain lies under the home, and
  // the local and system domains lie under the root.
  moxicam::test::TemporaryRoot root;
  NSFileManager* manager = NSFileManager::defaultManager();
  // Repeated calls return the same shared manager.
  EXPECT_EQ(manager, NSFileManager::defaultManager());
  struct Case {
    NSSearchPathDomainMask domains;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {NSUserDomainMask, {root.home() + "/Library"}},
      {NSLocalDomainMask, {root.root() + "/Library"}},
      {NSSystemDomainMask, {root.root() + "/System/Library"}},
      {NSNetworkDomainMask, {}},
      {NSAllDomainsMask,
       {root.home() + "/Library", root.root() + "/Library", root.root() + "/System/Library"}},
  };
  for (const Case& c : cases) {
    NSArray* urls = manager->URLsForDirectory_inDomains(NSLibraryDirectory, c.domains);
    ASSERT_EQ(urls->count(), c.folders.size()) << c.domains;
    for (NSUInteger index = 0; index < urls->count(); ++index) {
      EXPECT_EQ(text(static_cast<NSURL*>(urls->objectAtIndex(index))->path()), c.folders[index]) << c.domains;
    }
  }
  // The directory value next after NSLibraryDirectory gets an empty array.
  EXPECT_EQ(manager->URLsForDirectory_inDomains(NSLibraryDirectory + 1, NSAllDomainsMask)->count(), 0u);
}

// A file manager made for another root answers its folders without the environment changing,
// and without changing what the default manager answers.
TEST(NSFileManager, AManagerForAnotherRootHasItsLocalAndSystemDomainsThere) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  struct Case {
    const char* systemRoot;
    std::vector<std::string> folders;
  };
  // Trailing slashes of the given root are dropped, and a root of "/" yields "/Library" rather
  // than "//Library".
  const Case cases[] = {
      {"/srv/other", {root.home() + "/Library", "/srv/other/Library", "/srv/other/System/Library"}},
      {"/srv/other//", {root.home() + "/Library", "/srv/other/Library", "/srv/other/System/Library"}},
      {"/", {root.home() + "/Library", "/Library", "/System/Library"}},
  };
  for (const Case& c : cases) {
    auto* manager =
        static_cast<NSFileManager*>(NSFileManager::alloc()
                                        ->initWithSystemRoot(NSString::stringWithUTF8String(c.systemRoot))
                                        ->autorelease());
    ASSERT_NE(manager, nullptr) << c.systemRoot;
    NSArray* urls = manager->URLsForDirectory_inDomains(NSLibraryDirectory, NSAllDomainsMask);
    ASSERT_EQ(urls->count(), c.folders.size()) << c.systemRoot;
    for (NSUInteger index = 0; index < urls->count(); ++index) {
      EXPECT_EQ(text(static_cast<NSURL*>(urls->objectAtIndex(index))->path()), c.folders[index])
          << c.systemRoot;
    }
    // Making the manager left the process environment's root unchanged.
    EXPECT_STREQ(getenv("MOXICAM_ROOT"), root.root().c_str());
  }
  // The default manager still answers with the temporary root.
  NSArray* urls =
      NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, NSLocalDomainMask);
  ASSERT_EQ(urls->count(), 1u);
  EXPECT_EQ(text(static_cast<NSURL*>(urls->firstObject())->path()), root.root() + "/Library");
  // A relative, empty or null root is refused: the initializer returns null.
  for (NSString* refused : {NSSTR("relative/root"), NSSTR(""), static_cast<NSString*>(nullptr)}) {
    EXPECT_EQ(NSFileManager::alloc()->initWithSystemRoot(refused), nullptr) << text(refused);
  }
}

TEST(NSFileManager, FileExistsAtPath) {
  objc::AutoreleasePool pool;
  moxicam::test::TemporaryRoot root;
  // writeFile creates the missing folder and returns the file's full path.
  const std::string file = root.writeFile("folder/file", "x");
  NSFileManager* manager = NSFileManager::defaultManager();
  EXPECT_TRUE(manager->fileExistsAtPath(NSString::stringWithUTF8String(file.c_str())));
  // A folder counts as existing, not only a regular file.
  EXPECT_TRUE(manager->fileExistsAtPath(NSString::stringWithUTF8String((root.path() + "/folder").c_str())));
  EXPECT_FALSE(manager->fileExistsAtPath(NSString::stringWithUTF8String((root.path() + "/missing").c_str())));
  EXPECT_FALSE(manager->fileExistsAtPath(nullptr));
}

TEST(NSBundle, BundleForClassIsWhereTheClassIsDefined) {
  objc::AutoreleasePool pool;
  // A class defined in the executable belongs to the main bundle.
  EXPECT_EQ(NSBundle::bundleForClass(LocalClass::class_()), NSBundle::mainBundle());
  NSBundle* foundation = NSBundle::bundleForClass(NSBundle::class_());
  ASSERT_NE(foundation, nullptr);
  // Only the path's ending is checked, because its start depends on the system root in use.
  EXPECT_TRUE(text(foundation->bundlePath()).ends_with("/System/Library/Frameworks/Foundation.framework"))
      << text(foundation->bundlePath());
  EXPECT_EQ(NSBundle::bundleForClass(nullptr), nullptr);
  // The plug-ins path is the bundle path plus "/PlugIns".
  EXPECT_EQ(text(NSBundle::mainBundle()->builtInPlugInsPath()),
            text(NSBundle::mainBundle()->bundlePath()) + "/PlugIns");
}

TEST(NSAssertionHandler, RaisesAnInternalInconsistency) {
  objc::AutoreleasePool pool;
  try {
    // The trailing argument fills the `%@` in the description. The function, file and line do not
    // appear in the reason.
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        NSSTR("+[Tool method]"), NSSTR("ToolSource"), 44, NSSTR("Failed to get %@."), NSSTR("class bundle"));
  } catch (const NSException::Raised& raised) {
    EXPECT_TRUE(raised.exception()->name()->isEqualToString(NSInternalInconsistencyException));
    EXPECT_EQ(text(raised.exception()->reason()), "Failed to get class bundle.");
  }
}

}  // namespace
