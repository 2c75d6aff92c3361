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

}  // namespace
