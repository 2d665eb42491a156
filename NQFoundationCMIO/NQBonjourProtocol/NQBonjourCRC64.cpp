/*
 * Computes a reflected CRC-64 one byte at a time, using a 256-entry lookup table that is built on
 * first use.
 */
#include "NQBonjourCRC64.h"

#include <mutex>

namespace {

constexpr uint64_t kReflectedPolynomial = 0x95AC9329AC4BC9B5ULL;
uint64_t s_CRCTable[256];
std::once_flag sTableOnce;

void buildTable() {
  for (uint64_t n = 0; n < 256; ++n) {
    uint64_t entry = n;
    // Each entry is byte n after eight shift-and-reduce steps; entry 0 stays 0.
    for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) ? (entry >> 1) ^ kReflectedPolynomial : entry >> 1;
    s_CRCTable[n] = entry;
  }
}

}  // namespace

void CRC64_DIGEST::HashUpdate(const void* bytes, size_t length) {
  // call_once builds the table exactly once, even if several threads hash at the same moment.
  std::call_once(sTableOnce, buildTable);
  const auto* in = static_cast<const unsigned char*>(bytes);
  // Zero length changes nothing, so a fresh digest over no bytes answers all ones.
  for (size_t i = 0; i < length; ++i) mCRC = (mCRC >> 8) ^ s_CRCTable[(mCRC ^ in[i]) & 0xFF];
}
