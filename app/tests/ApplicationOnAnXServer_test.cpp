// The application on an X server of its own, as a user works it there: Ctrl+2 pressed on the
// main window picks channel 2, the menu bar opens the installer window, whose rows show their
// texts on the screen, and a channel's video controls pick its camera and move its key.
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSTextField.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "ApplicationEndToEnd.h"
// Xlib's macros come last: they would break the headers above.
#include <XTestServer.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

const char* g_CoreMachDebug_LogPrefix = "ApplicationOnAnXServerTest";
const char* g_CoreMachDebug_LogFileName = "ApplicationOnAnXServerTest.log";

using namespace apptest::endtoend;

namespace {

// The pixels of part of a window on the X server, 0xRRGGBB, rows from the top.
struct ServerPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Text: darker than light grey (grey text of disabled items too).
  bool isText(int x, int y) const {
    const uint32_t p = at(x, y);
    return (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10 < 200;
  }
};

ServerPicture pictureOf(Display* display, Window window, int x, int y, int width, int height) {
  ServerPicture picture;
  XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = width;
  picture.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      picture.pixels.push_back(uint32_t(XGetPixel(image, column, row) & 0xFFFFFF));
  XDestroyImage(image);
  return picture;
}

// The application closes menus and panels while the test walks the server's windows: a window
// listed a moment ago may be gone when its attributes or pixels are asked, and such a request
// then fails quietly and answers nothing. Any other error ends the test program as Xlib does.
XErrorHandler gXlibErrorHandler = nullptr;

int ignoreVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return gXlibErrorHandler ? gXlibErrorHandler(display, error) : 0;
}

XWindowAttributes attributesOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  return attributes;
}

// The mapped top-level window of the title, or the mapped menu (an override-redirect window
// without a title) for none; 0 while there is none.
Window shownWindow(Display* display, const char* title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    const XWindowAttributes attributes = attributesOf(display, children[i]);
    if (attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    const bool named = name && *name;
    if (title ? named && std::string(name) == title : attributes.override_redirect && !named)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

Window waitForWindow(Display* display, const char* title) {
  Window found = 0;
  moxicam::test::pollUntil([&] { return (found = shownWindow(display, title)) != 0; }, 30s, 50ms);
  return found;
}

// The mapped windows without a title that the window manager leaves alone: menus and popovers.
std::set<Window> shownUntitled(Display* display) {
  std::set<Window> shown;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    const XWindowAttributes attributes = attributesOf(display, children[i]);
    char* name = nullptr;
    XFetchName(display, children[i], &name);
    if (attributes.map_state == IsViewable && attributes.override_redirect && !(name && *name))
      shown.insert(children[i]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return shown;
}

// The first such window shown that was not before; 0 when none comes.
Window waitForNewUntitled(Display* display, const std::set<Window>& before) {
  Window found = 0;
  moxicam::test::pollUntil(
      [&] {
        for (Window window : shownUntitled(display))
          if (!before.count(window)) found = window;
        return found != 0;
      },
      30s, 50ms);
  return found;
}

// Where a point of the window is on the screen.
std::pair<int, int> onScreen(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  return {rootX, rootY};
}

void clickAt(Display* display, Window window, int x, int y) {
  const auto [rootX, rootY] = onScreen(display, window, x, y);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

// The middles of the runs of rows (or, across, of columns) of the picture that hold text
// between `from` and `to` of the other axis.
std::vector<int> textRuns(const ServerPicture& picture, bool across, int from, int to, int gap) {
  std::vector<int> middles;
  int start = -1, last = -1;
  const int length = across ? picture.width : picture.height;
  for (int i = 0; i <= length; ++i) {
    bool text = false;
    for (int j = from; i < length && j < to && !text; ++j)
      text = across ? picture.isText(i, j) : picture.isText(j, i);
    if (text && start >= 0 && i - last > gap) {
      middles.push_back((start + last) / 2);
      start = -1;
    }
    if (text) {
      if (start < 0) start = i;
      last = i;
    } else if (i == length && start >= 0) {
      middles.push_back((start + last) / 2);
    }
  }
  return middles;
}

// A label of the size showing the text on the colour, as the application's AppKit draws it.
ServerPicture labelPicture(int width, int height, const std::string& text, uint32_t background) {
  ServerPicture picture;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, 0, space,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  if (!context) return picture;
  CGContextSetRGBFillColor(context, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                           (background & 0xFF) / 255.0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, width, height));
  RefPtr<NSTextField> label =
      adopt(static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, width, height))));
  label->setStringValue(NSString::stringWithUTF8String(text.c_str()));
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(
      NSGraphicsContext::graphicsContextWithCGContext_flipped(context, false));
  label->drawRect(label->bounds());
  NSGraphicsContext::classRestoreGraphicsState();
  const auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
  picture.width = width;
  picture.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      uint32_t pixel;
      std::memcpy(&pixel, data + size_t(row) * CGBitmapContextGetBytesPerRow(context) + size_t(column) * 4,
                  4);
      picture.pixels.push_back(pixel & 0xFFFFFF);
    }
  CGContextRelease(context);
  return picture;
}

bool samePicture(const ServerPicture& a, const ServerPicture& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return false;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF)) > 3) return false;
  return true;
}

// The installer's text fields that show what the application carries ("Source") and what is
// installed ("System"), as its nib places them under the column heads: column and rectangle
// (y up).
struct RowField {
  std::string column;
  int x, y, width, height;
};

std::vector<RowField> installerRowFields() {
  const std::string nib = moxicam::test::readFile(moxicam::test::productsPath() +
                                                  "/Moxicam.app/Contents/Resources/AuthDittoInstaller.nib");
  const std::regex field(
      "<object id=\"(?!head)\\w+(Source|System)\" class=\"NSTextField\">\\s*"
      "<string key=\"frame\">\\{\\{(\\d+), (\\d+)\\}, \\{(\\d+), (\\d+)\\}\\}</string>");
  std::vector<RowField> fields;
  for (std::sregex_iterator it(nib.begin(), nib.end(), field), end; it != end; ++it)
    fields.push_back(
        {(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])});
  return fields;
}

// What the installer's fields say (the application's "installer rows" lines): column and text,
// in the order of the fields in the window, which is their order in the nib.
std::vector<std::pair<std::string, std::string>> installerRowTexts(RunningChild& app) {
  std::vector<std::pair<std::string, std::string>> texts;
  if (!app.send("installer rows")) return texts;
  const std::regex row("row \\S+ payload(Source|System)Summary \"(.*)\"");
  app.lineWhere(
      [&](const std::string& line) {
        std::smatch match;
        if (std::regex_match(line, match, row)) texts.emplace_back(match[1], match[2]);
        return line == "done installer rows";
      },
      20s);
  return texts;
}

// A view's frame in one of the application's nibs, as the nib gives it (y up).
struct NibFrame {
  int x = 0, y = 0, width = 0, height = 0;
};

NibFrame nibFrame(const std::string& nib, const std::string& id) {
  const std::string text = moxicam::test::readFile(moxicam::test::productsPath() +
                                                   "/Moxicam.app/Contents/Resources/" + nib + ".nib");
  const std::regex frame("<object id=\"" + id +
                         "\" class=\"\\w+\">\\s*<string key=\"frame\">\\{\\{(\\d+), (\\d+)\\}, \\{(\\d+), "
                         "(\\d+)\\}\\}</string>");
  std::smatch match;
  if (!std::regex_search(text, match, frame)) {
    ADD_FAILURE() << "no frame of " << id << " in " << nib;
    return {};
  }
  return {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
}

// On an X server of its own, as a user works it there: Ctrl+2 pressed on the main window picks
// channel 2, the menu bar at the top of the main window opens the Moxicam menu, whose
// "Install Plug-Ins…" opens the installer window, and every row of that window shows on the
// screen what the application carries and what is installed; channel 2's video controls pick
// its camera and move its key, and the application keeps both.
TEST(ApplicationOnAnXServer, OnAnXServerItsKeysMenusInstallerRowsAndChannelControlsWork) {
  moxicam::test::XTestServer server;
  if (!server.isRunning()) GTEST_SKIP() << server.problem();
  moxicam::test::CameraRoot root(MOXICAM_CMIO_BUNDLE);
  seedDefaults(defaultsPath(root));
  Application app;
  const std::set<uint32_t> ring = ringShowingChannelOne(app);
  ASSERT_FALSE(ring.empty()) << "the application did not come up showing channel 1";

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  gXlibErrorHandler = XSetErrorHandler(ignoreVanishedWindows);
  const Window main = waitForWindow(display, "Moxicam");
  ASSERT_NE(main, 0u) << "no main window on the server";

  // The main window does not zoom: a window manager offers no maximizing for it, and one that
  // maximizes it anyway sees it go back to its size.
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  long functions = -1;
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, main, motif, 0, 5, False, motif, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
          return false;
        if (format == 32 && count == 5) functions = reinterpret_cast<const long*>(data)[1];
        XFree(data);
        return functions >= 0 && !(functions & 16);
      },
      20s, 50ms))
      << "window manager functions " << functions << " offer maximizing";
  const XWindowAttributes before = attributesOf(display, main);
  Atom maximized[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                       XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  XChangeProperty(display, main, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(maximized), 2);
  XMoveResizeWindow(display, main, 0, 0, 1280, 1024);
  XSync(display, False);
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        const XWindowAttributes now = attributesOf(display, main);
        return now.width == before.width && now.height == before.height;
      },
      20s, 50ms))
      << "the main window stayed maximized";
  XMoveWindow(display, main, before.x, before.y);
  XDeleteProperty(display, main, XInternAtom(display, "_NET_WM_STATE", False));
  XSync(display, False);

  XSetInputFocus(display, main, RevertToPointerRoot, CurrentTime);
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L), two = XKeysymToKeycode(display, XK_2);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, two, True, CurrentTime);
  XTestFakeKeyEvent(display, two, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XSync(display, False);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Red); }, 20s, 50ms))
      << describe(ring);

  // The menu bar, a strip 22 pixels high at the top of the main window: its first title is the
  // Moxicam menu, whose items are "About Moxicam…" (it opens the About panel), "Install
  // Plug-Ins…" and "Quit Moxicam". The pictures leave the strip's and the menu's edges out.
  const int width = attributesOf(display, main).width;
  std::vector<int> titles;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        titles = textRuns(pictureOf(display, main, 0, 3, width, 16), true, 0, 16, 6);
        return titles.size() == 4;
      },
      20s, 50ms))
      << titles.size() << " titles, not Moxicam, File, Channel and Window";
  // The Channel menu marks channel 2, the one on air, and no other; choosing it again closes it.
  clickAt(display, main, titles[2], 11);
  const Window channelMenu = waitForWindow(display, nullptr);
  ASSERT_NE(channelMenu, 0u) << "the Channel menu did not open";
  const XWindowAttributes channelMenuSize = attributesOf(display, channelMenu);
  std::vector<int> channelRows, marks;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        const ServerPicture shown =
            pictureOf(display, channelMenu, 2, 2, channelMenuSize.width - 4, channelMenuSize.height - 4);
        channelRows = textRuns(shown, false, 20, channelMenuSize.width - 24, 2);
        marks = textRuns(shown, false, 0, 18, 2);
        return channelRows.size() == 8 && !marks.empty();
      },
      20s, 50ms))
      << channelRows.size() << " channel rows, " << marks.size() << " marks";
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(marks[0], channelRows[1], 3) << "the mark is not on channel 2";
  clickAt(display, channelMenu, channelMenuSize.width / 2, 2 + channelRows[1]);
  EXPECT_TRUE(
      moxicam::test::pollUntil([&] { return shownWindow(display, nullptr) != channelMenu; }, 20s, 50ms));

  clickAt(display, main, titles[0], 11);
  const Window menu = waitForWindow(display, nullptr);
  ASSERT_NE(menu, 0u) << "the Moxicam menu did not open";
  const XWindowAttributes menuSize = attributesOf(display, menu);
  std::vector<int> rows;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        rows = textRuns(pictureOf(display, menu, 2, 2, menuSize.width - 4, menuSize.height - 4), false, 20,
                        menuSize.width - 24, 2);
        return rows.size() == 3;
      },
      20s, 50ms))
      << rows.size() << " rows, not About, Install Plug-Ins and Quit";
  clickAt(display, menu, menuSize.width / 2, 2 + rows[1]);
  const Window installer = waitForWindow(display, "Moxicam Plug-Ins");
  ASSERT_NE(installer, 0u) << "the installer window did not open";

  // Each row's fields show, pixel for pixel, what the row says (the rows refresh once a second).
  const std::vector<RowField> fields = installerRowFields();
  ASSERT_EQ(fields.size(), 10u) << "two fields in each of five rows";
  const int windowHeight = attributesOf(display, installer).height;
  std::string mismatch;
  const auto rowsShowWhatTheySay = [&] {
    const std::vector<std::pair<std::string, std::string>> texts = installerRowTexts(app.process());
    if (texts.size() != fields.size()) {
      mismatch = std::to_string(texts.size()) + " rows said";
      return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const RowField& field = fields[i];
      const auto& [column, text] = texts[i];
      if (column != field.column || text.empty()) {
        mismatch = "field " + std::to_string(i) + " says \"" + text + "\" for " + column;
        return false;
      }
      const ServerPicture shown = pictureOf(display, installer, field.x,
                                            windowHeight - field.y - field.height, field.width, field.height);
      if (shown.pixels.empty()) return false;
      const uint32_t background = shown.at(field.width - 1, field.height / 2);
      if (!samePicture(shown, labelPicture(field.width, field.height, text, background))) {
        mismatch = "field " + std::to_string(i) + " does not show \"" + text + "\"";
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(moxicam::test::pollUntil(rowsShowWhatTheySay, 30s, 200ms)) << mismatch;

  // The Video button under channel 2's monitor opens its video controls. Their camera menu
  // puts the channel on another camera at once (the output, channel 2, shows it), and a click
  // on the key's threshold slider moves it; both are saved when the application quits.
  const int mainHeight = attributesOf(display, main).height;
  const NibFrame channel = nibFrame("MainWindowController", "channel2");
  const NibFrame video = nibFrame("KeyChannelControllerViewNibbler", "videoButton");
  // The installer window is key: a first click on the main window's background makes the main
  // window key, as a click on a window that is not key only does.
  clickAt(display, main, channel.x - 4, mainHeight - (channel.y + channel.height / 2));
  std::set<Window> shown = shownUntitled(display);
  clickAt(display, main, channel.x + video.x + video.width / 2,
          mainHeight - (channel.y + video.y + video.height / 2));
  const Window popover = waitForNewUntitled(display, shown);
  ASSERT_NE(popover, 0u) << "channel 2's video controls did not open";
  const int popoverHeight = attributesOf(display, popover).height;
  const auto clickInPopover = [&](const char* id, double along) {
    const NibFrame control = nibFrame("KeyChannelControllerViewNibbler", id);
    clickAt(display, popover, control.x + int(control.width * along),
            popoverHeight - (control.y + control.height / 2));
  };
  const std::vector<std::string> cameras = channelControls(app.process(), 2).items["selectedVideoDeviceName"];
  const auto magenta = std::find(cameras.begin(), cameras.end(), "Key Magenta");
  ASSERT_NE(magenta, cameras.end()) << cameras.size() << " cameras in the menu";
  shown = shownUntitled(display);
  clickInPopover("cameraMenu", 0.5);
  const Window cameraMenu = waitForNewUntitled(display, shown);
  ASSERT_NE(cameraMenu, 0u) << "the camera menu did not open";
  const XWindowAttributes cameraMenuSize = attributesOf(display, cameraMenu);
  std::vector<int> cameraRows;
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] {
        cameraRows = textRuns(
            pictureOf(display, cameraMenu, 2, 2, cameraMenuSize.width - 4, cameraMenuSize.height - 4), false,
            20, cameraMenuSize.width - 24, 2);
        return cameraRows.size() == cameras.size();
      },
      20s, 50ms))
      << cameraRows.size() << " rows for " << cameras.size() << " cameras";
  clickAt(display, cameraMenu, cameraMenuSize.width / 2, 2 + cameraRows[size_t(magenta - cameras.begin())]);
  EXPECT_TRUE(moxicam::test::pollUntil([&] { return everySurfaceShows(ring, Subject::Magenta); }, 20s, 50ms))
      << describe(ring);

  clickInPopover("keyThreshold", 0.8);
  std::string threshold;
  EXPECT_TRUE(moxicam::test::pollUntil(
      [&] {
        threshold = channelControls(app.process(), 2).values["keyThreshold"];
        return !threshold.empty() && threshold != "0.5";
      },
      20s, 50ms))
      << "the threshold slider shows " << threshold;
  XCloseDisplay(display);

  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(30s), 0);
  NSDictionary* saved =
      NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(defaultsPath(root).c_str()));
  ASSERT_NE(saved, nullptr);
  NSDictionary* controller = savedRecord(saved, 1);
  NSDictionary* monitor = savedRecord(saved, 1, "KeyChannelMonitorView");
  ASSERT_TRUE(controller && monitor);
  EXPECT_EQ(text(controller->objectForKey(NSSTR("selectedInputCameraName"))), "Key Magenta");
  auto* savedThreshold =
      NSDynamicCast<NSNumber>(monitor->objectForKey(NSSTR("chromaKeyFilter.keyThreshold")));
  ASSERT_NE(savedThreshold, nullptr);
  EXPECT_NEAR(savedThreshold->doubleValue(), std::atof(threshold.c_str()), 1e-5);
}

}  // namespace
