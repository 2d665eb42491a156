#pragma once
// The frequency of a tone that a test heard, from the samples of one channel.
#include <cstddef>
#include <vector>

namespace AudioServerTest {

// Upward zero crossings per second.
inline double Frequency(const std::vector<float>& samples, double rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0;
}

}  // namespace AudioServerTest
