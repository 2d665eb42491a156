#pragma once
// Notices cameras that come (and go) while nobody lists the cameras: the camera system's
// changes of its published devices (the cameras of the DAL plug-ins) and capture device nodes
// that appear in or leave /dev (V4L2). Synthetic cameras change only with the environment,
// which the next listing reads. Each change runs the handler on the watcher's own thread.
#include <functional>

namespace AVFoundationBackend {

class CameraArrivalWatcher {
 public:
  // Starts watching, once per process; later calls do nothing. The watcher lives as long as
  // the process, as the device list it keeps current does.
  static void start(std::function<void()> changed);
};

}  // namespace AVFoundationBackend
