// orvel add, list, extract, test, rm and compact: output bytes, archives
// written and exit statuses of the built tool.
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reference archives are named by appending a file name straight onto this path, so it keeps its
// trailing slash.
const std::string kArchives = std::string(ORVEL_TEST_DATA_DIR) + "/archive/";

// Every run goes through Run, so each archive written here records the same fixed time unless a
// test passes another epoch.
class ArchiveCommandTest : public ToolTest {
 protected:
  // Runs orvel in the test folder with a fixed SOURCE_DATE_EPOCH.
  ToolRun Run(const std::vector<std::string>& args, const std::string& epoch = "1700000000") {
    // An empty epoch still sets SOURCE_DATE_EPOCH, to nothing; the time-stamp test shows the tool
    // then records the file's modification time instead.
    return RunTool(args, dir_, "SOURCE_DATE_EPOCH=" + epoch);
  }
};

// The --tsv fields are name, offset, packed size, size, CRC, time and flags. Entries are stored in
// the order given, so sub/abc.txt (3 bytes) sits at offset 0 and a.txt at offset 3, while the
// listing sorts by name.
TEST_F(ArchiveCommandTest, AddThenListAsTsvAndTable) {
  Write("a.txt", "hello\n");
  Write("sub/abc.txt", "abc");
  ToolRun add = Run({"add", "x.arc", "sub/abc.txt", "a.txt", "--method", "store"});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.err, "") << "no progress bar when standard error is not a terminal";
  ToolRun tsv = Run({"list", "--tsv", "x.arc"});
  EXPECT_EQ(tsv.status, 0);
  EXPECT_EQ(tsv.out,
            "a.txt\t3\t6\t6\t19e442c5\t1700000000\t0x0\n"
            "sub/abc.txt\t0\t3\t3\t5afa2a22\t1700000000\t0x0\n");
  ToolRun table = Run({"list", "x.arc"});
  EXPECT_EQ(table.status, 0);
  // The last line of the table sums every column: 6 + 3 = 9 bytes, both stored, so packed equals
  // size at 100.0%.
  EXPECT_EQ(table.out,
            "      Size     Packed   Ratio CRC      Method Flags      Time (UTC)           Name\n"
            "         6          6  100.0% 19e442c5 store  0x0        2023-11-14 22:13:20  a.txt\n"
            "         3          3  100.0% 5afa2a22 store  0x0        2023-11-14 22:13:20  sub/abc.txt\n"
            "         9          9  100.0%  2 entries\n");
}

// Ratio is packed over size: 2294 / 5000 = 45.9%, and the totals give 2394 / 5100 = 46.9%. Flags
// are printed in hex even when they are unusual values such as 0xfffffff0.
TEST_F(ArchiveCommandTest, ListShowsMethodsFlagsAndTimesOfAReferenceArchive) {
  ToolRun table = Run({"list", kArchives + "v5-flags.arc"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out,
            "      Size     Packed   Ratio CRC      Method Flags      Time (UTC)           Name\n"
            "      5000       2294   45.9% 81afb259 bs     0xd        1970-01-01 00:00:00  flags-0d\n"
            "       100        100  100.0% 0cfc2d15 store  0xfffffff0 1970-01-01 00:00:00  flags-high-bits\n"
            "      5100       2394   46.9%  2 entries\n");
}

// Elsewhere lz alone gives flags 0x1 and bs gives 0x5, so the 0x3 checked here is lz plus the bit
// that --user-flag sets.
TEST_F(ArchiveCommandTest, NameUserFlagMethodsAndTimeStamps) {
  Write("doc.txt", std::string(5000, 'x'));
  EXPECT_EQ(Run({"add", "x.arc", "doc.txt", "--name", "Orvel.ini", "--user-flag", "--method", "lz"}).status, 0);
  EXPECT_EQ(Run({"add", "x.arc", "doc.txt", "--name", "bs.txt", "--method", "bs"}, "").status, 0);
  ToolRun tsv = Run({"list", "--tsv", "x.arc"});
  std::istringstream lines(tsv.out);
  std::string bs, ini;
  // The comparison is by byte value, and an uppercase letter has a lower code than any lowercase
  // one.
  std::getline(lines, ini);  // "Orvel.ini" sorts before "bs.txt"
  std::getline(lines, bs);
  EXPECT_EQ(ini.substr(0, 10), "Orvel.ini\t");
  EXPECT_NE(ini.find("\t1700000000\t0x3"), std::string::npos) << ini;
  // Without SOURCE_DATE_EPOCH the file's modification time is recorded.
  const auto mtime = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(fs::last_write_time(dir_ / "doc.txt")).time_since_epoch())
          .count());
  EXPECT_NE(bs.find("\t" + mtime + "\t0x5"), std::string::npos) << bs;

  // Usage mistakes end with status 2: two inputs with one --name, an unknown method, and an epoch
  // that is not a number.
  ToolRun twoNames = Run({"add", "x.arc", "doc.txt", "doc.txt", "--name", "n"});
  EXPECT_EQ(twoNames.status, 2);
  EXPECT_NE(twoNames.err.find("--name"), std::string::npos);
  EXPECT_EQ(Run({"add", "x.arc", "doc.txt", "--method", "zip"}).status, 2);
  ToolRun badEpoch = Run({"add", "x.arc", "doc.txt"}, "soon");
  EXPECT_EQ(badEpoch.status, 2);
  EXPECT_NE(badEpoch.err.find("SOURCE_DATE_EPOCH"), std::string::npos);
}

// Packing runs on several threads, appending in the order given: the
// archive is the same for every -j.
TEST_F(ArchiveCommandTest, ParallelAddingGivesTheSameArchive) {
  // The fixed seed makes the twelve files the same on every run. Sizes stay below 60000, and every
  // third file draws from 26 letters while the others draw from 4, so the files pack differently.
  std::mt19937 rng(3);
  std::vector<std::string> files;
  for (int k = 0; k < 12; ++k) {
    std::string content;
    const std::size_t size = rng() % 60000;
    for (std::size_t i = 0; i < size; ++i) content += static_cast<char>('a' + rng() % (k % 3 == 0 ? 26 : 4));
    files.push_back("f" + std::to_string(k) + ".dat");
    Write(files.back(), content);
  }
  for (const char* method : {"lz", "bs", "store"}) {
    SCOPED_TRACE(method);
    std::string first;
    for (const char* jobs : {"1", "2", "5"}) {
      // The archive is removed first because add appends to one that already exists.
      fs::remove(dir_ / "p.arc");
      std::vector<std::string> args = {"add", "p.arc", "--method", method, "-j", jobs};
      args.insert(args.end(), files.begin(), files.end());
      ASSERT_EQ(Run(args).status, 0);
      const std::string archive = ReadFile(dir_ / "p.arc");
      // The archive from -j 1 becomes the reference, and the -j 2 and -j 5 archives must match it
      // byte for byte.
      if (first.empty()) first = archive;
      EXPECT_TRUE(archive == first) << "-j " << jobs << " differs";
    }
    // Only the last archive built for each method (-j 5) is checked for intact entries.
    EXPECT_EQ(Run({"test", "p.arc"}).status, 0);
  }
}

// Adding to a file that is not yet an archive keeps its bytes in front. Offsets in the listing
// count from the payload start, so the entry still shows offset 0.
TEST_F(ArchiveCommandTest, AnArchiveGoesBehindHostBytes) {
  const std::string host(3000, '\x90');
  Write("setup.exe", host);
  Write("payload.txt", "payload");
  ASSERT_EQ(Run({"add", "setup.exe", "payload.txt"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "setup.exe").substr(0, host.size()), host);
  ToolRun tsv = Run({"list", "--tsv", "setup.exe"});
  EXPECT_EQ(tsv.out.substr(0, 14), "payload.txt\t0\t");
  ASSERT_EQ(Run({"extract", "setup.exe", "-C", "out"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out" / "payload.txt"), "payload");
}

TEST_F(ArchiveCommandTest, ExtractMakesFoldersAndRefusesEscapingNames) {
  Write("f", "content");
  // A backslash is taken as a folder separator, so win\style.txt lands in out/win/style.txt. Names
  // that climb out of the target, are absolute, carry a drive or end in a slash are refused.
  for (const char* name : {"plain.txt", "dir/sub/deep.txt", "win\\style.txt", "../evil.txt",
                           "/abs.txt", "C:\\drive.txt", "dir/../../up.txt", "ends/"}) {
    ASSERT_EQ(Run({"add", "x.arc", "f", "--name", name}).status, 0) << name;
  }
  ToolRun run = Run({"extract", "x.arc", "-C", "out"});
  // Refused names make the status 1, yet every acceptable entry is still extracted.
  EXPECT_EQ(run.status, 1);
  for (const char* refused : {"../evil.txt", "/abs.txt", "C:\\drive.txt", "dir/../../up.txt", "ends/"})
    EXPECT_NE(run.err.find(std::string("\"") + refused + "\""), std::string::npos) << refused;
  EXPECT_EQ(ReadFile(dir_ / "out/plain.txt"), "content");
  EXPECT_EQ(ReadFile(dir_ / "out/dir/sub/deep.txt"), "content");
  EXPECT_EQ(ReadFile(dir_ / "out/win/style.txt"), "content");
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));

  // A name that matches no entry gives status 2. Only the entries that are named are extracted, so
  // no dir folder appears.
  ToolRun some = Run({"extract", "x.arc", "plain.txt", "missing", "-C", "two"});
  EXPECT_EQ(some.status, 2);
  EXPECT_NE(some.err.find("missing: no such entry"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "two/plain.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "two/dir"));
}

// An intact archive produces no output on standard error. Each damaged archive produces exactly
// one line, and that line names the damaged entry.
TEST_F(ArchiveCommandTest, TestReportsEachDamagedEntry) {
  ToolRun good = Run({"test", kArchives + "v5-compacted.exe"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.err, "");
  struct Case {
    const char* file;
    const char* entry;
  };
  for (const Case& c : {Case{"damaged/crc-mismatch-logo.arc", "logo.bmp"},
                        Case{"damaged/corrupt-lz-big.arc", "data/big.bin"}}) {
    SCOPED_TRACE(c.file);
    ToolRun bad = Run({"test", kArchives + c.file});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(c.entry), std::string::npos) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  }
}

// A directory whose block-sorting stream runs out in the middle: the archive
// cannot be read, said in one line with status 1.
TEST_F(ArchiveCommandTest, ADamagedDirectoryStreamEndsWithOneLine) {
  // The length is given explicitly because the bytes contain zeros, which would otherwise end the
  // string early.
  const std::string bytes(
      "\x61\x62\x63\x61\x62\x63\x61\x62\x63\x20\x68\x65\x6c\x6c\x6f\x2d\x00\x7a\xff\xf8\x18\x31\x01\x00"
      "\x00\x52\x65\x73\x4a\x7f\xff\xff\xfe\xe4\x43\xae\x78\x1f\xf3\x7b\xdc\xf3\x10\x26\x00\x69\x78\x35"
      "\x30\x54\x00\x00\x00\x03\x00\x00\x00\x52\x65\x73\x4a\x7f\xff\xff\xe5\xd7\xbb\x1d\x53\xb3\xc4\x8a"
      "\x61\xcb\x00\xea\xbd\x2b\x28\x6d\xa3\xe9\xb0\x81\xe7\x6c\x9c\x8f\xe8\xd5\x60\x72\xc7\x29\x86\x56"
      "\x13\x03\xce\x47\x81\x9a\xc5\x35\xea\xaa\x00\x58\x05\x40\xaa\x00\x73\x52\x42\x56\x2d\x00\x00\x00"
      "\xad\xff\xff\xff\x05\x03\x00\x00",
      128);
  Write("broken.arc", bytes);
  for (const char* verb : {"list", "test", "extract"}) {
    SCOPED_TRACE(verb);
    ToolRun run = Run({verb, "broken.arc", "-C", "out"});
    if (std::string(verb) != "extract") run = Run({verb, "broken.arc"});
    EXPECT_EQ(run.status, 1);
    // Every verb gives the same wording, naming the verb and the file.
    EXPECT_EQ(run.err, std::string("orvel ") + verb + ": broken.arc: holds no readable archive\n");
  }
}

// With store, a takes offsets 0 to 9999 and b starts at 10000. Removing a leaves b at 10000, and
// only compact moves it to 0.
TEST_F(ArchiveCommandTest, RemoveThenCompact) {
  Write("a", std::string(10000, 'a'));
  Write("b", std::string(20000, 'b'));
  ASSERT_EQ(Run({"add", "x.arc", "a", "b", "--method", "store"}).status, 0);
  const auto full = fs::file_size(dir_ / "x.arc");
  // If one name is missing, rm reports it with status 2 and removes nothing, so a is still listed
  // first.
  ToolRun missing = Run({"rm", "x.arc", "a", "nope"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("nope"), std::string::npos);
  EXPECT_EQ(Run({"list", "--tsv", "x.arc"}).out.substr(0, 2), "a\t") << "nothing removed";
  ASSERT_EQ(Run({"rm", "x.arc", "a"}).status, 0);
  const std::string left = Run({"list", "--tsv", "x.arc"}).out;
  EXPECT_EQ(left.substr(0, 20), "b\t10000\t20000\t20000\t") << "the gap stays until compact";
  EXPECT_EQ(std::count(left.begin(), left.end(), '\n'), 1);
  ASSERT_EQ(Run({"compact", "x.arc"}).status, 0);
  ToolRun after = Run({"list", "--tsv", "x.arc"});
  // This prefix of "20000" confirms that b now starts at offset 0.
  EXPECT_EQ(after.out.substr(0, 8), "b\t0\t2000");
  // Dropping the 10000-byte gap must shrink the file by more than 9000 bytes.
  EXPECT_LT(fs::file_size(dir_ / "x.arc"), full - 9000);
  ASSERT_EQ(Run({"extract", "x.arc", "-C", "out"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out/b"), std::string(20000, 'b'));
}

// A compaction that fails says whether the archive is as it was. The file
// system's own faults: no temporary folder, and a file-size limit (a disk that is full for the archive's part of the
// file) that refuses the rewriting and its undoing alike.
TEST_F(ArchiveCommandTest, FailedCompactionSaysWhatBecameOfTheArchive) {
  // Random bytes keep the stored sizes exact. Adding b a second time stores new bytes for it and
  // leaves the old ones as a gap that compact has to remove.
  std::mt19937 rng(7);
  std::string noise(60000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  Write("a", noise.substr(0, 20000));
  Write("b", noise.substr(20000));
  Write("host.exe", std::string(400000, 'h'));
  ASSERT_EQ(Run({"add", "host.exe", "b", "a", "--method", "store"}).status, 0);
  ASSERT_EQ(Run({"add", "host.exe", "b", "--method", "store"}).status, 0);  // a gap
  const std::string original = ReadFile(dir_ / "host.exe");

  // A TMPDIR that does not exist makes it impossible to create the temporary copy, so the run
  // fails before the archive is touched.
  const ToolRun noTemporary =
      RunTool({"compact", "host.exe"}, dir_, "TMPDIR=" + (dir_ / "no-such-folder").string());
  EXPECT_EQ(noTemporary.err,
            "orvel compact: host.exe: compaction failed (Cannot write a temporary file); the archive is "
            "unchanged\n");
  EXPECT_EQ(noTemporary.status, 2);
  EXPECT_TRUE(ReadFile(dir_ / "host.exe") == original) << "the file changed";

  // The limit (200 blocks: 100 or 200 KiB, as the shell counts them) lies
  // above the temporary copy's size and below the archive's part of the
  // file, so only the rewriting and its undoing are refused.
  const ToolRun full = RunTool({"compact", "host.exe"}, dir_,
                               "export TMPDIR=" + ShellQuoted(dir_.string()) + " && trap '' XFSZ && ulimit -f 200 &&");
  const std::string lead =
      "orvel compact: host.exe: compaction failed (Cannot write the archive); the archive could not be "
      "restored: its bytes from the payload start on are kept in ";
  ASSERT_EQ(full.err.substr(0, lead.size()), lead);
  EXPECT_EQ(full.status, 2);
  // The path of the kept copy is whatever follows the lead text, minus the final newline. It lies
  // in TMPDIR, which is the test folder here.
  const std::string kept = full.err.substr(lead.size(), full.err.size() - lead.size() - 1);
  EXPECT_EQ(fs::path(kept).parent_path(), dir_);
  EXPECT_TRUE(ReadFile(kept) == original.substr(400000)) << "the copy holds the archive as it was";
  // The 400000 host bytes come before the payload, so the limit never stops them from being
  // written.
  EXPECT_EQ(ReadFile(dir_ / "host.exe").substr(0, 400000), std::string(400000, 'h'));
}

// Missing files and usage mistakes give status 2, while files that hold no readable archive or a
// damaged one give status 1. Each message names the file or argument involved.
TEST_F(ArchiveCommandTest, ExitStatusesAndMessagesNameTheFile) {
  Write("plain.txt", "not an archive");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {{"list", "missing.arc"}, 2, "missing.arc"},
      {{"list", "plain.txt"}, 1, "plain.txt"},
      {{"test", kArchives + "damaged/dir-count-too-big.arc"}, 1, "dir-count-too-big.arc"},
      {{"extract", kArchives + "damaged/bad-dir-magic.arc"}, 1, "bad-dir-magic.arc"},
      {{"compact", "plain.txt"}, 1, "plain.txt"},
      {{"rm", "missing.arc", "x"}, 2, "missing.arc"},
      {{"add", "x.arc", "no-such-input"}, 2, "no-such-input"},
      {{"list"}, 2, "ARCHIVE"},
  };
  for (const Case& c : cases) {
    // Cases that have only one argument are labelled with the verb alone.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
  }
  // A non-archive given to compact is left unchanged.
  EXPECT_EQ(ReadFile(dir_ / "plain.txt"), "not an archive") << "compact left a non-archive alone";
  // The add whose input is missing must not leave an empty archive behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.arc")) << "a failed add creates no archive";
  // Help for each verb goes to standard output and exits with status 0.
  for (const char* verb : {"add", "list", "extract", "test", "rm", "compact"}) {
    ToolRun help = Run({verb, "--help"});
    EXPECT_EQ(help.status, 0) << verb;
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << verb;
  }
}

}  // namespace
