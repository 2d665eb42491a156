#pragma once
// Follows one announcement: subscribes to the sender's two notification names and reports the
// surface id of surface 0 or 1 each time the sender posts the matching name. It refuses the
// names of its own process, so that a process never follows its own announcement.
//
// A report runs on the thread that delivers the notification, so that a frame's notification
// wakes one thread of the process. Only the first report of each surface id goes to a serial
// queue of the receiver's own: what an owner does first with a surface (look it up in its
// sender's process, which waits on a sender that is stopped) then holds up no other
// announcement on the delivering thread, which every receiver of the process shares. Later
// reports of the id find the surface known. One report runs at a time; ids that come while one
// runs wait, each once, in the order they came: a post of one name, however often repeated,
// never takes the place of the other's.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNotificationCenter.h>
#include <CoreFoundation/CFString.h>
#include <dispatch/dispatch.h>
#include <objc/RefPtr.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace NQBonjour {

using SurfaceReceivedBlock = std::function<void(uint32_t surfaceID)>;
using SurfaceReceivedFunction = void (*)(uint32_t surfaceID, void* context);

template <class Owner>
void sSurfaceReceivedCallback_T(uint32_t surfaceID, void* context) {
  static_cast<Owner*>(context)->SurfaceReceived(surfaceID);
}

class SurfaceReceiver {
 public:
  SurfaceReceiver();
  ~SurfaceReceiver();
  SurfaceReceiver(const SurfaceReceiver&) = delete;
  SurfaceReceiver& operator=(const SurfaceReceiver&) = delete;

  bool SetDictionaryDataFromNetService(CFDictionaryRef dictionaryData);
  bool StartReceiving(SurfaceReceivedFunction function, void* context);
  bool StartReceiving(SurfaceReceivedBlock block);
  template <class Owner>
  bool StartReceivingWithDelegate(Owner& owner) {
    return StartReceiving(sSurfaceReceivedCallback_T<Owner>, &owner);
  }
  // Once this returns, no received callback runs (unless it is called from one).
  void StopReceiving();

  bool SubscribeToNotificationName(CFStringRef notificationName);
  void NotificationReceived(CFStringRef name);

  int64_t FrameWidth() const { return mFrameWidth; }
  int64_t FrameHeight() const { return mFrameHeight; }
  double FramesPerSecond() const { return mFramesPerSecond; }
  uint32_t Surface0() const { return mSurface0; }
  uint32_t Surface1() const { return mSurface1; }

 private:
  static void sCFNotificationCallback(CFNotificationCenterRef center, void* observer, CFNotificationName name,
                                      const void* object, CFDictionaryRef userInfo);
  // Reports the waiting ids, and any that come meanwhile, until none is left.
  void ReportPending();
  // Under mLock.
  bool WasReported(uint32_t surfaceID) const;

  int64_t mFrameWidth = 0;
  int64_t mFrameHeight = 0;
  double mFramesPerSecond = 0.0;
  uint32_t mSurface0 = 0;
  uint32_t mSurface1 = 0;
  RefPtr<const __CFString> mNotificationName0;
  RefPtr<const __CFString> mNotificationName1;
  // Notifications arrive on the notification center's thread while the owner sets callbacks.
  std::mutex mLock;
  SurfaceReceivedBlock mReceivedBlock;
  SurfaceReceivedFunction mReceivedFunction = nullptr;
  void* mContext = nullptr;
  dispatch_queue_t mReportQueue;
  std::vector<uint32_t> mPendingSurfaceIDs;   // not reported yet; at most the two of each record
  bool mReporting = false;                    // a report runs, or waits on the queue
  std::vector<uint32_t> mReportedSurfaceIDs;  // at most the two of each record taken
};

}  // namespace NQBonjour
