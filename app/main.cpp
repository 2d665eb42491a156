// The application's entry: the load-time defaults, then the audio hardware's run loop, the
// permission prompts queued while the main nib loads, and the Cocoa application loop.
#include <AppKit/NSApplication.h>
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSAutoreleasePool.h>

#include "ApplicationStartup.h"

namespace {

NSAutoreleasePool* sPreMainPool = nullptr;

// One static object in one file, so that the load-time steps run in their order.
struct LoadTime {
  LoadTime() {
    sPreMainPool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
    ApplicationStartup::loadTimeInitialisation();
  }
} sLoadTime;

}  // namespace

int main(int argc, const char** argv) {
  CFRunLoopRef runLoop = CFRunLoopGetCurrent();
  AudioHardwareSetProperty(kAudioHardwarePropertyRunLoop, sizeof runLoop, &runLoop);
  if (sPreMainPool) sPreMainPool->drain();
  sPreMainPool = nullptr;
  dispatch_async(ApplicationStartup::preMainNibDispatchQueue(),
                 [] { ApplicationStartup::requestPermissions(); });
  ApplicationStartup::installTerminationSignals();
  ApplicationStartup::startCommandInput();
  return NSApplicationMain(argc, argv);
}
