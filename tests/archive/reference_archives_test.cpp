// Every reference archive opens with exactly the entries its index lists,
// and every damaged file gives the outcome the index names.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/resfile.h"
#include "platform/sim/sha256.h"

namespace {

// The reference archives and their INDEX.tsv lie under the test data folder fixed when the tests
// are built.
const std::string kDir = std::string(ORVEL_TEST_DATA_DIR) + "/archive/";

// One entry row of the index: the entry's directory record, the SHA-256 of its content and whether
// its CRC check passes.
struct Expected {
  std::string name;
  std::uint32_t offset, packedSize, size, crc;
  std::string time;  // "-": the reader sets the current time
  std::uint32_t flags;
  std::string sha256;
  bool crcOk;
};

// One file row of the index; the entry rows that follow it are attached to the last file row read.
struct FileCase {
  std::string file;
  std::string expect;  // "open" or a damaged outcome
  int count = 0;
  std::vector<Expected> entries;
};

// Turns hex, two digits per byte, into a name, so names holding tabs or bytes above 0x7F survive
// the tab-separated index: "4142" gives "AB". A trailing odd digit is dropped.
std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) out += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  return out;
}

std::vector<FileCase> loadIndex() {
  std::ifstream in(kDir + "INDEX.tsv");
  std::vector<FileCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
    // In an entry row, "entry" is the second field and fields 2 to 10 hold name, offset, packed
    // size, size, CRC (hex), time, flags (hex), SHA-256 and "ok". The row joins the file row read
    // before it.
    if (f.size() >= 2 && f[1] == "entry") {
      Expected e{unhex(f[2]),
                 static_cast<std::uint32_t>(std::stoul(f[3])),
                 static_cast<std::uint32_t>(std::stoul(f[4])),
                 static_cast<std::uint32_t>(std::stoul(f[5])),
                 static_cast<std::uint32_t>(std::stoul(f[6], nullptr, 16)),
                 f[7],
                 static_cast<std::uint32_t>(std::stoul(f[8], nullptr, 16)),
                 f[9],
                 f[10] == "ok"};
      cases.back().entries.push_back(e);
    } else if (f.size() >= 2) {
      FileCase c{f[0], f[1], 0, {}};
      // Only an "open" row carries the expected entry count, in its third field; other rows keep
      // 0.
      if (f[1] == "open") c.count = std::stoi(f[2]);
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(ReferenceArchives, OpenWithTheListedEntries) {
  std::vector<FileCase> cases = loadIndex();
  // An index that cannot be read yields no rows, and then every loop below would pass without
  // checking anything; the minimum of 20 catches that.
  ASSERT_GE(cases.size(), 20u);
  int opened = 0;
  for (const FileCase& c : cases) {
    if (c.expect != "open") continue;
    SCOPED_TRACE(c.file);
    // Entries whose time is "-" get the time of reading, so the clock is sampled on both sides of
    // the open to bound it.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    TResFile archive(kDir + c.file, false);
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_FALSE(archive.error);
    ASSERT_EQ(archive.Count(), c.count);
    std::size_t k = 0;
    for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry(), ++k) {
      ASSERT_LT(k, c.entries.size());
      const Expected& x = c.entries[k];
      SCOPED_TRACE(x.name);
      EXPECT_EQ(e->name, x.name);
      EXPECT_EQ(e->offset, x.offset);
      EXPECT_EQ(e->packedSize, x.packedSize);
      EXPECT_EQ(e->size, x.size);
      EXPECT_EQ(e->crc, x.crc);
      EXPECT_EQ(e->flags, x.flags);
      if (x.time == "-") {
        EXPECT_GE(e->time, before);
        EXPECT_LE(e->time, after);
      } else {
        EXPECT_EQ(e->time, static_cast<std::uint32_t>(std::stoul(x.time)));
      }
      // Cleared before each read, so that the flag seen afterwards belongs to this entry alone.
      archive.error = false;
      // 0xDEAD shows whether ReadEntry writes the size at all.
      std::uint32_t size = 0xDEAD;
      auto bytes = archive.ReadEntry(e->name, true, &size);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(size, x.size);
      // The buffer holds one byte beyond size, and that byte must be a terminating zero.
      EXPECT_EQ(bytes[size], 0);
      EXPECT_EQ(archive.error, !x.crcOk);
      EXPECT_EQ(orvel::sim::sha256Hex({bytes.get(), size}), x.sha256);
      // The stream gives the same bytes and the same verdict.
      std::vector<std::uint8_t> streamed;
      TVectorSink sink(streamed);
      archive.error = false;
      // ReadEntryTo gives the CRC verdict as its result as well as through error.
      EXPECT_EQ(archive.ReadEntryTo(*e, sink), x.crcOk);
      EXPECT_EQ(archive.error, !x.crcOk);
      EXPECT_EQ(orvel::sim::sha256Hex(streamed), x.sha256);
    }
    EXPECT_EQ(k, c.entries.size());
    ++opened;
  }
  // At least 12 archives must actually have been opened and walked.
  EXPECT_GE(opened, 12);
}

// Damaged files: no archive at all, an archive that cannot be opened, or an
// entry whose reading is flagged. None of them may crash or leave entries
// behind from a directory that was refused.
TEST(ReferenceArchives, DamagedFilesGiveTheirOutcome) {
  int checked = 0;
  for (const FileCase& c : loadIndex()) {
    // rfind at position 0 is a prefix test: only files under damaged/ are checked here.
    if (c.file.rfind("damaged/", 0) != 0) continue;
    SCOPED_TRACE(c.file);
    TResFile archive(kDir + c.file, false);
    if (c.expect == "no-archive" || c.expect == "open-fails") {
      EXPECT_TRUE(archive.error);
      EXPECT_EQ(archive.Count(), 0);
      EXPECT_EQ(archive.FirstEntry(), nullptr);
    } else {
      const std::string crcFails = "-crc-fails";
      // An expectation ending in "-crc-fails" names an entry whose CRC alone is wrong; any other
      // expectation loses its last six characters to leave the entry's name. For example,
      // "setup.ini-crc-fails" gives setup.ini with onlyCrc set.
      const bool onlyCrc = c.expect.size() > crcFails.size() &&
                           c.expect.compare(c.expect.size() - crcFails.size(), crcFails.size(), crcFails) == 0;
      const std::string name = c.expect.substr(0, c.expect.size() - (onlyCrc ? crcFails.size() : 6));
      ASSERT_FALSE(archive.error);
      ASSERT_NE(archive.FindEntry(name), nullptr);
      // The other entries read cleanly.
      for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
        archive.error = false;
        std::uint32_t size = 0;
        auto bytes = archive.ReadEntry(e->name, true, &size);
        std::vector<std::uint8_t> streamed;
        TVectorSink sink(streamed);
        // The damaged entry must fail the stream and every other entry must succeed; error is
        // checked below after both reads.
        EXPECT_EQ(archive.ReadEntryTo(*e, sink), e->name != name) << e->name;
        if (e->name == name) {
          EXPECT_TRUE(archive.error) << "the damage went unnoticed";
          EXPECT_FALSE(archive.Fault().empty()) << "no reason given";
          if (onlyCrc) {
            EXPECT_TRUE(bytes) << "a CRC mismatch still hands the bytes out";
            EXPECT_EQ(archive.Fault(), "CRC mismatch");
          }
        } else {
          EXPECT_FALSE(archive.error) << e->name;
        }
      }
    }
    ++checked;
  }
  // At least 11 damaged files must have been met.
  EXPECT_GE(checked, 11);
}

// A writable open of a file without an archive starts a new one behind its
// bytes; one of a file whose archive is damaged refuses to write.
TEST(ReferenceArchives, WritableOpenOfDamagedFiles) {
  for (const char* file : {"damaged/bad-dir-magic.arc", "damaged/dir-raw-size-wrong.arc"}) {
    SCOPED_TRACE(file);
    // Each file is copied first, so that a writable open can never change the reference itself.
    const std::string copy = testing::TempDir() + "orvel-damaged-copy.arc";
    {
      std::ifstream in(kDir + file, std::ios::binary);
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    std::ifstream before(copy, std::ios::binary);
    // The copy's bytes before the open, for comparing once the archive is gone.
    std::string original((std::istreambuf_iterator<char>(before)), {});
    before.close();
    {
      // The archive is destroyed at the closing brace, before the file is read back, so any write
      // made on close would also show.
      TResFile archive(copy, true);
      EXPECT_TRUE(archive.error);
      const std::uint8_t data[] = {1, 2, 3};
      TMemorySource source(data, sizeof data);
      // Cleared, so that the refused AddEntry must set the flag again.
      archive.error = false;
      EXPECT_EQ(archive.AddEntry(source, "new", 0), nullptr);
      EXPECT_TRUE(archive.error);
    }
    std::ifstream after(copy, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(after)), {});
    after.close();
    EXPECT_TRUE(now == original) << "a damaged archive was written to";
    std::remove(copy.c_str());
  }
}

}  // namespace
