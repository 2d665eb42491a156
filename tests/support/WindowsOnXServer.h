#pragma once
// A test of the application's windows on an X server of its own: an autorelease pool for the
// test's objects, and no event wait longer than 5 s. Include it after the AppKit headers, as
// it brings in Xlib's macros.
#include <AppKit/NSApplication.h>
#include <AppKit/NSWindow.h>
#include <objc/runtime.h>

#include <cstdlib>
#include <optional>

#include "XTestServer.h"

namespace moxicam::test {

class WindowsOnXServerTest : public XServerTest {
 protected:
  using XServerTest::XServerTest;

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    setenv("MOXICAM_EVENT_WAIT_LIMIT", "5", 1);
    mPool.emplace();
  }
  // The test's windows go while their server still runs: each test has a server of its own,
  // and a window whose server has gone can free nothing on it. A shown window is the
  // application's until it is ordered out.
  void TearDown() override {
    if (mPool) {
      for (NSObject* object : *NSApplication::sharedApplication()->windows())
        static_cast<NSWindow*>(object)->orderOut(nullptr);
    }
    mPool.reset();
    XServerTest::TearDown();
  }

  std::optional<objc::AutoreleasePool> mPool;
};

}  // namespace moxicam::test
