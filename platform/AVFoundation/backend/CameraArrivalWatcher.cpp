#include "CameraArrivalWatcher.h"

#include <CoreMediaIO/CMIOHardwareObject.h>
#include <CoreMediaIO/backend/CoreMediaIOHooks.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace AVFoundationBackend {

namespace {

std::vector<CMIOSystemObject> publishedObjects(CMIOObjectID owner, CMIOClassID classID) {
  std::vector<CMIOSystemObject> objects(_CMIOSystemGetPublishedObjects(owner, classID, 0, nullptr));
  objects.resize(_CMIOSystemGetPublishedObjects(owner, classID, UInt32(objects.size()), objects.data()));
  return objects;
}

// The published devices with their published streams: what the camera list is made of. The
// tree's other changes (a property told changed) leave it as it is.
std::vector<std::pair<CMIOObjectID, size_t>> publishedDevices() {
  std::vector<std::pair<CMIOObjectID, size_t>> devices;
  for (const CMIOSystemObject& device : publishedObjects(kCMIOObjectSystemObject, kCMIODeviceClassID))
    devices.emplace_back(device.objectID, publishedObjects(device.objectID, kCMIOStreamClassID).size());
  return devices;
}

void watchPlugInCameras(const std::function<void()>& changed, UInt64 seen,
                        std::vector<std::pair<CMIOObjectID, size_t>> devices) {
  pthread_setname_np(pthread_self(), "camera arrivals");
  for (;;) {
    if (!_CMIOSystemWaitForChange(seen, 60000)) continue;
    seen = _CMIOSystemGetGeneration();
    std::vector<std::pair<CMIOObjectID, size_t>> now = publishedDevices();
    if (now == devices) continue;
    devices = std::move(now);
    changed();
  }
}

void watchDeviceNodes(const std::function<void()>& changed) {
  pthread_setname_np(pthread_self(), "video nodes");
  const int watch = inotify_init1(IN_CLOEXEC);
  // A node appears, and gets its owner and mode from udev a moment later: both can make a
  // camera readable.
  if (watch < 0 ||
      inotify_add_watch(watch, "/dev",
                        IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
    if (watch >= 0) close(watch);
    return;
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(watch, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    bool video = false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      video = video || (event->mask & IN_Q_OVERFLOW) ||
              (event->len && std::strncmp(event->name, "video", 5) == 0);
    }
    if (video) changed();
  }
  close(watch);
}

}  // namespace

void CameraArrivalWatcher::start(std::function<void()> changed) {
  static std::once_flag started;
  std::call_once(started, [&] {
    // What stands when the caller reads the cameras next is the starting point: whatever
    // changes after it is noticed.
    const UInt64 seen = _CMIOSystemGetGeneration();
    std::thread([changed, seen, devices = publishedDevices()] {
      watchPlugInCameras(changed, seen, devices);
    }).detach();
    std::thread([changed] { watchDeviceNodes(changed); }).detach();
  });
}

}  // namespace AVFoundationBackend
