// Whether the setup's logo view can load a picture: the platform's picture
// loader takes Windows bitmaps, JPEG and GIF.
#include <cstdint>

#include "tools/orvel/product_check.h"

namespace orvel {
namespace {

// Reads four bytes starting at at as a little-endian number. The caller must have checked that
// at+3 lies inside b.
std::uint32_t Get32(std::string_view b, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(b[at])} | std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}

std::uint16_t Get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The checks run in an order that keeps every read in bounds. 26 bytes cover the fields of the
// smallest header, and the 14+header test runs before the wider header's reads at offsets 26 to
// 29.
std::string BitmapProblem(std::string_view b) {
  if (b.size() < 26) return "a bitmap cut short (save the picture again)";
  const std::uint32_t bitsOffset = Get32(b, 10);
  const std::uint32_t header = Get32(b, 14);
  if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
    return "a bitmap with an unknown header (save it as a Windows BMP)";
  if (14 + header > b.size() || bitsOffset >= b.size()) return "a bitmap cut short (save the picture again)";
  std::int64_t width, height;
  std::uint16_t planes, bits;
  // The 12-byte header holds 16-bit sizes with an unsigned width, and the other headers hold
  // signed 32-bit ones. A negative height passes and only zero is refused.
  if (header == 12) {
    width = Get16(b, 18);
    height = static_cast<std::int16_t>(Get16(b, 20));
    planes = Get16(b, 22);
    bits = Get16(b, 24);
  } else {
    width = static_cast<std::int32_t>(Get32(b, 18));
    height = static_cast<std::int32_t>(Get32(b, 22));
    planes = Get16(b, 26);
    bits = Get16(b, 28);
  }
  if (width <= 0 || height == 0) return "a bitmap without pixels";
  if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return "a bitmap of an unknown kind (save it as a Windows BMP of 1 to 32 bits a pixel)";
  return {};
}

}  // namespace

// An empty result means the picture can be shown. Only bitmaps are looked into; the other kinds
// pass on their leading bytes alone.
std::string PictureProblem(std::string_view b) {
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return BitmapProblem(b);
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return {};
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return {};
  return "not a picture the setup can show (use a Windows bitmap, JPEG or GIF)";
}

}  // namespace orvel
