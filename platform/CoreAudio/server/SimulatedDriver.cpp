/*
 * Simulates audio hardware for the server. Input is a sine tone set by the device spec, copied
 * into every channel. The first channel of each written frame is summed into a ring indexed by
 * sample time. Zero time stamps are derived from the host clock since start(). The driver wraps
 * each spec in a device description and a SimulatedHardware, and its played() reads back that
 * hardware's ring for inspection.
 */
#include "SimulatedDriver.h"

#include <mach/mach_time.h>

#include <cmath>

namespace AudioServer {

namespace {
// This gives 1048576 slots; sample times that differ by a multiple of this share a slot.
constexpr size_t kPlayedFrames = size_t(1) << 20;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

SimulatedHardware::SimulatedHardware(const SimulatedDeviceSpec& spec)
    : mSpec(spec), mPlayed(kPlayedFrames), mPlayedTimes(kPlayedFrames, -1) {}

bool SimulatedHardware::start(Float64 sampleRate) {
  std::lock_guard<std::mutex> guard(mLock);
  mSpec.sampleRate = sampleRate;
  mAnchorHostTime = mach_absolute_time();
  // Bumping the seed tells clients that the timeline has restarted from a new anchor.
  ++mSeed;
  return true;
}

void SimulatedHardware::zeroTimeStamp(Float64& sampleTime, UInt64& hostTime, UInt64& seed) {
  std::lock_guard<std::mutex> guard(mLock);
  // This is the host-time length of one time-stamp period. For example, a 480-frame period at
  // 48000 Hz with a rate scalar of 1 gives 1e7 units.
  const Float64 period = kZeroTimeStampPeriod * 1e9 / mSpec.sampleRate * mSpec.rateScalar;
  const UInt64 now = mach_absolute_time();
  // Only whole periods are counted, and none if the clock has not passed the anchor, so time
  // stamps fall on period boundaries.
  const UInt64 periods = now > mAnchorHostTime ? UInt64(Float64(now - mAnchorHostTime) / period) : 0;
  sampleTime = Float64(periods * kZeroTimeStampPeriod);
  hostTime = mAnchorHostTime + UInt64(Float64(periods) * period);
  seed = mSeed;
}

void SimulatedHardware::read(Float64 sampleTime, UInt32 frames, UInt32 channels, Float32* samples) {
  // The spec is copied under the lock so that the sine is computed without holding it.
  SimulatedDeviceSpec spec;
  {
    std::lock_guard<std::mutex> guard(mLock);
    spec = mSpec;
  }
  for (UInt32 i = 0; i < frames; ++i) {
    const Float32 value = inputSample(spec, sampleTime + i);
    for (UInt32 c = 0; c < channels; ++c) samples[i * channels + c] = value;
  }
}

void SimulatedHardware::write(Float64 sampleTime, UInt32 frames, UInt32 channels, const Float32* samples) {
  std::lock_guard<std::mutex> guard(mLock);
  for (UInt32 i = 0; i < frames; ++i) {
    const SInt64 time = SInt64(sampleTime) + i;
    const size_t slot = size_t(time) % kPlayedFrames;
    // A slot still holding an older sample time is cleared before adding, while writes for the
    // same time are mixed by summation.
    if (mPlayedTimes[slot] != time) {
      mPlayedTimes[slot] = time;
      mPlayed[slot] = 0;
    }
    // Only the first channel of each interleaved frame is recorded.
    mPlayed[slot] += samples[i * channels];
  }
}

std::vector<Float32> SimulatedHardware::played(Float64 fromSampleTime, UInt32 frames) {
  std::vector<Float32> samples(frames, 0);
  std::lock_guard<std::mutex> guard(mLock);
  for (UInt32 i = 0; i < frames; ++i) {
    const SInt64 time = SInt64(fromSampleTime) + i;
    if (time < 0) continue;
    const size_t slot = size_t(time) % kPlayedFrames;
    // Slots never written, or since reused by another time, yield 0, as do negative times.
    if (mPlayedTimes[slot] == time) samples[i] = mPlayed[slot];
  }
  return samples;
}

Float32 SimulatedHardware::inputSample(const SimulatedDeviceSpec& spec, Float64 sampleTime) {
  // A frequency of zero or below means silence.
  if (spec.toneFrequency <= 0) return 0;
  return Float32(spec.toneAmplitude * std::sin(2 * kPi * spec.toneFrequency * sampleTime / spec.sampleRate));
}

void SimulatedDriver::addDevice(const SimulatedDeviceSpec& spec) {
  HardwareDeviceDescription description;
  description.name = spec.name;
  description.uid = spec.uid;
  description.inputChannels = spec.inputChannels;
  description.outputChannels = spec.outputChannels;
  description.sampleRate = spec.sampleRate;
  description.safetyOffset = spec.safetyOffset;
  HardwareDriver::addDevice(description, std::make_unique<SimulatedHardware>(spec));
}

std::vector<Float32> SimulatedDriver::played(const std::string& uid, Float64 fromSampleTime, UInt32 frames) {
  // Every device added through addDevice here is a SimulatedHardware, which the cast relies on; an
  // unknown uid gives silence.
  auto* simulated = static_cast<SimulatedHardware*>(hardware(uid));
  return simulated ? simulated->played(fromSampleTime, frames) : std::vector<Float32>(frames, 0.0f);
}

}  // namespace AudioServer
