#pragma once
// What this process hears of its own two frame notifications of the announcement protocol, in
// order, as the number of the surface each names (0 or 1), from the moment the object is made:
// notifications that an earlier test posted and that are still on their way are passed over.
#include <CoreFoundation/CFNotificationCenter.h>

#include <mutex>
#include <vector>

#include "NQBonjourIOSurfaceProtocol.h"
#include "PollUntil.h"

namespace moxicam::test {

struct OwnSurfaceNotifications {
  OwnSurfaceNotifications() {
    for (CFStringRef name :
         {BonjourIOSurfaceProtocol_NotificationName0, BonjourIOSurfaceProtocol_NotificationName1})
      CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), this, heard, name, nullptr,
                                      CFNotificationSuspensionBehaviorDeliverImmediately);
    // Delivered after whatever was posted before it: once it is heard, what comes is new.
    CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), this, heard, kPassed,
                                    nullptr, CFNotificationSuspensionBehaviorDeliverImmediately);
    CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), kPassed, nullptr,
                                         nullptr, true);
    pollUntil([&] {
      std::lock_guard<std::mutex> guard(lock);
      return passed;
    });
  }
  ~OwnSurfaceNotifications() {
    CFNotificationCenterRemoveEveryObserver(CFNotificationCenterGetDarwinNotifyCenter(), this);
  }
  OwnSurfaceNotifications(const OwnSurfaceNotifications&) = delete;
  OwnSurfaceNotifications& operator=(const OwnSurfaceNotifications&) = delete;

  // Waits until `count` have come, with a deadline; answers what came.
  std::vector<int> heardWhenThereAre(size_t count) {
    pollUntil([&] {
      std::lock_guard<std::mutex> guard(lock);
      return surfaces.size() >= count;
    });
    std::lock_guard<std::mutex> guard(lock);
    return surfaces;
  }

 private:
  static void heard(CFNotificationCenterRef, void* observer, CFNotificationName name, const void*,
                    CFDictionaryRef) {
    auto* self = static_cast<OwnSurfaceNotifications*>(observer);
    std::lock_guard<std::mutex> guard(self->lock);
    if (CFEqual(name, kPassed)) {
      self->surfaces.clear();
      self->passed = true;
      return;
    }
    if (!self->passed) return;
    self->surfaces.push_back(CFEqual(name, BonjourIOSurfaceProtocol_NotificationName0) ? 0 : 1);
  }

  static inline const CFStringRef kPassed = CFSTR("com.moxicam.test.earlier-notifications-passed");
  std::mutex lock;
  bool passed = false;
  std::vector<int> surfaces;
};

}  // namespace moxicam::test
