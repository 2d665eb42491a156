/*
 * A row of the installer that stands for one bundle payload, given by a file name and a system
 * location decoded from the nib. Its properties ask the tool controller outlet about a
 * BundlePayload rebuilt from those two fields on each read: installed or not, up to date or not,
 * version summaries and the installed path. Bound views read these computed keys. A repeating
 * one-second timer, started in awakeFromNib and stopped in dealloc, announces all of them as
 * changed. Installing and removing both go through setPayloadInstalled. Without a tool controller,
 * the getters answer null or NO and setting does nothing.
 */
#include "AuthDittoBundlePayloadController.h"

#include <Foundation/NSPathUtilities.h>
#include <objc/MethodTable.h>

#include <string>

int import_AuthDittoBundlePayloadController() { return 1; }

// These key names are the ones that refreshedKeys and setPayloadInstalled announce, so a renamed
// property must be changed there too.
OBJC_CLASS_DEFINE(AuthDittoBundlePayloadController)
OBJC_METHODS(AuthDittoBundlePayloadController,
             OBJC_METHOD("installPayload:", &AuthDittoBundlePayloadController::installPayload),
             OBJC_METHOD("removePayload:", &AuthDittoBundlePayloadController::removePayload),
             OBJC_METHOD("bindingsRefreshTimer:", &AuthDittoBundlePayloadController::bindingsRefreshTimer))
NS_PROPERTIES(
    AuthDittoBundlePayloadController,
    NS_OUTLET("authDittoToolController", &AuthDittoBundlePayloadController::authDittoToolController),
    NS_PROPERTY("FileName", &AuthDittoBundlePayloadController::FileName,
                &AuthDittoBundlePayloadController::setFileName),
    NS_PROPERTY("SystemLocation", &AuthDittoBundlePayloadController::SystemLocation,
                &AuthDittoBundlePayloadController::setSystemLocation),
    NS_READONLY_PROPERTY("payloadSystemSummary", &AuthDittoBundlePayloadController::payloadSystemSummary),
    NS_READONLY_PROPERTY("payloadSourceSummary", &AuthDittoBundlePayloadController::payloadSourceSummary),
    NS_READONLY_PROPERTY("payloadInstalledLocation",
                         &AuthDittoBundlePayloadController::payloadInstalledLocation),
    NS_READONLY_PROPERTY("payloadInstalledFileName",
                         &AuthDittoBundlePayloadController::payloadInstalledFileName),
    NS_READONLY_PROPERTY("payloadInstalledLocationFolder",
                         &AuthDittoBundlePayloadController::payloadInstalledLocationFolder),
    NS_PROPERTY("payloadInstalled", &AuthDittoBundlePayloadController::payloadInstalled,
                &AuthDittoBundlePayloadController::setPayloadInstalled),
    NS_READONLY_PROPERTY("payloadInstalledAndUpToDate",
                         &AuthDittoBundlePayloadController::payloadInstalledAndUpToDate))

namespace {

// The folder of a path: "/a/b" gives "/a", "/a" gives "/" and "a" gives "".
NSString* folderOfPath(NSString* path) {
  // Trailing slashes go first, but one is kept. "/a/b/" becomes "/a/b"; its last slash is at 2, so
  // the answer is "/a". For "/" or "/a" the slash is at 0 and the answer is "/". Callers hand only
  // non-null paths.
  std::string text = path->UTF8String();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return NSSTR("");
  return NSString::stringWithUTF8String(text.substr(0, slash == 0 ? 1 : slash).c_str());
}

}  // namespace

NSArray* AuthDittoBundlePayloadController::refreshedKeys() {
  // Built and retained on the first call, then kept for the life of the process.
  static NSArray* const keys = static_cast<NSArray*>(
      NSArray::arrayWithObjects({NSSTR("payloadInstalledAndUpToDate"), NSSTR("payloadSystemSummary"),
                                 NSSTR("payloadSourceSummary"), NSSTR("payloadInstalledFileName"),
                                 NSSTR("payloadInstalledLocation"), NSSTR("payloadInstalledLocationFolder"),
                                 NSSTR("payloadInstalled")})
          ->retain());
  return keys;
}

NSObject* AuthDittoBundlePayloadController::initWithCoder(NSCoder* coder) {
  // The decoded values pass through NSDynamicCast, so an entry of another type leaves that
  // property null.
  init();
  setFileName(NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("FileName"))));
  setSystemLocation(NSDynamicCast<NSString>(coder->decodeObjectForKey(NSSTR("SystemLocation"))));
  return this;
}

void AuthDittoBundlePayloadController::awakeFromNib() {
  NSObject::awakeFromNib();
  beginRefreshing();
}

void AuthDittoBundlePayloadController::beginRefreshing() {
  // An existing timer is kept, so a repeated call makes no second timer.
  if (mBindingsRefresher) return;
  // The run loop keeps the timer and the timer keeps its action; holding the row weakly there
  // lets a released row go, and its end stops the timer.
  WeakPtr<AuthDittoBundlePayloadController> weakSelf(this);
  NSTimer* timer = NSTimer::timerWithTimeInterval_repeats_block(1.0, true, [weakSelf](NSTimer* fired) {
    if (RefPtr<AuthDittoBundlePayloadController> self = weakSelf.get()) self->bindingsRefreshTimer(fired);
  });
  // If the timer cannot be made and the assertion handler returns, nothing is kept or scheduled,
  // and a later call may try again.
  if (!timer) {
    NSAssertionHandler::currentHandler()->handleFailureInFunction_file_lineNumber_description(
        NSSTR("-[AuthDittoBundlePayloadController beginRefreshing]"),
        NSSTR("AuthDittoBundlePayloadController"), __LINE__,
        NSSTR("Failed to create bindingsRefresher NSTimer"));
  }
  mBindingsRefresher = RefPtr<NSTimer>(timer);
  // The timer is scheduled through mRefreshTimerScheduler rather than directly on a run loop.
  if (timer) mRefreshTimerScheduler(timer);
}

void AuthDittoBundlePayloadController::scheduleOnCurrentRunLoop(NSTimer* timer) {
  // Common modes let the timer fire during event tracking as well as in the default mode.
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSRunLoopCommonModes);
}

void AuthDittoBundlePayloadController::endRefreshing() {
  // Moving the timer out leaves the member null, so beginRefreshing can start anew. Invalidating
  // takes the timer off the run loop, which then lets go of its block.
  if (RefPtr<NSTimer> timer = std::move(mBindingsRefresher)) timer->invalidate();
}

// Each value is computed afresh on every read, and most have no other change notice, so every key
// is announced once a second. All will-change calls come before any did-change call, so each key
// gets one bracketed change.
void AuthDittoBundlePayloadController::bindingsRefreshTimer(NSTimer*) {
  NSArray* keys = refreshedKeys();
  for (NSUInteger i = 0; i < keys->count(); ++i)
    willChangeValueForKey(static_cast<NSString*>(keys->objectAtIndex(i)));
  for (NSUInteger i = 0; i < keys->count(); ++i)
    didChangeValueForKey(static_cast<NSString*>(keys->objectAtIndex(i)));
}

const BundlePayload& AuthDittoBundlePayloadController::bundlePayload() {
  // Copies the current properties into the kept payload on each call, so a setter takes effect on
  // the next read. The returned reference stays valid only until the next call.
  mBundlePayload.FileName = mFileName;
  mBundlePayload.SystemLocation = mSystemLocation;
  return mBundlePayload;
}

NSString* AuthDittoBundlePayloadController::payloadSystemSummary() {
  RefPtr<AuthDittoToolController> tool = toolController();
  return tool ? tool->bundlePayloadSystemVersionSummary(bundlePayload()) : nullptr;
}

NSString* AuthDittoBundlePayloadController::payloadSourceSummary() {
  RefPtr<AuthDittoToolController> tool = toolController();
  return tool ? tool->bundlePayloadSourceVersionSummary(bundlePayload()) : nullptr;
}

NSString* AuthDittoBundlePayloadController::payloadInstalledLocation() {
  RefPtr<AuthDittoToolController> tool = toolController();
  return tool ? tool->bundlePayloadSystemInstallationPath(bundlePayload()) : nullptr;
}

NSString* AuthDittoBundlePayloadController::payloadInstalledFileName() {
  NSString* path = payloadInstalledLocation();
  return path ? NSStringPathExtensions::lastPathComponent(path) : nullptr;
}

NSString* AuthDittoBundlePayloadController::payloadInstalledLocationFolder() {
  NSString* path = payloadInstalledLocation();
  return path ? folderOfPath(path) : nullptr;
}

bool AuthDittoBundlePayloadController::payloadInstalled() {
  RefPtr<AuthDittoToolController> tool = toolController();
  return tool && tool->bundlePayloadIsInstalled(bundlePayload());
}

bool AuthDittoBundlePayloadController::payloadInstalledAndUpToDate() {
  RefPtr<AuthDittoToolController> tool = toolController();
  return tool && tool->bundlePayloadInstalledWithExtendedVerification(bundlePayload());
}

void AuthDittoBundlePayloadController::setPayloadInstalled(bool installed) {
  // Only these two keys are bracketed here; the other keys catch up at the next timer tick.
  willChangeValueForKey(NSSTR("payloadInstalledAndUpToDate"));
  willChangeValueForKey(NSSTR("payloadSystemSummary"));
  if (RefPtr<AuthDittoToolController> tool = toolController())
    tool->bundlePayload_installYESRemoveNO(bundlePayload(), installed);
  didChangeValueForKey(NSSTR("payloadInstalledAndUpToDate"));
  didChangeValueForKey(NSSTR("payloadSystemSummary"));
}

void AuthDittoBundlePayloadController::installPayload(NSObject*) { setPayloadInstalled(true); }

void AuthDittoBundlePayloadController::removePayload(NSObject*) { setPayloadInstalled(false); }

void AuthDittoBundlePayloadController::dealloc() {
  mFileName = nullptr;
  mSystemLocation = nullptr;
  // Stops the timer before the superclass tears the object down.
  endRefreshing();
  NSObject::dealloc();
}
