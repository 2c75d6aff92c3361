// The archive's CRC-32.
//
// A reflected CRC with the polynomial 0xEDB88320, initial value and final
// complement 0xFFFFFFFF, but computed with a table whose entry k holds the
// standard table's entry k + 1 (entry 255 wraps to 0x00000001). Every stored
// entry checksum uses this form, so it is not interchangeable with the usual
// CRC-32: "abc" gives 0x5AFA2A22 here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Checksum of a whole byte range.
std::uint32_t archiveCrc32(std::span<const std::uint8_t> bytes);

// Incremental form: start with kArchiveCrcInit, feed the bytes in pieces,
// and finish with archiveCrc32Final.
inline constexpr std::uint32_t kArchiveCrcInit = 0xFFFFFFFFu;
std::uint32_t archiveCrc32Update(std::uint32_t state, std::span<const std::uint8_t> bytes);
inline std::uint32_t archiveCrc32Final(std::uint32_t state) { return state ^ 0xFFFFFFFFu; }
