// camera-host show: the test camera live in a window of a private X server, titled with the
// camera's name and the rate its frames are shown at, until the user closes the window.
#include <CameraRoot.h>
#include <ChildProcess.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <XTestServer.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace std::chrono_literals;

namespace {

const char* const kUID = "com.quillfen.moxicam.test.pattern";

// The top-level window whose title starts with `prefix`, and its title; 0 for none.
Window windowTitled(Display* display, const std::string& prefix, std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::string(name).rfind(prefix, 0) == 0) {
        found = children[i];
        title = name;
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(CameraHostShow, ShowsTheCameraInAWindowTitledWithItsRateUntilTheWindowIsClosed) {
  moxicam::test::XTestServer server;
  ASSERT_TRUE(server.isRunning()) << server.problem();
  moxicam::test::CameraRoot camera(TEST_CAMERA_BUNDLE);
  moxicam::test::RunningChild show(CAMERA_HOST_PROGRAM, {"show", "--device", kUID});
  Display* display = XOpenDisplay(server.displayName().c_str());
  ASSERT_NE(display, nullptr);

  // The title gets the rate once a second of frames was shown: the camera's 30 frames a second.
  std::string title;
  Window window = 0;
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        window = windowTitled(display, "Moxicam Test Pattern", title);
        return std::regex_match(title, std::regex("Moxicam Test Pattern - [0-9]+\\.[0-9] fps"));
      },
      30s, 50ms))
      << "title \"" << title << "\"";
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, 640);
  EXPECT_EQ(attributes.height, 600);

  // Closed as a window manager closes it when the user clicks its close button.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  EXPECT_EQ(show.wait(20s), 0);
  XCloseDisplay(display);
}

TEST(CameraHostShow, SaysWhyWithoutADisplayOrACamera) {
  moxicam::test::CameraRoot camera(TEST_CAMERA_BUNDLE);
  const auto noDisplay =
      moxicam::test::runChild(CAMERA_HOST_PROGRAM, {"show", "--device", kUID}, {{"DISPLAY", ""}}, 60s);
  EXPECT_EQ(noDisplay.exitCode, 1);
  EXPECT_EQ(noDisplay.err, "camera-host: no X display: DISPLAY is not set\n");
  const auto noCamera = moxicam::test::runChild(CAMERA_HOST_PROGRAM,
                                                {"show", "--device", "no.such", "--timeout", "0.1"}, {}, 60s);
  EXPECT_EQ(noCamera.exitCode, 1);
  EXPECT_EQ(noCamera.err, "camera-host: no device with UID \"no.such\"\n");
}

}  // namespace
