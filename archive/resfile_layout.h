// The archive's bytes on disk as both halves of TResFile see them: the
// reading side (resfile.cpp) and the writing side (resfile_write.cpp).
// Private to the archive unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reslayout {

inline constexpr std::uint32_t kTrailerMagic = 0x56425273;  // "sRBV"
inline constexpr std::size_t kTrailerSize = 16;
inline constexpr std::uint32_t kFormatWord = 0x305;
inline constexpr std::uint32_t kFormatPackedTable = 0x100;
inline constexpr std::uint32_t kFormatWideRecords = 0x200;
inline constexpr std::uint8_t kDirectoryMagic[4] = {'i', 'x', '5', '0'};
inline constexpr std::size_t kRecordFixedPart = 26;
inline constexpr std::size_t kMaxNameLength = 32767;
inline constexpr std::size_t kCopyBufferSize = 40000;

}  // namespace reslayout
