/*
 * Keeps the process's list of cameras. On each refresh it reads the synthetic, V4L2 and plug-in
 * cameras again and reuses the existing object for each camera that is still the same, so its
 * reader and consumers survive. Comparing the new list with the previous one gives the added and
 * removed cameras, and the removed ones are disconnected while mLock is held. A reader whose
 * camera vanishes calls cameraWentAway, which posts the registered handler to a global queue.
 */
#include "CaptureSourceRegistry.h"

#include <dispatch/dispatch.h>

#include <cstdlib>

#include "PlugInCamera.h"
#include "SyntheticCamera.h"
#include "V4L2Camera.h"

namespace AVFoundationBackend {

CaptureSourceRegistry& CaptureSourceRegistry::shared() {
  static CaptureSourceRegistry* registry = new CaptureSourceRegistry;
  return *registry;
}

CaptureSourceChange CaptureSourceRegistry::refresh() {
  std::lock_guard lock(mLock);
  auto existing = [this](const std::string& uid) -> std::shared_ptr<CaptureSource> {
    for (const auto& source : mSources)
      if (source->uniqueID() == uid) return source;
    return nullptr;
  };
  std::vector<std::shared_ptr<CaptureSource>> found;
  const char* configuration = std::getenv("MOXICAM_SYNTHETIC_CAMERAS");
  // The environment is parsed again only when its text changes, so a bad entry is reported once
  // rather than on every refresh.
  if (const std::string text = configuration ? configuration : ""; text != mSyntheticText) {
    mSyntheticText = text;
    mSyntheticCameras = parseSyntheticCameras(text);
  }
  for (const SyntheticCameraConfiguration& camera : mSyntheticCameras) {
    auto kept = std::dynamic_pointer_cast<SyntheticCamera>(existing(camera.uniqueID));
    // A synthetic camera whose configuration changed is replaced by a new object, as is any probed
    // camera that isSameCameraAs rejects.
    found.push_back(kept && kept->configuration() == camera ? kept
                                                            : std::make_shared<SyntheticCamera>(camera));
  }
  for (auto& camera : V4L2Camera::probeAll()) {
    auto kept = existing(camera->uniqueID());
    found.push_back(kept && kept->isSameCameraAs(*camera) ? kept : camera);
  }
  for (auto& camera : PlugInCamera::publishedCameras()) {
    auto kept = existing(camera->uniqueID());
    found.push_back(kept && kept->isSameCameraAs(*camera) ? kept : camera);
  }
  // One camera per unique id: the first kind that has it.
  CaptureSourceChange change;
  for (const auto& source : found) {
    bool taken = false;
    for (const auto& other : change.current) taken = taken || other->uniqueID() == source->uniqueID();
    if (taken) continue;
    change.current.push_back(source);
    bool known = false;
    // Identity is by object: a camera replaced under the same uid counts as added here and, below,
    // as removed.
    for (const auto& old : mSources) known = known || old == source;
    if (!known) change.added.push_back(source);
  }
  for (const auto& old : mSources) {
    bool kept = false;
    for (const auto& source : change.current) kept = kept || old == source;
    if (!kept) {
      old->disconnect();
      change.removed.push_back(old);
    }
  }
  mSources = change.current;
  return change;
}

void CaptureSourceRegistry::setCameraWentAwayHandler(std::function<void()> handler) {
  std::lock_guard lock(mHandlerLock);
  mCameraWentAway = std::move(handler);
}

void CaptureSourceRegistry::cameraWentAway() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mHandlerLock);
    // Copied under the lock so the handler can be replaced while a copy runs.
    handler = mCameraWentAway;
  }
  if (handler) dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), handler);
}

}  // namespace AVFoundationBackend
