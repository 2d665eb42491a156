// The camera host with the test camera: listing, capturing, errors, and tearing a plug-in
// down under a running stream.
#include <CameraHost.h>
#include <CameraRoot.h>
#include <ChildProcess.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <PNGImage.h>
#include <PollUntil.h>
#include <TemporaryRoot.h>
#include <TimerSentinel.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using moxicam::test::CameraRoot;
using moxicam::test::readPNG;
using moxicam::test::runChild;
using moxicam::test::TemporaryRoot;

namespace {

// The unique id of the test camera; the listing test expects it in the device line.
const char* const kUID = "com.quillfen.moxicam.test.pattern";

// Splits text at newlines. getline drops each newline, keeps a last line that has none, and adds
// no empty line after a final newline.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

}  // namespace

TEST(CameraHost, ListsTheTestCameraInOneLineAndWithThePropertiesOfTheThreeTablesWhenVerbose) {
  CameraRoot camera(TEST_CAMERA_BUNDLE);
  // By default, a line for each camera: its number, uid, name, frame size and rate.
  const auto brief = runChild(CAMERA_HOST_PROGRAM, {"list"});
  ASSERT_EQ(brief.exitCode, 0) << brief.err;
  // regex_match must cover the whole output, so a second device line or any extra text fails. The
  // device number varies and is matched with \d+.
  EXPECT_TRUE(
      std::regex_match(brief.out, std::regex("device \\d+ uid \"com.quillfen.moxicam.test.pattern\" name "
                                             "\"Moxicam Test Pattern\" size 640x600 rate 30\n")))
      << brief.out;

  auto result = runChild(CAMERA_HOST_PROGRAM, {"list", "--verbose"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> out = lines(result.out);
  // `has` asks for an exact whole line with its indent. Stream properties carry four spaces, the
  // others two.
  auto has = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
  EXPECT_TRUE(has("  property 'lnam' has=1 settable=0 size=8 value=\"NQ.DALPlugIn\""));
  // A property with has=0 prints its size but no value.
  EXPECT_TRUE(has("  property 'ownd' has=0 settable=0 size=4"));
  for (const char* line :
       {"  property 'lnam' has=1 settable=0 size=8 value=\"Moxicam Test Pattern\"",
        "  property 'lmak' has=1 settable=0 size=8 value=\"NQ.Manufacturer\"",
        "  property 'lccn' has=1 settable=0 size=8 value=\"NQ.ElementCategoryName\"",
        "  property 'lcnn' has=1 settable=0 size=8 value=\"NQ.ElementNumberName\"",
        "  property 'uid ' has=1 settable=0 size=8 value=\"com.quillfen.moxicam.test.pattern\"",
        "  property 'muid' has=1 settable=0 size=8 value=\"NQ.DeviceModelUID\"",
        "  property 'tran' has=1 settable=0 size=4 value='bltn'",
        "  property 'livn' has=1 settable=0 size=4 value=1",
        "  property 'diff' has=1 settable=0 size=4 value=0",
        "  property 'goin' has=1 settable=0 size=4 value=1",
        "  property 'gone' has=1 settable=0 size=4 value=1",
        "  property 'dflt' has=1 settable=0 size=4 value=1",
        "  property 'oink' has=1 settable=0 size=4 value=-1",
        "  property 'ltnc' has=1 settable=0 size=4 value=0",
        "  property 'pmac' has=1 settable=0 size=1 value=0",
        "  property 'r422' has=1 settable=0 size=1 value=0",
        "  property 'slay' has=0 settable=0 size=8",
        "  property 'plud' has=0 settable=0 size=8",
        "  property 'sbyu' has=0 settable=0 size=4",
        "  property 'ixna' has=1 settable=1 size=4 value=0",
        "  property 'pmnh' has=1 settable=1 size=4 value=0",
        "  property 'lisa' has=1 settable=1 size=12 value=000000000000000000000000",
        "    property 'ipls' has=0 settable=0 size=24",
        "    property 'lnam' has=1 settable=0 size=8 value=\"NQ.StreamName\"",
        "    property 'lchn' has=1 settable=0 size=8 value=\"NQ.StreamElement\"",
        "    property 'sdir' has=1 settable=0 size=4 value=1",
        "    property 'pfta' has=1 settable=0 size=8 value=['2vuy' 640x600]",
        "    property 'pft ' has=1 settable=0 size=8 value='2vuy' 640x600",
        "    property 'nfrt' has=1 settable=0 size=8 value=30",
        "    property 'nfr#' has=1 settable=0 size=8 value=30",
        "    property 'mfrt' has=1 settable=0 size=8 value=30",
        "    property 'miff' has=0 settable=0 size=4",
        "    property 'frrg' has=1 settable=0 size=16 value=30,30"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  // The device's ids tie it to its plug-in and its stream.
  std::smatch match;
  // The ids are read from the header lines so that the device's 'plug' and 'stm#' properties can
  // be checked against them.
  const std::regex device(
      "device (\\d+) uid \"com.quillfen.moxicam.test.pattern\" name \"Moxicam Test Pattern\"");
  const std::regex stream("  stream (\\d+)");
  const std::regex plugIn("plugin (\\d+) .*TestCamera.plugin");
  std::string deviceID, streamID, plugInID;
  for (const std::string& line : out) {
    // A later matching line overwrites an earlier one, so if several lines match, the last one
    // wins.
    if (std::regex_match(line, match, device)) deviceID = match[1];
    if (std::regex_match(line, match, stream)) streamID = match[1];
    if (std::regex_match(line, match, plugIn)) plugInID = match[1];
  }
  ASSERT_FALSE(deviceID.empty());
  ASSERT_FALSE(streamID.empty());
  EXPECT_TRUE(has("  property 'plug' has=1 settable=0 size=4 value=" + plugInID));
  EXPECT_TRUE(has("  property 'stm#' has=1 settable=0 size=4 value=" + streamID));
}

TEST(CameraHost, CapturesFramesOfTheDefaultPatternAtThirtyFramesPerSecond) {
  CameraRoot camera(TEST_CAMERA_BUNDLE);
  const std::string out = camera.root.path() + "/frames";
  auto result = runChild(CAMERA_HOST_PROGRAM, {"capture", "--device", kUID, "--frames", "24", "--out", out});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The groups are the frame index, the sequence number, the pts value and timescale, the duration
  // value and timescale, and the file path.
  const std::regex frame("frame (\\d+) sequence (\\d+) pts (-?\\d+)/(\\d+) duration (\\d+)/(\\d+) file (.*)");
  std::vector<long long> times;
  bool squareSeen = false;
  int count = 0;
  for (const std::string& line : lines(result.out)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, frame)) << line;
    ++count;
    SCOPED_TRACE(line);
    EXPECT_EQ(std::stoi(match[2]), count) << "sequence numbers count from 1";
    // A duration of 100 at a timescale of 3000 is 1/30 second, the rate of 30 that the listing
    // reports.
    EXPECT_EQ(match[4], "3000");
    EXPECT_EQ(match[5], "100");
    EXPECT_EQ(match[6], "3000");
    times.push_back(std::stoll(match[3]));

    moxicam::test::RGBAImage image;
    ASSERT_TRUE(readPNG(match[7], image));
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 600u);
    for (png_uint_32 y = 0; y < image.height; ++y) {
      for (png_uint_32 x = 0; x < image.width; ++x) {
        // The RGBA rows are packed: pixel (x, y) starts at byte (y * width + x) * 4, so (1, 1) in
        // a 640-wide image starts at 2564.
        const png_byte* p = &image.rgba[(y * image.width + x) * 4];
        const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        // Pink is full red, no green and half blue; either 127 or 128 is accepted for the half.
        const bool pink = p[0] == 255 && p[1] == 0 && (p[2] == 127 || p[2] == 128) && p[3] == 255;
        // The square's left edge falls between pixels and is smoothed: white and pink mixed.
        const bool edge =
            p[0] == 255 && p[3] == 255 && std::abs(int(p[2]) - (255 - (255 - int(p[1])) / 2)) <= 2;
        // In an edge pixel, blue follows green as white blends into pink. For example, green 127
        // expects blue 255 - (255 - 127) / 2 = 191, and 2 either way is allowed.
        ASSERT_TRUE(white || pink || edge) << "pixel " << x << "," << y;
        // The square stands between y = 310 and 510 from the bottom: rows 90 to 289 from the top.
        if (!white) {
          // Any non-white pixel outside those 200 rows fails. Only a fully pink pixel counts as
          // seeing the square; edge pixels do not.
          ASSERT_TRUE(y >= 90 && y < 290) << "pink at row " << y;
          squareSeen = squareSeen || pink;
        }
      }
    }
  }
  // Exactly 24 frame lines: any other output line has already failed the match above.
  EXPECT_EQ(count, 24);
  EXPECT_TRUE(squareSeen) << "the square moves into the frame within the first second";
  for (size_t i = 1; i < times.size(); ++i) {
    const long long step = times[i] - times[i - 1];
    EXPECT_GT(step, 0);
    // Steps must be whole multiples of 100 ticks. A skipped frame gives a step of 200, which
    // passes, while a step of 150 would fail.
    EXPECT_EQ(step % 100, 0) << "frames lie whole frame durations apart";
  }
}

TEST(CameraHost, ReportsWhatItCannotDo) {
  {
    CameraRoot camera(TEST_CAMERA_BUNDLE);
    // The short timeout keeps the wait for the absent device brief.
    auto result =
        runChild(CAMERA_HOST_PROGRAM, {"capture", "--device", "no.such.camera", "--frames", "1", "--out",
                                       camera.root.path() + "/frames", "--timeout", "0.2"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no device with UID \"no.such.camera\""), std::string::npos) << result.err;
  }
  // No plug-in in the folders: no command can do its job, and each says where it looked and
  // what to put there, in one line.
  TemporaryRoot empty;
  // The message names both plug-in folders under the empty root and must be the whole of standard
  // error, ending in a single newline.
  const std::string noPlugIn =
      "camera-host: no camera plug-in in " + empty.root() + "/System/Library/CoreMediaIO/Plug-Ins/DAL or " +
      empty.root() +
      "/Library/CoreMediaIO/Plug-Ins/DAL: put a camera plug-in bundle (.plugin), or a "
      "link to one, into either folder\n";
  // Every command, listing with a zero wait among them, must fail with status 1 and print nothing
  // on standard output.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"},
           {"list", "--wait=0"},
           {"capture", "--device", kUID, "--frames", "1", "--out", empty.path()},
           {"watch"}}) {
    SCOPED_TRACE(arguments.front());
    auto result = runChild(CAMERA_HOST_PROGRAM, arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, noPlugIn);
    EXPECT_EQ(result.out, "");
  }
}

// Each call, its exit status and the first line it prints: on standard output when it did its
// job or was asked for help, on standard error when it was called wrongly.
TEST(CameraHost, FollowsTheCommandLineConventions) {
  CameraRoot camera(TEST_CAMERA_BUNDLE);
  const std::string frames = camera.root.path() + "/frames";
  // The allowed range of --wait, shared by several of the expected messages below.
  const std::string wait = "a number of seconds from 0 to 3600";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string firstLine;  // a regular expression
  };
  // Status 0 means done or help, 2 means a wrong call, and 1 means a right call that could not
  // find its device.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "usage: camera-host list \\[--wait SECONDS\\] \\[--verbose\\]"},
      {{"-h"}, 0, "usage: camera-host list .*"},
      {{"capture", "--help"}, 0, "usage: camera-host list .*"},
      {{"--version"}, 0, "camera-host [0-9]+\\.[0-9]+"},
      {{}, 2, "camera-host: no command: it takes list, capture, show or watch"},
      {{"look"}, 2, "camera-host: unknown command \"look\": it takes list, capture, show or watch"},
      {{"list", "--frames", "3"}, 2, "camera-host: unknown option --frames \\(it takes --wait, --verbose\\)"},
      {{"list", "--verbose=1"}, 2, "camera-host: --verbose takes no value"},
      {{"show", "--frames", "3"}, 2, "camera-host: show needs --device"},
      {{"show", "--device", kUID, "--out", frames}, 2, "camera-host: unknown option --out .*"},
      {{"list", "--wait"}, 2, "camera-host: --wait needs a value: " + wait},
      {{"list", "--wait=2s"}, 2, "camera-host: --wait \"2s\" is not allowed: it takes " + wait},
      {{"list", "--wait", "-1"}, 2, "camera-host: --wait \"-1\" is not allowed: it takes " + wait},
      {{"list", "--wait", "nan"}, 2, "camera-host: --wait \"nan\" is not allowed: .*"},
      {{"list", "now"}, 2, "camera-host: unexpected argument \"now\" \\(it takes --wait, --verbose\\)"},
      {{"list", "--wait=0.1"}, 0, "device [0-9]+ uid \"com.quillfen.moxicam.test.pattern\" .*"},
      {{"list", "--wait", "0", "--verbose"}, 0, "plugin [0-9]+ .*TestCamera.plugin"},
      {{"capture", "--frames", "many"},
       2,
       "camera-host: --frames \"many\" is not allowed: it takes a whole number from 1 to 1000000"},
      {{"capture", "--frames=0", "--device", kUID, "--out", frames}, 2, "camera-host: --frames \"0\" .*"},
      {{"capture", "--device", kUID}, 2, "camera-host: capture needs --device, --frames and --out"},
      {{"capture", "--device=" + std::string(kUID), "--frames=1", "--out=" + frames},
       0,
       "frame 1 sequence 1 .*"},
      {{"capture", "--device=no.such", "--frames=1", "--out=" + frames, "--timeout=0.1"},
       1,
       "camera-host: no device with UID \"no.such\""},
      {{"watch", "--wait", "1"}, 2, "camera-host: unknown option --wait \\(it takes --timeout\\)"},
  };
  for (const Case& c : cases) {
    std::string call;
    for (const std::string& argument : c.arguments) call += " " + argument;
    SCOPED_TRACE("camera-host" + call);
    const auto result = runChild(CAMERA_HOST_PROGRAM, c.arguments);
    EXPECT_EQ(result.exitCode, c.status) << result.err;
    // The first line comes from standard output for status 0 and from standard error otherwise;
    // text without a newline is taken whole.
    const std::string& printed = c.status == 0 ? result.out : result.err;
    const std::string firstLine = printed.substr(0, printed.find('\n'));
    // regex_match must cover the whole first line, so the patterns end in .* wherever the rest of
    // the line may vary.
    EXPECT_TRUE(std::regex_match(firstLine, std::regex(c.firstLine))) << firstLine;
  }
}

namespace {
// Counts the notices from the stream's buffer queue. It is atomic because the stream's ticks run
// on a dispatch queue while the test thread reads the count.
std::atomic<int> gNotices{0};
void countNotice(CMIOObjectID, void*, void*) { ++gNotices; }
}  // namespace

TEST(CameraHost, TearingDownAPlugInStopsItsRunningStreams) {
  CameraRoot camera(TEST_CAMERA_BUNDLE);
  // The host is held by pointer so that it can be destroyed in the middle of the test while its
  // stream still runs.
  auto host = std::make_unique<CameraHost::Host>();
  host->loadPlugIns();
  // Exactly one plug-in must load; on failure the first recorded problem is printed.
  ASSERT_EQ(host->plugIns().size(), 1u) << (host->problems().empty() ? "" : host->problems()[0]);
  CameraHost::Device device;
  ASSERT_TRUE(host->waitForDevice(kUID, std::chrono::seconds(5), device));
  CMIOHardwarePlugInRef plugIn = device.plugIn->interface();
  CMSimpleQueueRef queue = nullptr;
  // countNotice is passed as the queue's notice callback with a null context; the returned queue
  // is adopted below so the test releases it.
  ASSERT_EQ((*plugIn)->StreamCopyBufferQueue(plugIn, device.streams[0], countNotice, nullptr, &queue), 0);
  const RefPtr<opaqueCMSimpleQueue> heldQueue = adopt(queue);
  ASSERT_EQ((*plugIn)->DeviceStartStream(plugIn, device.deviceID, device.streams[0]), 0);
  // At least two notices show that the stream delivers before the teardown.
  ASSERT_TRUE(moxicam::test::pollUntil([] { return gNotices >= 2; }));

  host.reset();
  // After the host is destroyed, the device id must no longer resolve to an object.
  EXPECT_FALSE(_CMIOSystemGetObject(device.deviceID, nullptr));
  // The snapshot is taken after the teardown. The 170 ms wait below spans five frame periods of
  // about 33.3 ms each.
  const int notices = gNotices;
  // Five of the stream's ticks at 30 frames per second; they run on the high-priority queue.
  ASSERT_TRUE(moxicam::test::waitForTimersDueWithin(
      std::chrono::milliseconds(170), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0)));
  // Any notice after the snapshot means a tick of the torn-down stream still ran.
  EXPECT_EQ(gNotices, notices) << "a stream of a torn-down plug-in still ticks";
  // Drains the buffers still in the queue and adopts each so that its reference is released.
  while (const void* buffer = CMSimpleQueueDequeue(queue))
    (void)adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(buffer)));
}
