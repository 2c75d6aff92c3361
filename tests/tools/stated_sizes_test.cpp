// An archive whose directory states sizes that its stored bytes cannot give:
// every verb that reads entries calls such an entry damaged, with the usual
// message and exit status, and the process's peak memory stays small (it
// used to allocate, and fill, the stated size).
#include "tests/tools/tool_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/resfile.h"
#include "tests/support/recorded_size.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(ORVEL_TEST_DATA_DIR) / ".." / ".." / "examples" / "demo";
constexpr long kPeakLimitKiB = 64 * 1024;

struct MeasuredRun {
  int status = -1;
  std::string err;
  long peakKiB = 0;  // the child's peak resident memory
};

class StatedSizesTest : public ToolTest {
 protected:
  // Runs orvel in dir_ and measures its peak memory from outside.
  MeasuredRun RunMeasured(const std::vector<std::string>& args) {
    const fs::path errPath = dir_ / ".err";
    std::vector<std::string> all = {tool_};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = open("/dev/null", O_WRONLY);
      if (err < 0 || out < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      dup2(err, 2);
      dup2(out, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    MeasuredRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.peakKiB = usage.ru_maxrss;
    }
    run.err = ReadFile(errPath);
    return run;
  }

  // The example product packed with one method.
  void Pack(const std::string& method) {
    std::vector<std::string> args = {"add", (dir_ / "demo.arc").string(), "--method", method, "-q"};
    for (const char* f : {"Orvel.ini", "English.clg", "Russian.clg", "logo.bmp", "demo.exe",
                          "readme.txt", "langs/english.lng", "uninst.exe"})
      args.push_back(f);
    ASSERT_EQ(RunTool(args, kDemo).status, 0);
  }
};

TEST_F(StatedSizesTest, EveryReaderCallsTheEntryDamagedInSmallMemory) {
  struct Case {
    const char* method;
    std::uint32_t size;  // stated for demo.exe (48 bytes); 0: the most its stored bytes allow
    std::string fault;
  };
  const Case cases[] = {
      {"lz", 0xFFFFFFF0u, "Size beyond what the stored bytes can hold"},
      {"bs", 0xFFFFFFF0u, "Size beyond what the stored bytes can hold"},
      // Within what the stored bytes could give (hundreds of megabytes):
      // decoding finds them short.
      {"bs", 0, "Less data than expected"},
  };
  struct Verb {
    std::vector<std::string> args;
    std::string err;  // how its message begins (the whole message for simulate)
  };
  const Verb verbs[] = {
      {{"test", "-q", "demo.arc"}, "orvel test: demo.arc: "},
      {{"extract", "-q", "demo.arc", "-C", "out"}, "orvel extract: demo.arc: "},
      {{"simulate", "demo.arc"}, "orvel simulate: demo.arc: the payload is damaged, nothing was installed; damaged: demo.exe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.size));
    Pack(c.method);
    // What each verb takes for the intact archive is the program itself (a
    // sanitizer's build alone takes more than the bound): the damaged entry
    // may add little to that.
    std::vector<long> intactPeakKiB;
    for (const Verb& v : verbs) {
      const MeasuredRun run = RunMeasured(v.args);
      ASSERT_EQ(run.status, 0) << v.args[0] << ": " << run.err;
      intactPeakKiB.push_back(run.peakKiB);
    }
    fs::remove_all(dir_ / "out");
    std::uint32_t size = c.size;
    if (size == 0) {
      TResFile archive((dir_ / "demo.arc").string(), false);
      const TResEntry* e = archive.FindEntry("demo.exe");
      ASSERT_NE(e, nullptr);
      size = static_cast<std::uint32_t>(largestDecodedSize(e->packedSize, e->flags));
      ASSERT_GT(size, 256u << 20) << "a claim the old reader would have allocated";
    }
    ASSERT_TRUE(testsupport::SetRecordedSize(dir_ / "demo.arc", "demo.exe", size));
    {
      TResFile archive((dir_ / "demo.arc").string(), false);
      ASSERT_FALSE(archive.error);
      const TResEntry* e = archive.FindEntry("demo.exe");
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(e->size, size);
      EXPECT_EQ(size <= largestDecodedSize(e->packedSize, e->flags), c.size == 0);
    }
    const std::string damaged = "demo.exe: damaged (" + c.fault + ")";
    const std::string expectedErr[] = {verbs[0].err + damaged + "\n",
                                       verbs[1].err + damaged + ", not written\n", verbs[2].err};
    for (std::size_t i = 0; i < std::size(verbs); ++i) {
      SCOPED_TRACE(verbs[i].args[0]);
      const MeasuredRun run = RunMeasured(verbs[i].args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, expectedErr[i]);
      EXPECT_GT(run.peakKiB, 0);
      EXPECT_LT(run.peakKiB - intactPeakKiB[i], kPeakLimitKiB);
    }
    EXPECT_FALSE(fs::exists(dir_ / "out" / "demo.exe"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "readme.txt")) << "the other entries are extracted";
    fs::remove_all(dir_ / "out");
  }
}

}  // namespace
