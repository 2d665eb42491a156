/*
 * Produces gradient noise in one, two and three dimensions from a permutation table and per-entry
 * gradients built once from a seed. sSingleton is the shared instance, built from kSeed during
 * static initialisation. The noise functions only read the tables, and two helpers map a
 * normalised value and a frequency to octave scaling.
 */
#include "namespace_CoreGeometry_PerlinNoise.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace CoreGeometry {

const PerlinNoise PerlinNoise::sSingleton(PerlinNoise::kSeed);

namespace {
// Smoothstep 3t² − 2t³ is 0 at 0, 0.5 at 0.5 and 1 at 1. It is flat at both ends, so neighbouring
// cells join smoothly.
float Smooth(float t) { return (3.0f - 2.0f * t) * t * t; }
// Returns u at w = 0 and v at w = 1, since u − (u − v)w equals u(1 − w) + vw.
float Lerp(float u, float v, float w) { return u - (u - v) * w; }
}  // namespace

PerlinNoise::PerlinNoise(unsigned seed) { Construct(seed); }

void PerlinNoise::Construct(unsigned seed) {
  // A private generator of 31-bit values: the tables are the same on every machine, and
  // building them leaves the process's rand() sequence alone.
  std::minstd_rand random(seed);
  auto next = [&random] { return uint32_t(random()) & 0x7FFFFFFF; };
  for (int i = 0; i < kTableSize; ++i) mPermutation[i] = uint8_t(i);
  // Swapping with entry next() & 255 keeps the indices within the first 256 entries. Because every
  // step is a swap, the entries remain a permutation of their starting values.
  for (int i = 0; i < kTableSize; ++i) std::swap(mPermutation[i], mPermutation[next() & 255]);
  for (int k = 0; k < kTableSize; ++k) {
    // Each gradient is a 31-bit random value, scaled and shifted down by 1.
    mGradient1[k] = float(next()) * kGradientScale + -1.0f;
    mGradient2[k] = float(next()) * kGradientScale + -1.0f;
    mGradient3[k] = float(next()) * kGradientScale + -1.0f;
  }
}

float PerlinNoise::Noise1(float x) const {
  // Cells wrap with & 255, so the noise repeats every 256 units. At an integer x, f is 0, so a is
  // 0 and Smooth(0) picks a, giving 0.
  int i = int(std::floor(x));
  float f = x - float(i);
  float a = f * mGradient1[i & 255];
  float b = (f - 1) * mGradient1[(i + 1) & 255];
  return Lerp(a, b, Smooth(f));
}

float PerlinNoise::Noise2(float x, float y) const {
  int i = int(std::floor(x)), j = int(std::floor(y));
  float fx = x - float(i), fy = y - float(j);
  // The permutation lookups are chained, and the unsigned cast keeps negative cell indices inside
  // 0..255 after masking.
  auto hash = [this](uint32_t p, uint32_t q) { return mPermutation[(mPermutation[p & 255] + q) & 255]; };
  auto corner = [&](int di, int dj) {
    uint8_t b = hash(uint32_t(i + di), uint32_t(j + dj));
    return mGradient1[b] * (fx - float(di)) + mGradient2[b] * (fy - float(dj));
  };
  float sx = Smooth(fx), sy = Smooth(fy);
  float a = Lerp(corner(0, 0), corner(1, 0), sx);
  float b = Lerp(corner(0, 1), corner(1, 1), sx);
  return Lerp(a, b, sy);
}

float PerlinNoise::Noise3(float x, float y, float z) const {
  int i = int(std::floor(x)), j = int(std::floor(y)), k = int(std::floor(z));
  float fx = x - float(i), fy = y - float(j), fz = z - float(k);
  auto hash = [this](uint32_t p, uint32_t q, uint32_t r) {
    return mPermutation[(mPermutation[(mPermutation[p & 255] + q) & 255] + r) & 255];
  };
  // Each corner's value is the dot product of its gradient with the offset from that corner.
  auto corner = [&](int di, int dj, int dk) {
    uint8_t b = hash(uint32_t(i + di), uint32_t(j + dj), uint32_t(k + dk));
    return mGradient1[b] * (fx - float(di)) + mGradient2[b] * (fy - float(dj)) +
           mGradient3[b] * (fz - float(dk));
  };
  float sx = Smooth(fx), sy = Smooth(fy), sz = Smooth(fz);
  auto plane = [&](int dk) {
    float a = Lerp(corner(0, 0, dk), corner(1, 0, dk), sx);
    float b = Lerp(corner(0, 1, dk), corner(1, 1, dk), sx);
    return Lerp(a, b, sy);
  };
  // The two z-planes are blended with the smoothed z fraction.
  return Lerp(plane(0), plane(1), sz);
}

float PerlinNoise::Noise1FromNormalValue(float v, unsigned octave) const {
  // The octave is capped at 8 and scales v by 2^(o+1). Octave 3 gives 16·v, and octave 20 gives
  // 512·v.
  unsigned o = std::min(octave, 8u);
  return Noise1(float(1u << (o + 1)) * v);
}

unsigned PerlinNoise::OctaveFromFrequency(float f) {
  // Below 1 (or not a number) the octave is 0; the clamp comes before the conversion.
  if (!(f >= 1.0f)) return 0;
  // For example, f = 5 gives log2 ≈ 2.32 and so octave 2, while f = 1000 is capped to 8.
  return unsigned(std::min(std::log2f(f), 8.0f));
}

}  // namespace CoreGeometry
