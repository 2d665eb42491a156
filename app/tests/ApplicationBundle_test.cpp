// Moxicam.app as the build lays it out, read the way the platform reads bundles: its Info.plist,
// its program, the resources it loads by name (the nibs and the filters' shaders), the five
// plug-in bundles it carries, each with the program that was built for it, and the install
// helper.
#include <ChildProcess.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "ApplicationBundleTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationBundleTest.log";

using namespace std::chrono_literals;

namespace {

std::string applicationPath() { return moxicam::test::productsPath() + "/Moxicam.app"; }

std::string text(CFTypeRef value) {
  char buffer[512] = {};
  if (!value || CFGetTypeID(value) != CFStringGetTypeID() ||
      !CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
    return "<not a string>";
  return buffer;
}

// The path of a URL the caller owns, which it releases; empty for none.
std::string adoptedPath(CFURLRef url) {
  char path[PATH_MAX] = {};
  const bool got =
      url && CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path);
  if (url) CFRelease(url);
  return got ? path : "";
}

// A bundle at a path, released with the object.
class Bundle {
 public:
  explicit Bundle(const std::string& path) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()), true);
    mBundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
  }
  ~Bundle() {
    if (mBundle) CFRelease(mBundle);
  }
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  bool exists() const { return mBundle != nullptr; }
  std::string value(CFStringRef key) const {
    return text(CFBundleGetValueForInfoDictionaryKey(mBundle, key));
  }
  std::string executable() const { return adoptedPath(CFBundleCopyExecutableURL(mBundle)); }
  std::string resource(const char* name, const char* type) const {
    CFStringRef resourceName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    CFStringRef resourceType = CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8);
    std::string path = adoptedPath(CFBundleCopyResourceURL(mBundle, resourceName, resourceType, nullptr));
    CFRelease(resourceName);
    CFRelease(resourceType);
    return path;
  }

 private:
  CFBundleRef mBundle = nullptr;
};

bool isProgram(const std::string& path) {
  return std::filesystem::is_regular_file(path) && access(path.c_str(), X_OK) == 0;
}

TEST(ApplicationBundle, InfoPlistNamesTheApplicationItsVersionAndItsMainNib) {
  const Bundle app(applicationPath());
  ASSERT_TRUE(app.exists());
  EXPECT_EQ(app.value(kCFBundleIdentifierKey), "com.quillfen.Moxicam");
  EXPECT_EQ(app.value(CFSTR("CFBundleShortVersionString")), "2.64.001");
  EXPECT_EQ(app.value(kCFBundleVersionKey), "2.64.001");
  EXPECT_EQ(app.executable(), applicationPath() + "/Contents/MacOS/Moxicam");
  EXPECT_TRUE(isProgram(app.executable()));
  const std::string mainNib = app.value(CFSTR("NSMainNibFile"));
  EXPECT_EQ(mainNib, "MainMenu");
  EXPECT_NE(app.resource(mainNib.c_str(), "nib"), "") << "the main nib is a resource";
}

// The program answers help, its version and a mistaken call at once, as the other programs of
// the products do, and starts nothing for them (no display is needed and none is set).
TEST(ApplicationBundle, TheProgramAnswersHelpVersionAndMistakesWithoutStarting) {
  const std::string program = applicationPath() + "/Contents/MacOS/Moxicam";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out, errStart;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: Moxicam\n", ""},
      {{"-h"}, 0, "usage: Moxicam\n", ""},
      {{"--bogus", "--help"}, 0, "usage: Moxicam\n", ""},
      {{"--version"}, 0, "Moxicam 2.64.001 (built by the Moxicam project ", ""},
      {{"--bogus"}, 2, "", "Moxicam: unknown option \"--bogus\" (it takes --help or --version)\n"},
      {{"now"}, 2, "", "Moxicam: unexpected argument \"now\" (it takes --help or --version)\n"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(testing::PrintToString(each.arguments));
    const auto ran = moxicam::test::runChild(program, each.arguments, {{"DISPLAY", ""}}, 30s);
    EXPECT_EQ(ran.exitCode, each.status) << ran.err;
    EXPECT_EQ(ran.out.rfind(each.out, 0), 0u) << ran.out;
    EXPECT_EQ(ran.err.rfind(each.errStart, 0), 0u) << ran.err;
    EXPECT_EQ(ran.out.find("is running"), std::string::npos) << ran.out;
  }
}

TEST(ApplicationBundle, ResourcesHoldTheNibsAndShadersTheApplicationLoads) {
  const Bundle app(applicationPath());
  ASSERT_TRUE(app.exists());
  const struct {
    const char* name;
    const char* type;
  } resources[] = {
      {"MainMenu", "nib"},
      {"MainWindowController", "nib"},
      {"KeyChannelControllerViewNibbler", "nib"},
      {"AuthDittoInstaller", "nib"},
      {"IOSurfaceSharingNSWindowViewNibbler", "nib"},
      {"NSOGLCameraInputFilter", "vs"},
      {"NSOGLCameraInputFilter", "fs"},
      {"NSOGLChromaKeyShader", "vs"},
      {"NSOGLChromaKeyShader", "fs"},
      {"NSOGLColorFilter", "vs"},
      {"NSOGLColorFilter", "fs"},
      {"NSOGLPixelKeyMatteShader", "vs"},
      {"NSOGLPixelKeyMatteShader", "fs"},
  };
  for (const auto& resource : resources) {
    const std::string path = app.resource(resource.name, resource.type);
    EXPECT_EQ(path, applicationPath() + "/Contents/Resources/" + resource.name + "." + resource.type);
    EXPECT_GT(std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0u, 0u) << path;
  }
}

// Each as built: a copy that lagged behind its plug-in would load code of another build.
TEST(ApplicationBundle, PlugInsHoldTheFiveBundlesAsTheyWereBuilt) {
  const char* const plugIns[] = {"MoxicamCMIO.plugin", "MoxicamAudioIO.driver", "MoxicamAudioIN.driver",
                                 "MoxicamAudioOUT.driver", "Moxicam.VDIG.component"};
  for (const char* name : plugIns) {
    SCOPED_TRACE(name);
    const Bundle carried(applicationPath() + "/Contents/PlugIns/" + name);
    const Bundle built(moxicam::test::productsPath() + "/" + name);
    ASSERT_TRUE(carried.exists());
    ASSERT_TRUE(built.exists());
    EXPECT_EQ(carried.value(kCFBundleIdentifierKey), built.value(kCFBundleIdentifierKey));
    ASSERT_TRUE(isProgram(carried.executable()));
    EXPECT_EQ(moxicam::test::readFile(carried.executable()), moxicam::test::readFile(built.executable()));
  }
}

TEST(ApplicationBundle, HelpersHoldTheInstallHelper) {
  EXPECT_TRUE(isProgram(applicationPath() + "/Contents/Helpers/MoxicamInstallHelper"));
}

}  // namespace
