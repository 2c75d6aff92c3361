// orvel simulate: the preview of the example product's installation, its
// reports and its exit statuses, through the built tool. The whole reports
// of the main cases are golden files (golden_test.cpp).
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the built orvel tool's simulate verb on archives packed from the example product. The cases
// are a setup executable with the archive appended, files written under a root folder with
// registry changes in a .reg file, usage and input errors with their exit statuses, and an archive
// without its configuration. Each test packs its archive with Demo into its own fresh folder dir_
// and then runs simulate on it. RunTool also checks any --report file a run names against the
// schema.
const fs::path kExamples = fs::path(ORVEL_TEST_DATA_DIR) / ".." / ".." / "examples" / "demo";

class SimulateCommandTest : public ToolTest {
 protected:
  // Runs in cwd when given, else in the test process's own directory, with no shell prefix.
  ToolRun Run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    return RunTool(args, cwd);
  }

  // Packs the example product, leaving out the files named in skip.
  std::string Demo(const std::vector<std::string>& skip = {}) {
    // An absolute path inside dir_, so that packing from kExamples as the working directory still
    // puts the archive in the test's folder.
    const std::string archive = (dir_ / "demo.arc").string();
    std::vector<std::string> args = {"add", archive, "--method", "lz"};
    for (const char* f : {"Orvel.ini", "English.clg", "Russian.clg", "logo.bmp", "demo.exe",
                          "readme.txt", "langs/english.lng", "uninst.exe"})
      if (std::find(skip.begin(), skip.end(), f) == skip.end()) args.push_back(f);
    // EXPECT, not ASSERT, because gtest's ASSERT cannot be used in a function that returns a
    // value; a failed pack still returns the path.
    EXPECT_EQ(Run(args, kExamples).status, 0);
    return archive;
  }

  std::string Report() { return ReadFile(dir_ / "report.json"); }
  std::string ReportPath() { return (dir_ / "report.json").string(); }

};

TEST_F(SimulateCommandTest, ASetupExecutableCarriesItsPayloadBehindItsImage) {
  const std::string archive = ReadFile(Demo());
  const std::string setup = (dir_ / "setup.exe").string();
  // The image is 8192 bytes ("MZ" plus 8190 filler bytes), and the archive's bytes follow it.
  std::ofstream(setup, std::ios::binary) << "MZ" << std::string(8190, '\x90') << archive;
  auto run = Run({"simulate", setup, "--report", ReportPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(Report());
  EXPECT_EQ(report["result"], "complete");
  nlohmann::json sizes;
  // Keyed by path so the check does not depend on the order of files in the report.
  for (const nlohmann::json& file : report["files"]) sizes[file["path"].get<std::string>()] = file["size"];
  EXPECT_EQ(sizes["C:\\Program Files\\Orvel Demo\\langs\\english.lng"], 24) << report["files"];
}

TEST_F(SimulateCommandTest, RootKeepsTheFilesAndRegOutTheRegistry) {
  const fs::path root = dir_ / "root";
  const std::string reg = (dir_ / "changes.reg").string();
  auto run = Run({"simulate", Demo(), "--root", root.string(), "--reg-out", reg});
  ASSERT_EQ(run.status, 0) << run.err;
  // Under --root, drive C: maps to the folder "C" inside root.
  EXPECT_EQ(ReadFile(root / "C" / "Program Files" / "Orvel Demo" / "langs" / "english.lng"),
            ReadFile(kExamples / "langs" / "english.lng"));
  EXPECT_TRUE(fs::exists(root / "C" / "Users" / "User" / "Desktop" / "Orvel Demo.lnk"));
  const std::string regedit = ReadFile(reg);
  // rfind from position 0 is a prefix test: it returns 0 only when the text starts the file.
  EXPECT_EQ(regedit.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvel\\Demo]\r\n"
                          "\"0.folder\"=\"C:\\\\Program Files\\\\Orvel Demo\"\r\n",
                          0),
            0u)
      << regedit;
  EXPECT_NE(regedit.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.odm]\r\n@=\"OrvelDemo.Document\""),
            std::string::npos);
}

TEST_F(SimulateCommandTest, UsageAndInputErrors) {
  const std::string demo = Demo();
  const std::string machine = (dir_ / "machine.txt").string();
  std::ofstream(machine) << "language = 419\nfloppy = A\n";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 for usage and input errors, 1 for a file that opens but is not an archive.
  const Case cases[] = {
      {{"simulate", (dir_ / "missing.arc").string()}, 2},
      {{"simulate", demo, "--options", "desktop,coffee"}, 2},
      {{"simulate", demo, "--lang", "xyz"}, 2},
      {{"simulate", demo, "--machine", machine}, 2},
      {{"simulate", (kExamples / "readme.txt").string()}, 1},  // not an archive
  };
  for (const Case& c : cases) {
    auto run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    // Every failure must also say why on standard error.
    EXPECT_FALSE(run.err.empty());
  }
}

TEST_F(SimulateCommandTest, AnArchiveWithoutConfigurationIsNotASetup) {
  // Packs everything but Orvel.ini; the error must name that file.
  auto run = Run({"simulate", Demo({"Orvel.ini"})});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Orvel.ini"), std::string::npos);
}

}  // namespace
