/*
 * Parses the synthetic cameras' configuration text and draws their frames. The text is camera
 * entries separated by ';'; each entry is comma-separated key=value fields, with sizes separated
 * by '|', e.g. "name=Desk, size=640x480|1280x720, rate=15, pattern=grid". A bad entry is reported
 * on stderr and left out. Each camera offers one 32BGRA format per configured size at its rate.
 * Its reader thread is started by startReading and ended by stopReading through mStopping and
 * mWake under mLock; it paces frames with steady_clock, draws each into a pooled buffer and
 * delivers it with the mach_absolute_time taken just before drawing.
 */
#include "SyntheticCamera.h"

#include <mach/mach_time.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "CaptureTimeStamp.h"

namespace AVFoundationBackend {

namespace {

std::string trimmed(const std::string& text) {
  // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  // An empty text gives no parts, and a trailing separator adds no empty part, but a leading or
  // doubled separator does.
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

bool parseSize(const std::string& text, std::pair<uint32_t, uint32_t>& size) {
  unsigned width = 0, height = 0;
  char end = 0;
  // The trailing %c converts only when characters follow the second number, so a count of 2 means
  // nothing follows: "640x480" passes, "640x480p" does not.
  if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &end) != 2) return false;
  if (width < 2 || height < 2 || width > 8192 || height > 8192 || width % 2) return false;
  size = {width, height};
  return true;
}

bool parseColor(const std::string& pattern, uint8_t bgra[4]) {
  unsigned rgb = 0;
  char end = 0;
  // The pattern must be exactly "solid:" followed by six hex digits; 0xFF8000 gives B 0x00, G
  // 0x80, R 0xFF, opaque.
  if (pattern.size() != 12 || std::sscanf(pattern.c_str(), "solid:%6x%c", &rgb, &end) != 1) return false;
  bgra[0] = rgb & 0xFF;
  bgra[1] = (rgb >> 8) & 0xFF;
  bgra[2] = (rgb >> 16) & 0xFF;
  bgra[3] = 0xFF;
  return true;
}

bool parseKeyScene(const std::string& pattern, uint8_t bgra[4]) {
  if (pattern.rfind("key:", 0) != 0) return false;
  // A "key:" pattern reuses the solid parser for the subject colour.
  return parseColor("solid:" + pattern.substr(4), bgra);
}

bool knownPattern(const std::string& pattern) {
  uint8_t color[4];
  return pattern == "bars" || pattern == "grid" || parseColor(pattern, color) ||
         parseKeyScene(pattern, color);
}

std::optional<SyntheticCameraConfiguration> parseCamera(const std::string& text, std::string& problem) {
  SyntheticCameraConfiguration camera;
  for (const std::string& field : split(text, ',')) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos) {
      problem = "field without '=': " + field;
      return std::nullopt;
    }
    const std::string key = trimmed(field.substr(0, equals)), value = trimmed(field.substr(equals + 1));
    if (key == "name") {
      camera.name = value;
    } else if (key == "uid") {
      camera.uniqueID = value;
    } else if (key == "model") {
      camera.model = value;
    } else if (key == "pattern") {
      if (!knownPattern(value)) {
        problem = "unknown pattern " + value;
        return std::nullopt;
      }
      camera.pattern = value;
    } else if (key == "size") {
      for (const std::string& sizeText : split(value, '|')) {
        std::pair<uint32_t, uint32_t> size;
        if (!parseSize(trimmed(sizeText), size)) {
          problem = "bad size " + sizeText + " (even width, 2 to 8192 pixels a side)";
          return std::nullopt;
        }
        camera.sizes.push_back(size);
      }
    } else if (key == "rate") {
      char* end = nullptr;
      camera.rate = std::strtod(value.c_str(), &end);
      // The whole value must be a number; the negated range test also rejects NaN.
      if (end == value.c_str() || *end || !(camera.rate >= 1.0 && camera.rate <= 240.0)) {
        problem = "bad rate " + value + " (1 to 240)";
        return std::nullopt;
      }
    } else if (key == "audio") {
      // Only the exact value "yes" turns a flag on; any other value turns it off.
      camera.audio = value == "yes";
    } else if (key == "transport") {
      camera.transport = value == "yes";
    } else if (key == "screen") {
      camera.screen = value == "yes";
    } else {
      problem = "unknown key " + key;
      return std::nullopt;
    }
  }
  if (camera.name.empty()) {
    problem = "no name";
    return std::nullopt;
  }
  // By default the uid derives from the name, and a camera without sizes offers 1280x720.
  if (camera.uniqueID.empty()) camera.uniqueID = "synthetic:" + camera.name;
  if (camera.sizes.empty()) camera.sizes.push_back({1280, 720});
  return camera;
}

void fill(uint8_t* base, size_t rowBytes, size_t x0, size_t y0, size_t x1, size_t y1, const uint8_t bgra[4]) {
  for (size_t y = y0; y < y1; ++y)
    for (size_t x = x0; x < x1; ++x) std::memcpy(base + y * rowBytes + 4 * x, bgra, 4);
}

}  // namespace

std::vector<SyntheticCameraConfiguration> parseSyntheticCameras(const std::string& text) {
  std::vector<SyntheticCameraConfiguration> cameras;
  for (const std::string& entry : split(text, ';')) {
    if (trimmed(entry).empty()) continue;
    std::string problem;
    std::optional<SyntheticCameraConfiguration> camera = parseCamera(entry, problem);
    if (!camera) {
      std::fprintf(stderr, "MOXICAM_SYNTHETIC_CAMERAS: camera \"%s\" left out: %s\n", entry.c_str(),
                   problem.c_str());
      continue;
    }
    bool taken = false;
    // On a duplicate uid the entry that comes first is kept.
    for (const auto& other : cameras) taken = taken || other.uniqueID == camera->uniqueID;
    if (taken) {
      std::fprintf(stderr, "MOXICAM_SYNTHETIC_CAMERAS: camera \"%s\" left out: its uid is taken\n",
                   entry.c_str());
      continue;
    }
    cameras.push_back(*camera);
  }
  return cameras;
}

SyntheticCamera::SyntheticCamera(SyntheticCameraConfiguration configuration)
    : CaptureSource(configuration.name, configuration.uniqueID, configuration.model),
      mConfiguration(std::move(configuration)) {}

SyntheticCamera::~SyntheticCamera() { disconnect(); }

std::vector<VideoFormat> SyntheticCamera::formats() const {
  std::vector<VideoFormat> formats;
  for (const auto& [width, height] : mConfiguration.sizes)
    formats.push_back({width, height, kCVPixelFormatType_32BGRA, mConfiguration.rate});
  return formats;
}

namespace {

// Digits 0 to 9 in a 3 x 5 grid, a row of three bits each (top row first, high bit left).
constexpr uint8_t kDigitRows[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                       {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                       {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

void drawKeyScene(uint8_t* base, size_t rowBytes, size_t width, size_t height, uint64_t frame,
                  uint64_t hostTime, const uint8_t subject[4]) {
  static const uint8_t chromaGreen[4] = {0x00, 0xFF, 0x00, 0xFF};
  static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, black[4] = {0x00, 0x00, 0x00, 0xFF};
  fill(base, rowBytes, 0, 0, width, height, chromaGreen);
  // The subject: a quarter of the width, the middle half of the height, sliding to and fro.
  const size_t subjectWidth = std::max<size_t>(1, width / 4);
  const size_t travel = std::max<size_t>(1, width - subjectWidth);
  const size_t step = std::max<size_t>(1, width / 64);
  // The subject bounces: position runs over 0..2*travel and the second half is mirrored. At 1280
  // wide, subjectWidth is 320, travel 960 and step 20, so frame 60 gives position 1200 and x 720.
  const size_t position = (frame * step) % (2 * travel);
  const size_t x = position < travel ? position : 2 * travel - position;
  fill(base, rowBytes, x, height / 4, std::min(width, x + subjectWidth), height - height / 4, subject);
  // The frame counter: six digits, each cell a sixtieth of the height.
  const size_t cell = std::max<size_t>(1, height / 60);
  const int digits = 6;
  // A black box 4*6+1 cells wide and 7 cells tall holds the digits, each three cells wide plus one
  // gap; at 720 pixels high a cell is 12 pixels.
  fill(base, rowBytes, 0, 0, std::min(width, cell * (4 * digits + 1)), std::min(height, cell * 7), black);
  uint64_t number = frame;
  // Digits are drawn right to left from the lowest, so only the frame number's last six digits
  // show; 4 >> column tests each row's bits from the high one down.
  for (int d = digits - 1; d >= 0; --d, number /= 10) {
    const uint8_t* rows = kDigitRows[number % 10];
    for (size_t row = 0; row < 5; ++row)
      for (size_t column = 0; column < 3; ++column) {
        if (!(rows[row] & (4 >> column))) continue;
        const size_t left = cell * (1 + 4 * size_t(d) + column), top = cell * (1 + row);
        fill(base, rowBytes, std::min(width, left), std::min(height, top), std::min(width, left + cell),
             std::min(height, top + cell), white);
      }
  }
  // The stamp's band starts at cell row 7, just below the counter's box.
  CaptureTimeStamp::write(base, rowBytes, width, height, hostTime);
}

}  // namespace

void SyntheticCamera::drawFrame(const std::string& pattern, uint64_t frame, uint64_t hostTime,
                                CVPixelBufferRef buffer) {
  CVPixelBufferLockBaseAddress(buffer, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(buffer);
  const size_t width = CVPixelBufferGetWidth(buffer), height = CVPixelBufferGetHeight(buffer);
  static const uint8_t bars[8][4] = {
      {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF},
      {0xFF, 0x00, 0xFF, 0xFF}, {0x00, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0x00, 0xFF}};
  uint8_t solid[4];
  // The key scene is drawn whole and returns before the moving square is drawn.
  if (parseKeyScene(pattern, solid)) {
    drawKeyScene(base, rowBytes, width, height, frame, hostTime, solid);
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    return;
  }
  if (pattern == "grid") {
    static const uint8_t light[4] = {0xC0, 0xC0, 0xC0, 0xFF}, dark[4] = {0x40, 0x40, 0x40, 0xFF};
    // A checkerboard of squares a ninth of the height on a side, clipped at the right and bottom
    // edges.
    const size_t cell = std::max<size_t>(1, height / 9);
    for (size_t y = 0; y < height; y += cell)
      for (size_t x = 0; x < width; x += cell)
        fill(base, rowBytes, x, y, std::min(width, x + cell), std::min(height, y + cell),
             ((x / cell + y / cell) % 2) ? dark : light);
  } else if (parseColor(pattern, solid)) {
    fill(base, rowBytes, 0, 0, width, height, solid);
  } else {
    // Any other pattern, "bars" included, gives eight vertical bars.
    for (size_t bar = 0; bar < 8; ++bar)
      fill(base, rowBytes, bar * width / 8, 0, (bar + 1) * width / 8, height, bars[bar]);
  }
  // The moving square: in the bottom quarter, a sixteenth of the width further each frame.
  const size_t side = std::max<size_t>(1, height / 4);
  const size_t travel = width > side ? width - side : 1;
  // At 1280x720 the side is 180, travel 1100 and step 80, so frame 14 puts x at 1120 mod 1100 =
  // 20; the square alternates white and black from frame to frame.
  const size_t x = (frame * std::max<size_t>(1, width / 16)) % travel;
  static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, black[4] = {0x00, 0x00, 0x00, 0xFF};
  fill(base, rowBytes, x, height - side, std::min(width, x + side), height, (frame % 2) ? black : white);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
}

bool SyntheticCamera::startReading(const VideoFormat& format) {
  // A zero-sized format starts no thread and fails.
  if (!format.width || !format.height) return false;
  {
    std::lock_guard lock(mLock);
    mStopping = false;
  }
  mThread = std::thread([this, format] { run(format); });
  return true;
}

void SyntheticCamera::stopReading() {
  {
    std::lock_guard lock(mLock);
    // Set under mLock so the reader's wait predicate cannot miss it; the notify then wakes the
    // reader at once instead of at its next frame time.
    mStopping = true;
  }
  mWake.notify_all();
  if (mThread.joinable()) mThread.join();
}

void SyntheticCamera::run(VideoFormat format) {
  pthread_setname_np(pthread_self(), "SyntheticCamera");
  FramePool pool;
  // At 30 frames a second the period is about 33.3 ms.
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / format.frameRate));
  auto next = std::chrono::steady_clock::now();
  for (uint64_t frame = 0;; ++frame) {
    {
      std::unique_lock lock(mLock);
      // wait_until with a predicate answers true only when stopping; once the deadline has passed
      // it returns false at once.
      if (mWake.wait_until(lock, next, [this] { return mStopping; })) return;
    }
    // next advances from the schedule, not from now, so the timing does not drift; a reader
    // running late produces the missed frames back to back.
    next += period;
    const RefPtr<__CVBuffer> buffer =
        adopt(pool.create(kCVPixelFormatType_32BGRA, format.width, format.height));
    // When the pool gives no buffer this frame's picture is skipped, though the frame number still
    // advances.
    if (!buffer) continue;
    const uint64_t captured = mach_absolute_time();
    // The same host time is written into the key scene's stamp and passed to deliver.
    drawFrame(mConfiguration.pattern, frame, captured, buffer.get());
    deliver(buffer.get(), captured);
  }
}

}  // namespace AVFoundationBackend
