#pragma once
// WAV files for the audio host: reads PCM (8, 16, 24 or 32 bits) and 32-bit float files into
// interleaved floats, converts them to a device's rate, and writes 16-bit PCM. A file that is not one of
// these is refused with a reason, never half read.
#include <cstdint>
#include <string>
#include <vector>

namespace AudioHost {

struct WaveData {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  std::vector<float> samples;  // interleaved, -1..1

  size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// False, with the reason, for a file that cannot be read as a WAV file.
bool ReadWave(const std::string& path, WaveData& wave, std::string& error);
// False, with the reason, when the file cannot be written whole.
bool WriteWave(const std::string& path, const WaveData& wave, std::string& error);
// False, with the reason, when WriteWave could not put a file at that path (no such folder, a
// folder that cannot be written, a folder or device in its place), said of the path ("there is
// no folder x"): asked before a recording, so that none is made only to be lost.
bool CanWriteWave(const std::string& path, std::string& error);
// Converts the samples to another rate (libsamplerate); false, with the reason, when it fails.
bool ConvertRate(WaveData& wave, double rate, std::string& error);

}  // namespace AudioHost
