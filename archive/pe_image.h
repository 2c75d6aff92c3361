// The few facts about a Windows executable (PE image) that the archive and
// the setup builder need: where the image's own bytes end and where its
// certificate table lies.
//
// A signed setup program ends with an Authenticode certificate table that the
// signing tool appends behind the payload: the security entry of the image's
// data directory gives its file offset and length. The archive's trailer then
// sits directly in front of that table instead of at the end of the file.
#pragma once

#include <cstdint>
#include <optional>

class TFileStream;

struct PeLayout {
  bool pe32Plus = false;          // 64-bit optional header
  std::uint16_t machine = 0;      // 0x14c i386, 0x8664 x86-64, ...
  std::int64_t imageEnd = 0;      // end of the headers and of every section's raw data
  std::uint32_t certificateOffset = 0;  // file offset of the certificate table, 0 when none
  std::uint32_t certificateSize = 0;
};

// The layout of the PE image at the start of file (of length bytes), or
// nothing when the file does not start with one: no "MZ" header, no "PE"
// signature inside the file, an unknown optional header, or section
// headers that do not fit the file.
std::optional<PeLayout> ReadPeLayout(TFileStream& file, std::int64_t length);

// Where the archive's bytes end in a signed image: the certificate table's
// offset when the table is well placed (it starts behind the image, ends
// exactly at the end of the file and leaves room for a trailer in front of
// it); nothing otherwise.
std::optional<std::int64_t> ArchiveEndBeforeCertificates(TFileStream& file, std::int64_t length);
