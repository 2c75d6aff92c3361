#include "archive/crc32.h"

#include <array>

namespace {

// Entry k is built from k + 1, which is what the archive's checksums were
// always computed with; entry 255 wraps to the value of 256, 0x00000001.
constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t k = 0; k < 256; ++k) {
    std::uint32_t v = k + 1;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    table[k] = v;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();
static_assert(kTable[0] == 0x77073096u && kTable[255] == 0x00000001u);

}  // namespace

std::uint32_t archiveCrc32Update(std::uint32_t state, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) state = kTable[(state ^ b) & 0xFF] ^ (state >> 8);
  return state;
}

std::uint32_t archiveCrc32(std::span<const std::uint8_t> bytes) {
  return archiveCrc32Final(archiveCrc32Update(kArchiveCrcInit, bytes));
}
