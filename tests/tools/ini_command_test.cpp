// orvel ini: output bytes and exit statuses of the built tool.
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

// Writes setup.ini and two included files before each test; the queries below rely on its
// duplicate Title, its empty Arguments and its include chain.
class IniCommandTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // CRLF lines with spaces around names and values; the first of the two Title lines is the one
    // a query returns, and #define Mode fast is stored as the key Mode in [General].
    Write("setup.ini",
          "; product\r\n"
          "[General]\r\n"
          "  Title = Tamrik \xC0\xE1 Ltd  \r\n"
          "Title = Other\r\n"
          "Arguments =\r\n"
          "Count = 0x10\r\n"
          "Big = 12345678901234567890\r\n"
          "Scale = -2.5e3\r\n"
          "Desktop = on\r\n"
          "Startup = On\r\n"
          "Reals = 1.5, 2;3\r\n"
          "Ints = 10,0x10, 010\r\n"
          "Names = \"x, y\", z\r\n"
          "#define Mode fast\r\n"
          "#include \"parts/more.ini\"\r\n");
    // LF line ends here; last.ini is found beside more.ini in parts, the includer's folder, and
    // its key joins the [More] section.
    Write("parts/more.ini", "[More]\nfrom = parts\n#include \"last.ini\"\n");
    Write("parts/last.ini", "deep = yes\n");
  }
  ToolRun Ini(std::vector<std::string> args) const {
    args.insert(args.begin(), "ini");
    return RunTool(args);
  }

  std::string Setup() const { return (dir_ / "setup.ini").string(); }

};

// Status 0 means the key was found, 1 that it was absent; out holds the whole standard output,
// line ends included.
struct QueryCase {
  const char* name;
  std::vector<std::string> args;  // after FILE
  int status;
  std::string out;
};

class IniQueryTest : public IniCommandTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(IniQueryTest, PrintsTheValueAndTellsWhetherItWasFound) {
  std::vector<std::string> args{Setup()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  ToolRun run = Ini(args);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_EQ(run.out, GetParam().out);
  // Standard error stays empty even at status 1, as an absent key is an answer, not a failure.
  EXPECT_EQ(run.err, "");
}

// Names are case-sensitive, so title misses; an empty value is found as a string but gives the int
// default with status 1; 12345678901234567890 clamps to 2147483647; 010 is octal 8; On, unlike on,
// is false.
INSTANTIATE_TEST_SUITE_P(
    Tool, IniQueryTest,
    ::testing::Values(
        QueryCase{"StringRawBytes", {"General", "Title"}, 0, "Tamrik \xC0\xE1 Ltd\n"},
        QueryCase{"StringMissing", {"General", "title"}, 1, "\n"},
        QueryCase{"StringDefault", {"General", "Nope", "--default", "a b"}, 1, "a b\n"},
        QueryCase{"StringEmptyIsFound", {"General", "Arguments", "--default", "d"}, 0, "\n"},
        QueryCase{"Define", {"General", "Mode"}, 0, "fast\n"},
        QueryCase{"IncludedRelativeToTheFile", {"More", "from"}, 0, "parts\n"},
        QueryCase{"NestedIncludeRelativeToItsIncluder", {"More", "deep", "--type", "bool"}, 0,
                  "1\n"},
        QueryCase{"Int", {"General", "Count", "--type", "int"}, 0, "16\n"},
        QueryCase{"IntClamped", {"General", "Big", "--type", "int"}, 0, "2147483647\n"},
        QueryCase{"IntEmptyGivesDefault",
                  {"General", "Arguments", "--type", "int", "--default", "-7"}, 1, "-7\n"},
        QueryCase{"IntMissingWithoutDefault", {"General", "Nope", "--type", "int"}, 1, "0\n"},
        QueryCase{"Real", {"General", "Scale", "--type", "real"}, 0, "-2500\n"},
        QueryCase{"RealSeventeenDigits", {"General", "Nope", "--type", "real", "--default", "0.1"},
                  1, "0.10000000000000001\n"},
        QueryCase{"BoolOn", {"General", "Desktop", "--type", "bool"}, 0, "1\n"},
        QueryCase{"BoolCapitalisedIsFalse",
                  {"General", "Startup", "--type", "bool", "--default", "1"}, 0, "0\n"},
        QueryCase{"BoolMissingTakesDefault", {"General", "Nope", "--type", "bool", "--default", "1"},
                  1, "1\n"},
        QueryCase{"RealList", {"General", "Reals", "--type", "real-list"}, 0, "1.5\n2\n3\n"},
        QueryCase{"IntList", {"General", "Ints", "--type", "int-list"}, 0, "10\n16\n8\n"},
        QueryCase{"StringList", {"General", "Names", "--type", "string-list"}, 0, "x, y\nz\n"},
        QueryCase{"ListDefaultText",
                  {"General", "Nope", "--type", "int-list", "--default", "1;2"}, 1, "1\n2\n"},
        QueryCase{"ListWithoutDefaultText", {"General", "Nope", "--type", "string-list"}, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces around = are trimmed and line ends become LF; the comment, both Title lines and unparsed
// values stay, the define shows as Mode=fast and included lines take the place of the #include.
TEST_F(IniCommandTest, DumpPrintsTheStoredLines) {
  ToolRun run = Ini({Setup(), "--dump"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "; product\n[General]\nTitle=Tamrik \xC0\xE1 Ltd\nTitle=Other\nArguments=\n"
            "Count=0x10\nBig=12345678901234567890\nScale=-2.5e3\nDesktop=on\nStartup=On\n"
            "Reals=1.5, 2;3\nInts=10,0x10, 010\nNames=\"x, y\", z\nMode=fast\n"
            "[More]\nfrom=parts\ndeep=yes\n");
}

// A missing file and a folder both give status 2 with the same message and nothing on standard
// output.
TEST_F(IniCommandTest, UnreadableFileIsAnError) {
  const std::string missing = (dir_ / "missing.ini").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{missing, "S", "k"}, std::vector<std::string>{missing, "--dump"},
        std::vector<std::string>{dir_.string(), "--dump"}}) {
    ToolRun run = Ini(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "orvel ini: " + args[0] + ": cannot read the file\n");
  }
}

TEST_F(IniCommandTest, TooManyLinesIsAnError) {
  // 70000 empty lines are more than the reader holds, which is status 2 rather than 1.
  Write("long.ini", std::string(70000, '\n'));
  ToolRun run = Ini({(dir_ / "long.ini").string(), "--dump"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "orvel ini: " + (dir_ / "long.ini").string() +
                         ": more lines than the reader holds\n");
}

// Defaults are checked more strictly than file values: 0x10 read from the file gives 16, but as a
// default it is refused; 99999999999 is refused rather than clamped; yes, true as the file value
// of deep, is refused as a bool default.
TEST_F(IniCommandTest, UnsuitableDefaultsAreUsageErrors) {
  for (const auto& [type, value] : std::vector<std::pair<std::string, std::string>>{
           {"int", "12x"}, {"int", "0x10"}, {"int", "99999999999"}, {"real", "one"},
           {"bool", "yes"}, {"bool", "2"}}) {
    ToolRun run = Ini({Setup(), "General", "Count", "--type", type, "--default", value});
    EXPECT_EQ(run.status, 2) << type << " " << value;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--default"), std::string::npos) << run.err;
  }
}

// Status 2 for a query without section or key, for an unknown type, and for --dump given together
// with a query.
TEST_F(IniCommandTest, MissingQueryOrUnknownTypeIsAUsageError) {
  EXPECT_EQ(Ini({Setup()}).status, 2);
  EXPECT_EQ(Ini({Setup(), "General"}).status, 2);
  EXPECT_EQ(Ini({Setup(), "General", "Title", "--type", "text"}).status, 2);
  EXPECT_EQ(Ini({Setup(), "General", "Title", "--dump"}).status, 2);
}

TEST_F(IniCommandTest, EmptySectionAndKeyAreNames) {
  // [] and =value give an empty section and an empty key, which the empty arguments find like any
  // other names.
  Write("empty.ini", "[]\n=value\n");
  ToolRun run = Ini({(dir_ / "empty.ini").string(), "", ""});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "value\n");
}

}  // namespace
