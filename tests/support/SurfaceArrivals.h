#pragma once
// Counts the surfaces that a client's arrival callback is handed, and keeps the last one's
// identifier and time: the callback runs on the client's thread while the test reads.
#include <IOSurface/IOSurface.h>

#include <atomic>
#include <cstdint>

namespace moxicam::test {

struct SurfaceArrivals {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> surfaceID{0};
  std::atomic<uint64_t> surfaceTime{0};

  static int note(IOSurfaceRef surface, uint64_t time, void* context) {
    auto* arrivals = static_cast<SurfaceArrivals*>(context);
    arrivals->surfaceID = IOSurfaceGetID(surface);
    arrivals->surfaceTime = time;
    ++arrivals->calls;
    return 1;
  }
};

}  // namespace moxicam::test
