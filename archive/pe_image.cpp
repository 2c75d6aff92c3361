/*
 * Reads a PE file's headers through readAt, which checks bounds. From them it derives where the
 * image ends: the largest of SizeOfHeaders, the end of the section table and each section's raw
 * data end. It also reads the security directory entry. ArchiveEndBeforeCertificates accepts the
 * certificate block only when it ends the file and begins at least kTrailerSize bytes after the
 * image, and then returns its start.
 */
#include "archive/pe_image.h"

#include <algorithm>
#include <vector>

#include "archive/filestream.h"

namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kSecurityEntry = 4;  // index in the data directory
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMaxSections = 96;
constexpr std::int64_t kTrailerSize = 16;

// Little-endian, as are all PE fields.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// Rejects ranges outside the first length bytes before seeking. clear() resets the stream flags so
// that one failed read does not affect the next one.
bool readAt(TFileStream& file, std::int64_t position, std::uint8_t* buffer, std::size_t count,
            std::int64_t length) {
  if (position < 0 || position + static_cast<std::int64_t>(count) > length) return false;
  const bool ok = file.seek(position) && file.read(buffer, count) == count;
  file.clear();
  return ok;
}

}  // namespace

std::optional<PeLayout> ReadPeLayout(TFileStream& file, std::int64_t length) {
  std::uint8_t dos[64];
  if (!readAt(file, 0, dos, sizeof dos, length) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  // The DOS header field at 0x3C holds the file offset of the PE signature.
  const std::int64_t pe = get32(dos + 0x3C);
  // The 4-byte signature, the 20-byte COFF header and the optional header's 2-byte magic.
  std::uint8_t head[4 + kCoffHeaderSize + 2];
  if (!readAt(file, pe, head, sizeof head, length) || get32(head) != kPeSignature) return std::nullopt;
  const std::uint8_t* coff = head + 4;
  PeLayout layout;
  // COFF fields: Machine at 0, NumberOfSections at 2, SizeOfOptionalHeader at 16.
  layout.machine = get16(coff);
  const std::uint16_t sections = get16(coff + 2);
  const std::uint16_t optionalSize = get16(coff + 16);
  const std::uint16_t magic = get16(coff + kCoffHeaderSize);
  // 0x10b marks PE32 and 0x20b marks PE32+.
  if ((magic != kPe32Magic && magic != kPe32PlusMagic) || sections > kMaxSections) return std::nullopt;
  layout.pe32Plus = magic == kPe32PlusMagic;

  std::vector<std::uint8_t> optional(optionalSize);
  const std::int64_t optionalStart = pe + 4 + static_cast<std::int64_t>(kCoffHeaderSize);
  if (!readAt(file, optionalStart, optional.data(), optional.size(), length)) return std::nullopt;
  // Offsets inside the optional header differ between the two kinds.
  const std::size_t countAt = layout.pe32Plus ? 108 : 92;
  const std::size_t directoryAt = countAt + 4;
  if (optional.size() < countAt + 4) return std::nullopt;
  // SizeOfHeaders is at the same offset in both kinds.
  const std::uint32_t sizeOfHeaders = get32(optional.data() + 60);
  const std::uint32_t entries = get32(optional.data() + countAt);
  // Each directory entry has 8 bytes (address, size), so in PE32 the security entry is at 96 + 32
  // = 128. Its address is a file offset.
  const std::size_t securityAt = directoryAt + 8 * kSecurityEntry;
  // Needs at least five directory entries, all inside the header; otherwise the certificate fields
  // keep the values PeLayout gives them.
  if (entries > kSecurityEntry && optional.size() >= securityAt + 8) {
    layout.certificateOffset = get32(optional.data() + securityAt);
    layout.certificateSize = get32(optional.data() + securityAt + 4);
  }

  std::vector<std::uint8_t> table(std::size_t{sections} * kSectionHeaderSize);
  if (!readAt(file, optionalStart + optionalSize, table.data(), table.size(), length)) return std::nullopt;
  layout.imageEnd = std::max<std::int64_t>(sizeOfHeaders, optionalStart + optionalSize +
                                                              static_cast<std::int64_t>(table.size()));
  for (std::uint16_t k = 0; k < sections; ++k) {
    const std::uint8_t* section = table.data() + std::size_t{k} * kSectionHeaderSize;
    const std::int64_t rawSize = get32(section + 16);
    const std::int64_t rawStart = get32(section + 20);
    // Sections without raw data are skipped; a section at 0x400 with 0x200 bytes pushes imageEnd
    // to at least 0x600.
    if (rawSize > 0) layout.imageEnd = std::max(layout.imageEnd, rawStart + rawSize);
  }
  return layout;
}

std::optional<std::int64_t> ArchiveEndBeforeCertificates(TFileStream& file, std::int64_t length) {
  const std::optional<PeLayout> layout = ReadPeLayout(file, length);
  if (!layout || layout->certificateOffset == 0 || layout->certificateSize == 0) return std::nullopt;
  const std::int64_t start = layout->certificateOffset;
  // The certificates must reach exactly to the end of the file.
  if (start + layout->certificateSize != length) return std::nullopt;  // must end the file
  // With imageEnd 0x600, the certificates must start at 0x610 or later.
  if (start < layout->imageEnd + kTrailerSize) return std::nullopt;   // overlaps the image
  return start;
}
