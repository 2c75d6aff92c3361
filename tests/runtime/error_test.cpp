// The fatal-error service: every report ends the process, so each case runs in
// a child process and the parent checks the exit, the text shown and the log.
#include "runtime/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const auto kAborted = ::testing::ExitedWithCode(3);
#else
const auto kAborted = ::testing::KilledBySignal(SIGABRT);
#endif

class ErrorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir_ = fs::temp_directory_path() /
           ("orvel-error-" + std::string(::testing::UnitTest::GetInstance()
                                             ->current_test_info()->name()));
    // A threadsafe death test runs the test again in the child up to its
    // statement; only the parent prepares and removes the folder.
    if (InChild()) return;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!InChild()) fs::remove_all(dir_);
  }

  static bool InChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

  // Runs in the child: report from inside the test's own folder.
  void EnterFolder() const {
    fs::current_path(dir_);
    setRuntimeErrorPresenter(presentRuntimeErrorOnStderr);
  }

  std::string Log() const {
    std::ifstream in(dir_ / "error.lst", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string log = s.str();
#ifdef _WIN32
    // The log is a text file: CR LF line ends on Windows.
    log = std::regex_replace(log, std::regex("\r\n"), "\n");
#endif
    return log;
  }

  fs::path dir_;
};

const char* const kDateLine = "[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]{4}\n";

std::string Record(const std::string& text) {
  return std::string(kDateLine) + text + "\n\n";
}

std::string Escaped(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

TEST_F(ErrorServiceTest, FirstReportLogsShowsAndExitsWithOne) {
  const std::string text = std::string("File compress, line 1234:\nBlock overrun during decompression\n") +
                           "Please report to " + kReportContact;
  EXPECT_EXIT(
      {
        EnterFolder();
        runtimeError("compress", 1234, "Block overrun during decompression");
      },
      ::testing::ExitedWithCode(1),
      "Run-time error\n" + Escaped(text) + "\nApplication will be closed\\.");
  EXPECT_TRUE(std::regex_match(Log(), std::regex(Escaped(text).insert(0, kDateLine) + "\n\n")))
      << Log();
}

TEST_F(ErrorServiceTest, LogIsAppendedNeverTruncated) {
  if (!InChild()) {
    std::ofstream earlier(dir_ / "error.lst", std::ios::binary);
    earlier << "earlier record\n\n";
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EXIT(
        {
          EnterFolder();
          reportRuntimeError("plain text");
        },
        ::testing::ExitedWithCode(1), "plain text");
  }
  const std::string one = std::string(kDateLine) + "plain text\n\n";
  EXPECT_TRUE(std::regex_match(Log(), std::regex("earlier record\n\n" + one + one))) << Log();
}

void ReportAgainFromTheBox(const char* caption, const char* text) {
  presentRuntimeErrorOnStderr(caption, text);
  if (std::string(caption) == "Run-time error") runtimeError("acollect", 59, "second");
}

TEST_F(ErrorServiceTest, ReportWhileTheFirstIsShownAborts) {
  EXPECT_EXIT(
      {
        EnterFolder();
        setRuntimeErrorPresenter(ReportAgainFromTheBox);
        runtimeError("acollect", 52, "first");
      },
      kAborted,
      "Run-time error\nFile acollect, line 52:\nfirst\n.*\nApplication will be closed\\.\n"
      "Critical run-time error!\nFile acollect, line 59:\nsecond\n.*\n"
      "Application will be terminated\\.");
  const std::string first = "File acollect, line 52:\nfirst\nPlease report to " + std::string(kReportContact);
  const std::string second = "File acollect, line 59:\nsecond\nPlease report to " + std::string(kReportContact);
  EXPECT_TRUE(std::regex_match(Log(), std::regex(Record(Escaped(first)) + Record(Escaped(second)))))
      << Log();
}

TEST_F(ErrorServiceTest, ReportWhileTheProcessEndsAborts) {
  EXPECT_EXIT(
      {
        EnterFolder();
        std::atexit([] { reportRuntimeError("during exit"); });
        reportRuntimeError("first");
      },
      kAborted, "Critical run-time error!\nduring exit\nApplication will be terminated\\.");
  EXPECT_TRUE(std::regex_match(Log(), std::regex(Record("first") + Record("during exit")))) << Log();
}

TEST_F(ErrorServiceTest, OverlongFieldsAreCutAndNeverOverflow) {
  const std::string huge(5000, 'x');
  EXPECT_EXIT(
      {
        EnterFolder();
        runtimeError(huge.c_str(), 7, huge.c_str());
      },
      ::testing::ExitedWithCode(1), "Run-time error\nFile x+\nApplication will be closed\\.");
  const std::string log = Log();
  // The date line (25 bytes), at most 999 bytes of text, two newlines.
  EXPECT_EQ(log.size(), 25u + 999u + 2u);
  EXPECT_EQ(log.substr(25, 5), "File ");
}

TEST_F(ErrorServiceTest, UnwritableLogIsSkippedAndTheReportStillShown) {
  fs::create_directories(dir_ / "error.lst");  // a folder where the file would go
  EXPECT_EXIT(
      {
        EnterFolder();
        reportRuntimeError("no log");
      },
      ::testing::ExitedWithCode(1), "Run-time error\nno log\nApplication will be closed\\.");
}

}  // namespace

#ifdef _WIN32
namespace {

void PresentIntoFile(const char*, const char* text) {
  std::ofstream("box.txt", std::ios::binary) << text;
}

// Reports carry OEM text (console messages); the box shows it in the ANSI
// code page while the log keeps the bytes as they came.
TEST_F(ErrorServiceTest, BoxTextIsConvertedFromOemAndTheLogIsNot) {
  const std::string oem = "caf\x82";  // e acute in the OEM code page 437
  EXPECT_EXIT(
      {
        EnterFolder();
        setRuntimeErrorPresenter(PresentIntoFile);
        reportRuntimeError(oem.c_str());
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(dir_ / "box.txt", std::ios::binary);
  std::string box((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char expected[] = "caf\x82";
  OemToCharA(expected, expected);
  EXPECT_EQ(box, std::string(expected) + "\nApplication will be closed.");
  EXPECT_NE(std::string(expected), oem);
  EXPECT_NE(Log().find(oem + "\n\n"), std::string::npos);
}

}  // namespace
#endif
