// What every test of the orvel tool needs: a fresh folder per test case and a
// way to run the built tool with its output, errors and exit status captured.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/unique_folder.h"

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("orvel-cli-") + test->test_suite_name() + "-" + test->name();
    for (char& c : name) {
      if (c == '/') c = '-';  // parametrised names hold slashes
    }
    // A folder of this run's own: the same test run elsewhere at the same
    // time (another checkout's suite on a shared machine) must not share it.
    dir_ = orvel::testing::MakeUniqueFolder(name);
    ASSERT_FALSE(dir_.empty()) << "cannot create a folder for " << name;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // Runs orvel with args; in cwd when given, with a shell prefix put before
  // the command: environment assignments ("SOURCE_DATE_EPOCH=1") or a
  // producer piping into standard input ("cat in |").
  ToolRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                  const std::string& prefix = "") const {
    std::string command = cwd.empty() ? "" : "cd " + ShellQuoted(cwd.string()) + " && ";
    if (!prefix.empty()) command += prefix + " ";
    command += ShellQuoted(tool_);
    for (const std::string& a : args) command.append(" ").append(ShellQuoted(a));
    const std::filesystem::path out = dir_ / ".tool-out";
    const std::filesystem::path err = dir_ / ".tool-err";
    command.append(" >").append(ShellQuoted(out.string())).append(" 2>").append(ShellQuoted(err.string()));
    int raw = std::system(command.c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    ValidateReport(args, cwd, run);
    return run;
  }

  // Every JSON report a test makes is checked against the published schema,
  // whatever the test itself looks at.
  void ValidateReport(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      const ToolRun& run) const {
    std::string report;
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (args[k] == "--report" && k + 1 < args.size()) report = args[k + 1];
      if (args[k].rfind("--report=", 0) == 0) report = args[k].substr(9);
    }
    if (report.empty()) return;
    std::filesystem::path document;
    if (report == "-") {
      if (run.out.empty()) return;  // stopped before the installation
      document = dir_ / ".tool-report.json";
      std::ofstream(document, std::ios::binary) << run.out;
    } else {
      document = report;
      if (document.is_relative() && !cwd.empty()) document = cwd / document;
      if (!std::filesystem::exists(document)) return;
    }
    const std::string data = ORVEL_TEST_DATA_DIR;
    const std::string command = "python3 " + ShellQuoted(data + "/../tools/validate_json.py") + " " +
                                ShellQuoted(data + "/../../docs/simulate-report.schema.json") + " " +
                                ShellQuoted(document.string());
    const int raw = std::system(command.c_str());
    if (report == "-") std::filesystem::remove(document);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the report " << report << " does not match the schema";
  }

  std::filesystem::path dir_;
  std::string tool_ = ORVEL_TOOL;  // the orvel program RunTool runs
};
