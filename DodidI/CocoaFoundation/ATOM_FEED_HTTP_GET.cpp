/*
 * Runs Atom feed downloads on detached threads and replies to a target on the main thread.
 * backgroundGet_replyTarget_replyAction builds a request, counts it as outstanding and starts a
 * thread. That thread makes the feed, waits for one of kMaximumRunningRequests turns, downloads,
 * and then performs the reply action with the request. The shared Requests record counts
 * outstanding requests, so waitUntilAllRequestsEnded can block until every thread has ended or the
 * timeout passes.
 */
#include "ATOM_FEED_HTTP_GET.h"

#include <Foundation/NSException.h>
#include <Foundation/NSThread.h>

#include <condition_variable>
#include <mutex>
#include <semaphore>

#include "CoreMachDebug.h"

int import_ATOM_FEED_HTTP_GET() {
  import_ATOM_FEED();
  return 1;
}

OBJC_CLASS_DEFINE(ATOM_FEED_HTTP_GET)

namespace {

// The requests started and not yet ended, and the turns to download.
struct Requests {
  std::mutex lock;
  std::condition_variable ended;
  int outstanding = 0;
  std::counting_semaphore<ATOM_FEED_HTTP_GET::kMaximumRunningRequests> turns{
      ATOM_FEED_HTTP_GET::kMaximumRunningRequests};
};

// Never destroyed: a request thread may still end while the program's statics go.
Requests& requests() {
  static Requests* const shared = new Requests;
  return *shared;
}

void requestStarted() {
  std::lock_guard<std::mutex> lock(requests().lock);
  ++requests().outstanding;
}

void requestEnded() {
  std::lock_guard<std::mutex> lock(requests().lock);
  --requests().outstanding;
  requests().ended.notify_all();
}

}  // namespace

ATOM_FEED_HTTP_GET* ATOM_FEED_HTTP_GET::initWithFeedURL(NSString* url) {
  setFeedURL(NSURL::URLWithString(url));
  return this;
}

void ATOM_FEED_HTTP_GET::backgroundGet_replyTarget_replyAction(NSString* url, NSObject* target, SEL action) {
  RefPtr<ATOM_FEED_HTTP_GET> request = adopt(static_cast<ATOM_FEED_HTTP_GET*>(alloc())->initWithFeedURL(url));
  if (!request) return;
  request->setReplyTarget(target);
  request->setReplyAction(action);
  request->setAtomFeed(nullptr);
  // Counted before the thread starts, so a wait begun right after this call cannot see zero while
  // the thread is still to come.
  requestStarted();
  // The block holds the request by value, keeping it alive until the thread has finished with it.
  NSThread::detachNewThreadWithBlock([request] {
    backgroundThread_ATOM_FEED_GET(request.get());
    requestEnded();
  });
}

void ATOM_FEED_HTTP_GET::backgroundThread_ATOM_FEED_GET(ATOM_FEED_HTTP_GET* request) {
  if (!request || !request->feedURL()) return;
  objc::AutoreleasePool pool;
  try {
    request->setAtomFeed(ATOM_FEED::feedWithURL(request->feedURL()));
    RefPtr<ATOM_FEED> feed = request->mAtomFeed.copy();
    if (!feed) return;
    // At most kMaximumRunningRequests downloads run at once; the others wait here for a turn.
    requests().turns.acquire();
    try {
      feed->readRemoteData();
    } catch (...) {
      // A raised download gives its turn back before passing the exception on; otherwise that turn
      // would never be released.
      requests().turns.release();
      throw;
    }
    requests().turns.release();
    RefPtr<NSObject> target = request->mReplyTarget.get();
    SEL action = request->replyAction();
    // The reply does not wait for the main thread and passes the request, whose atomFeed holds the
    // result.
    if (target && action)
      target->performSelectorOnMainThread_withObject_waitUntilDone(action, request, false);
  } catch (const NSException::Raised& raised) {
    // A failed download or parse ends the request without a reply, so whoever asked keeps
    // what it had; the log tells why nothing came.
    NSString* url = request->feedURL()->absoluteString();
    ZidaZoraDurodAri("ATOM_FEED_HTTP_GET %s: %s\n", url ? url->UTF8String() : "", raised.what());
  }
}

bool ATOM_FEED_HTTP_GET::waitUntilAllRequestsEnded(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(requests().lock);
  // The predicate is checked before any waiting, so with nothing outstanding this answers true at
  // once; false means the timeout passed with requests still running.
  return requests().ended.wait_for(lock, timeout, [] { return requests().outstanding == 0; });
}
