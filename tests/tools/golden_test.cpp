// Golden tests of the orvel tool: each case runs one command and compares its
// whole output with tests/data/golden/NAME.txt (the command, the exit status,
// standard output and standard error), and the JSON report it writes, parsed,
// with NAME.json as data. ORVEL_UPDATE_GOLDEN=1 (scripts/update-golden.sh)
// writes the files instead, so that a change of output is a diff to review.
//
// Outputs are made the same on every machine: the commands run in the test's
// own folder with relative paths (any mention of that folder becomes
// "<tmp>"); entry times come from SOURCE_DATE_EPOCH and are printed in UTC;
// the setup stub, which the local MinGW compiles to a size of its own, is
// padded to kStubSize bytes, so that the built setup's size depends only on
// the payload.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools/demo_fixture.h"
#include "tests/tools/product_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(ORVEL_TEST_DATA_DIR) / "golden";
const fs::path kArchives = fs::path(ORVEL_TEST_DATA_DIR) / "archive";
constexpr std::size_t kStubSize = 65536;

class GoldenTest;
struct GoldenCase;
// gtest names a failing case by its name, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out);

struct GoldenCase {
  const char* name;  // of the files under tests/data/golden
  std::function<void(GoldenTest&)> prepare;
  std::vector<std::string> args;
  const char* report = nullptr;  // the JSON report the command writes, if any
  bool needsStub = false;
};

class GoldenTest : public ProductTest, public ::testing::WithParamInterface<GoldenCase> {
 public:
  using ProductTest::Edit;
  using ProductTest::WriteGoodProduct;
  using ToolTest::Write;

  void PackDemo(const std::string& archive, const std::vector<std::string>& skip = {}) {
    ASSERT_EQ(RunTool(DemoAddArgs((dir_ / archive).string(), skip), kDemoFolder, "SOURCE_DATE_EPOCH=1700000000").status,
              0);
  }
  void PackDamagedDemo(const std::string& archive) {
    PackDemo(archive);
    DamageDemo(dir_ / archive);
  }
  void Copy(const fs::path& from, const std::string& to) { fs::copy_file(from, dir_ / to); }
  // The good product with one more record whose bytes equal bin/app.exe's,
  // so that a build stores them once.
  void WriteProductWithACopy() {
    WriteGoodProduct();
    Write("product/bin/copy.exe", ReadFile(dir_ / "product/bin/app.exe"));
    Edit("product/Orvel.ini", "Number of files=2", "Number of files=3");
    Edit("product/Orvel.ini", "[1]\r\nName=uninst.exe",
         "[1]\r\nName=bin/copy.exe\r\nCreate name=copy.exe\r\nCan uninstall=1\r\n[2]\r\nName=uninst.exe");
  }
  // The test stub, padded to kStubSize bytes, as stub.exe.
  void WriteStub() {
    std::string stub = ReadFile(ORVEL_TEST_STUB);
    ASSERT_LE(stub.size(), kStubSize);
    stub.resize(kStubSize, '\0');
    Write("stub.exe", stub);
  }

  std::string Normalised(std::string text) const {
    for (const std::string& tmp : {fs::weakly_canonical(dir_).string(), dir_.string()}) {
      for (std::size_t at; (at = text.find(tmp)) != std::string::npos;) text.replace(at, tmp.size(), "<tmp>");
    }
    return text;
  }
};

std::string Transcript(const GoldenCase& c, const ToolRun& run, const std::string& out, const std::string& err) {
  std::string t = "$ orvel";
  for (const std::string& a : c.args) t += " " + (a.find_first_of(" \\'\"") == std::string::npos ? a : ShellQuoted(a));
  t += "\nexit status: " + std::to_string(run.status) + "\n";
  t += c.report ? "--- standard output (the report " + std::string(c.report) + " is " + c.name + ".json)\n"
                : std::string("--- standard output\n");
  t += out;
  if (!out.empty() && out.back() != '\n') t += "\n(no line end)\n";
  t += "--- standard error\n" + err;
  if (!err.empty() && err.back() != '\n') t += "\n(no line end)\n";
  return t;
}

bool Updating() {
  const char* update = std::getenv("ORVEL_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

void WriteGolden(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.flush()) << path;
}

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

TEST_P(GoldenTest, OutputMatches) {
  const GoldenCase& c = GetParam();
  if (c.needsStub) {
    if (std::string(ORVEL_TEST_STUB).empty()) GTEST_SKIP() << "no MinGW compiler built a stub";
    WriteStub();
  }
  if (c.prepare) c.prepare(*this);
  if (HasFatalFailure()) return;
  const ToolRun run = RunTool(c.args, dir_, "SOURCE_DATE_EPOCH=1700000000");
  const std::string transcript = Transcript(c, run, Normalised(run.out), Normalised(run.err));
  const fs::path textFile = kGolden / (std::string(c.name) + ".txt");
  const fs::path jsonFile = kGolden / (std::string(c.name) + ".json");
  std::optional<nlohmann::ordered_json> report;
  if (c.report) {
    ASSERT_TRUE(fs::exists(dir_ / c.report)) << "the command wrote no report";
    report = nlohmann::ordered_json::parse(Normalised(ReadFile(dir_ / c.report)));
  }
  if (Updating()) {
    fs::create_directories(kGolden);
    WriteGolden(textFile, transcript);
    if (report) WriteGolden(jsonFile, report->dump(2) + "\n");
    return;
  }
  ASSERT_TRUE(fs::exists(textFile)) << textFile << " is missing: run scripts/update-golden.sh";
  EXPECT_EQ(transcript, ReadFile(textFile)) << "if the change is meant, run scripts/update-golden.sh";
  if (report) {
    ASSERT_TRUE(fs::exists(jsonFile)) << jsonFile << " is missing: run scripts/update-golden.sh";
    // Compared as data: the order of an object's names and the layout do
    // not count, the order of list items does.
    const nlohmann::json expected = nlohmann::json::parse(ReadFile(jsonFile));
    const nlohmann::json actual = *report;
    EXPECT_TRUE(expected == actual) << jsonFile << " differs; as a JSON patch from the golden file:\n"
                                << nlohmann::json::diff(expected, actual).dump(2)
                                << "\nif the change is meant, run scripts/update-golden.sh";
  }
}

const GoldenCase kCases[] = {
    // list: the table of a packed product, and the lines for scripts of an
    // archive behind other bytes with a name in code page 1251.
    {"list-table", [](GoldenTest& t) { t.PackDemo("demo.arc"); }, {"list", "demo.arc"}},
    {"list-tsv", [](GoldenTest& t) { t.Copy(kArchives / "v5-behind-host.exe", "host.exe"); },
     {"list", "--tsv", "host.exe"}},

    // check: a correct product, one with errors and warnings, a built
    // payload, and a file that is no setup.
    {"check-correct-product", [](GoldenTest& t) { t.WriteGoodProduct(); }, {"check", "product"}},
    {"check-mistakes",
     [](GoldenTest& t) {
       t.WriteGoodProduct();
       t.Edit("product/Orvel.ini", "Main executable=0", "Main executable=2");
       t.Edit("product/Orvel.ini", ".tny .tn2", ".tny tn2");
       t.Edit("product/English.clg", "exec=Start\r\n", "");
       t.Edit("product/English.clg", "Done.", "Done\x81");
       t.Write("product/logo.bmp", "hello");
     },
     {"check", "product"}},
    {"check-payload", [](GoldenTest& t) { t.PackDemo("demo.arc"); }, {"check", "demo.arc"}},
    {"check-not-a-setup", [](GoldenTest& t) { t.Write("plain.txt", "no setup"); }, {"check", "plain.txt"}},

    // simulate: the text report on standard output, the JSON one in a file.
    {"simulate-defaults", [](GoldenTest& t) { t.PackDemo("demo.arc"); },
     {"simulate", "demo.arc", "--report", "report.json"}, "report.json"},
    {"simulate-russian", [](GoldenTest& t) { t.PackDemo("demo.arc"); },
     {"simulate", "demo.arc", "--lang", "419", "--options", "none", "--report", "report.json"}, "report.json"},
    {"simulate-choices", [](GoldenTest& t) { t.PackDemo("demo.arc"); },
     {"simulate", "demo.arc", "--path", "C:\\Apps\\Demo", "--group", "Tools", "--options", "exec,startup",
      "--report", "report.json"},
     "report.json"},
    {"simulate-missing-file", [](GoldenTest& t) { t.PackDemo("demo.arc", {"readme.txt"}); },
     {"simulate", "demo.arc", "--report", "report.json"}, "report.json"},
    {"simulate-unwritable-file",
     [](GoldenTest& t) {
       t.PackDemo("demo.arc");
       t.Write("machine.txt", "unwritable = C:\\Program Files\\Orvel Demo\\readme.txt\n");
     },
     {"simulate", "demo.arc", "--machine", "machine.txt", "--report", "report.json"}, "report.json"},
    // A failure late in an installation over an older one: the older file
    // and value come back, everything new goes.
    {"simulate-fail-at",
     [](GoldenTest& t) {
       t.PackDemo("demo.arc");
       t.Write("machine.txt",
               "file = C:\\Program Files\\Orvel Demo\\demo.exe | MZ older demo\n"
               "regvalue = SOFTWARE\\Orvel\\Demo | Path | C:\\Program Files\\Orvel Demo\\\n");
     },
     {"simulate", "demo.arc", "--machine", "machine.txt", "--fail-at", "40", "--report", "report.json"},
     "report.json"},
    {"simulate-silent", [](GoldenTest& t) { t.PackDemo("demo.arc"); },
     {"simulate", "demo.arc", "--silent", "--options", "readme", "--report", "report.json"}, "report.json"},
    {"simulate-damaged-payload", [](GoldenTest& t) { t.PackDamagedDemo("demo.arc"); },
     {"simulate", "demo.arc", "--report", "report.json"}, "report.json"},

    // test: each damaged entry on its own line.
    {"test-damaged-archive", [](GoldenTest& t) { t.PackDamagedDemo("demo.arc"); }, {"test", "demo.arc"}},

    // build: plain lines when standard error is no terminal, nothing with
    // --quiet, the check's findings when it refuses.
    {"build-verbose", [](GoldenTest& t) { t.WriteProductWithACopy(); },
     {"build", "product", "-o", "Setup.exe", "--stub", "stub.exe"}, nullptr, true},
    {"build-quiet", [](GoldenTest& t) { t.WriteProductWithACopy(); },
     {"build", "product", "-o", "Setup.exe", "--stub", "stub.exe", "--quiet"}, nullptr, true},
    {"build-refused",
     [](GoldenTest& t) {
       t.WriteGoodProduct();
       t.Edit("product/Orvel.ini", "Readme=0", "Readme=-1");
       t.Edit("product/English.clg", "exec=Start\r\n", "");
     },
     {"build", "product", "-o", "Setup.exe", "--stub", "stub.exe"}, nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Cli, GoldenTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
