/*
 * Drives an ALSA PCM as a device's hardware, in one or both directions, and trades audio with the
 * server through rings indexed by sample time. start opens a PCM for each direction and launches a
 * pump thread for each one. A capture pump copies each period read from ALSA into its ring. A
 * playback pump drains its ring into ALSA and zero-fills frames that nobody wrote. read and write
 * are the server's side of those rings, and the clock direction publishes zero time stamps that
 * zeroTimeStamp hands out under mClockLock. AddAlsaDevice and AddAlsaCards probe PCMs and register
 * them with a HardwareDriver.
 */
#include "AlsaHardware.h"

#include <alsa/asoundlib.h>
#include <mach/mach_time.h>
#include <pthread.h>

#include <chrono>
#include <cstring>

namespace AudioServer {

namespace {

// The ring holds 65536 frames, and a sample time maps to slot time % kRingFrames. A frame can
// therefore be found only until the frame 65536 later overwrites its slot.
constexpr size_t kRingFrames = size_t(1) << 16;
// Total latency asked of snd_pcm_set_params, from which ALSA picks the buffer and the period
// reported back. At 48000 Hz this is 1920 frames.
constexpr unsigned kLatencyMicroseconds = 40000;

// Opens and sets up a PCM for interleaved float at the rate; null when it cannot be had.
snd_pcm_t* openPCM(const std::string& name, snd_pcm_stream_t stream, UInt32 channels, Float64 rate,
                   snd_pcm_uframes_t& period) {
  snd_pcm_t* pcm = nullptr;
  // Mode 0 opens the PCM blocking, so the pump's readi and writei wait on the device.
  if (snd_pcm_open(&pcm, name.c_str(), stream, 0) != 0) return nullptr;
  snd_pcm_uframes_t buffer = 0;
  // Software resampling is allowed, and the rate is truncated to whole hertz. Any failure, or a
  // zero period the pump could not step by, closes the PCM before returning null.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                         unsigned(rate), 1, kLatencyMicroseconds) != 0 ||
      snd_pcm_get_params(pcm, &buffer, &period) != 0 || period == 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Whether the PCM opens in the direction at all.
bool opens(const std::string& name, snd_pcm_stream_t stream) {
  snd_pcm_t* pcm = nullptr;
  // A nonblocking open lets a busy device answer at once instead of waiting. Nothing is
  // configured, and the PCM is closed straight away.
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) != 0) return false;
  snd_pcm_close(pcm);
  return true;
}

}  // namespace

// One direction of the device: its PCM, its ring by sample time, and the thread that pumps.
struct AlsaHardware::Direction {
  snd_pcm_stream_t stream;
  UInt32 channels;
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t period = 0;
  Float64 rate = 0;
  std::thread thread;
  // Guards ring and ringTimes, which the pump thread and the server's read or write calls share.
  std::mutex ringLock;
  // Interleaved samples, channels per frame, for kRingFrames frames.
  std::vector<Float32> ring;
  // Each slot's sample time, or -1 when empty. A reader trusts a slot's samples only when this
  // equals the time it wants.
  std::vector<SInt64> ringTimes = std::vector<SInt64>(kRingFrames, -1);
  UInt64 position = 0;  // frames moved since the start; the pump thread's own
  // Base of the pacing. Frame number position is due at startHostTime plus position / rate
  // seconds.
  UInt64 startHostTime = 0;

  Direction(snd_pcm_stream_t stream, UInt32 channels)
      : stream(stream), channels(channels), ring(kRingFrames * channels) {}
};

AlsaHardware::AlsaHardware(std::string pcmName, UInt32 inputChannels, UInt32 outputChannels)
    : mPCMName(std::move(pcmName)) {
  if (inputChannels) mCapture = std::make_unique<Direction>(SND_PCM_STREAM_CAPTURE, inputChannels);
  if (outputChannels) mPlayback = std::make_unique<Direction>(SND_PCM_STREAM_PLAYBACK, outputChannels);
  // Playback is the clock when present. With no channels in either direction, mClock is null and
  // no stamps are published.
  mClock = mPlayback ? mPlayback.get() : mCapture.get();
}

// Ends the pump threads before the Directions they use are destroyed.
AlsaHardware::~AlsaHardware() { stop(); }

bool AlsaHardware::start(Float64 sampleRate) {
  // Restarting tears down any PCMs and threads left from an earlier start.
  stop();
  for (Direction* direction : {mCapture.get(), mPlayback.get()}) {
    if (!direction) continue;
    direction->pcm = openPCM(mPCMName, direction->stream, direction->channels, sampleRate, direction->period);
    if (!direction->pcm) {
      // A failure in the second direction also closes the first one, which already opened.
      stop();
      return false;
    }
    direction->rate = sampleRate;
    direction->position = 0;
    // Slots from an earlier run are emptied, because sample times start again from 0 and could
    // otherwise match stale frames.
    std::fill(direction->ringTimes.begin(), direction->ringTimes.end(), -1);
  }
  {
    std::lock_guard<std::mutex> guard(mClockLock);
    mZeroSampleTime = 0;
    mZeroHostTime = mach_absolute_time();
    // The timeline restarts at sample 0 now, and the new seed tells the host that earlier stamps
    // no longer apply.
    ++mSeed;
  }
  // Set before the threads start, because each pump loops only while this is true.
  mRunning = true;
  for (Direction* direction : {mCapture.get(), mPlayback.get()}) {
    if (!direction) continue;
    // Each pump paces from its own start, taken just before its thread is launched.
    direction->startHostTime = mach_absolute_time();
    direction->thread = std::thread([this, direction] { pump(*direction); });
  }
  return true;
}

void AlsaHardware::stop() {
  // Cleared first so the pumps leave their loops. Each PCM is dropped before its thread is joined
  // and closed only after the join, so the thread never uses a closed handle. Directions that
  // never opened are skipped.
  mRunning = false;
  for (Direction* direction : {mCapture.get(), mPlayback.get()}) {
    if (!direction) continue;
    if (direction->pcm) snd_pcm_drop(direction->pcm);
    if (direction->thread.joinable()) direction->thread.join();
    if (direction->pcm) snd_pcm_close(direction->pcm);
    direction->pcm = nullptr;
  }
}

void AlsaHardware::zeroTimeStamp(Float64& sampleTime, UInt64& hostTime, UInt64& seed) {
  // One lock covers all three values, so the sample time, host time and seed come from the same
  // stamp.
  std::lock_guard<std::mutex> guard(mClockLock);
  sampleTime = mZeroSampleTime;
  hostTime = mZeroHostTime;
  seed = mSeed;
}

// Moves one period at a time. A PCM that takes frames faster than its rate (one without a
// clock, like "null") is held back to the host clock, so that its time runs at its rate.
void AlsaHardware::pump(Direction& direction) {
  pthread_setname_np(pthread_self(), "ALSA pump");
  const UInt32 channels = direction.channels;
  // With the step capped at kZeroTimeStampPeriod, one step crosses at most one stamp boundary.
  const snd_pcm_uframes_t period = std::min<snd_pcm_uframes_t>(direction.period, kZeroTimeStampPeriod);
  std::vector<Float32> chunk(size_t(period) * channels);
  const bool playback = direction.stream == SND_PCM_STREAM_PLAYBACK;
  while (mRunning) {
    // Playback gathers the next period before writing it. Slots holding position + i were written
    // by the server, and any other slot plays silence. Each slot is then emptied, so a later write
    // for that sample time starts from zero.
    if (playback) {
      std::lock_guard<std::mutex> guard(direction.ringLock);
      for (snd_pcm_uframes_t i = 0; i < period; ++i) {
        const SInt64 time = SInt64(direction.position + i);
        const size_t slot = size_t(time) % kRingFrames;
        const bool valid = direction.ringTimes[slot] == time;
        for (UInt32 c = 0; c < channels; ++c)
          chunk[i * channels + c] = valid ? direction.ring[slot * channels + c] : 0;
        direction.ringTimes[slot] = -1;
      }
    }
    snd_pcm_uframes_t done = 0;
    // readi and writei may move fewer frames than asked, so the loop runs until the whole period
    // is moved. A negative count goes to snd_pcm_recover. If recovery fails, clearing mRunning
    // ends both pumps.
    while (done < period && mRunning) {
      Float32* at = chunk.data() + done * channels;
      const snd_pcm_sframes_t moved = playback ? snd_pcm_writei(direction.pcm, at, period - done)
                                               : snd_pcm_readi(direction.pcm, at, period - done);
      if (moved >= 0) {
        done += snd_pcm_uframes_t(moved);
      } else if (snd_pcm_recover(direction.pcm, int(moved), 1) != 0) {
        mRunning = false;
      }
    }
    // A stop mid-period discards the partial period without advancing position.
    if (!mRunning) break;
    // Capture stores each frame under its sample time, replacing whatever the slot held 65536
    // frames earlier.
    if (!playback) {
      std::lock_guard<std::mutex> guard(direction.ringLock);
      for (snd_pcm_uframes_t i = 0; i < period; ++i) {
        const SInt64 time = SInt64(direction.position + i);
        const size_t slot = size_t(time) % kRingFrames;
        direction.ringTimes[slot] = time;
        std::memcpy(&direction.ring[slot * channels], &chunk[i * channels], sizeof(Float32) * channels);
      }
    }
    const UInt64 before = direction.position;
    direction.position += period;
    // Example at 48000 Hz: position 48000 is due 1e9 host units after start, which treats host
    // time as nanoseconds. A PCM that blocks in real time is already past due, and one without a
    // clock is slept until due.
    const UInt64 due = direction.startHostTime + UInt64(Float64(direction.position) * 1e9 / direction.rate);
    if (mach_absolute_time() < due)
      std::this_thread::sleep_for(std::chrono::nanoseconds(due - mach_absolute_time()));
    // The clock's zero time stamps fall on whole periods of 16384 frames.
    const UInt64 boundary = (before / kZeroTimeStampPeriod + 1) * kZeroTimeStampPeriod;
    // boundary is the first multiple of kZeroTimeStampPeriod after before. Example with a
    // 1024-frame step: going from 15360 to 16384 reaches boundary 16384 and publishes it.
    if (&direction == mClock && boundary <= direction.position) {
      // Backs out how far position ran past the boundary, so the stamped host time is when the
      // boundary frame passed. Example: 512 frames late at 48000 Hz is about 10.67 ms.
      const UInt64 late = UInt64(Float64(direction.position - boundary) * 1e9 / direction.rate);
      std::lock_guard<std::mutex> guard(mClockLock);
      mZeroSampleTime = Float64(boundary);
      mZeroHostTime = mach_absolute_time() - late;
    }
  }
}

void AlsaHardware::read(Float64 sampleTime, UInt32 frames, UInt32 channels, Float32* samples) {
  // Starts from silence and copies only frames whose slot still holds the asked time. Frames not
  // yet captured, already overwritten or at negative times stay zero. Extra requested channels
  // stay zero and extra captured ones are dropped.
  std::memset(samples, 0, sizeof(Float32) * frames * channels);
  if (!mCapture) return;
  Direction& capture = *mCapture;
  std::lock_guard<std::mutex> guard(capture.ringLock);
  for (UInt32 i = 0; i < frames; ++i) {
    const SInt64 time = SInt64(sampleTime) + i;
    if (time < 0) continue;
    const size_t slot = size_t(time) % kRingFrames;
    if (capture.ringTimes[slot] != time) continue;
    for (UInt32 c = 0; c < channels && c < capture.channels; ++c) {
      samples[i * channels + c] = capture.ring[slot * capture.channels + c];
    }
  }
}

// Mixes instead of overwriting. The first write for a sample time claims and zeroes its slot, and
// later writes for that time add on, so several clients in one cycle sum. The pump empties the
// slot once played.
void AlsaHardware::write(Float64 sampleTime, UInt32 frames, UInt32 channels, const Float32* samples) {
  if (!mPlayback) return;
  Direction& playback = *mPlayback;
  std::lock_guard<std::mutex> guard(playback.ringLock);
  for (UInt32 i = 0; i < frames; ++i) {
    const SInt64 time = SInt64(sampleTime) + i;
    if (time < 0) continue;
    const size_t slot = size_t(time) % kRingFrames;
    if (playback.ringTimes[slot] != time) {
      playback.ringTimes[slot] = time;
      std::memset(&playback.ring[slot * playback.channels], 0, sizeof(Float32) * playback.channels);
    }
    for (UInt32 c = 0; c < channels && c < playback.channels; ++c) {
      playback.ring[slot * playback.channels + c] += samples[i * channels + c];
    }
  }
}

bool AddAlsaDevice(HardwareDriver& driver, const std::string& pcmName, const std::string& name,
                   std::string& error) {
  // Each direction is probed on its own. A PCM usable one way only becomes a device with zero
  // channels the other way.
  const bool capture = opens(pcmName, SND_PCM_STREAM_CAPTURE);
  const bool playback = opens(pcmName, SND_PCM_STREAM_PLAYBACK);
  if (!capture && !playback) {
    error = "the ALSA PCM " + pcmName + " opens in neither direction";
    return false;
  }
  HardwareDeviceDescription description;
  description.name = name;
  description.uid = "alsa:" + pcmName;
  description.inputChannels = capture ? 2 : 0;
  description.outputChannels = playback ? 2 : 0;
  description.sampleRate = 48000;
  // The pump takes a period of frames ahead of what it plays.
  description.safetyOffset = 1024;
  driver.addDevice(description, std::make_unique<AlsaHardware>(pcmName, description.inputChannels,
                                                               description.outputChannels));
  return true;
}

size_t AddAlsaCards(HardwareDriver& driver) {
  size_t added = 0;
  int card = -1;
  // snd_card_next starts from -1 and returns -1 after the last card. An error also ends the scan.
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* cardName = nullptr;
    snd_card_get_name(card, &cardName);
    // Device 0 of each card, through the plughw layer so ALSA converts format and rate.
    const std::string pcm = "plughw:" + std::to_string(card) + ",0";
    std::string error;
    // The PCM string serves as the name when the card name is unavailable. ALSA allocates
    // cardName, hence the free.
    if (AddAlsaDevice(driver, pcm, cardName ? cardName : pcm, error)) ++added;
    free(cardName);
  }
  return added;
}

}  // namespace AudioServer
