// Damaged input through every verb that reads it: the exact standard error
// and exit status, and no "error.lst" left in the current folder.
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kDamaged = std::string(ORVEL_TEST_DATA_DIR) + "/archive/damaged/";
const fs::path kDemo = fs::path(ORVEL_TEST_DATA_DIR) / ".." / ".." / "examples" / "demo";

class DamagedInputTest : public ToolTest {
 protected:
  ToolRun Run(const std::vector<std::string>& args) { return RunTool(args, dir_); }

  // The example product packed with LZ, then one byte of demo.exe and one of
  // readme.txt flipped (offsets from the packed layout, which is fixed).
  void DamagedDemo() {
    std::vector<std::string> args = {"add", (dir_ / "demo.arc").string(), "--method", "lz", "-q"};
    for (const char* f : {"Orvel.ini", "English.clg", "Russian.clg", "logo.bmp", "demo.exe",
                          "readme.txt", "langs/english.lng", "uninst.exe"})
      args.push_back(f);
    ASSERT_EQ(RunTool(args, kDemo).status, 0);
    std::fstream file(dir_ / "demo.arc", std::ios::in | std::ios::out | std::ios::binary);
    for (std::streamoff at : {1448 + 20, 1502 + 30}) {  // demo.exe, readme.txt
      file.seekg(at);
      const char c = static_cast<char>(file.get());
      file.seekp(at);
      file.put(static_cast<char>(c ^ 0x5A));
    }
  }
};

TEST_F(DamagedInputTest, EachVerbNamesWhatIsDamagedAndExitsWithOne) {
  DamagedDemo();
  Write("cut.bs", "ResB");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string bs = kDamaged + "corrupt-bs-text.arc";
  const std::string lz = kDamaged + "corrupt-lz-big.arc";
  const std::string crc = kDamaged + "crc-mismatch-logo.arc";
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
       "orvel simulate: demo.arc: the payload is damaged, nothing was installed; damaged: demo.exe "
       "readme.txt\n"},
      {{"decompress", "cut.bs", "out.bin"}, "orvel decompress: cut.bs: damaged stream (Compressed stream EOF)\n"},
      {{"list", kDamaged + "dir-raw-size-wrong.arc"},
       "orvel list: " + kDamaged + "dir-raw-size-wrong.arc: holds no readable archive\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "error.lst"));
  }
  // The good entries were written; the simulated setup wrote its report.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "uninst.exe"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "demo.exe"));
  const std::string report = ReadFile(dir_ / "report.json");
  EXPECT_NE(report.find("\"damaged\": [\"demo.exe\", \"readme.txt\"]"), std::string::npos) << report;
  EXPECT_NE(report.find("\"files\": []"), std::string::npos) << report;
}

}  // namespace
