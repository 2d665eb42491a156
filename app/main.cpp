// The application's entry: the load-time defaults, then the audio hardware's run loop, the
// permission prompts queued while the main nib loads, and the Cocoa application loop.
#include <AppKit/NSApplication.h>
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSAutoreleasePool.h>
#include <malloc.h>

#include "ApplicationCommandLine.h"
#include "ApplicationCommands.h"
#include "ApplicationStartup.h"

int main(int argc, const char** argv) {
  // Help, the version and a mistaken call are answered before anything starts.
  if (std::optional<int> status = ApplicationCommandLine::answer(argc, argv)) return *status;
  // The drawing threads take and give back buffers of a frame's size on every frame. Once the
  // first was given back, the allocator would cut them from the threads' own pools, which then
  // keep their busiest size for good: the resident memory would creep up for minutes. Buffers
  // from 128 kB up go back to the system as they are freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The load-time steps run first thing in main rather than in a static constructor: they load
  // the camera plug-ins, whose threads would otherwise run while the program's other static
  // objects are still being constructed.
  NSAutoreleasePool* preMainPool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
  ApplicationStartup::loadTimeInitialisation();
  CFRunLoopRef runLoop = CFRunLoopGetCurrent();
  AudioHardwareSetProperty(kAudioHardwarePropertyRunLoop, sizeof runLoop, &runLoop);
  preMainPool->drain();
  dispatch_async(ApplicationStartup::preMainNibDispatchQueue(),
                 [] { ApplicationStartup::requestPermissions(); });
  ApplicationStartup::installTerminationSignals();
  ApplicationCommands::startInput();
  return NSApplicationMain(argc, argv);
}
