// TResFile on archives that the tests build: every method of adding, name
// order, replacement, removal, flush, compaction, plain-file fallback, and
// the refusals that keep a damaged or oversized archive from doing harm.
#include "archive/resfile.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "archive/crc32.h"
#include "codec/blocksort.h"
#include "codec/lz.h"
#include "tests/codec/failing_source.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file in binary mode, so no newline translation touches the bytes. A file that
// cannot be opened yields an empty vector rather than an error, because the iterator pair starts
// at its end.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any earlier file of that name, so each call leaves exactly these bytes on disk.
// Several tests rely on this to restore an archive between cases.
void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds compressible text from a seven-word vocabulary. rng() % 7 matches the array size. The
// same seed always gives the same bytes, so a test can rebuild expected content later instead of
// keeping it. The loop appends whole words until at least n bytes exist, and resize then cuts the
// last word short. n = 0 never enters the loop and returns an empty vector.
Bytes textOf(std::size_t n, unsigned seed) {
  static const char* words[] = {"setup ", "archive ", "entry ", "the ", "of ", "window\n", "data "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % 7];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}

// Fills n bytes with the low 8 bits of each mt19937 output, giving data that barely compresses. As
// with textOf, calling it again with the same n and seed reproduces the bytes exactly, as the
// final test does for "copy299".
Bytes randomOf(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

// Little-endian 32-bit read at byte offset at; the caller must make sure at + 3 lies inside b. The
// top byte is widened to uint32_t before the 24-bit shift, because a promoted uint8_t is a signed
// int and shifting a value of 128 or more by 24 would overflow it. Bytes 01 00 00 00 give 1.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Feeds content to AddEntry through an in-memory source. The result is null wherever the archive
// refuses the addition.
TResEntry* add(TResFile& archive, const std::string& name, const Bytes& content, std::uint32_t flags) {
  TMemorySource source(content.data(), content.size());
  return archive.AddEntry(source, name, flags);
}

// An empty result stands both for a failed read (null buffer) and for an empty entry, so callers
// that must tell these apart check the error flag as well. The EXPECT checks that ReadEntry puts a
// zero byte one past the reported size.
Bytes read(TResFile& archive, const std::string& name, bool verify = true) {
  std::uint32_t size = 0;
  auto buffer = archive.ReadEntry(name, verify, &size);
  if (!buffer) return {};
  EXPECT_EQ(buffer[size], 0) << "no terminating zero";
  return Bytes(buffer.get(), buffer.get() + size);
}

// Each test gets its own directory named after the test, so tests never see each other's files.
// SetUp removes the directory first in case an interrupted earlier run left files behind.
class ResFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("orvel-resfile-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Uses the error_code overload so that a directory that cannot be deleted does not throw during
  // teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // A host file of kNearTheLimit bytes that takes no room on disk; false
  // when the file system cannot hold one.
  static constexpr std::uint64_t kNearTheLimit = 0x7FFFFFFFull - 200000;
  // Creates the file in an inner block so the ofstream is closed before resize_file extends it.
  // The extension writes no data. kNearTheLimit is 2147483647 - 200000 = 2147283647, which leaves
  // 200000 bytes below the largest signed 32-bit position. Any resize failure is reported as false
  // so the caller can skip.
  bool MakeSparseHost(const char* name) const {
    { std::ofstream create(path(name), std::ios::binary); }
    std::error_code ec;
    fs::resize_file(path(name), kNearTheLimit, ec);
    return !ec;
  }
  fs::path dir_;
};

TEST_F(ResFileTest, EveryMethodReadsBackAfterReopening) {
  // addFlags are what AddEntry is given, and storedFlags are what the record must show. Each ADD_
  // flag maps to its RES_ counterpart, and "stored-bs-flag" shows that ADD_BLOCKSORT without
  // ADD_COMPRESS keeps RES_BLOCKSORT but stores the bytes unpacked. Empty inputs go through every
  // method, and the two-million-byte case is the largest input.
  struct Case {
    std::string name;
    Bytes content;
    std::uint32_t addFlags;
    std::uint32_t storedFlags;
  };
  const std::vector<Case> cases = {
      {"stored", textOf(5000, 1), 0, 0},
      {"stored-empty", {}, 0, 0},
      {"lz", textOf(70000, 2), ADD_COMPRESS, RES_COMPRESSED},
      {"lz-empty", {}, ADD_COMPRESS, RES_COMPRESSED},
      {"lz-random", randomOf(20000, 3), ADD_COMPRESS | ADD_USERFLAG, RES_COMPRESSED | RES_USERFLAG},
      {"bs", textOf(40000, 4), ADD_COMPRESS | ADD_BLOCKSORT, RES_COMPRESSED | RES_BLOCKSORT},
      {"bs-empty", {}, ADD_COMPRESS | ADD_BLOCKSORT, RES_COMPRESSED | RES_BLOCKSORT},
      {"stored-bs-flag", textOf(300, 5), ADD_BLOCKSORT, RES_BLOCKSORT},
      {"bs-blocks", textOf(2000000, 6), ADD_COMPRESS | ADD_BLOCKSORT, RES_COMPRESSED | RES_BLOCKSORT},
  };
  {
    // The inner block ends the writing object before the read-only one opens the same file.
    // Whatever the first object wrote is then all that the second can see.
    TResFile archive(path("a.arc"), true);
    ASSERT_FALSE(archive.error);
    for (const Case& c : cases) {
      TResEntry* e = add(archive, c.name, c.content, c.addFlags);
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->flags, c.storedFlags) << c.name;
      EXPECT_EQ(e->size, c.content.size());
      EXPECT_EQ(e->crc, archiveCrc32(c.content));
      // Uncompressed entries, including the one carrying only the block-sort flag, occupy exactly
      // their size on disk.
      if (!(c.storedFlags & RES_COMPRESSED)) {
        EXPECT_EQ(e->packedSize, e->size);
      }
    }
    EXPECT_FALSE(archive.error);
  }
  TResFile archive(path("a.arc"), false);
  ASSERT_FALSE(archive.error);
  ASSERT_EQ(archive.Count(), static_cast<std::int32_t>(cases.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error flag is a plain field that stays set once raised, so it is cleared before each
    // case to attribute any fault to that case alone.
    archive.error = false;
    // Preset to a value no case expects, so the check shows that ReadEntry wrote the size,
    // including 0 for the empty entries.
    std::uint32_t size = 1234;
    auto buffer = archive.ReadEntry(c.name, true, &size);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(archive.error);
    EXPECT_EQ(size, c.content.size());
    // Compares content.size() bytes of the buffer; for the empty entries nothing is compared and
    // only the zero byte at buffer[0] is checked.
    EXPECT_TRUE(std::equal(c.content.begin(), c.content.end(), buffer.get()));
    EXPECT_EQ(buffer[size], 0);
    // As a stream: the same bytes, verified, the error flag left alone.
    Bytes streamed;
    TVectorSink sink(streamed);
    // ReadEntryTo takes the record itself rather than a name, so FindEntry must succeed first.
    // Here it does for every case, since Count matched.
    EXPECT_TRUE(archive.ReadEntryTo(*archive.FindEntry(c.name), sink));
    EXPECT_FALSE(archive.error);
    EXPECT_EQ(streamed, c.content);
  }
}

// The bytes on disk: records in name order, "ix50", raw size and count, and
// the trailer with the data length, the directory offset and 0x305.
TEST_F(ResFileTest, WritesVersion5DirectoryAndTrailer) {
  // The 777 random bytes stand in front of the archive. No archive lies inside them, so
  // PayloadStart is the host's length and stored data begins right behind it.
  const Bytes host = randomOf(777, 9);
  writeFile(path("host.exe"), host);
  {
    TResFile archive(path("host.exe"), true);
    ASSERT_FALSE(archive.error);
    EXPECT_EQ(archive.PayloadStart(), 777);
    add(archive, "zz", textOf(100, 1), 0);
    add(archive, "a", textOf(50, 2), 0);
  }
  const Bytes file = readFile(path("host.exe"));
  ASSERT_TRUE(std::equal(host.begin(), host.end(), file.begin())) << "host bytes changed";
  // The trailer is the last 16 bytes: four little-endian words. They hold the magic value, the
  // data length (100 + 50 = 150 here), the directory position relative to the file's end, and
  // 0x305.
  const std::size_t t = file.size() - 16;
  EXPECT_EQ(le32(file, t), 0x56425273u);
  EXPECT_EQ(le32(file, t + 4), 150u);
  EXPECT_EQ(le32(file, t + 12), 0x305u);
  // The relative offset is read as signed and is negative, so adding it to the file size walks
  // back to the directory. That directory must start at 777 + 150 = 927, right after "zz" (100
  // bytes) and "a" (50 bytes).
  const std::int64_t directoryStart = static_cast<std::int64_t>(file.size()) + static_cast<std::int32_t>(le32(file, t + 8));
  EXPECT_EQ(directoryStart, 777 + 150);
  const auto d = static_cast<std::size_t>(directoryStart);
  EXPECT_EQ(std::string(file.begin() + static_cast<long>(d), file.begin() + static_cast<long>(d) + 4), "ix50");
  // Each record is a 2-byte name length, the name, and six 4-byte words (26 bytes plus the name).
  // "a" and "zz" give 26 + 1 + 26 + 2 = 55.
  EXPECT_EQ(le32(file, d + 4), 26u * 2 + 1 + 2);
  EXPECT_EQ(le32(file, d + 8), 2u);
  // One byte more room than the raw size, so the check that exactly 55 bytes were written shows
  // that the stream ends by itself rather than at the buffer's end.
  Bytes records(le32(file, d + 4) + 1);
  // The block-sorted stream starts after the 12 header bytes ("ix50", raw size, count) and runs up
  // to the trailer at t.
  TMemorySource stream(file.data() + d + 12, t - d - 12);
  DecodeResult r = blockSortUncompress(stream, records.data(), records.size(), noProgress);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.written, 55u);
  // Records are in name order, not order of addition. "a" occupies bytes 0 to 26 (length 1 at 0,
  // name at 2, offset at 3 = 100 because its data follows the 100 bytes of "zz"). The "zz" record
  // therefore starts at 27, its name at 29 and its offset 0 at 31.
  EXPECT_EQ(records[0], 1);  // "a" first, at offset 100 behind "zz"
  EXPECT_EQ(records[2], 'a');
  EXPECT_EQ(le32(records, 3), 100u);
  EXPECT_EQ(records[27], 2);  // then "zz" at offset 0
  EXPECT_EQ(records[29], 'z');
  EXPECT_EQ(le32(records, 31), 0u);
}

// Order is by unsigned bytes. Uppercase comes before lowercase, "a" before "a\x01" before "ab",
// and the name with a byte of 0x80 or more comes last.
TEST_F(ResFileTest, NamesComeInByteOrderAndTheReturnedEntryMayBeRemoved) {
  TResFile archive(path("order.arc"), true);
  const std::vector<std::string> added = {"B", "A", "ab", "a", "\xC8\xED", "a\x01", "Ab"};
  for (const std::string& n : added) add(archive, n, textOf(10, 1), 0);
  std::vector<std::string> seen;
  // Each entry is removed while the walk stands on it, and NextEntry must still reach all seven.
  // After the last one, NextEntry stays null and the count is 0.
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    seen.push_back(e->name);
    archive.RemoveEntry(e->name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "Ab", "B", "a", "a\x01", "ab", "\xC8\xED"}));
  EXPECT_EQ(archive.NextEntry(), nullptr);
  EXPECT_EQ(archive.Count(), 0);
}

TEST_F(ResFileTest, AddingUnderTheSameNameUpdatesTheRecordAndLeavesAGap) {
  TResFile archive(path("replace.arc"), true);
  // Adding under an existing name returns the same record object and rewrites its fields, so the
  // count stays at 2.
  TResEntry* first = add(archive, "file", textOf(1000, 1), 0);
  add(archive, "other", textOf(10, 2), 0);
  TResEntry* second = add(archive, "file", textOf(400, 3), ADD_COMPRESS);
  EXPECT_EQ(first, second);
  EXPECT_EQ(archive.Count(), 2);
  // The new data goes to the end of the data area: 1000 bytes of the old "file" plus 10 of "other"
  // give offset 1010. The old 1000 bytes remain as a gap.
  EXPECT_EQ(second->offset, 1010u);
  EXPECT_EQ(read(archive, "file"), textOf(400, 3));
  const std::int32_t before = archive.DataEnd();
  // Compaction drops the 1000-byte gap and moves entries together in name order: "file" to 0 and
  // "other" right behind its packed bytes. The record pointer kept from before stays valid and
  // shows the new offset.
  archive.Compact();
  ASSERT_FALSE(archive.error);
  EXPECT_EQ(archive.DataEnd(), before - 1000);
  EXPECT_EQ(second->offset, 0u);
  EXPECT_EQ(archive.FindEntry("other")->offset, second->packedSize);
  EXPECT_EQ(read(archive, "file"), textOf(400, 3));
}

// After compaction the entries lie gap-free in name order from the payload
// start, the file ends with the new trailer, and the host bytes stay.
TEST_F(ResFileTest, CompactionBehindHostBytes) {
  const Bytes host = randomOf(4096, 5);
  writeFile(path("setup.exe"), host);
  std::vector<std::pair<std::string, Bytes>> kept = {
      {"c.txt", textOf(3000, 1)}, {"a.bin", randomOf(70000, 2)}, {"b.txt", textOf(90000, 3)}};
  {
    TResFile archive(path("setup.exe"), true);
    // "gone" is removed in the same session that adds it, and compaction runs in a second session.
    // Compaction therefore works from the directory read back from disk, with 50000 removed bytes
    // in front of the kept ones.
    add(archive, "gone", randomOf(50000, 4), 0);
    add(archive, kept[0].first, kept[0].second, ADD_COMPRESS);
    add(archive, kept[1].first, kept[1].second, 0);
    add(archive, kept[2].first, kept[2].second, ADD_COMPRESS | ADD_BLOCKSORT);
    archive.RemoveEntry("gone");
  }
  {
    TResFile archive(path("setup.exe"), true);
    ASSERT_EQ(archive.Count(), 3);
    archive.Compact();
    EXPECT_FALSE(archive.error);
  }
  const Bytes file = readFile(path("setup.exe"));
  ASSERT_TRUE(std::equal(host.begin(), host.end(), file.begin()));
  TResFile archive(path("setup.exe"), false);
  ASSERT_FALSE(archive.error);
  std::uint32_t expectedOffset = 0;
  // Entries come in name order (a.bin, b.txt, c.txt), and each must start where the previous one's
  // packed bytes end, beginning at 0.
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    EXPECT_EQ(e->offset, expectedOffset) << e->name;
    expectedOffset += e->packedSize;
  }
  // file.size() - 12 is the data-length word of the trailer. After compaction it must equal the
  // sum of the packed sizes, and DataEnd adds the 4096 host bytes to it.
  EXPECT_EQ(le32(file, file.size() - 12), expectedOffset) << "data length";
  EXPECT_EQ(archive.DataEnd(), 4096 + static_cast<std::int32_t>(expectedOffset));
  for (const auto& [name, content] : kept) {
    archive.error = false;
    EXPECT_TRUE(read(archive, name) == content) << name;
    EXPECT_FALSE(archive.error);
  }
}

TEST_F(ResFileTest, FlushLeavesTheFileEndingWithTheNewTrailer) {
  {
    TResFile archive(path("shrink.arc"), true);
    // 300 entries of 3 bytes each give 900 data bytes, and the long names make the directory much
    // larger than the data.
    for (int k = 0; k < 300; ++k) add(archive, "entry-with-a-long-name-" + std::to_string(k), randomOf(3, k), 0);
  }
  const auto longer = fs::file_size(path("shrink.arc"));
  {
    TResFile archive(path("shrink.arc"), true);
    // The 299 removed entries leave their bytes as a gap, and "x" is stored at 900. The new
    // directory is far shorter than the old one, so the flush must also cut off the old file's
    // tail.
    for (int k = 1; k < 300; ++k) archive.RemoveEntry("entry-with-a-long-name-" + std::to_string(k));
    add(archive, "x", {'x'}, 0);
  }
  const Bytes file = readFile(path("shrink.arc"));
  EXPECT_LT(file.size(), longer);
  // The directory must start at 901: 900 bytes of the old entries plus the 1 byte of "x", since
  // nothing was compacted.
  const std::int64_t directoryStart = static_cast<std::int64_t>(file.size()) + static_cast<std::int32_t>(le32(file, file.size() - 8));
  EXPECT_EQ(directoryStart, 901);
  EXPECT_EQ(std::string(file.begin() + 901, file.begin() + 905), "ix50");
  TResFile archive(path("shrink.arc"), false);
  EXPECT_EQ(archive.Count(), 2);
  EXPECT_EQ(read(archive, "x"), Bytes{'x'});
}

TEST_F(ResFileTest, OpeningMissingFilesAndFilesWithoutArchive) {
  {
    // A missing file opened read-only sets the error flag and is not created.
    TResFile readOnly(path("missing.arc"), false);
    EXPECT_TRUE(readOnly.error);
    EXPECT_EQ(readOnly.Count(), 0);
    EXPECT_FALSE(fs::exists(path("missing.arc")));
  }
  {
    // Opened writable, a missing file is created. With nothing added, the object writes no
    // directory or trailer, so the file stays empty.
    TResFile writable(path("new.arc"), true);
    EXPECT_FALSE(writable.error);
  }
  EXPECT_TRUE(fs::exists(path("new.arc")));
  EXPECT_EQ(fs::file_size(path("new.arc")), 0u) << "nothing added, nothing written";

  const Bytes plain = textOf(123, 7);
  writeFile(path("plain.txt"), plain);
  // A file without a trailer is no archive: the flag is set and the object holds no entries.
  TResFile archive(path("plain.txt"), false);
  EXPECT_TRUE(archive.error);
  EXPECT_EQ(archive.Count(), 0);
  EXPECT_EQ(archive.FirstEntry(), nullptr);
  EXPECT_EQ(archive.FindEntry("plain.txt"), nullptr);
  // Without such an entry the file on disk is read; the flag stays as it is.
  archive.error = false;
  // The name given is the full path of the plain file. With no entry of that name, ReadEntry
  // returns the file's own bytes, with the same terminating zero that read() checks.
  EXPECT_EQ(read(archive, path("plain.txt")), plain);
  EXPECT_FALSE(archive.error);
  // A path that is neither an entry nor a file gives null without raising the flag, and the size
  // pointer may be null.
  EXPECT_EQ(archive.ReadEntry(path("nothing-here"), true, nullptr), nullptr);
  EXPECT_FALSE(archive.error);
}

// File names are UTF-8 on every system: on Windows a name that the ANSI code
// page cannot spell (Cyrillic and Chinese under an English one) must still
// name the file, in each way of opening an archive.
TEST_F(ResFileTest, ArchivesAreNamedInUtf8) {
  const char8_t* name = u8"\u0417\u0430\u0433\u0440\u0443\u0437\u043a\u0438 \u4e0b\u8f7d.arc";
  // A char8_t string converts to a path as UTF-8, so this is the name in the form the file system
  // API uses.
  const fs::path wide = dir_ / name;  // the name as the system spells it
  // The same name as raw UTF-8 bytes in a std::string, which is the form TResFile is given.
  const std::string utf8 = dir_.string() + "/" + reinterpret_cast<const char*>(name);
  const Bytes content = textOf(300, 3);
  {
    TResFile created(utf8, true);
    ASSERT_FALSE(created.error);
    ASSERT_NE(add(created, "a.txt", content, ADD_COMPRESS), nullptr);
  }
  // Finding the file under the path-converted name shows that TResFile took its std::string as
  // UTF-8.
  ASSERT_TRUE(fs::exists(wide)) << "created under another name";
  {
    TResFile readOnly(utf8, false);
    EXPECT_FALSE(readOnly.error);
    EXPECT_EQ(read(readOnly, "a.txt"), content);
  }
  {
    TResFile writable(utf8, true);
    EXPECT_FALSE(writable.error);
    // Opening writable must find and load the existing archive under the UTF-8 name, not create a
    // new empty one.
    EXPECT_EQ(writable.Count(), 1) << "the existing archive was not found";
  }
}

TEST_F(ResFileTest, EmptyEntryReadsAsOneZeroByte) {
  TResFile archive(path("empty.arc"), true);
  add(archive, "nothing", {}, 0);
  // Preset so that the check shows ReadEntry writes 0. An empty entry still gives a non-null
  // buffer holding only the zero byte.
  std::uint32_t size = 99;
  auto buffer = archive.ReadEntry("nothing", true, &size);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(archive.error);
}

TEST_F(ResFileTest, SourcesAreStoredFromTheirFirstByte) {
  const Bytes content = textOf(100000, 8);
  writeFile(path("input.bin"), content);
  auto source = TFileStream::open(path("input.bin"), TFileStream::Mode::kRead);
  ASSERT_TRUE(source);
  std::uint8_t skip[500];
  // The first 500 bytes are consumed before the source is handed over. The checks expect AddEntry
  // to store all 100000 bytes anyway, starting from the source's first byte.
  source->read(skip, sizeof skip);
  TResFile archive(path("from-file.arc"), true);
  TResEntry* e = archive.AddEntry(*source, "input.bin", ADD_COMPRESS);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, content.size());
  EXPECT_TRUE(read(archive, "input.bin") == content);
}

TEST_F(ResFileTest, PackedEntriesGiveTheSameArchiveAsAddEntry) {
  const std::vector<std::pair<Bytes, std::uint32_t>> inputs = {
      {textOf(30000, 1), ADD_COMPRESS}, {randomOf(1000, 2), 0},
      {textOf(50000, 3), ADD_COMPRESS | ADD_BLOCKSORT | ADD_USERFLAG}};
  {
    TResFile direct(path("direct.arc"), true);
    TResFile packed(path("packed.arc"), true);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const std::string name = "entry" + std::to_string(k);
      add(direct, name, inputs[k].first, inputs[k].second);
      TMemorySource source(inputs[k].first.data(), inputs[k].first.size());
      // packEntry packs outside any archive. AddPackedEntry with the result must write exactly the
      // bytes AddEntry writes for the same input and flags, including the user flag.
      TPackedEntry p = packEntry(source, inputs[k].second, noProgress);
      ASSERT_TRUE(p.ok);
      ASSERT_NE(packed.AddPackedEntry(name, p), nullptr);
    }
  }
  // Both objects are destroyed at the end of the block above, so both files are complete when
  // compared.
  EXPECT_TRUE(readFile(path("direct.arc")) == readFile(path("packed.arc")));
}

// A record that names another entry's stored bytes: it reads like that
// entry, survives reopening, and stays intact when the other is removed,
// replaced or compacted.
TEST_F(ResFileTest, AliasesShareStoredBytes) {
  const Bytes text = textOf(20000, 1);
  const Bytes other = randomOf(3000, 2);
  {
    TResFile archive(path("alias.arc"), true);
    // Removed later, so that the shared bytes do not start at offset 0 and compaction has
    // something to move.
    add(archive, "gap", randomOf(500, 3), 0);  // removed below: a gap in front
    const TResEntry* original = add(archive, "b/original", text, ADD_COMPRESS | ADD_BLOCKSORT);
    add(archive, "stored", other, 0);
    // Recorded before any alias is added, so the later check shows that aliases add records but no
    // stored bytes.
    const std::int32_t dataEnd = archive.DataEnd();
    for (const char* name : {"a/copy", "c/copy", "d/removed", "e/replaced"}) {
      const TResEntry* alias = archive.AddAlias(name, "b/original");
      ASSERT_NE(alias, nullptr) << name;
      // Every field an entry reads by must equal the target's: offset, packedSize, size, crc and
      // flags.
      EXPECT_EQ(std::tie(alias->offset, alias->packedSize, alias->size, alias->crc, alias->flags),
                std::tie(original->offset, original->packedSize, original->size, original->crc, original->flags));
    }
    EXPECT_EQ(archive.AddAlias("f/stored-copy", "stored")->offset, archive.FindEntry("stored")->offset);
    EXPECT_EQ(archive.DataEnd(), dataEnd) << "nothing stored again";
    // StoredBytesEqual compares an entry's stored bytes with a buffer. Flipping the lowest bit of
    // the last byte, or dropping that byte, must both give false.
    EXPECT_TRUE(archive.StoredBytesEqual(*archive.FindEntry("stored"), other));
    Bytes changed = other;
    changed[2999] ^= 1;
    EXPECT_FALSE(archive.StoredBytesEqual(*archive.FindEntry("stored"), changed));
    EXPECT_FALSE(archive.StoredBytesEqual(*archive.FindEntry("stored"), Bytes(other.begin(), other.end() - 1)));

    // An alias of a missing target fails with kFaultNoSuchEntry and leaves no record "g" behind.
    EXPECT_EQ(archive.AddAlias("g", "not there"), nullptr);
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), kFaultNoSuchEntry);
    EXPECT_EQ(archive.FindEntry("g"), nullptr);
    archive.error = false;
  }
  {
    TResFile archive(path("alias.arc"), true);
    ASSERT_FALSE(archive.error);
    // Aliases are written to the directory like any record and survive reopening.
    for (const char* name : {"a/copy", "b/original", "c/copy", "d/removed", "e/replaced"}) {
      EXPECT_TRUE(read(archive, name) == text) << name;
      EXPECT_FALSE(archive.error) << name;
    }
    archive.RemoveEntry("gap");
    archive.RemoveEntry("d/removed");
    // Removing the alias target does not free its stored bytes. Replacing "e/replaced" stores 100
    // new bytes for that record only, so the other aliases still read the original text.
    archive.RemoveEntry("b/original");
    add(archive, "e/replaced", textOf(100, 4), 0);
    EXPECT_TRUE(read(archive, "a/copy") == text);
    EXPECT_TRUE(read(archive, "c/copy") == text);
    EXPECT_TRUE(read(archive, "f/stored-copy") == other);
  }
  TResFile archive(path("alias.arc"), true);
  // Left are a/copy, c/copy, e/replaced, f/stored-copy and stored. "gap", "d/removed" and
  // "b/original" were removed.
  ASSERT_EQ(archive.Count(), 5);
  const std::uint32_t sharedSize = archive.FindEntry("a/copy")->packedSize;
  // With s = sharedSize, compaction copies the shared bytes once per record in name order. a/copy
  // goes to 0, c/copy to s, e/replaced (100 bytes) to 2s, f/stored-copy (3000 bytes) to 2s+100,
  // and stored to 2s+3100, so the data ends at 2s+6100.
  archive.Compact();
  ASSERT_FALSE(archive.error) << archive.Fault();
  // Compaction gives every entry a copy of its own, in name order.
  EXPECT_EQ(archive.FindEntry("a/copy")->offset, 0u);
  EXPECT_EQ(archive.FindEntry("c/copy")->offset, sharedSize);
  EXPECT_EQ(archive.FindEntry("e/replaced")->offset, 2 * sharedSize);
  EXPECT_EQ(archive.FindEntry("f/stored-copy")->offset, 2 * sharedSize + 100);
  EXPECT_EQ(archive.FindEntry("stored")->offset, 2 * sharedSize + 3100);
  EXPECT_EQ(archive.DataEnd(), static_cast<std::int32_t>(2 * sharedSize + 6100));
  // A separate read-only object confirms that the compacted layout was written to disk, not just
  // kept in memory.
  TResFile reopened(path("alias.arc"), false);
  ASSERT_FALSE(reopened.error);
  for (const auto& [name, content] : std::vector<std::pair<std::string, Bytes>>{
           {"a/copy", text}, {"c/copy", text}, {"e/replaced", textOf(100, 4)}, {"f/stored-copy", other}, {"stored", other}}) {
    EXPECT_TRUE(read(reopened, name) == content) << name;
    EXPECT_FALSE(reopened.error) << name;
  }
}

// An alias writes no bytes, but it is refused where adding is: on a
// read-only archive and under a name that cannot be stored.
TEST_F(ResFileTest, AliasesAreRefusedWhereAddingIs) {
  { TResFile archive(path("ro.arc"), true); add(archive, "a", {'a'}, 0); }
  // The read-only attempt below must leave these bytes untouched.
  const Bytes before = readFile(path("ro.arc"));
  {
    TResFile archive(path("ro.arc"), false);
    // Refused on a read-only archive with kFaultNotWritable, even though an alias writes no data.
    EXPECT_EQ(archive.AddAlias("b", "a"), nullptr);
    EXPECT_EQ(archive.Fault(), kFaultNotWritable);
  }
  EXPECT_EQ(readFile(path("ro.arc")), before);
  TResFile archive(path("ro.arc"), true);
  // The explicit length keeps the embedded zero byte in the name. Such a name is refused for an
  // alias just as for an addition.
  EXPECT_EQ(archive.AddAlias(std::string("nul\0inside", 10), "a"), nullptr);
  // An alias of itself returns the existing record and leaves its content as it was.
  EXPECT_EQ(archive.AddAlias("a", "a"), archive.FindEntry("a")) << "an alias of itself changes nothing";
  EXPECT_EQ(read(archive, "a"), Bytes{'a'});
}

TEST_F(ResFileTest, RemovalIsWrittenByFlush) {
  {
    TResFile archive(path("rm.arc"), true);
    add(archive, "keep", {'k'}, 0);
    add(archive, "drop", {'d'}, 0);
  }
  {
    TResFile archive(path("rm.arc"), true);
    // A removal alone marks the archive changed, so destroying the object writes the new
    // directory. Removing an unknown name is ignored.
    archive.RemoveEntry("drop");
    archive.RemoveEntry("not there");
    EXPECT_TRUE(archive.Changed());
  }
  TResFile archive(path("rm.arc"), false);
  EXPECT_EQ(archive.Count(), 1);
  EXPECT_EQ(archive.FindEntry("drop"), nullptr);
  // The flush after removal does not move data: "keep" is still at 0, and the removed byte stays
  // in the data area.
  EXPECT_EQ(archive.FindEntry("keep")->offset, 0u) << "the removed bytes stay as a gap";
}

TEST_F(ResFileTest, ReadOnlyArchivesAndBadNamesRefuseToAdd) {
  { TResFile archive(path("ro.arc"), true); add(archive, "a", {'a'}, 0); }
  const Bytes before = readFile(path("ro.arc"));
  {
    TResFile archive(path("ro.arc"), false);
    ASSERT_FALSE(archive.error);
    // A read-only archive refuses the addition and raises the flag. Compact on it raises the flag
    // too, and the file stays byte for byte the same.
    EXPECT_EQ(add(archive, "b", {'b'}, 0), nullptr);
    EXPECT_TRUE(archive.error);
    archive.Compact();
    EXPECT_TRUE(archive.error);
  }
  EXPECT_EQ(readFile(path("ro.arc")), before);
  TResFile archive(path("ro.arc"), true);
  EXPECT_EQ(add(archive, std::string("nul\0inside", 10), {'x'}, 0), nullptr);
  // Record name lengths are signed 16-bit. 32768 is one past the largest value and is refused,
  // while 32767 is accepted.
  EXPECT_EQ(add(archive, std::string(32768, 'n'), {'x'}, 0), nullptr);
  EXPECT_NE(add(archive, std::string(32767, 'n'), {'x'}, 0), nullptr);
}

// A plain global, because the callback takes no arguments and so cannot carry a counter of its
// own.
int progressCalls = 0;
void countProgress() { ++progressCalls; }

TEST_F(ResFileTest, ProgressUserDataAndKind) {
  TResFile archive(path("misc.arc"), true);
  archive.SetProgressCallback(countProgress);
  progressCalls = 0;
  // The 100000 random bytes with ADD_COMPRESS must report progress at least once. After the
  // callback is cleared, the same addition must report none.
  add(archive, "big", randomOf(100000, 1), ADD_COMPRESS);
  EXPECT_GT(progressCalls, 0);
  archive.SetProgressCallback(nullptr);
  progressCalls = 0;
  add(archive, "big", randomOf(100000, 1), ADD_COMPRESS);
  EXPECT_EQ(progressCalls, 0);

  const std::uint8_t data[] = {'a', 'b', 'c'};
  archive.SetUserData(data, 3);
  EXPECT_EQ(archive.UserData(), "abc");
  // A null pointer or a zero length leaves the earlier user data in place, while a real one-byte
  // buffer replaces it with "a".
  archive.SetUserData(nullptr, 3);
  archive.SetUserData(data, 0);
  EXPECT_EQ(archive.UserData(), "abc");
  archive.SetUserData(data, 1);
  EXPECT_EQ(archive.UserData(), "a");

  EXPECT_STREQ(archive.ClassName(), "TResFile");
  // IsA returns the object itself for its own class name and for "TObject", and null for the
  // unrelated "TCollection".
  EXPECT_EQ(archive.IsA("TResFile"), &archive);
  EXPECT_EQ(archive.IsA("TObject"), &archive);
  EXPECT_EQ(archive.IsA("TCollection"), nullptr);
}

// --- damaged input ---------------------------------------------------------

// Builds a version 5 archive by hand so that the tests can put faults into
// its directory.
struct Record {
  // name is written as is; nameLength lets a test write a length that differs from it.
  std::string name;
  std::uint32_t offset, packedSize, size, crc, flags;
  // Any value other than -1 is written into the record in place of the real length, which lets
  // tests plant a negative or overlong name length.
  std::int16_t nameLength = -1;  // -1: the name's real length
};

// Writes data at offset 0 with no host, then "ix50", the raw directory size plus rawSizeDelta, the
// record count plus countDelta, the block-sorted records and the trailer. With zero deltas and no
// cut it gives the layout checked in WritesVersion5DirectoryAndTrailer.
Bytes buildArchive(const Bytes& data, const std::vector<Record>& records, std::int64_t rawSizeDelta,
                   std::int32_t countDelta, std::size_t cutRecordBytes = 0) {
  Bytes raw;
  auto put32 = [](Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  for (const Record& r : records) {
    const std::int16_t n = r.nameLength == -1 ? static_cast<std::int16_t>(r.name.size()) : r.nameLength;
    raw.push_back(static_cast<std::uint8_t>(n));
    raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(n) >> 8));
    raw.insert(raw.end(), r.name.begin(), r.name.end());
    // The fifth word is always written as zero; the reader's checks in these tests do not depend
    // on it.
    for (std::uint32_t v : {r.offset, r.packedSize, r.size, r.crc, 0u, r.flags}) put32(raw, v);
  }
  // The cut happens before the raw size is taken, so with a zero delta the header agrees with the
  // shortened bytes and only the last record is damaged.
  raw.resize(raw.size() - cutRecordBytes);
  Bytes file = data;
  file.insert(file.end(), {'i', 'x', '5', '0'});
  // The delta is added in 64 bits and then cast, so -1 wraps to one less than the size and
  // 0x7FFFFF00 gives a huge but representable value.
  put32(file, static_cast<std::uint32_t>(static_cast<std::int64_t>(raw.size()) + rawSizeDelta));
  put32(file, static_cast<std::uint32_t>(static_cast<std::int32_t>(records.size()) + countDelta));
  TMemorySource source(raw.data(), raw.size());
  TVectorSink sink(file);
  // blockSortCompress returns null on success, as the other calls here assume.
  EXPECT_EQ(blockSortCompress(source, sink, noProgress), nullptr);
  const std::size_t end = file.size();
  put32(file, 0x56425273);
  put32(file, static_cast<std::uint32_t>(data.size()));
  // end is where the trailer starts, so the file's length is end + 16. The offset data.size() -
  // end - 16 is negative: with 100 data bytes and end = 150 it is -66, and 166 - 66 = 100 points
  // back at "ix50".
  put32(file, static_cast<std::uint32_t>(static_cast<std::int64_t>(data.size()) - static_cast<std::int64_t>(end) - 16));
  put32(file, 0x305);
  return file;
}

TEST_F(ResFileTest, DamagedDirectoriesAreRefused) {
  const Bytes data = textOf(100, 1);
  const std::uint32_t crc = archiveCrc32(data);
  // The one well-formed record: all 100 data bytes, stored, with their real CRC.
  const Record good{"good", 0, 100, 100, crc, 0};
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::int64_t rawSizeDelta;
    std::int32_t countDelta;
    std::size_t cut;
  };
  // Each case breaks a single rule. Offset 101 starts past the 100 data bytes, offset 50 with 51
  // packed bytes ends at 101, and a stored size of 101 exceeds the data. A count one lower than
  // the two records present leaves bytes unread, and the raw size 0x7FFFFF00 too large.
  const std::vector<Case> cases = {
      {"raw size one more than the records", {good}, 1, 0, 0},
      {"raw size one less than the records", {good}, -1, 0, 0},
      {"more records counted than present", {good}, 0, 1, 0},
      {"bytes left behind the counted records", {good, good}, 0, -1, 0},
      {"negative name length", {{"x", 0, 1, 1, 0, 0, -5}}, 0, 0, 0},
      {"name running past the records", {{"x", 0, 1, 1, 0, 0, 3000}}, 0, 0, 0},
      {"record cut short", {good}, 0, 0, 5},
      {"offset outside the data area", {{"far", 101, 1, 1, 0, 0}}, 0, 0, 0},
      {"packed size outside the data area", {{"long", 50, 51, 10, 0, 1}}, 0, 0, 0},
      {"stored size outside the data area", {{"big", 0, 10, 101, 0, 0}}, 0, 0, 0},
      {"huge raw size", {good}, 0x7FFFFF00, 0, 0},
  };
  {
    // The builder itself makes readable archives.
    writeFile(path("ok.arc"), buildArchive(data, {good}, 0, 0));
    // The same builder with no faults must give a readable archive, so every failure below comes
    // from the planted fault.
    TResFile archive(path("ok.arc"), false);
    ASSERT_FALSE(archive.error);
    EXPECT_EQ(read(archive, "good"), data);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(path("bad.arc"), buildArchive(data, c.records, c.rawSizeDelta, c.countDelta, c.cut));
    TResFile archive(path("bad.arc"), false);
    // One bad record rejects the whole directory: no entry of it is kept, not even the well-formed
    // one.
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Count(), 0);
    EXPECT_EQ(archive.FirstEntry(), nullptr);
  }
}

// A directory is used in name order whatever order its records come in; of
// several records of one name the last counts, and only that one must lie
// inside the data area.
TEST_F(ResFileTest, RecordsOutOfOrderAndRepeatedNames) {
  const Bytes data = textOf(100, 1);
  // Only the last "dup" record has a real CRC, over the first 40 data bytes. The others carry 0
  // and are only listed, never read with checking.
  const std::uint32_t crc = archiveCrc32({data.data(), 40});
  writeFile(path("order.arc"),
            buildArchive(data,
                         {{"zeta", 0, 10, 10, 0, 0},
                          {"dup", 500, 10, 10, 0, 0},  // outside, but replaced below
                          {"\xC8\xED", 0, 20, 20, 0, 0},
                          {"Alpha", 0, 30, 30, 0, 0},
                          {"dup", 0, 40, 40, crc, 0},
                          {"alpha", 0, 50, 50, 0, 0}},
                         0, 0));
  TResFile archive(path("order.arc"), false);
  ASSERT_FALSE(archive.error);
  // Six records, five names: the second "dup" replaces the first, whose offset 500 lies outside
  // the data but is never checked because it does not count.
  EXPECT_EQ(archive.Count(), 5);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry())
    seen.emplace_back(e->name, e->size);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                      {"Alpha", 30}, {"alpha", 50}, {"dup", 40}, {"zeta", 10}, {"\xC8\xED", 20}}));
  // The surviving "dup" record reads 40 bytes from offset 0, and its CRC check passes.
  EXPECT_EQ(read(archive, "dup"), Bytes(data.begin(), data.begin() + 40));
  EXPECT_FALSE(archive.error);

  // Written back, the directory lists each name once, in name order.
  fs::copy_file(path("order.arc"), path("rewritten.arc"));
  {
    TResFile writable(path("rewritten.arc"), true);
    ASSERT_FALSE(writable.error);
    // Any addition makes the writable object write a new directory, which drops the repeated "dup"
    // and sorts all records.
    add(writable, "beta", textOf(5, 2), 0);
  }
  TResFile rewritten(path("rewritten.arc"), false);
  ASSERT_FALSE(rewritten.error);
  std::vector<std::string> names;
  for (TResEntry* e = rewritten.FirstEntry(); e != nullptr; e = rewritten.NextEntry()) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", "dup", "zeta", "\xC8\xED"}));
}

// content as an LZ stream and as a block-sorting stream (empty when the
// block-sorting coder refused it).
std::pair<Bytes, Bytes> lzAndBlockSortStreams(const Bytes& content) {
  // lzCompress's result is not checked. A non-null return from blockSortCompress is a refusal, and
  // then the block-sort stream is emptied so callers can test for it.
  Bytes lz, bs;
  TMemorySource s(content.data(), content.size());
  TVectorSink k(lz);
  lzCompress(s, k, noProgress);
  TMemorySource s2(content.data(), content.size());
  TVectorSink k2(bs);
  if (blockSortCompress(s2, k2, noProgress) != nullptr) bs.clear();
  return {lz, bs};
}

// An entry whose stream decodes to more, or fewer, bytes than its size: the
// buffer keeps size + 1 bytes, the flag is set, nothing else happens.
TEST_F(ResFileTest, StreamsThatDoNotMatchTheSizeAreFlagged) {
  const Bytes content = textOf(5000, 2);
  const auto [lz, bs] = lzAndBlockSortStreams(content);
  ASSERT_FALSE(bs.empty());
  // The LZ stream lies at offset 0 and the block-sort stream right behind it, at lz.size(). Both
  // decode to the same 5000 bytes, so only the recorded sizes differ between records.
  Bytes data = lz;
  data.insert(data.end(), bs.begin(), bs.end());
  const auto lzSize = static_cast<std::uint32_t>(lz.size());
  const auto bsSize = static_cast<std::uint32_t>(bs.size());
  const std::uint32_t crc = archiveCrc32(content);
  writeFile(path("sizes.arc"),
            buildArchive(data,
                         {{"lz-short", 0, lzSize, 4000, crc, RES_COMPRESSED},
                          {"lz-long", 0, lzSize, 6000, crc, RES_COMPRESSED},
                          {"lz-right", 0, lzSize, 5000, crc, RES_COMPRESSED},
                          {"bs-short", lzSize, bsSize, 10, crc, RES_COMPRESSED | RES_BLOCKSORT},
                          {"bs-long", lzSize, bsSize, 9000, crc, RES_COMPRESSED | RES_BLOCKSORT},
                          {"bs-right", lzSize, bsSize, 5000, crc, RES_COMPRESSED | RES_BLOCKSORT}},
                         0, 0));
  TResFile archive(path("sizes.arc"), false);
  ASSERT_FALSE(archive.error);
  struct Case {
    const char* name;
    const char* fault;  // null: reads back whole
  };
  for (const Case& c : {Case{"lz-short", "More data than expected"},
                        Case{"lz-long", "Less data than expected"},
                        Case{"bs-short", "More data than expected"},
                        Case{"bs-long", "Less data than expected"},
                        Case{"lz-right", nullptr}, Case{"bs-right", nullptr}}) {
    SCOPED_TRACE(c.name);
    archive.error = false;
    std::uint32_t size = 0;
    // Recorded 4000 against 5000 decoded gives "More data than expected", and 6000 or 9000 gives
    // "Less". The same holds for 10 with the block-sort stream.
    auto got = archive.ReadEntry(c.name, false, &size);  // no CRC check: the size check alone
    // The size reported is the recorded one even when the read fails.
    EXPECT_EQ(size, archive.FindEntry(c.name)->size);
    if (c.fault == nullptr) {
      EXPECT_FALSE(archive.error);
      ASSERT_TRUE(got);
      EXPECT_TRUE(std::equal(got.get(), got.get() + size, content.begin()));
    } else {
      EXPECT_TRUE(archive.error);
      // On a size mismatch ReadEntry returns null and sets the fault text.
      EXPECT_FALSE(got) << "a stream of the wrong size fails the entry";
      EXPECT_EQ(archive.Fault(), c.fault);
    }
  }
}

// The stream form of the same faults, a CRC mismatch and a sink that fails:
// false with the reason, and never a byte beyond the entry's size.
TEST_F(ResFileTest, StreamedEntriesReportWhatWentWrong) {
  const Bytes content = textOf(5000, 2);
  const auto [lz, bs] = lzAndBlockSortStreams(content);
  ASSERT_FALSE(bs.empty());
  Bytes data = lz;
  data.insert(data.end(), bs.begin(), bs.end());
  // The plain content follows both streams, so "stored-crc" can point at 5000 stored bytes whose
  // CRC is wrong on purpose.
  data.insert(data.end(), content.begin(), content.end());
  const auto lzSize = static_cast<std::uint32_t>(lz.size());
  const auto bsSize = static_cast<std::uint32_t>(bs.size());
  const std::uint32_t crc = archiveCrc32(content);
  const std::uint32_t bsFlags = RES_COMPRESSED | RES_BLOCKSORT;
  writeFile(path("faults.arc"),
            buildArchive(data,
                         {{"lz-short", 0, lzSize, 4000, crc, RES_COMPRESSED},
                          {"lz-long", 0, lzSize, 6000, crc, RES_COMPRESSED},
                          {"lz-crc", 0, lzSize, 5000, crc ^ 1, RES_COMPRESSED},
                          {"bs-short", lzSize, bsSize, 10, crc, bsFlags},
                          {"bs-long", lzSize, bsSize, 9000, crc, bsFlags},
                          {"bs-crc", lzSize, bsSize, 5000, crc ^ 1, bsFlags},
                          {"stored-crc", lzSize + bsSize, 5000, 5000, crc ^ 1, 0}},
                         0, 0));
  TResFile archive(path("faults.arc"), false);
  ASSERT_FALSE(archive.error);
  struct Case {
    const char* name;
    const char* fault;
    // For a stream longer than its record the sink gets exactly the recorded size (4000 or 10) and
    // no more. For a shorter stream, or a wrong CRC, it gets all 5000 bytes before the failure is
    // known.
    std::size_t given;  // bytes the sink gets before the fault
  };
  for (const Case& c : {Case{"lz-short", "More data than expected", 4000},
                        Case{"lz-long", "Less data than expected", 5000},
                        Case{"lz-crc", "CRC mismatch", 5000},
                        Case{"bs-short", "More data than expected", 10},
                        Case{"bs-long", "Less data than expected", 5000},
                        Case{"bs-crc", "CRC mismatch", 5000},
                        Case{"stored-crc", "CRC mismatch", 5000}}) {
    SCOPED_TRACE(c.name);
    archive.error = false;
    Bytes streamed;
    TVectorSink sink(streamed);
    EXPECT_FALSE(archive.ReadEntryTo(*archive.FindEntry(c.name), sink));
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), c.fault);
    // Bytes reach the sink as they are decoded, so even a CRC failure leaves the whole entry in
    // it. The check shows the fault comes after the last byte, not before.
    EXPECT_EQ(streamed, Bytes(content.begin(), content.begin() + static_cast<long>(c.given)));
  }
  for (const char* name : {"lz-crc", "bs-crc", "stored-crc"}) {
    SCOPED_TRACE(name);
    archive.error = false;
    // A sink that fails makes the read fail with kFaultDestination, never with the CRC fault the
    // entry would otherwise raise.
    FailingSink failing;
    EXPECT_FALSE(archive.ReadEntryTo(*archive.FindEntry(name), failing));
    EXPECT_EQ(archive.Fault(), kFaultDestination) << "the sink failed before any CRC was known";
  }
}

// Recorded sizes that the stored bytes cannot hold, and streams that would
// run on past their packed size into the bytes behind them: the entry is
// damaged, nothing is decoded or allocated for it, the other entries read.
TEST_F(ResFileTest, SizesBeyondTheStoredBytesFailTheEntry) {
  const Bytes content = textOf(3000, 7);
  // One mebibyte of zeros compresses as far as either coder goes. The bound largestDecodedSize
  // gives for those packed sizes must still admit the full mebibyte, or real archives would be
  // refused.
  const Bytes zeros(1 << 20, 0);
  Bytes lz, bs, lzZeros, bsZeros;
  auto pack = [](const Bytes& in, Bytes& out, bool blockSort) {
    TMemorySource s(in.data(), in.size());
    TVectorSink k(out);
    if (blockSort) {
      EXPECT_EQ(blockSortCompress(s, k, noProgress), nullptr);
    } else {
      lzCompress(s, k, noProgress);
    }
  };
  pack(content, lz, false);
  pack(content, bs, true);
  pack(zeros, lzZeros, false);
  pack(zeros, bsZeros, true);
  // The bound must hold for the best ratio each codec reaches.
  EXPECT_LE(zeros.size(), largestDecodedSize(static_cast<std::uint32_t>(lzZeros.size()), RES_COMPRESSED));
  EXPECT_LE(zeros.size(), largestDecodedSize(static_cast<std::uint32_t>(bsZeros.size()),
                                             RES_COMPRESSED | RES_BLOCKSORT));

  Bytes data = lz;
  data.insert(data.end(), bs.begin(), bs.end());
  data.insert(data.end(), content.begin(), content.end());
  const auto l = static_cast<std::uint32_t>(lz.size());
  const auto b = static_cast<std::uint32_t>(bs.size());
  const std::uint32_t crc = archiveCrc32(content);
  const std::uint32_t bsFlags = RES_COMPRESSED | RES_BLOCKSORT;
  struct Case {
    Record record;
    const char* fault;
  };
  // A stored entry with size 2000 and only 100 packed bytes is refused, as are 0xFFFFFFF0 bytes
  // claimed from either stream. So is 791 bytes (10 × 79 + 1) from 10 LZ bytes, all with
  // kFaultSizeBeyondStored. Packed sizes three bytes short cut each stream, which must end in
  // "Compressed stream EOF" instead of reading on into the next bytes.
  const std::vector<Case> cases = {
      {{"stored-beyond-packed", l + b, 100, 2000, crc, 0}, kFaultSizeBeyondStored},
      {{"lz-4-gib", 0, l, 0xFFFFFFF0u, crc, RES_COMPRESSED}, kFaultSizeBeyondStored},
      {{"lz-beyond-ratio", 0, 10, 10 * 79 + 1, crc, RES_COMPRESSED}, kFaultSizeBeyondStored},
      {{"bs-4-gib", l, 40, 0xFFFFFFF0u, crc, bsFlags}, kFaultSizeBeyondStored},
      // The stream goes on behind its packed size: cut at it.
      {{"lz-cut", 0, l - 3, 3000, crc, RES_COMPRESSED}, "Compressed stream EOF"},
      {{"bs-cut", l, b - 3, 3000, crc, bsFlags}, "Compressed stream EOF"},
  };
  // "good" lies after both streams and must still read after every failure above.
  std::vector<Record> records = {{"good", l + b, 3000, 3000, crc, 0}};
  for (const Case& c : cases) records.push_back(c.record);
  writeFile(path("sizes.arc"), buildArchive(data, records, 0, 0));
  TResFile archive(path("sizes.arc"), false);
  ASSERT_FALSE(archive.error);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.name);
    archive.error = false;
    EXPECT_FALSE(archive.ReadEntry(c.record.name, true, nullptr));
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), c.fault);
    archive.error = false;
    Bytes streamed;
    TVectorSink sink(streamed);
    EXPECT_FALSE(archive.ReadEntryTo(*archive.FindEntry(c.record.name), sink));
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), c.fault);
    // A size refused up front decodes nothing, so the sink stays empty. The cut streams may have
    // delivered bytes before reaching their end.
    if (c.fault == kFaultSizeBeyondStored) {
      EXPECT_TRUE(streamed.empty());
    }
  }
  archive.error = false;
  EXPECT_EQ(read(archive, "good"), content);
  EXPECT_FALSE(archive.error);
}

#ifdef __linux__
// A recorded size that the bound lets pass but the stored bytes do not back
// (a gibibyte claimed by a block-sorting stream of a few thousand bytes):
// ReadEntry's memory follows what is decoded, not what is claimed.
TEST_F(ResFileTest, ReadEntryMemoryFollowsTheDecodedBytes) {
  const Bytes content = randomOf(4000, 8);
  Bytes bs;
  TMemorySource s(content.data(), content.size());
  TVectorSink k(bs);
  ASSERT_EQ(blockSortCompress(s, k, noProgress), nullptr);
  const auto b = static_cast<std::uint32_t>(bs.size());
  // A gibibyte that the bound for these few thousand block-sort bytes lets pass. The stream
  // decodes to only 4000 bytes, so the read ends with "Less data than expected".
  const std::uint32_t claimed = 1u << 30;
  ASSERT_LE(claimed, largestDecodedSize(b, RES_COMPRESSED | RES_BLOCKSORT));
  writeFile(path("claim.arc"),
            buildArchive(bs, {{"claim", 0, b, claimed, 0, RES_COMPRESSED | RES_BLOCKSORT}}, 0, 0));
  TResFile archive(path("claim.arc"), false);
  ASSERT_FALSE(archive.error);
  // ru_maxrss is the process's peak resident size in kibibytes on Linux, so 64 * 1024 is 64 MiB.
  // That growth is far below the gibibyte claimed.
  auto peakKiB = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peakKiB();
  EXPECT_FALSE(archive.ReadEntry("claim", true, nullptr));
  EXPECT_EQ(archive.Fault(), "Less data than expected");
  EXPECT_LT(peakKiB() - before, 64 * 1024) << "peak memory grew by more than 64 MiB";
}
#endif

TEST_F(ResFileTest, AReadErrorFailsTheAdditionAndLeavesTheArchiveAsItWas) {
  {
    TResFile archive(path("read-error.arc"), true);
    ASSERT_NE(add(archive, "kept", textOf(3000, 1), ADD_COMPRESS), nullptr);
  }
  // The archive as it was, against which the file is compared after each failed addition.
  const Bytes before = readFile(path("read-error.arc"));
  for (std::uint32_t flags : {0u, ADD_COMPRESS, ADD_COMPRESS | ADD_BLOCKSORT}) {
    SCOPED_TRACE(flags);
    {
      TResFile archive(path("read-error.arc"), true);
      ASSERT_FALSE(archive.error);
      // The source fails during reading, and the archive takes its fault text, "streamBad!", as
      // its own.
      FailingDeviceSource source(70000);
      // Each flag path (stored, LZ, block sort) must drop the new record and leave "kept" the only
      // entry. After the object is destroyed, the file must be byte for byte unchanged.
      EXPECT_EQ(archive.AddEntry(source, "broken", flags), nullptr);
      EXPECT_TRUE(archive.error);
      EXPECT_EQ(archive.Fault(), "streamBad!");
      EXPECT_EQ(archive.FindEntry("broken"), nullptr);
      EXPECT_EQ(archive.Count(), 1);
    }
    EXPECT_EQ(readFile(path("read-error.arc")), before) << "the file changed";
  }
}

TEST_F(ResFileTest, CompactionStopsWhenTheArchiveIsShort) {
  {
    TResFile archive(path("short.arc"), true);
    add(archive, "b", randomOf(100000, 1), 0);
    add(archive, "a", randomOf(1000, 2), 0);
  }
  TResFile archive(path("short.arc"), true);
  ASSERT_FALSE(archive.error);
  // "b" was added first, so "a" lies at offset 100000, behind b's 100000 bytes.
  const std::uint32_t offsetA = archive.FindEntry("a")->offset;
  // Cut to 50000 bytes, the file no longer holds "a", and compaction fails while reading it. The
  // offset it had already changed is restored and nothing is written, so the size stays 50000.
  fs::resize_file(path("short.arc"), 50000);  // someone cut the file under us
  archive.Compact();
  EXPECT_TRUE(archive.error);
  EXPECT_EQ(archive.FindEntry("a")->offset, offsetA) << "offsets are restored";
  EXPECT_EQ(fs::file_size(path("short.arc")), 50000u) << "the archive was not written";
}

// The file system fails while compaction writes the archive back (its
// second pass): the archive must end byte for byte as it was, the caller is
// told, and the object still reads every entry. The faults are planted in
// the streams: the archive's writes, the temporary copy's reads, the cut.
TEST_F(ResFileTest, CompactionThatFailsWhileRewritingLeavesTheArchiveAsItWas) {
  const Bytes host = randomOf(3000, 9);
  writeFile(path("setup.exe"), host);
  const std::vector<std::pair<std::string, Bytes>> kept = {
      {"c.txt", textOf(30000, 1)}, {"a.bin", randomOf(90000, 2)}, {"b.txt", textOf(60000, 3)}};
  {
    TResFile archive(path("setup.exe"), true);
    // The first "c.txt" is replaced by the kept one, and "gone" is removed, so two gaps lie in the
    // data.
    add(archive, "c.txt", textOf(5000, 7), 0);  // replaced below: a gap
    for (const auto& [name, content] : kept) add(archive, name, content, name == "b.txt" ? ADD_COMPRESS : 0);
    add(archive, "gone", randomOf(20000, 4), 0);
    archive.RemoveEntry("gone");
  }
  const Bytes original = readFile(path("setup.exe"));
  const std::string archivePath = path("setup.exe");
  std::int64_t data = 0;  // what the second pass writes before the directory
  {
    TResFile archive(archivePath, false);
    // Sums the packed sizes of the live entries only. The gaps are excluded, since compaction
    // leaves them out.
    for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) data += e->packedSize;
  }
  using Faults = TFileStream::Faults;
  // What the plan plants: in the archive's own stream, in the temporary copy.
  static std::string planned;
  // Static so that the captureless lambda given to plantFaults can reach them. Each case assigns
  // them before planting.
  static Faults forArchive, forCopy;
  planned = archivePath;
  struct Case {
    const char* what;
    Faults archive;    // planted in the archive's own stream
    Faults temporary;  // planted in the temporary copy
    const char* fault;
  };
  const Case cases[] = {
      {"the first write back", {0, 1, -1, 0}, {}, kFaultWrite},
      {"a write inside the largest entry", {70000, 1, -1, 0}, {}, kFaultWrite},
      {"a write of the directory", {data + 10, 1, -1, 0}, {}, kFaultWrite},
      {"the copy read short at once", {}, {-1, 1, 0, 0}, kFaultReadError},
      {"the copy read short inside an entry", {}, {-1, 1, 100000, 0}, kFaultReadError},
      {"the cut behind the new trailer", {-1, 1, -1, 1}, {}, kFaultWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the original bytes, because the second Compact of the previous case
    // shrank the file.
    writeFile(path("setup.exe"), original);
    forArchive = c.archive;
    forCopy = c.temporary;
    // Selects faults by file. The archive's path gets forArchive, a file opened with
    // kCreateExclusive (the temporary copy) gets forCopy, and every other file runs without
    // faults.
    TFileStream::plantFaults([](const std::string& file, TFileStream::Mode mode) {
      if (file == planned) return forArchive;
      return mode == TFileStream::Mode::kCreateExclusive ? forCopy : Faults{};
    });
    TResFile archive(archivePath, true);
    ASSERT_FALSE(archive.error);
    std::vector<std::uint32_t> offsets;
    // Offsets before compaction, against which the object's records are checked after the failure.
    for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) offsets.push_back(e->offset);
    archive.Compact();
    // Cleared right after the failing Compact, so the restore checks, the reads and the second
    // Compact below run without faults.
    TFileStream::plantFaults(nullptr);
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), c.fault);
    // An empty Backup means no copy had to be left behind, since the archive was restored.
    EXPECT_EQ(archive.Backup(), "") << "the archive was restored";
    EXPECT_TRUE(readFile(path("setup.exe")) == original) << "the file changed";
    std::size_t k = 0;
    for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry())
      EXPECT_EQ(e->offset, offsets.at(k++)) << e->name;
    for (const auto& [name, content] : kept) {
      archive.error = false;
      EXPECT_TRUE(read(archive, name) == content) << name;
      EXPECT_FALSE(archive.error) << name;
    }
    archive.Compact();  // without faults it now succeeds
    EXPECT_FALSE(archive.error);
    // Without faults the second Compact succeeds and drops the gaps of the replaced "c.txt" and of
    // "gone", so the file gets shorter.
    EXPECT_LT(readFile(path("setup.exe")).size(), original.size());
  }
}

// A full disk that stays full: even the undoing fails. The caller learns
// where the archive's former bytes are kept.
TEST_F(ResFileTest, CompactionThatCannotUndoItsRewritingKeepsTheCopy) {
  {
    TResFile archive(path("kept.arc"), true);
    add(archive, "b", randomOf(60000, 1), 0);
    add(archive, "a", randomOf(30000, 2), 0);
    // Re-adding "b" leaves its first 60000 bytes as a gap, so compaction has bytes to move.
    add(archive, "b", randomOf(50000, 3), 0);
  }
  const Bytes original = readFile(path("kept.arc"));
  const std::string archivePath = path("kept.arc");
  static std::string planned;
  planned = archivePath;
  // Every stream opened on the archive's path gets the same faults, so the rewriting fails and so
  // does putting the old bytes back.
  TFileStream::plantFaults([](const std::string& file, TFileStream::Mode) {
    return file == planned ? TFileStream::Faults{20000, 1000, -1, 0} : TFileStream::Faults{};
  });
  std::string backup;
  {
    TResFile archive(archivePath, true);
    archive.Compact();
    TFileStream::plantFaults(nullptr);
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Fault(), kFaultWrite);
    // Backup names the file where the archive's earlier bytes were kept. The test reads that file
    // and then removes it.
    backup = archive.Backup();
  }
  ASSERT_NE(backup, "");
  EXPECT_TRUE(readFile(backup) == original) << "the copy holds the archive as it was";
  fs::remove(backup);
}

// Positions are signed 32-bit: an addition that would take the file to
// 2 GiB is refused and the archive stays as it was. A sparse host file
// brings the archive near the limit without writing 2 GiB.
TEST_F(ResFileTest, AdditionsThatWouldReachTwoGibibytesAreRefused) {
  const std::uint64_t hostSize = kNearTheLimit;
  if (!MakeSparseHost("huge.exe")) GTEST_SKIP() << "no room for a sparse 2 GiB file here";
  {
    TResFile archive(path("huge.exe"), true);
    ASSERT_FALSE(archive.error);
    // The 1000 bytes fit in the 200000 bytes left below the limit.
    ASSERT_NE(add(archive, "small", textOf(1000, 1), 0), nullptr);
  }
  const auto sizeBefore = fs::file_size(path("huge.exe"));
  // Reads what lies behind the host's bytes: the archive's data, directory and trailer.
  auto tail = [&] {
    std::ifstream in(path("huge.exe"), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(hostSize));
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const Bytes tailBefore = tail();
  for (std::uint32_t flags : {0u, ADD_COMPRESS, ADD_COMPRESS | ADD_BLOCKSORT}) {
    SCOPED_TRACE(flags);
    TResFile archive(path("huge.exe"), true);
    ASSERT_FALSE(archive.error);
    // 300000 random bytes would carry the file past the signed 32-bit limit. The test expects each
    // flag choice to be refused with the flag raised, leaving no new record.
    EXPECT_EQ(add(archive, "too-much", randomOf(300000, 2), flags), nullptr);
    EXPECT_TRUE(archive.error);
    EXPECT_EQ(archive.Count(), 1);
    EXPECT_EQ(archive.FindEntry("too-much"), nullptr);
  }
  // Refused additions write nothing: neither the size nor the archive's bytes change.
  EXPECT_EQ(fs::file_size(path("huge.exe")), sizeBefore);
  EXPECT_TRUE(tail() == tailBefore);
  TResFile archive(path("huge.exe"), false);
  ASSERT_FALSE(archive.error);
  EXPECT_EQ(read(archive, "small"), textOf(1000, 1));
}

// Compaction gives each record its own copy of shared stored bytes; where
// those copies would carry the archive past 2 GiB it refuses before it
// writes anything.
TEST_F(ResFileTest, CompactionThatWouldReachTwoGibibytesIsRefused) {
  if (!MakeSparseHost("huge.exe")) GTEST_SKIP() << "no room for a sparse 2 GiB file here";
  {
    TResFile archive(path("huge.exe"), true);
    add(archive, "a", randomOf(1000, 1), 0);
    // 300 aliases add records but no stored bytes, so the archive stays below the limit.
    for (int k = 0; k < 300; ++k) ASSERT_NE(archive.AddAlias("copy" + std::to_string(k), "a"), nullptr) << k;
  }
  const auto sizeBefore = fs::file_size(path("huge.exe"));
  TResFile archive(path("huge.exe"), true);
  ASSERT_EQ(archive.Count(), 301);
  // Compaction would give all 301 records a 1000-byte copy each, 301000 bytes against 200000 free.
  // It fails with kFaultTooLarge before writing, so the size is unchanged and "copy299" still
  // reads its shared bytes.
  archive.Compact();
  EXPECT_TRUE(archive.error);
  EXPECT_EQ(archive.Fault(), kFaultTooLarge);
  EXPECT_EQ(fs::file_size(path("huge.exe")), sizeBefore);
  EXPECT_EQ(read(archive, "copy299"), randomOf(1000, 1));
}

}  // namespace
