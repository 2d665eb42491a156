/*
 * Loads, converts, checks and resamples WAV sound for the audio host. ReadWave reads the whole
 * file into memory, walks its RIFF chunks for the "fmt " and "data" chunks, checks the format,
 * then turns each sample into a float through sampleAt. WriteWave builds the 44-byte header and
 * 16-bit samples in memory before touching the disk, and CanWriteWave checks the same target path
 * beforehand. ConvertRate resamples through libsamplerate and changes the WaveData only when that
 * succeeds.
 */
#include "WaveFile.h"

#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace AudioHost {

namespace {

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
// An extensible file carries its real format code in its subformat, read at offset 24 of the fmt
// body.
constexpr uint16_t kFormatExtensible = 0xFFFE;
// A file larger than this is not something the host plays from memory.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// Little-endian readers; the caller makes sure that 4 (or 2) bytes are there.
uint32_t le32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
uint16_t le16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// Maps one sample to -1..1: unsigned 8-bit is centred on 128 (0 gives -1, 255 gives 0.992), 16-bit
// 0x8000 gives -1, and floats that are not finite become 0. Bit depths other than 8, 16 and 24 are
// read as 32-bit integers.
float sampleAt(const uint8_t* at, uint16_t format, uint16_t bits) {
  if (format == kFormatFloat) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
  }
  switch (bits) {
    case 8:
      return (float(at[0]) - 128.0f) / 128.0f;
    case 16:
      return float(int16_t(le16(at))) / 32768.0f;
    case 24: {
      // The three bytes go into the top of a 32-bit word, and the shift right by 8 brings the sign
      // down with them: bytes 00 00 80 give 0x80000000 >> 8 = -8388608, which is -1.0.
      const int32_t value =
          int32_t(uint32_t(at[0]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 24) >> 8;
      return float(value) / 8388608.0f;
    }
    default:
      return float(double(int32_t(le32(at))) / 2147483648.0);
  }
}

}  // namespace

bool ReadWave(const std::string& path, WaveData& wave, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // tellg answers -1 when it cannot tell the length, and that is refused here along with anything
  // over 1 GiB.
  if (length < 0 || size_t(length) > kMaxFileBytes) {
    error = path + " is too large to play";
    return false;
  }
  file.seekg(0);
  bytes.resize(size_t(length));
  if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), length)) {
    error = "cannot read " + path;
    return false;
  }
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + " is not a WAV file";
    return false;
  }
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // Each chunk is a 4-byte id, a 4-byte size and a body padded to an even length. A chunk of size
  // 17 at offset 12 has its body at 20, and the next chunk starts at 20 + 17 + 1 = 38. available
  // cuts a size that claims more than the file holds, so a short data chunk gives what is there. A
  // later chunk of the same kind replaces an earlier one.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(bytes.data() + at + 4);
    const size_t body = at + 8;
    const size_t available = std::min<size_t>(size, bytes.size() - body);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && available >= 16) {
      format = le16(bytes.data() + body);
      channels = le16(bytes.data() + body + 2);
      rate = le32(bytes.data() + body + 4);
      bits = le16(bytes.data() + body + 14);
      if (format == kFormatExtensible && available >= 26) format = le16(bytes.data() + body + 24);
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      data = bytes.data() + body;
      dataSize = available;
    }
    at = body + size_t(size) + (size & 1);
  }
  const bool pcm = format == kFormatPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floats = format == kFormatFloat && bits == 32;
  if (!pcm && !floats) {
    error = path + ": only PCM (8, 16, 24, 32 bits) and 32-bit float WAV files are played";
    return false;
  }
  if (channels == 0 || channels > 64 || rate == 0 || rate > 768000) {
    error = path + " has " + std::to_string(channels) + " channels at " + std::to_string(rate) +
            " Hz, which is not a sound";
    return false;
  }
  if (!data) {
    error = path + " has no sound data";
    return false;
  }
  // A partial last frame is dropped: 1000 bytes of 24-bit stereo (6 bytes a frame) make 166
  // frames.
  const size_t frameBytes = size_t(channels) * (bits / 8);
  const size_t frames = dataSize / frameBytes;
  wave.sampleRate = rate;
  wave.channels = channels;
  wave.samples.resize(frames * channels);
  for (size_t i = 0; i < wave.samples.size(); ++i)
    wave.samples[i] = sampleAt(data + i * (bits / 8), format, bits);
  return true;
}

bool WriteWave(const std::string& path, const WaveData& wave, std::string& error) {
  // Two bytes a sample. The RIFF size is the file length minus 8, that is 36 + dataBytes. At 48000
  // Hz stereo the byte rate is 192000 and the block align is 4.
  const uint32_t dataBytes = uint32_t(wave.samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  put16(out, kFormatPCM);
  put16(out, uint16_t(wave.channels));
  put32(out, wave.sampleRate);
  put32(out, wave.sampleRate * wave.channels * 2);
  put16(out, uint16_t(wave.channels * 2));
  put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, dataBytes);
  for (float sample : wave.samples) {
    const float clamped = std::clamp(std::isfinite(sample) ? sample : 0.0f, -1.0f, 1.0f);
    // The scale is 32767, so +1 and -1 both reach full scale without wrapping.
    put16(out, uint16_t(int16_t(std::lround(clamped * 32767.0f))));
  }
  // Written beside the target and renamed, so that a failed write leaves no half file.
  const std::string temporary = path + ".partial";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose is checked as well, because buffered bytes can still fail to reach the disk there. Any
  // failure removes the partial file.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool CanWriteWave(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code failed;
  // symlink_status does not follow a link, so the link itself is what rename replaces. The
  // error_code form reports a failure instead of throwing.
  const fs::file_type type = fs::symlink_status(target, failed).type();
  if (target.filename().empty() || type == fs::file_type::directory) {
    error = "it names a folder, not a file";
    return false;
  }
  // The file is written beside its place and renamed over what is there: a link is replaced,
  // a device or a pipe must not be.
  if (type != fs::file_type::not_found && type != fs::file_type::regular && type != fs::file_type::symlink) {
    error = "what is there is not a regular file";
    return false;
  }
  // A bare file name lives in the current folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const fs::file_type folderType = fs::status(folder, failed).type();
  if (folderType == fs::file_type::not_found) {
    error = "there is no folder " + folder.string();
    return false;
  }
  if (folderType != fs::file_type::directory) {
    error = folder.string() + " is not a folder";
    return false;
  }
  // Creating the partial file and renaming it both need write and search rights on the folder.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "the folder " + folder.string() + " cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool ConvertRate(WaveData& wave, double rate, std::string& error) {
  // Rates within half a hertz count as equal. Going from 44100 to 48000 Hz with 1000 frames gives
  // room for ceil(1088.4) + 1 = 1090 frames, cut afterwards to the frames libsamplerate made.
  if (std::fabs(rate - wave.sampleRate) < 0.5 || wave.samples.empty()) return true;
  const double ratio = rate / wave.sampleRate;
  std::vector<float> converted(size_t(std::ceil(double(wave.frames()) * ratio) + 1) * wave.channels);
  SRC_DATA data{};
  data.data_in = wave.samples.data();
  data.input_frames = long(wave.frames());
  data.data_out = converted.data();
  data.output_frames = long(converted.size() / wave.channels);
  data.src_ratio = ratio;
  const int status = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, int(wave.channels));
  if (status != 0) {
    error = std::string("cannot convert the file's rate: ") + src_strerror(status);
    return false;
  }
  converted.resize(size_t(data.output_frames_gen) * wave.channels);
  wave.samples = std::move(converted);
  wave.sampleRate = uint32_t(std::lround(rate));
  return true;
}

}  // namespace AudioHost
