// Damaged input through every verb that reads it: the exact standard error
// and exit status, and no "error.lst" left in the current folder.
#include "tests/tools/demo_fixture.h"
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folder of the prebuilt damaged archives; it ends in a slash so that a file name can be appended
// directly.
const std::string kDamaged = std::string(ORVEL_TEST_DATA_DIR) + "/archive/damaged/";

class DamagedInputTest : public ToolTest {
 protected:
  // Runs the tool in this test's own folder, so relative names such as demo.arc, out and
  // report.json resolve there.
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir_); }

  // Packs the demo from kDemoFolder, where DemoAddArgs' relative names resolve, into this test's
  // folder, then damages demo.exe and readme.txt.
  void DamagedDemo() {
    ASSERT_EQ(RunTool(DemoAddArgs((dir_ / "demo.arc").string()), kDemoFolder).status, 0);
    DamageDemo(dir_ / "demo.arc");
  }
};

TEST_F(DamagedInputTest, EachVerbNamesWhatIsDamagedAndExitsWithOne) {
  DamagedDemo();
  // A four-byte file that the decompress case expects to be read as a stream that ends too early.
  Write("cut.bs", "ResB");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string bs = kDamaged + "corrupt-bs-text.arc";
  const std::string lz = kDamaged + "corrupt-lz-big.arc";
  const std::string crc = kDamaged + "crc-mismatch-logo.arc";
  // Each case holds the whole expected standard error; the demo.arc cases expect one line per
  // damaged entry, demo.exe before readme.txt, and both extract cases write into out.
  const Case cases[] = {
      {{"test", bs}, "orvel test: " + bs + ": text.txt: damaged (Damaged block)\n"},
      {{"test", lz}, "orvel test: " + lz + ": data/big.bin: damaged (Match before the start of the data)\n"},
      {{"test", crc}, "orvel test: " + crc + ": logo.bmp: damaged (CRC mismatch)\n"},
      {{"test", "demo.arc"},
       "orvel test: demo.arc: demo.exe: damaged (CRC mismatch)\n"
       "orvel test: demo.arc: readme.txt: damaged (CRC mismatch)\n"},
      {{"extract", bs, "-C", "out"},
       "orvel extract: " + bs + ": text.txt: damaged (Damaged block), not written\n"},
      {{"extract", "demo.arc", "-C", "out"},
       "orvel extract: demo.arc: demo.exe: damaged (CRC mismatch), not written\n"
       "orvel extract: demo.arc: readme.txt: damaged (CRC mismatch), not written\n"},
      {{"simulate", "demo.arc", "--report", "report.json"},
       "orvel simulate: demo.arc: the payload is damaged, nothing was installed; damaged: demo.exe\n"},
      {{"decompress", "cut.bs", "out.bin"}, "orvel decompress: cut.bs: damaged stream (Compressed stream EOF)\n"},
      {{"list", kDamaged + "dir-raw-size-wrong.arc"},
       "orvel list: " + kDamaged + "dir-raw-size-wrong.arc: holds no readable archive\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ToolRun run = Run(c.args);
    // Every verb reports damage with status 1, and error.lst is checked after each run so the
    // trace names the verb that left it.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "error.lst"));
  }
  // The good entries were written.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "uninst.exe"));
  // demo.exe, being damaged, is not written at all.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "demo.exe"));
}

}  // namespace
