#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ArchiveCrc32, ShiftedTableGivesItsOwnCheckValues) {
  EXPECT_EQ(archiveCrc32({}), 0x00000000u);
  EXPECT_EQ(archiveCrc32(bytes("abc")), 0x5AFA2A22u);  // the standard CRC-32 gives 0x352441C2
}

TEST(ArchiveCrc32, PiecesGiveTheSameAsTheWhole) {
  std::vector<std::uint8_t> data(1000);
  for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 37 + 11);
  std::uint32_t state = kArchiveCrcInit;
  for (std::size_t at = 0; at < data.size(); at += 77)
    state = archiveCrc32Update(state, std::span(data).subspan(at, std::min<std::size_t>(77, data.size() - at)));
  EXPECT_EQ(archiveCrc32Final(state), archiveCrc32(data));
}

// The table is filled at run time: every entry is checked against the same
// checksum taken bit by bit, through input that reaches each index once.
TEST(ArchiveCrc32, EveryTableEntryMatchesTheBitwiseForm) {
  auto bitwise = [](std::span<const std::uint8_t> data) {
    std::uint32_t state = kArchiveCrcInit;
    for (std::uint8_t b : data) {
      // The entry for index k is the bitwise step of k + 1 (so 255 wraps to 256).
      std::uint32_t v = ((state ^ b) & 0xFFu) + 1;
      for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
      state = v ^ (state >> 8);
    }
    return archiveCrc32Final(state);
  };
  for (int k = 0; k < 256; ++k) {
    // One byte from the initial state reaches index 0xFF ^ b.
    const std::uint8_t one[] = {static_cast<std::uint8_t>(k)};
    EXPECT_EQ(archiveCrc32(one), bitwise(one)) << "index " << (0xFF ^ k);
  }
}

}  // namespace
