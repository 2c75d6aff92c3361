// One meaning per exit status whatever the verb: 0 done; 1 the input was read
// and found wanting (damaged, not a setup, a product with errors, an
// installation that did not complete, and for `ini` a key that is absent);
// 2 the command line or a file that cannot be reached, read or written.
// Every verb runs through one table; a status is never anything else.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/demo_fixture.h"
#include "tests/tools/product_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kArchives = std::string(ORVEL_TEST_DATA_DIR) + "/archive/";

class ExitStatusTest : public ProductTest {
 protected:
  void SetUp() override {
    ProductTest::SetUp();
    WriteGoodProduct();
    WriteGoodProduct("broken");
    Edit("broken/Orvel.ini", "Main executable=0", "Main executable=7");
    Write("plain.txt", "not an archive");
    Write("settings.ini", "[General]\r\nName=Tiny\r\n");
    fs::create_directories(dir_ / "folder");
    fs::copy_file(kArchives + "v5-plain.arc", dir_ / "good.arc");
    fs::copy_file(kArchives + "v5-plain.arc", dir_ / "shrink.arc");
    fs::copy_file(kArchives + "damaged/crc-mismatch-logo.arc", dir_ / "damaged.arc");
    Pack("demo.arc", {});
    Pack("incomplete.arc", {"readme.txt"});
    ASSERT_EQ(Run({"compress", "plain.txt", "plain.bs"}).status, 0);
    Write("cut.bs", ReadFile(dir_ / "plain.bs").substr(0, 6));
  }
  void Pack(const std::string& archive, const std::vector<std::string>& skip) {
    ASSERT_EQ(RunTool(DemoAddArgs((dir_ / archive).string(), skip), kDemoFolder).status, 0);
  }
  // The first entry of good.arc, for verbs that name one.
  std::string FirstEntry() {
    const std::string tsv = Run({"list", "--tsv", "good.arc"}).out;
    return tsv.substr(0, tsv.find('\t'));
  }
};

struct StatusCase {
  std::vector<std::string> args;  // "ENTRY" stands for an entry of good.arc
  int status;
};

TEST_F(ExitStatusTest, EveryVerbGivesOneMeaningToEachStatus) {
  const std::string stub = ORVEL_TEST_STUB;
  std::vector<StatusCase> cases = {
      {{}, 2},
      {{"no-such-verb"}, 2},
      {{"--help"}, 0},
      {{"list", "good.arc"}, 0},
      {{"list", "plain.txt"}, 1},
      {{"list", kArchives + "damaged/dir-raw-size-wrong.arc"}, 1},
      {{"list", "missing.arc"}, 2},
      {{"list", "folder"}, 2},
      {{"list", "good.arc", "--no-such-option"}, 2},
      {{"add", "new.arc", "plain.txt"}, 0},
      {{"add", "damaged-dir.arc", "plain.txt"}, 1},
      {{"add", "new2.arc", "missing.txt"}, 2},
      {{"rm", "shrink.arc", "ENTRY"}, 0},
      {{"rm", "plain.txt", "ENTRY"}, 1},
      {{"rm", "good.arc", "no-such-entry"}, 2},
      {{"rm", "missing.arc", "ENTRY"}, 2},
      {{"extract", "good.arc", "-C", "out"}, 0},
      {{"extract", "damaged.arc", "-C", "out2"}, 1},
      {{"extract", "good.arc", "no-such-entry", "-C", "out3"}, 2},
      {{"test", "good.arc"}, 0},
      {{"test", "damaged.arc"}, 1},
      {{"test", "missing.arc"}, 2},
      {{"compact", "good.arc"}, 0},
      {{"compact", "plain.txt"}, 1},
      {{"compact", "missing.arc"}, 2},
      {{"ini", "settings.ini", "General", "Name"}, 0},
      {{"ini", "settings.ini", "General", "Absent"}, 1},
      {{"ini", "missing.ini", "General", "Name"}, 2},
      {{"ini", "settings.ini", "General", "Name", "--type", "colour"}, 2},
      {{"compress", "plain.txt", "again.bs"}, 0},
      {{"compress", "missing.txt", "x.bs"}, 2},
      {{"decompress", "plain.bs", "plain.out"}, 0},
      {{"decompress", "cut.bs", "cut.out"}, 1},
      {{"decompress", "missing.bs", "x.out"}, 2},
      {{"check", "product"}, 0},
      {{"check", "broken"}, 1},
      {{"check", "plain.txt"}, 1},
      {{"check", "demo.arc"}, 0},
      {{"check", "missing"}, 2},
      {{"simulate", "demo.arc"}, 0},
      {{"simulate", "incomplete.arc"}, 1},
      {{"simulate", "plain.txt"}, 1},
      {{"simulate", "missing.arc"}, 2},
      {{"simulate", "demo.arc", "--options", "coffee"}, 2},
      {{"build", "broken", "-o", "Broken.exe", "--stub", "plain.txt"}, 1},
      {{"build", "missing", "-o", "Missing.exe"}, 2},
      {{"build", "product", "-o", "no-folder/Setup.exe", "--stub", "plain.txt"}, 2},
  };
  if (!stub.empty()) {
    cases.push_back({{"build", "product", "-o", "Setup.exe", "--stub", stub}, 0});
    cases.push_back({{"check", "Setup.exe"}, 0});
  }
  fs::copy_file(kArchives + "damaged/dir-raw-size-wrong.arc", dir_ / "damaged-dir.arc");
  const std::string entry = FirstEntry();
  ASSERT_FALSE(entry.empty());
  for (StatusCase& c : cases) {
    std::string line;
    for (std::string& a : c.args) {
      if (a == "ENTRY") a = entry;
      line += a + " ";
    }
    SCOPED_TRACE(line);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // A failure says why (but "absent" is an answer, as grep gives it);
    // success says nothing on standard error.
    if (c.status == 2 || (c.status == 1 && c.args[0] != "ini")) {
      EXPECT_NE(run.err, "");
    }
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
