#pragma once
// A window on the X display of $DISPLAY that shows a camera's frames as they come, titled with
// the camera's name and the rate at which its frames are shown.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Xlib's display and graphics context, whose header (and its macros) only the window's source
// includes.
struct _XDisplay;
struct _XGC;

namespace CameraHost {

class FrameWindow {
 public:
  FrameWindow() = default;
  ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // Opens the window, of the frame's size, on the display; false with the reason when there is
  // no display or it shows no true colour.
  bool open(const std::string& name, size_t width, size_t height, std::string& error);
  // Shows a frame of RGBA rows (its transparent parts over black) and counts it in the title's
  // rate, which is measured over each second.
  void show(const std::vector<uint8_t>& rgba, size_t width, size_t height);
  // Whether the user closed the window; reads the display's pending events.
  bool closed();
  // The title as it is now.
  const std::string& title() const { return mTitle; }

 private:
  void setTitle(const std::string& title);

  _XDisplay* mDisplay = nullptr;
  unsigned long mWindow = 0;
  _XGC* mContext = nullptr;
  unsigned long mDeleteMessage = 0;
  int mShifts[3] = {16, 8, 0};
  size_t mWidth = 0;
  size_t mHeight = 0;
  std::vector<uint32_t> mPixels;
  std::string mName;
  std::string mTitle;
  bool mClosed = false;
  uint64_t mFramesInSecond = 0;
  std::chrono::steady_clock::time_point mSecondStarted;
};

}  // namespace CameraHost
