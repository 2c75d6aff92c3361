// orvel compress and decompress: raw codec streams of whole files, through
// files and through standard input and output, and their exit statuses.
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each reference vector is a pair of files: <name>.bin holds the plain data, and <name>.lz or
// <name>.bs holds its stream for that method.
const std::string kVectors = std::string(ORVEL_TEST_DATA_DIR) + "/codec/";

class CodecCommandTest : public ToolTest {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

// The method is both the --method argument and the extension of the reference stream's file.
struct Vector {
  const char* name;
  const char* method;
};

class CodecVectorTest : public CodecCommandTest, public ::testing::WithParamInterface<Vector> {};

// The streams of the reference implementation, made and undone by the tool.
TEST_P(CodecVectorTest, CompressGivesTheReferenceStreamAndDecompressTheInput) {
  const std::string base = kVectors + GetParam().name;
  const std::string method = GetParam().method;
  // The tool's output must match the reference stream byte for byte, not just decode back to the
  // input.
  ToolRun packed = RunTool({"compress", "--method", method, base + ".bin", Path("out")});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(ReadFile(Path("out")), ReadFile(base + "." + method));
  ToolRun unpacked = RunTool({"decompress", "--method", method, base + "." + method, Path("back")});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(ReadFile(Path("back")), ReadFile(base + ".bin"));
  // For bs only, decompression runs again with --threads 1. The single-threaded path must give the
  // same bytes as the default run.
  if (method == "bs") {
    ToolRun one = RunTool({"decompress", "--method", "bs", "--threads", "1", base + ".bs", Path("one")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(ReadFile(Path("one")), ReadFile(base + ".bin"));
  }
}

// Test names may not contain '-', so the generator turns each '-' into '_'. For example,
// "two-blocks" with "bs" becomes two_blocks_bs.
INSTANTIATE_TEST_SUITE_P(Streams, CodecVectorTest,
                         ::testing::Values(Vector{"abc", "lz"}, Vector{"abc", "bs"},
                                           Vector{"two-blocks", "bs"}, Vector{"mixed-300k", "lz"},
                                           Vector{"lz-window", "lz"}, Vector{"star", "bs"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.name) + "_" + info.param.method;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

// 70000 bytes is more than 65536, so the data does not fit in a 64 KiB buffer; the "tail" makes
// the last bytes differ from the rest.
TEST_F(CodecCommandTest, StandardInputAndOutputWithEitherMethod) {
  Write("in.txt", std::string(70000, 'x') + "tail");
  for (const char* method : {"lz", "bs"}) {
    const std::string m = method;
    // "-" stands for standard input and output. The third argument puts a shell pipe before the
    // tool, which feeds the file in through cat.
    ToolRun run = RunTool({"compress", "--method", m, "-", "-"}, {},
                          "cat " + ShellQuoted(Path("in.txt")) + " |");
    ASSERT_EQ(run.status, 0) << m << ": " << run.err;
    // The compressed stream is written to a file so the second run can pipe it back in the same
    // way.
    Write("stream", run.out);
    ToolRun back = RunTool({"decompress", "--method", m, "-", "-"}, {},
                           "cat " + ShellQuoted(Path("stream")) + " |");
    ASSERT_EQ(back.status, 0) << m << ": " << back.err;
    EXPECT_EQ(back.out, ReadFile(Path("in.txt"))) << m;
  }
}

TEST_F(CodecCommandTest, FailuresNameTheFileAndSetTheStatus) {
  // Six bytes that the bs decoder must reject as damaged, which gives status 1.
  Write("garbage.bs", "ResJ\x01\x02");
  // A match reaching before the start, and a stream cut in its middle (the
  // decoder has handed on output by then).
  Write("before-start.lz", std::string("\x02\x00\xFF\xFF", 4));
  const std::string mixed = ReadFile(kVectors + "mixed-300k.lz");
  // Three quarters of a valid stream: the decoder has already written output when it finds the end
  // missing.
  Write("cut.lz", mixed.substr(0, mixed.size() * 3 / 4));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string mention;
    bool oneLine;  // usage errors add the argument parser's hint line
  } cases[] = {
      {{"compress", "--method", "lz", Path("missing"), Path("o")}, 2, "missing", true},
      {{"decompress", "--method", "bs", Path("missing"), Path("o")}, 2, "missing", true},
      {{"compress", "--method", "zip", Path("garbage.bs"), Path("o")}, 2, "method", false},
      {{"decompress", "--threads", "3", Path("garbage.bs"), Path("o")}, 2, "threads", false},
      {{"decompress", "--method", "bs", Path("garbage.bs"), Path("o")}, 1, "garbage.bs", true},
      {{"decompress", "--method", "lz", Path("before-start.lz"), Path("o")}, 1, "before-start.lz", true},
      {{"decompress", "--method", "lz", Path("cut.lz"), Path("o")}, 1, "cut.lz", true},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.args, dir_);
    // Status 2 covers usage errors and inputs that cannot be opened. Status 1 covers streams that
    // were read and found damaged.
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[3] << ": " << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    if (c.oneLine) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // This holds for every case, including the cut stream, whose output had already been started.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o")) << "no partial output is left";
  }
}

// An output that is not a regular file (here devices, through links in the
// test's folder) is never removed: neither when the input is damaged nor when
// writing fails.
TEST_F(CodecCommandTest, FailedRunsLeaveOutputsThatAreNoRegularFiles) {
  Write("before-start.lz", std::string("\x02\x00\xFF\xFF", 4));
  // /dev/full refuses every write with "no space left on device", so writing through this link
  // fails while /dev/null takes everything.
  std::filesystem::create_symlink("/dev/null", dir_ / "null");
  std::filesystem::create_symlink("/dev/full", dir_ / "full");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string mention;
    const char* link;
  } cases[] = {
      {{"decompress", "--method", "lz", Path("before-start.lz"), Path("null")}, 1, "damaged", "null"},
      {{"decompress", "--method", "lz", kVectors + "mixed-300k.lz", Path("full")}, 2, "cannot write", "full"},
      {{"decompress", "--method", "bs", kVectors + "two-blocks.bs", Path("full")}, 2, "cannot write", "full"},
      {{"compress", "--method", "lz", kVectors + "mixed-300k.bin", Path("full")}, 2, "cannot write", "full"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[3] << ": " << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    // is_symlink does not follow the link, so this checks that the link itself is still there
    // after the failed run.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / c.link)) << c.args[3] << " -> " << c.link;
  }
}

}  // namespace
