#include "archive/crc32.h"

namespace {

// Entry k is built from k + 1, which is what the archive's checksums were
// always computed with; entry 255 wraps to the value of 256, 0x00000001.
// Built on first use rather than stored in the program: the setup program
// carries this unit, and 1 KB of table costs more there than a loop run
// once. (On the heap: the Windows builds place a zero-filled array of this
// unit among initialised data, where it would take the same 1 KB.)
const std::uint32_t* makeTable() {
  auto* table = new std::uint32_t[256];
  for (std::uint32_t k = 0; k < 256; ++k) {
    std::uint32_t v = k + 1;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    table[k] = v;
  }
  return table;
}

}  // namespace

std::uint32_t archiveCrc32Update(std::uint32_t state, std::span<const std::uint8_t> bytes) {
  static const std::uint32_t* const table = makeTable();
  for (std::uint8_t b : bytes) state = table[(state ^ b) & 0xFF] ^ (state >> 8);
  return state;
}

std::uint32_t archiveCrc32(std::span<const std::uint8_t> bytes) {
  return archiveCrc32Final(archiveCrc32Update(kArchiveCrcInit, bytes));
}
