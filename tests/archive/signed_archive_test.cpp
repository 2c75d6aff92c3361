// An archive behind a signed PE image: the certificate table that a
// signature appends follows the trailer, and the reader looks for the
// trailer in front of that table, but only when the table is well placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/filestream.h"
#include "archive/pe_image.h"
#include "archive/resfile.h"
#include "tests/support/unique_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Headers of 0x200 bytes plus one section of 0x200 raw bytes, so the image ends at 0x400 and the
// archive is appended from there.
constexpr std::size_t kImageEnd = 0x400;
// PE header at 0x40, then the 4-byte signature, the 20-byte COFF header, and 128 bytes into the
// PE32 optional header, where data directory 4 (security) sits at 96 + 4 * 8.
constexpr std::size_t kSecurityEntry = 0x40 + 4 + 20 + 128;  // file offset of the security entry

// Little-endian, as in every PE field: byte k takes bits 8k to 8k+7.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A PE32 image of headers (0x200 bytes) and one section of raw data
// (0x200 bytes), without a certificate table.
Bytes TinyImage() {
  Bytes b(kImageEnd, 0);
  b[0] = 'M';
  b[1] = 'Z';
  // e_lfanew: the PE header starts at 0x40, right behind the DOS header fields used here.
  put32(b, 0x3C, 0x40);
  put32(b, 0x40, 0x00004550);
  const std::size_t coff = 0x44;
  // i386 machine type; LayoutOfTheImage expects it back.
  put16(b, coff, 0x14c);
  put16(b, coff + 2, 1);    // one section
  put16(b, coff + 16, 224);  // optional header size
  const std::size_t opt = coff + 20;
  // PE32 magic, which puts the data directories at offset 96 of the optional header, as
  // kSecurityEntry assumes.
  put16(b, opt, 0x10b);
  put32(b, opt + 60, 0x200);  // size of headers
  put32(b, opt + 92, 16);     // data directory entries
  // The section table follows the 224-byte optional header directly.
  const std::size_t section = opt + 224;
  std::copy_n(".text", 5, b.begin() + static_cast<std::ptrdiff_t>(section));
  put32(b, section + 16, 0x200);  // raw size
  put32(b, section + 20, 0x200);  // raw start
  return b;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                              static_cast<std::streamsize>(b.size()));
}

class SignedArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orvel::testing::MakeUniqueFolder("orvel-signed");
    path_ = dir_ / "setup.exe";
    WriteAll(path_, TinyImage());
    {
      // Writable open appends the archive behind the image; the inner scope ends the archive's
      // lifetime before the file is read back.
      TResFile archive(path_.string(), true);
      ASSERT_FALSE(archive.error);
      Bytes payload(3000);
      for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<std::uint8_t>(k * 7 % 251);
      TMemorySource source(payload.data(), payload.size());
      ASSERT_NE(archive.AddEntry(source, "data.bin", ADD_COMPRESS | ADD_BLOCKSORT), nullptr);
    }
    // Padding in front of the payload makes the length a multiple of 8, as
    // the setup builder does, so no padding comes between trailer and table.
    const Bytes built = ReadAll(path_);
    // Example: 0x400 + 3005 built bytes gives 4029, 4029 % 8 = 5, so pad_ = 3 and the rebuilt file
    // is 4032 bytes.
    pad_ = (8 - built.size() % 8) % 8;
    unsigned_ = TinyImage();
    unsigned_.resize(kImageEnd + pad_, 0);
    // Only the archive bytes behind the image are copied, now starting pad_ bytes later.
    unsigned_.insert(unsigned_.end(), built.begin() + kImageEnd, built.end());
    signed_ = unsigned_;
    // The table begins exactly where the archive's trailer ends.
    tableStart_ = static_cast<std::uint32_t>(signed_.size());
    signed_.resize(signed_.size() + kTable, 0xA5);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only the security directory entry differs between variants; the table bytes of 0xA5 are always
  // present in signed_.
  Bytes WithTable(std::uint32_t offset, std::uint32_t size) const {
    Bytes b = signed_;
    put32(b, kSecurityEntry, offset);
    put32(b, kSecurityEntry + 4, size);
    return b;
  }

  static constexpr std::uint32_t kTable = 1200;
  fs::path dir_, path_;
  Bytes unsigned_, signed_;
  std::uint32_t tableStart_ = 0;
  std::size_t pad_ = 0;
};

TEST_F(SignedArchiveTest, TrailerInFrontOfAWellPlacedTableIsFound) {
  ASSERT_EQ(unsigned_.size() % 8, 0u) << "the fixture leaves no padding between trailer and table";
  WriteAll(path_, WithTable(tableStart_, kTable));
  TResFile archive(path_.string(), false);
  ASSERT_FALSE(archive.error);
  // The padding counts as part of the image, so the payload starts behind it.
  EXPECT_EQ(archive.PayloadStart(), static_cast<std::int32_t>(kImageEnd + pad_));
  std::uint32_t size = 0;
  auto bytes = archive.ReadEntry("data.bin", true, &size);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(archive.error) << "CRC of the entry read in front of the table";
  EXPECT_EQ(size, 3000u);
  // Byte 10 of the payload was set to 10 * 7 % 251 = 70 in SetUp.
  EXPECT_EQ(bytes[10], static_cast<std::uint8_t>(70 % 251));
}

// Each case must make the open fail with an error and no entries, as if the file held no archive.
TEST_F(SignedArchiveTest, BadlyPlacedTablesAreIgnored) {
  struct Case {
    const char* what;
    std::uint32_t offset, size;
    std::size_t extraBytes;    // appended behind the table
    std::uint32_t sectionRaw;  // the section's raw size, when not 0
  };
  const Case cases[] = {
      {"the table does not end the file", tableStart_, kTable, 8, 0},
      {"the table is shorter than the rest of the file", tableStart_ + 8, kTable - 8, 0, 0},
      {"the table points outside the file", tableStart_, kTable + 64, 0, 0},
      {"a section's data runs into the table", tableStart_, kTable, 0, tableStart_},
      {"the table's offset is far beyond the file", 0xFFFFFF00u, 0x100, 0, 0},
      {"no table at all", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes b = WithTable(c.offset, c.size);
    b.resize(b.size() + c.extraBytes, 0x5A);
    // Offset of the one section's raw size: COFF header at 0x44, then 20 bytes, then the 224-byte
    // optional header, then 16 bytes into the section entry.
    if (c.sectionRaw != 0) put32(b, 0x44 + 20 + 224 + 16, c.sectionRaw);
    WriteAll(path_, b);
    TResFile archive(path_.string(), false);
    EXPECT_TRUE(archive.error) << c.what;
    EXPECT_EQ(archive.Count(), 0) << c.what;
  }
}

TEST_F(SignedArchiveTest, TableBehindAFileThatIsNoImageIsIgnored) {
  Bytes b = WithTable(tableStart_, kTable);
  b[0] = 'X';  // no "MZ"
  WriteAll(path_, b);
  EXPECT_TRUE(TResFile(path_.string(), false).error);
}

// A signed file opened for writing reports an error and refuses entries, and the file's bytes stay
// unchanged.
TEST_F(SignedArchiveTest, AWritableOpenNeitherWritesNorStartsANewArchive) {
  const Bytes b = WithTable(tableStart_, kTable);
  WriteAll(path_, b);
  {
    TResFile archive(path_.string(), true);
    EXPECT_TRUE(archive.error);
    Bytes more(10, 1);
    TMemorySource source(more.data(), more.size());
    EXPECT_EQ(archive.AddEntry(source, "more", 0), nullptr);
  }
  EXPECT_EQ(ReadAll(path_), b) << "the signed file is left as it was";
}

TEST_F(SignedArchiveTest, LayoutOfTheImage) {
  WriteAll(path_, WithTable(tableStart_, kTable));
  auto file = TFileStream::open(path_.string(), TFileStream::Mode::kRead);
  ASSERT_TRUE(file);
  auto layout = ReadPeLayout(*file, file->length());
  ASSERT_TRUE(layout);
  EXPECT_FALSE(layout->pe32Plus);
  EXPECT_EQ(layout->machine, 0x14c);
  EXPECT_EQ(layout->imageEnd, static_cast<std::int64_t>(kImageEnd));
  EXPECT_EQ(layout->certificateOffset, tableStart_);
  // The archive is taken to end where the certificate table starts.
  EXPECT_EQ(ArchiveEndBeforeCertificates(*file, file->length()), std::optional<std::int64_t>(tableStart_));
}

}  // namespace
