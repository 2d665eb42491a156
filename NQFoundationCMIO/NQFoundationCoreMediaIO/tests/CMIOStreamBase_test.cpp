/*
 * Exercises CMIOStreamBase and CMIOFramePacing through a test stream that makes small ARGB pixel
 * buffers and can skip frames, hand back a substitute object, or fill the queue while a frame is
 * being made. Tests drive ticks in two ways: directly with AsyncQueueNextCMSampleBuffer, or
 * through StartStream and FrameAnnounced. They then dequeue the stream's simple queue and check
 * presentation times, durations, sequence numbers and discontinuity flags. Other tests check
 * property reads, queue capacity, the console lines logged on failure, and that Destruct waits for
 * a tick that is still drawing.
 */
#include "CMIOStreamBase.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreMedia/CMSampleBuffer.h>
#include <CoreMediaIO/CMIOSampleBuffer.h>
#include <MessageCollector.h>
#include <PollUntil.h>
#include <gtest/gtest.h>
#include <mach/mach_time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "CMIOFramePacing.h"
#include "TimerSentinel.h"

using namespace NQCMIO;

namespace {

// A stream whose frames come from a small pixel buffer, or nothing while `skip` says so.
class SolidStream : public CMIOStreamBase {
 public:
  // Destruct runs here, in the derived destructor, so a tick still inside this class's override
  // finishes while the override and these members still exist.
  ~SolidStream() override { Destruct(); }
  CVPixelBufferRef CopyPixelBufferForPresentationTime(CMTime presentationTime) override {
    // Every requested time is recorded, including requests that yield no frame, so tests can
    // compare the times asked for across skipped ticks.
    asked.push_back(presentationTime);
    ++calls;
    // The substitute is handed back with an extra retain whatever its type, since a Copy function
    // gives its caller a +1 reference that the caller must release.
    if (replacement) return bridge_cast<CVPixelBufferRef>(RefPtr(replacement).leak());
    // Another producer fills the queue while the frame is being made.
    while (crowd && CMSimpleQueueGetCount(GetQueueLazy()) < CMSimpleQueueGetCapacity(GetQueueLazy())) {
      // Each enqueued string carries a leaked +1. Filling the queue to capacity here makes the
      // stream's own enqueue fail after this frame is returned.
      CMSimpleQueueEnqueue(GetQueueLazy(), RefPtr(CFSTR("crowd")).leak());
    }
    // skip counts down, so the first `skip` calls that get past the checks above return nullptr
    // and later calls make frames again.
    if (skip > 0) {
      --skip;
      return nullptr;
    }
    CVPixelBufferRef buffer = nullptr;
    // The result code is not checked; if creation fails, buffer stays nullptr and the stream gets
    // no frame for this tick.
    CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32ARGB, nullptr, &buffer);
    return buffer;
  }
  // Exposes FirstHostTime to the tests, which read it as the host time the presentation times are
  // anchored to and expect zero after StopStream.
  UInt64 firstHostTime() const { return FirstHostTime(); }

  std::vector<CMTime> asked;
  // Atomic because timer and announcing threads call the override while the test thread polls this
  // count.
  std::atomic<int> calls{0};
  int skip = 0;
  RefPtr<NSObject> replacement;
  bool crowd = false;
};

// Builds a global-scope, main-element address, the form every property query in these tests uses.
CMIOObjectPropertyAddress address(UInt32 selector) {
  return {selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMain};
}

using SampleBuffers = std::vector<RefPtr<opaqueCMSampleBuffer>>;

// The sample buffers the stream queued, oldest first.
SampleBuffers drain(CMIOStreamBase& stream) {
  SampleBuffers buffers;
  // Dequeue returns null once the queue is empty. Each dequeued item still carries the queue's
  // reference, and adopt takes that reference over so the vector releases it.
  while (const void* buffer = CMSimpleQueueDequeue(stream.GetQueueLazy())) {
    buffers.push_back(adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(buffer))));
  }
  return buffers;
}

CMTime anchorOf(UInt64 hostTime, int32_t timescale) {
  // Treats the host time as nanoseconds and truncates: 2,000,000,000 ns at timescale 3000 gives
  // value 6000.
  return CMTimeMake(int64_t(double(hostTime) / 1000000000.0 * timescale), timescale);
}

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    // A substring match, so an expected text can be a fragment of a longer log line.
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(CMIOFramePacing, RatesGiveCapacityTimescaleDurationAndInterval) {
  struct Row {
    double rate;
    int32_t capacity, timescale;
    int64_t duration, interval;
  };
  // The rows show truncation throughout. Capacity is the truncated rate, and timescale is that
  // times 100. Duration is timescale/rate, e.g. 2900/29.97 ≈ 96.76 → 96. Interval is 1e9/rate ns,
  // e.g. 1e9/60 ≈ 16,666,666.7 → 16,666,666.
  for (const Row& row : std::vector<Row>{{30.0, 30, 3000, 100, 33333333},
                                         {29.97, 29, 2900, 96, 33366700},
                                         {60.0, 60, 6000, 100, 16666666},
                                         {15.0, 15, 1500, 100, 66666666},
                                         {24.5, 24, 2400, 97, 40816326}}) {
    SCOPED_TRACE(row.rate);
    const CMIOFramePacing pacing = CMIOFramePacing::ForRate(row.rate);
    EXPECT_EQ(pacing.queueCapacity, row.capacity);
    EXPECT_EQ(pacing.timescale, row.timescale);
    EXPECT_EQ(pacing.frameDurationValue, row.duration);
    EXPECT_EQ(pacing.intervalNanoseconds, row.interval);
  }
}

// Announced frames are taken when they come, within a budget of ticks at the base rate.
TEST(CMIOFramePacing, AnnouncedFramesAreTakenAtOnceWithinTheBaseRate) {
  const CMIOFramePacing pacing = CMIOFramePacing::ForRate(30.0);
  const uint64_t interval = uint64_t(pacing.intervalNanoseconds);
  // step is the interval less the catch-up allowance: the gap after a taken tick from which the
  // next announced frame is taken at once.
  const uint64_t step = interval - uint64_t(pacing.catchUpNanoseconds());
  const uint64_t start = 5000000000;
  // With nothing due (0), an announcement is taken at its own time, and the next tick becomes due
  // one step later.
  EXPECT_EQ(pacing.AnnouncedTickTime(0, start), start);
  EXPECT_EQ(pacing.NextTickDue(0, start), start + step);

  // A source at the base rate whose notification comes late once: the late frame and the
  // ones after it are all taken at once, and what was due falls back to the source's times.
  uint64_t due = pacing.NextTickDue(0, start);
  for (int frame = 1; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    // Frame 3 arrives 28 ms late, against a 33.3 ms interval. Frames 4 on come back to their
    // regular times, which are closer than an interval to the late tick, yet each is still taken
    // at once.
    const uint64_t announced = start + uint64_t(frame) * interval + (frame == 3 ? 28000000 : 0);
    EXPECT_EQ(pacing.AnnouncedTickTime(due, announced), announced);
    due = pacing.NextTickDue(due, announced);
  }
  // After the late frame the due time matches what an on-time source would have left, so one late
  // notification leaves no lasting offset.
  EXPECT_EQ(due, pacing.NextTickDue(0, start + 39 * interval));

  // A source at twice the base rate gets about one tick per interval, not one per frame: a
  // frame that may not be taken yet waits for its tick, and a newer frame takes that tick.
  due = pacing.NextTickDue(0, start);
  uint64_t pending = 0, last = start;
  int ticks = 1;
  auto tickAt = [&](uint64_t time) {
    ++ticks;
    due = pacing.NextTickDue(due, time);
    last = time;
  };
  for (int frame = 1; frame <= 60; ++frame) {
    // Frames come every half interval, about 16.7 ms apart at 30 fps.
    const uint64_t now = start + uint64_t(frame) * interval / 2;
    // A deferred frame is taken when its tick time has come, before the new frame is judged, so
    // the due time reflects that tick.
    if (pending && pending <= now) tickAt(std::exchange(pending, 0));
    const uint64_t tick = pacing.AnnouncedTickTime(due, now);
    if (tick == now) {
      tickAt(now);
    } else {
      // A newer frame overwrites any earlier pending tick time, so at most one deferred tick waits
      // at a time.
      pending = tick;
    }
  }
  // The first tick, a whole interval taken early, and one per step after.
  EXPECT_LE(ticks, int((last - start) / step) + 3);
  // The lower bound is one tick per whole interval over the span, so a fast source is never
  // starved below the base rate.
  EXPECT_GE(ticks, int((last - start) / interval));

  // Without announcements the ticks repeat the frame, a little more than an interval after
  // the tick that took the last announced frame.
  EXPECT_EQ(pacing.FreeRunningTickTime(start), start + interval + uint64_t(pacing.lateGraceNanoseconds()));
  EXPECT_LT(uint64_t(pacing.lateGraceNanoseconds()), interval / 2);
}

TEST(CMIOStreamBase, AnnouncedFramesAreTakenByTicksWhoseTimesStillRiseEvenly) {
  SolidStream stream;
  // The default rate gives timescale 3000 and 100 units per frame, as the loop below asserts.
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  stream.StartStream();
  for (int i = 0; i < 8; ++i) {
    const int before = stream.calls;
    stream.FrameAnnounced();
    // Waits until a frame was asked for after each announcement. The timer may add frames of its
    // own, which is why at least 8 buffers are expected.
    ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.calls > before; }));
  }
  stream.StopStream();
  // Destruct comes before the drain, so no tick adds buffers while the queue is read.
  stream.Destruct();
  const SampleBuffers buffers = drain(stream);
  ASSERT_GE(buffers.size(), 8u);
  // Each frame lies one frame duration after the one before, however late a busy machine held
  // a tick back.
  for (size_t i = 1; i < buffers.size(); ++i) {
    SCOPED_TRACE(i);
    const CMTime now = CMSampleBufferGetPresentationTimeStamp(buffers[i].get());
    const CMTime before = CMSampleBufferGetPresentationTimeStamp(buffers[i - 1].get());
    ASSERT_EQ(now.timescale, 3000);
    ASSERT_EQ(before.timescale, 3000);
    EXPECT_EQ(now.value - before.value, 100);
  }
}

// A frame announced when its tick is due is queued before the announcement returns, on the
// announcing thread: no other thread has to wake for it.
TEST(CMIOStreamBase, ADueAnnouncedFrameIsQueuedOnTheAnnouncingThread) {
  SolidStream stream;
  // At 2.5 fps the interval is 400 ms and the queue holds 2. This leaves the test time to announce
  // before the timer ticks again.
  stream.mFramesPerSecond = 2.5;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  std::atomic<bool> ticked{false};
  // Written by the queue procedure on whichever thread queues the buffer, then compared with the
  // test thread.
  std::thread::id tickThread;
  (void)adopt(stream.CopyBufferQueue(
      [](CMIOObjectID, void*, void* refCon) { static_cast<std::atomic<bool>*>(refCon)->store(true); },
      &ticked));
  stream.StartStream();
  // The timer's first tick must have happened, so that the next announcement finds its tick due.
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return ticked.load(); }));  // the first tick, by the timer
  (void)drain(stream);
  (void)adopt(stream.CopyBufferQueue(
      [](CMIOObjectID, void*, void* refCon) {
        *static_cast<std::thread::id*>(refCon) = std::this_thread::get_id();
      },
      &tickThread));
  // The procedure now records its calling thread. The check below holds only if FrameAnnounced
  // queued the buffer before returning.
  stream.FrameAnnounced();
  EXPECT_EQ(tickThread, std::this_thread::get_id());
  // Exactly one buffer, so the announcement did not also leave a tick pending for the timer.
  EXPECT_EQ(drain(stream).size(), 1u);
  stream.StopStream();
  stream.Destruct();
}

// A source that fell behind, so that the timer repeated its last frame, catches up with two
// frames at once: both are taken when they come, on the announcing thread.
TEST(CMIOStreamBase, FramesThatCatchUpAfterARepeatAreTakenAtOnce) {
  SolidStream stream;
  stream.mFramesPerSecond = 2.5;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  // Counts the buffers queued on this thread, and takes every buffer so that the queue never
  // fills.
  struct OnThread {
    // Captured on the test thread when the struct is made, so buffers queued from the timer's
    // queue are not counted.
    std::thread::id thread = std::this_thread::get_id();
    CMSimpleQueueRef queue = nullptr;
    std::atomic<int> buffers{0};
  } onThisThread;
  const RefPtr<opaqueCMSimpleQueue> queue = adopt(stream.CopyBufferQueue(
      [](CMIOObjectID, void*, void* refCon) {
        auto* on = static_cast<OnThread*>(refCon);
        if (std::this_thread::get_id() == on->thread) ++on->buffers;
        while (const void* buffer = CMSimpleQueueDequeue(on->queue)) CFRelease(buffer);
      },
      &onThisThread));
  // Set after CopyBufferQueue returns but before StartStream, so the procedure has a queue by the
  // time any tick can call it.
  onThisThread.queue = queue.get();
  stream.StartStream();
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.calls > 0; }));  // the first tick, by the timer
  stream.FrameAnnounced();
  ASSERT_EQ(onThisThread.buffers, 1);
  const int taken = stream.calls;
  // Waits for the timer to repeat the last frame, which marks the source as behind.
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.calls > taken; }));  // the repeat, by the timer
  stream.FrameAnnounced();
  // The first catch-up frame is queued synchronously by the announcement.
  EXPECT_EQ(onThisThread.buffers, 2);
  stream.FrameAnnounced();
  // The second catch-up frame also comes at once, though it follows the first within an interval.
  EXPECT_EQ(onThisThread.buffers, 3);
  stream.StopStream();
  stream.Destruct();
}

TEST(CMIOStreamBase, ConstructTakesThirtyFramesForARateNotAboveOne) {
  MessageCollector console;
  // Zero, exactly one and a negative rate all fall back to 30.
  for (double rate : {0.0, 1.0, -5.0}) {
    SolidStream stream;
    stream.mFramesPerSecond = rate;
    console.drain();
    // Construct still succeeds, even with a zero size. The bad rate is only reported on the
    // console.
    EXPECT_TRUE(stream.Construct(CGSizeMake(0, 0), nullptr));
    EXPECT_TRUE(anyLineHas(console.drain(), "REQUIREMENT - SRC>>mFramesPerSecond>1.0 in "));
    EXPECT_EQ(stream.mFramesPerSecond, 30.0);
    EXPECT_EQ(CMSimpleQueueGetCapacity(stream.GetQueueLazy()), 30);
    Float64 rateRead = 0;
    UInt32 used = 0;
    // 8 bytes is room for one Float64.
    EXPECT_EQ(stream.GetPropertyData(address(kCMIOStreamPropertyFrameRate), 0, nullptr, 8, &used, &rateRead),
              kCMIOHardwareNoError);
    EXPECT_EQ(rateRead, 30.0);
  }
}

TEST(CMIOStreamBase, StreamProperties) {
  SolidStream stream;
  stream.mFramesPerSecond = 29.97;
  ASSERT_TRUE(stream.Construct(CGSizeMake(320, 240), nullptr));
  // 29.97 truncates to a capacity of 29.
  EXPECT_EQ(CMSimpleQueueGetCapacity(stream.GetQueueLazy()), 29);
  Float64 range[2] = {};
  UInt32 used = 0;
  // 16 bytes holds one min/max pair, and both ends are the configured rate.
  ASSERT_EQ(stream.GetPropertyData(address(kCMIOStreamPropertyFrameRateRanges), 0, nullptr, 16, &used, range),
            0);
  EXPECT_EQ(used, 16u);
  EXPECT_EQ(range[0], 29.97);
  EXPECT_EQ(range[1], 29.97);
  for (UInt32 selector : {kCMIOStreamPropertyFrameRates, kCMIOStreamPropertyMinimumFrameRate}) {
    Float64 rate = 0;
    ASSERT_EQ(stream.GetPropertyData(address(selector), 0, nullptr, 8, &used, &rate), 0);
    EXPECT_EQ(rate, 29.97);
  }

  CMFormatDescriptionRef description = nullptr;
  // The test takes ownership of the returned description, as it does below with the array, clock
  // and name.
  ASSERT_EQ(stream.GetPropertyData(address(kCMIOStreamPropertyFormatDescription), 0, nullptr, 8, &used,
                                   &description),
            0);
  const RefPtr<const opaqueCMFormatDescription> heldDescription = adopt(description);
  ASSERT_NE(description, nullptr);
  // The advertised format is 4:2:2 YpCbCr with the constructed size, even though this stream's
  // frames are ARGB.
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(description), FourCharCode(kCMVideoCodecType_422YpCbCr8));
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(description).width, 320);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(description).height, 240);

  CFArrayRef descriptions = nullptr;
  ASSERT_EQ(stream.GetPropertyData(address(kCMIOStreamPropertyFormatDescriptions), 0, nullptr, 8, &used,
                                   &descriptions),
            0);
  const RefPtr<const __CFArray> heldDescriptions = adopt(descriptions);
  ASSERT_NE(descriptions, nullptr);
  EXPECT_EQ(CFArrayGetCount(descriptions), 1);

  CFTypeRef clock = nullptr;
  ASSERT_EQ(stream.GetPropertyData(address(kCMIOStreamPropertyClock), 0, nullptr, 8, &used, &clock), 0);
  const RefPtr<const NSObject> heldClock = adopt(static_cast<const NSObject*>(clock));
  // The clock property yields the same object that GetClockLazy returns.
  EXPECT_EQ(clock, stream.GetClockLazy());

  CFStringRef name = nullptr;
  ASSERT_EQ(stream.GetPropertyData(address(kCMIOObjectPropertyName), 0, nullptr, 8, &used, &name), 0);
  const RefPtr<const __CFString> heldName = adopt(name);
  char text[64] = "";
  CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
  EXPECT_STREQ(text, "NQ.StreamName");
}

TEST(CMIOStreamBase, TicksStampFramesFromTheFirstHostTimeWithSequenceNumbersFromOne) {
  SolidStream stream;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  // The ticks are called directly without StartStream; the tests show firstHostTime reading
  // nonzero once a tick has run.
  for (int i = 0; i < 4; ++i) stream.AsyncQueueNextCMSampleBuffer();
  SampleBuffers buffers = drain(stream);
  ASSERT_EQ(buffers.size(), 4u);
  const CMTime anchor = anchorOf(stream.firstHostTime(), 3000);
  for (size_t i = 0; i < buffers.size(); ++i) {
    SCOPED_TRACE(i);
    const CMTime pts = CMSampleBufferGetPresentationTimeStamp(buffers[i].get());
    EXPECT_EQ(pts.timescale, 3000);
    // Frame i lies at the anchor plus i × 100: frame 3 at anchor + 300.
    EXPECT_EQ(pts.value, anchor.value + int64_t(i) * 100);
    EXPECT_EQ(CMSampleBufferGetDuration(buffers[i].get()).value, 100);
    // Sequence numbers count from 1 for the first frame made.
    EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(buffers[i].get()), i + 1);
    EXPECT_EQ(CMIOSampleBufferGetDiscontinuityFlags(buffers[i].get()),
              UInt32(kCMIOSampleBufferNoDiscontinuities));
  }
}

// Only a frame made moves the time on: a tick without one leaves the next frame the time it
// would have had, so that the times rise by one frame duration from frame to frame.
TEST(CMIOStreamBase, ATickWithoutAFrameLeavesTheNextFrameItsTime) {
  SolidStream stream;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  // The first two ticks return nullptr. So asked[0], asked[1] and asked[2] are the same time, and
  // the two frames made take the first two slots.
  stream.skip = 2;
  for (int i = 0; i < 4; ++i) stream.AsyncQueueNextCMSampleBuffer();
  ASSERT_EQ(stream.asked.size(), 4u);
  EXPECT_EQ(CMTimeCompare(stream.asked[0], stream.asked[1]), 0);
  EXPECT_EQ(CMTimeCompare(stream.asked[1], stream.asked[2]), 0);
  SampleBuffers buffers = drain(stream);
  ASSERT_EQ(buffers.size(), 2u);
  const CMTime anchor = anchorOf(stream.firstHostTime(), 3000);
  EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(buffers[0].get()).value, anchor.value);
  EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(buffers[1].get()).value, anchor.value + 100);
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(buffers[0].get()), 1u);
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(buffers[1].get()), 2u);
}

// After a restart the times start from the new start's host time, as many frame durations on
// as frames were made before: the sequence number goes on counting.
TEST(CMIOStreamBase, ARestartAnchorsTheTimesAnewWhileSequenceNumbersGoOn) {
  SolidStream stream;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  for (int i = 0; i < 5; ++i) stream.AsyncQueueNextCMSampleBuffer();
  (void)drain(stream);
  stream.StopStream();
  // StopStream clears the anchor, so the next tick takes a fresh host time.
  EXPECT_EQ(stream.firstHostTime(), 0u);
  stream.AsyncQueueNextCMSampleBuffer();
  SampleBuffers buffers = drain(stream);
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(CMSampleBufferGetPresentationTimeStamp(buffers[0].get()).value,
            anchorOf(stream.firstHostTime(), 3000).value + 500);
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(buffers[0].get()), 6u);
}

TEST(CMIOStreamBase, AFullQueueSkipsTheFrame) {
  MessageCollector console;
  SolidStream stream;
  stream.mFramesPerSecond = 2.5;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  // 2.5 truncates to a capacity of 2.
  ASSERT_EQ(CMSimpleQueueGetCapacity(stream.GetQueueLazy()), 2);
  stream.AsyncQueueNextCMSampleBuffer();
  stream.AsyncQueueNextCMSampleBuffer();
  console.drain();
  const int calls = stream.calls;
  stream.AsyncQueueNextCMSampleBuffer();
  // The full queue is noticed before the frame is requested, so the source makes no frame that
  // could not be queued.
  EXPECT_EQ(stream.calls, calls) << "no frame is asked for";
  EXPECT_EQ(CMSimpleQueueGetCount(stream.GetQueueLazy()), 2);
  std::vector<std::string> lines = console.drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Queue is full, bailing out\n");
  SampleBuffers buffers = drain(stream);
  stream.AsyncQueueNextCMSampleBuffer();
  SampleBuffers after = drain(stream);
  ASSERT_EQ(after.size(), 1u);
  // The skipped tick used no sequence number, so the next frame is 3.
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(after[0].get()), 3u);
}

namespace {
struct Notice {
  CMIOObjectID stream = 0;
  bool sameBuffer = false;
  bool stillValid = false;
};
void takeAndRelease(CMIOObjectID streamID, void* token, void* refCon) {
  auto* notice = static_cast<std::pair<Notice*, CMSimpleQueueRef>*>(refCon);
  notice->first->stream = streamID;
  // A client that reads at once and lets the buffer go before looking at the token.
  const void* head = CMSimpleQueueDequeue(notice->second);
  // The token is the sample buffer just enqueued, and the procedure expects it to be the head of
  // the queue too.
  notice->first->sameBuffer = head == token;
  (void)adopt(static_cast<CMSampleBufferRef>(const_cast<void*>(head)));
  auto* buffer = static_cast<CMSampleBufferRef>(token);
  // This read comes after the queue's reference was released. Finding a live image buffer means
  // the stream kept its own reference for the length of the call.
  notice->first->stillValid =
      CFGetRetainCount(buffer) >= 1 && CMSampleBufferGetImageBuffer(buffer) != nullptr;
}
}  // namespace

TEST(CMIOStreamBase, TheQueueProcedureGetsTheStreamAndTheBufferItMayAlreadyHaveTaken) {
  SolidStream stream;
  // This ID is what the queue procedure receives as its first argument.
  stream.SetObjectID(77);
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  Notice notice;
  std::pair<Notice*, CMSimpleQueueRef> context{&notice, stream.GetQueueLazy()};
  const RefPtr<opaqueCMSimpleQueue> queue = adopt(stream.CopyBufferQueue(takeAndRelease, &context));
  ASSERT_EQ(queue.get(), stream.GetQueueLazy());
  stream.AsyncQueueNextCMSampleBuffer();
  EXPECT_EQ(notice.stream, 77u);
  EXPECT_TRUE(notice.sameBuffer);
  EXPECT_TRUE(notice.stillValid);
  // A later call with no procedure returns the same queue.
  EXPECT_EQ(adopt(stream.CopyBufferQueue(nullptr, nullptr)), queue);
}

TEST(CMIOStreamBase, WhatIsNotAPixelBufferIsDroppedAndReleased) {
  SolidStream stream;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  const RefPtr<const __CFString> notPixels =
      adopt(CFStringCreateWithCString(nullptr, "not pixels", kCFStringEncodingUTF8));
  stream.replacement = RefPtr(bridge_cast<NSObject*>(notPixels.get()));
  stream.AsyncQueueNextCMSampleBuffer();
  // An object that is not a pixel buffer yields no sample buffer.
  EXPECT_EQ(CMSimpleQueueGetCount(stream.GetQueueLazy()), 0);
  // Two references remain: the test's and the replacement member's. The extra one from
  // CopyPixelBufferForPresentationTime was released.
  EXPECT_EQ(CFGetRetainCount(notPixels.get()), 2) << "the stream's and ours";
}

TEST(CMIOStreamBase, BuffersLeftInTheQueueAreFreedWithTheStream) {
  CVPixelBufferRef pixels = nullptr;
  ASSERT_EQ(CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32ARGB, nullptr, &pixels),
            kCVReturnSuccess);
  const RefPtr<__CVBuffer> heldPixels = adopt(pixels);
  {
    SolidStream stream;
    ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
    stream.replacement = RefPtr(bridge_cast<NSObject*>(pixels));
    stream.AsyncQueueNextCMSampleBuffer();
    stream.AsyncQueueNextCMSampleBuffer();
    ASSERT_EQ(CMSimpleQueueGetCount(stream.GetQueueLazy()), 2);
    // More than the two held by the test and the replacement member, so the queued sample buffers
    // each hold the pixels as well.
    EXPECT_GT(CFGetRetainCount(pixels), 2);
  }
  // A count of 1 means that only heldPixels remains once the stream is gone. The queued buffers,
  // the stream and its replacement member have all released their references.
  EXPECT_EQ(CFGetRetainCount(pixels), 1) << "the queued sample buffers still hold the frame";
}

// Whether the ticks' timer fired within `intervals` of the stream's ticks from now (see
// TimerSentinel.h); its ticks run on the high-priority global queue.
bool timerPassed(const CMIOStreamBase& stream, int intervals) {
  // The interval follows the stream's current rate, so the wait scales with it.
  const auto interval =
      std::chrono::nanoseconds(CMIOFramePacing::ForRate(stream.mFramesPerSecond).intervalNanoseconds);
  return moxicam::test::waitForTimersDueWithin(interval * intervals,
                                               dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
}

TEST(CMIOStreamBase, RepeatedStartsAndStopsAreAbsorbedAndStopStopsTicks) {
  SolidStream stream;
  // 200 fps gives a 5 ms interval, so several ticks arrive quickly for the polls below.
  stream.mFramesPerSecond = 200;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  stream.StopStream();  // stopping a stream that never ran changes nothing
  stream.StartStream();
  // A second start is not an error, and the stream keeps ticking.
  stream.StartStream();
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.calls >= 3; }));
  stream.StopStream();
  const int stopped = stream.calls;
  (void)drain(stream);
  // One tick may have been running at the stop; a restart ticks on past it.
  stream.StartStream();
  // Requires more than one call past the stop, because one tick running at the stop may account
  // for a single extra call.
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.calls > stopped + 1; }));
  stream.StopStream();
  const int stoppedAgain = stream.calls;
  // Gives the timer ten intervals to fire, so a stream that kept ticking would show extra calls.
  ASSERT_TRUE(timerPassed(stream, 10));
  stream.Destruct();  // waits for a tick that is still running
  EXPECT_LE(stream.calls, stoppedAgain + 1) << "a stopped stream went on ticking";
  (void)drain(stream);
}

namespace {
// A stream whose frames take a while, to catch a stream going away under a running tick.
class SlowStream : public SolidStream {
 public:
  CVPixelBufferRef CopyPixelBufferForPresentationTime(CMTime time) override {
    inside = true;
    // Holds the tick inside the frame request long enough for the test to call Destruct while it
    // is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    inside = false;
    return SolidStream::CopyPixelBufferForPresentationTime(time);
  }
  std::atomic<bool> inside{false};
};
}  // namespace

TEST(CMIOStreamBase, DestructWaitsForARunningTickAndNoTickFollows) {
  // With running true, Destruct is called on a started stream. Otherwise StopStream comes first,
  // while the tick is still drawing.
  for (bool running : {true, false}) {
    SCOPED_TRACE(running);
    auto stream = std::make_unique<SlowStream>();
    stream->mFramesPerSecond = 100;
    ASSERT_TRUE(stream->Construct(CGSizeMake(8, 8), nullptr));
    stream->StartStream();
    ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream->inside.load(); }));
    if (!running) stream->StopStream();
    stream->Destruct();
    EXPECT_FALSE(stream->inside) << "Destruct returned while a tick was drawing";
    const int calls = stream->calls;
    // Six intervals at 100 fps is 60 ms for a stray tick to show up.
    ASSERT_TRUE(timerPassed(*stream, 6));
    EXPECT_EQ(stream->calls, calls);
    (void)drain(*stream);
  }
}

TEST(CMIOStreamBase, DestructWaitsForATickThatAnAnnouncementRuns) {
  SlowStream stream;
  stream.mFramesPerSecond = 2.5;
  ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
  stream.StartStream();
  ASSERT_TRUE(moxicam::test::pollUntil(
      [&] { return stream.calls == 1 && !stream.inside; }));  // the timer's first tick
  // The announcement runs on another thread, so the test thread can call Destruct while that tick
  // is drawing.
  std::thread announcer([&] { stream.FrameAnnounced(); });
  ASSERT_TRUE(moxicam::test::pollUntil([&] { return stream.inside.load(); }));
  stream.Destruct();
  EXPECT_FALSE(stream.inside) << "Destruct returned while an announced tick was drawing";
  announcer.join();
  // The announced tick finished its frame, and no tick followed it.
  EXPECT_EQ(stream.calls, 2);
  (void)drain(stream);
}

TEST(CMIOStreamBase, FailuresReportWhatFailed) {
  MessageCollector console;
  struct Case {
    const char* name;
    std::function<void(SolidStream&)> step;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"queue and clock of a stream never constructed",
       [](SolidStream& stream) {
         // Without Construct there is no queue or clock, so both reads fail and report.
         EXPECT_EQ(stream.CopyBufferQueue(nullptr, nullptr), nullptr);
         CFTypeRef clock = nullptr;
         UInt32 used = 0;
         EXPECT_NE(stream.GetPropertyData(address(kCMIOStreamPropertyClock), 0, nullptr, 8, &used, &clock),
                   0);
         EXPECT_EQ(clock, nullptr);
       },
       {"REQUIRED_CFTYPEREF queueRef==NULL : in CopyBufferQueue", "REQUIRED_CFTYPEREF clockRef==NULL : in "}},
      {"format of a size that has none",
       [](SolidStream& stream) {
         // A negative size still constructs, but no format description can be made from it.
         ASSERT_TRUE(stream.Construct(CGSizeMake(-4, -4), nullptr));
         CFArrayRef descriptions = nullptr;
         UInt32 used = 0;
         EXPECT_NE(stream.GetPropertyData(address(kCMIOStreamPropertyFormatDescriptions), 0, nullptr, 8,
                                          &used, &descriptions),
                   0);
         EXPECT_EQ(descriptions, nullptr);
       },
       {" - SRC>>result in ", "REQUIRED_CFTYPEREF formatDescriptionRef==NULL : in "}},
      {"tick after the clock is gone",
       [](SolidStream& stream) {
         ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
         // Destruct removes the clock, so a later tick fails to post its timing event and reports
         // it.
         stream.Destruct();
         stream.AsyncQueueNextCMSampleBuffer();
         (void)drain(stream);
       },
       {" - SRC>>CMIOStreamClockPostTimingEvent(presentationTime, mach_absolute_time(), true, _clock) in "}},
      {"queue filled while the frame was made",
       [](SolidStream& stream) {
         stream.mFramesPerSecond = 2.5;
         ASSERT_TRUE(stream.Construct(CGSizeMake(8, 8), nullptr));
         // The queue fills while the frame is made, so the stream's enqueue fails and the two
         // crowding strings stay queued.
         stream.crowd = true;
         stream.AsyncQueueNextCMSampleBuffer();
         EXPECT_EQ(CMSimpleQueueGetCount(stream.GetQueueLazy()), 2);
         (void)drain(stream);
       },
       {" - SRC>>CMSimpleQueueEnqueue(_queue, sampleBufferRef) in "}},
  };
  // Each case gets a fresh stream, and the console is emptied first so that only this case's lines
  // are checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolidStream stream;
    console.drain();
    c.step(stream);
    const std::vector<std::string> lines = console.drain();
    for (const std::string& text : c.texts) {
      EXPECT_TRUE(anyLineHas(lines, text)) << "no line with: " << text << "\n"
                                           << ::testing::PrintToString(lines);
    }
  }
}
