#include "archive/crc32.h"

#include <array>

namespace {

// Entry k is built from k + 1, which is what the archive's checksums were
// always computed with; entry 255 wraps to the value of 256, 0x00000001.
constexpr std::uint32_t tableEntry(std::uint32_t k) {
  std::uint32_t v = k + 1;
  for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
  return v;
}
static_assert(tableEntry(0) == 0x77073096u && tableEntry(255) == 0x00000001u);

using Table = std::array<std::uint32_t, 256>;

// Deliberately not constexpr: as constant data the table would take 1 KB of
// every setup program, so it is computed when first needed instead.
Table computeTable() {
  Table entries;
  for (std::uint32_t k = 0; k < 256; ++k) entries[k] = tableEntry(k);
  return entries;
}

// A guarded static: filled once even when checksums start on several
// threads at once. Its storage is named zero-filled data: the Windows
// builds' one-section-per-datum would otherwise give it 1 KB of zeros in
// the file.
const Table& table() {
  [[gnu::section(".bss")]] static const Table entries = computeTable();
  return entries;
}

}  // namespace

std::uint32_t archiveCrc32Update(std::uint32_t state, std::span<const std::uint8_t> bytes) {
  const Table& entries = table();
  for (std::uint8_t b : bytes) state = entries[(state ^ b) & 0xFF] ^ (state >> 8);
  return state;
}

std::uint32_t archiveCrc32(std::span<const std::uint8_t> bytes) {
  return archiveCrc32Final(archiveCrc32Update(kArchiveCrcInit, bytes));
}
