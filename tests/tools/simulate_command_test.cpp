// orvel simulate: the preview of the example product's installation, its
// reports and its exit statuses, through the built tool.
#include "tests/tools/tool_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(ORVEL_TEST_DATA_DIR) / ".." / ".." / "examples" / "demo";

class SimulateCommandTest : public ToolTest {
 protected:
  ToolRun Run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    return RunTool(args, cwd);
  }

  // Packs the example product, leaving out the files named in skip.
  std::string Demo(const std::vector<std::string>& skip = {}) {
    const std::string archive = (dir_ / "demo.arc").string();
    std::vector<std::string> args = {"add", archive, "--method", "lz"};
    for (const char* f : {"Orvel.ini", "English.clg", "Russian.clg", "logo.bmp", "demo.exe",
                          "readme.txt", "langs/english.lng", "uninst.exe"})
      if (std::find(skip.begin(), skip.end(), f) == skip.end()) args.push_back(f);
    EXPECT_EQ(Run(args, kExamples).status, 0);
    return archive;
  }

  std::string Report() { return ReadFile(dir_ / "report.json"); }
  std::string ReportPath() { return (dir_ / "report.json").string(); }

};

TEST_F(SimulateCommandTest, PreviewsTheExampleWithTheDialogsDefaults) {
  auto run = Run({"simulate", Demo(), "--report", ReportPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Result: complete"), std::string::npos) << run.out;
  const std::string report = Report();
  const std::string dir = "C:\\\\Program Files\\\\Orvel Demo";
  EXPECT_NE(report.find("\"folders\": [\"" + dir + "\", "), std::string::npos) << report;
  EXPECT_NE(report.find("{\"path\": \"" + dir + "\\\\demo.exe\", \"size\": 48, \"sha256\": "
                        "\"e2f0419bda2ba7cbd156adf4b956d9ea2827ff451c0d22b1275b4ea6f5feb395\"}"),
            std::string::npos);
  EXPECT_NE(report.find("{\"key\": \"SOFTWARE\\\\Orvel\\\\Demo\", \"name\": \"0.folder\", \"data\": \"" +
                        dir + "\"}"),
            std::string::npos);
  EXPECT_NE(report.find("{\"key\": \"SOFTWARE\\\\Orvel\\\\Demo\", \"name\": \"4.regkey\", "
                        "\"data\": \"SOFTWARE\\\\Orvel\\\\Demo\"}]"),
            std::string::npos)
      << "the record key itself is the last value";
  EXPECT_NE(report.find("\"description\": \"\\\\Orvel Demo\""), std::string::npos)
      << "the desktop link (ticked by default)";
  EXPECT_NE(report.find("\"opened\": [\"" + dir + "\\\\readme.txt\"]"), std::string::npos);
  EXPECT_NE(report.find("\"messages\": [{\"caption\": \"Orvel Demo 1.0\", \"text\": \"The "
                        "installation is complete.\"}]"),
            std::string::npos);
  EXPECT_NE(report.find("\"progress\": [25, 50, 75, 100, 0, 90, 30, 93, 60, 96, 90, 100]"), std::string::npos);
  EXPECT_NE(report.find("\"result\": \"complete\""), std::string::npos);
}

TEST_F(SimulateCommandTest, ASetupExecutableCarriesItsPayloadBehindItsImage) {
  const std::string archive = ReadFile(Demo());
  const std::string setup = (dir_ / "setup.exe").string();
  std::ofstream(setup, std::ios::binary) << "MZ" << std::string(8190, '\x90') << archive;
  auto run = Run({"simulate", setup, "--report", ReportPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Report().find("\"result\": \"complete\""), std::string::npos);
  EXPECT_NE(Report().find("langs\\\\english.lng\", \"size\": 24"), std::string::npos) << Report();
}

TEST_F(SimulateCommandTest, TheLanguageChoosesTheCatalogueAndTextsAreUtf8) {
  auto run = Run({"simulate", Demo(), "--lang", "419", "--options", "none", "--report", ReportPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = Report();
  EXPECT_NE(report.find("\"language\": \"Russian\""), std::string::npos);
  EXPECT_NE(report.find("\"text\": \"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA"
                        "\xD0\xB0 \xD0\xB7\xD0\xB0\xD0\xB2\xD0\xB5\xD1\x80\xD1\x88\xD0\xB5\xD0\xBD"
                        "\xD0\xB0.\""),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Desktop"), std::string::npos) << "no option ticked: no desktop link";
  EXPECT_NE(report.find("\"opened\": []"), std::string::npos);
}

TEST_F(SimulateCommandTest, ChoicesReachTheInstallation) {
  auto run = Run({"simulate", Demo(), "--path", "C:\\Apps\\Demo", "--group", "Tools",
                  "--options", "exec,startup", "--report", ReportPath()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = Report();
  EXPECT_NE(report.find("\"installPath\": \"C:\\\\Apps\\\\Demo\\\\\""), std::string::npos);
  EXPECT_NE(report.find("Programs\\\\Tools\\\\Orvel Demo.lnk"), std::string::npos);
  EXPECT_NE(report.find("Startup\\\\Orvel Demo.lnk"), std::string::npos);
  EXPECT_NE(report.find("\"processes\": [{\"command\": \"C:\\\\Apps\\\\Demo\\\\demo.exe\", "
                        "\"wait\": false}]"),
            std::string::npos);
  EXPECT_NE(report.find("\"messages\": []"), std::string::npos) << "the program was started";
}

TEST_F(SimulateCommandTest, RootKeepsTheFilesAndRegOutTheRegistry) {
  const fs::path root = dir_ / "root";
  const std::string reg = (dir_ / "changes.reg").string();
  auto run = Run({"simulate", Demo(), "--root", root.string(), "--reg-out", reg});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(root / "C" / "Program Files" / "Orvel Demo" / "langs" / "english.lng"),
            ReadFile(kExamples / "langs" / "english.lng"));
  EXPECT_TRUE(fs::exists(root / "C" / "Users" / "User" / "Desktop" / "Orvel Demo.lnk"));
  const std::string regedit = ReadFile(reg);
  EXPECT_EQ(regedit.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvel\\Demo]\r\n"
                          "\"0.folder\"=\"C:\\\\Program Files\\\\Orvel Demo\"\r\n",
                          0),
            0u)
      << regedit;
  EXPECT_NE(regedit.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.odm]\r\n@=\"OrvelDemo.Document\""),
            std::string::npos);
}

TEST_F(SimulateCommandTest, AMissingFileFailsTheInstallationWithOneLine) {
  auto run = Run({"simulate", Demo({"readme.txt"}), "--report", ReportPath()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("readme.txt"), std::string::npos);
  const std::string report = Report();
  EXPECT_NE(report.find("\"result\": \"failed\""), std::string::npos);
  EXPECT_NE(report.find("\"opened\": []"), std::string::npos) << "nothing is opened after a failure";
}

TEST_F(SimulateCommandTest, UsageAndInputErrors) {
  const std::string demo = Demo();
  const std::string machine = (dir_ / "machine.txt").string();
  std::ofstream(machine) << "language = 419\nfloppy = A\n";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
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
    EXPECT_FALSE(run.err.empty());
  }
}

TEST_F(SimulateCommandTest, AnArchiveWithoutConfigurationIsNotASetup) {
  auto run = Run({"simulate", Demo({"Orvel.ini"})});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Orvel.ini"), std::string::npos);
}

}  // namespace
