// The main job as CI runs it: `tools/run --frames 5 --out DIR` on a fresh root and HOME,
// without an X server of its own (tools/run starts a private one), in a network of its own.
// The saved frames are the camera's keyed picture and the screenshot is the main window's,
// showing the eight channel monitors.
#include <ChildProcess.h>
#include <PNGImage.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

const char* g_CoreMachDebug_LogPrefix = "ToolsRunTest";
const char* g_CoreMachDebug_LogFileName = "ToolsRunTest.log";

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The "Key Scene" camera of tools/run: an orange subject (FF8000) in front of chroma green.
bool isSubject(const png_byte* p) {
  return p[3] == 255 && p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60;
}
bool isGreenScreen(const png_byte* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }

const png_byte* pixel(const moxicam::test::RGBAImage& image, size_t x, size_t y) {
  return &image.rgba[(y * image.width + x) * 4];
}

// A monitor shows the channel's scene: the subject keyed over white or in front of its green
// screen, in colour or white, or black until its first frame is drawn (a loaded machine shows
// the window before every channel's camera runs); the window around the monitors is grey
// (equal channels, never black). Monitors are counted as the runs of such pixels, about as
// wide as a monitor, along the rows through them; the strips of buttons and labels under them
// make shorter runs.
bool isScene(const png_byte* p) {
  const bool grey = p[0] == p[1] && p[1] == p[2];
  return !grey || p[0] > 235 || p[0] == 0;
}
size_t monitorsAcross(const moxicam::test::RGBAImage& image, size_t y) {
  size_t monitors = 0, length = 0;
  for (size_t x = 0; x <= image.width; ++x) {
    if (x < image.width && isScene(pixel(image, x, y))) {
      ++length;
      continue;
    }
    // A monitor is 240 pixels wide; the output preview is much wider.
    if (length >= 200 && length <= 260) ++monitors;
    length = 0;
  }
  return monitors;
}

TEST(ToolsRun, SavesKeyedFramesAndAScreenshotOfTheEightMonitors) {
  moxicam::test::TemporaryRoot root;
  const fs::path out = fs::path(root.path()) / "out";
  std::map<std::string, std::string> environment{{"MOXICAM_BUILD_DIR", MOXICAM_BUILD_DIR}, {"DISPLAY", ""}};
  const auto ran = moxicam::test::runChild(MOXICAM_SOURCE_DIR "/tools/run",
                                           {"--frames", "5", "--out", out.string(), "--root", root.root()},
                                           environment, 600s);
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("Moxicam is running. Other programs now see:"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("Stopped everything tools/run started."), std::string::npos) << ran.out;
  // What the build did is kept in the root's logs; another terminal is told the root to use,
  // and how to take a picture of the private X server.
  EXPECT_NE(moxicam::test::readFile(root.root() + "/private/var/log/moxicam/build.log").find("ninja"),
            std::string::npos);
  EXPECT_NE(ran.out.find("  export MOXICAM_ROOT=" + root.root() + "\n"), std::string::npos) << ran.out;
  EXPECT_TRUE(
      std::regex_search(ran.out, std::regex("Moxicam.app is on the private X server (:[0-9]+); take a "
                                            "picture of it with\n  import -display \\1 -window root")))
      << ran.out;

  for (int frame = 1; frame <= 5; ++frame) {
    SCOPED_TRACE(frame);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame);
    moxicam::test::RGBAImage image;
    ASSERT_TRUE(moxicam::test::readPNG((out / name).string(), image));
    ASSERT_EQ(image.width, 1280u);
    ASSERT_EQ(image.height, 720u);
    size_t subject = 0, keyedAway = 0, greenLeft = 0, samples = 0;
    for (size_t y = 0; y < image.height; y += 7)
      for (size_t x = 0; x < image.width; x += 7) {
        const png_byte* p = pixel(image, x, y);
        ++samples;
        subject += isSubject(p);
        keyedAway += p[3] <= 26;  // at or below the key's alpha floor (0.1)
        greenLeft += p[3] > 26 && isGreenScreen(p);
      }
    // The subject opaque, the green screen keyed away around it, no green left over.
    EXPECT_GT(subject, samples / 20);
    EXPECT_GT(keyedAway, samples / 2);
    EXPECT_EQ(greenLeft, 0u);
  }

  moxicam::test::RGBAImage screenshot;
  ASSERT_TRUE(moxicam::test::readPNG((out / "main-window.png").string(), screenshot));
  // The main window alone, as its nib makes it, with the menu bar strip above its content; not
  // the screen (1600 x 1000).
  std::smatch content;
  const std::string nib =
      moxicam::test::readFile(MOXICAM_SOURCE_DIR "/app/Resources/MainWindowController.nib");
  ASSERT_TRUE(
      std::regex_search(nib, content, std::regex("contentRect\">\\{\\{\\d+, \\d+\\}, \\{(\\d+), (\\d+)\\}")));
  EXPECT_EQ(screenshot.width, std::stoul(content[1]));
  EXPECT_GT(screenshot.height, std::stoul(content[2]));
  EXPECT_LT(screenshot.height, std::stoul(content[2]) + 40);
  // Two rows of four monitors, 135 pixels high, one under the other with the strip of the
  // channel's buttons between them: rows of the window that cross four monitors, reaching from
  // the top row of monitors into the bottom one.
  std::vector<size_t> rowsWithFour;
  for (size_t y = 0; y < screenshot.height; ++y)
    if (monitorsAcross(screenshot, y) == 4) rowsWithFour.push_back(y);
  ASSERT_GT(rowsWithFour.size(), 135u) << "rows of the screenshot that cross four monitors";
  EXPECT_GT(rowsWithFour.back() - rowsWithFour.front(), 200u) << "two rows of four monitors";
}

}  // namespace
