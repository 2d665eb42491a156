#pragma once
// One payload row of the installer window: what the application carries, what is installed
// and whether it is up to date, re-read by every bound field once a second; its install and
// remove buttons run the install helper through the tool controller.
#include <Foundation/Foundation.h>

#include <functional>

#include "AuthDittoToolController.h"
#include "BundlePayload.h"

int import_AuthDittoBundlePayloadController();

class AuthDittoBundlePayloadController : public NSObject {
  OBJC_CLASS_DECL(AuthDittoBundlePayloadController, NSObject)

 public:
  // The keys every refresh announces, in order.
  static NSArray* refreshedKeys();

  // Puts the row's refresh timer to work. A row adds it to the current run loop in the common
  // modes, where it fires every second; a test hands in its own and fires the timer by hand
  // rather than waiting out real seconds.
  using RefreshTimerScheduler = std::function<void(NSTimer*)>;
  static void scheduleOnCurrentRunLoop(NSTimer* timer);
  void setRefreshTimerScheduler(RefreshTimerScheduler scheduler) {
    mRefreshTimerScheduler = std::move(scheduler);
  }

  // From a nib: the payload's FileName and SystemLocation.
  NSObject* initWithCoder(NSCoder* coder) override;
  void awakeFromNib() override;

  void beginRefreshing();
  void endRefreshing();
  void bindingsRefreshTimer(NSTimer* timer);
  bool isRefreshing() const { return mBindingsRefresher.get() != nullptr; }
  NSTimer* bindingsRefresher() const { return mBindingsRefresher.get(); }

  NSString* FileName() const { return mFileName.get(); }
  void setFileName(NSString* name) { mFileName = RefPtr(name); }
  NSString* SystemLocation() const { return mSystemLocation.get(); }
  void setSystemLocation(NSString* location) { mSystemLocation = RefPtr(location); }
  const BundlePayload& bundlePayload();

  NSString* payloadSystemSummary();
  NSString* payloadSourceSummary();
  NSString* payloadInstalledLocation();
  NSString* payloadInstalledFileName();
  NSString* payloadInstalledLocationFolder();
  bool payloadInstalled();
  bool payloadInstalledAndUpToDate();
  void setPayloadInstalled(bool installed);
  void installPayload(NSObject* sender);
  void removePayload(NSObject* sender);

  // Outlet of the nib, not retained.
  WeakPtr<AuthDittoToolController> authDittoToolController;

 protected:
  AuthDittoBundlePayloadController() = default;
  void dealloc() override;

 private:
  RefPtr<AuthDittoToolController> toolController() const { return authDittoToolController.get(); }

  RefPtr<NSString> mFileName;
  RefPtr<NSString> mSystemLocation;
  BundlePayload mBundlePayload;
  RefPtr<NSTimer> mBindingsRefresher;
  RefreshTimerScheduler mRefreshTimerScheduler = scheduleOnCurrentRunLoop;
};
