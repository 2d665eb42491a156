/*
 * Gives each thread one NSThread object. The main thread's object is created once and never freed,
 * while any other thread's object lives in a thread_local reference until that thread exits. A
 * thread's name is kept as its own CFString copy.
 */
#include <Foundation/NSThread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

OBJC_CLASS_DEFINE(NSThread)

struct ThreadObjects {
  static NSThread* make(pid_t threadID) {
    auto* thread = new NSThread();
    thread->mThreadID = threadID;
    return thread;
  }
};

static pid_t currentThreadID() { return pid_t(syscall(SYS_gettid)); }

// On Linux, the main thread's thread ID equals the process ID.
bool NSThread::isMainThread() { return currentThreadID() == getpid(); }

NSThread* NSThread::mainThread() {
  static NSThread* const thread = [] {
    NSThread* made = ThreadObjects::make(getpid());
    made->makeImmortal();
    return made;
  }();
  return thread;
}

NSThread* NSThread::currentThread() {
  if (isMainThread()) return mainThread();
  thread_local RefPtr<NSThread> thread = adopt(ThreadObjects::make(currentThreadID()));
  return thread.get();
}

NSThread::~NSThread() {
  if (mName) CFRelease(mName);
}

NSString* NSThread::name() const { return mName ? toNSString(mName) : NSString::string(); }

void NSThread::setName(NSString* name) {
  // The copy is made before the old name is released, so setName(name()) still works.
  CFStringRef copy = name ? CFStringCreateCopy(nullptr, name->cfString()) : nullptr;
  if (mName) CFRelease(mName);
  mName = copy;
}
