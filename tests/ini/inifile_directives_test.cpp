// "#define", "#include" through the text provider, and the file operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ini/inifile.h"
#include "ini/textprovider.h"
#include "tests/ini/lines.h"

namespace fs = std::filesystem;

namespace {

using orvel::ini::test::ParsedLines;
using orvel::ini::test::StoredLines;
using Lines = std::vector<std::string>;

// ---- #define ----

struct DefineCase {
  // Becomes the instance's test name through the naming lambda at the end of the instantiation.
  const char* name;
  const char* text;
  Lines expected;
};

class DefineTest : public ::testing::TestWithParam<DefineCase> {};

// Compares the lines stored for the text with the expected ones.
TEST_P(DefineTest, StoresNameEqualsValue) {
  EXPECT_EQ(ParsedLines(GetParam().text), GetParam().expected);
}

// "#define NAME VALUE" is stored as "NAME=VALUE". Only the first blank-separated word of the value
// is kept, and a CR before the LF is dropped. A missing name or value leaves that side empty. An
// "=" inside the name survives, so "a=b c" gives "a=b=c". The directive is case-sensitive, so
// "#DEFINE" is stored as an ordinary line.
INSTANTIATE_TEST_SUITE_P(
    Reader, DefineTest,
    ::testing::Values(DefineCase{"NameAndValue", "#define Mode fast", {"Mode=fast"}},
                      DefineCase{"OnlyTheFirstWordOfTheValue", "#define Version 2 beta",
                                 {"Version=2"}},
                      DefineCase{"BlanksAround", "   #define   A    B   \n", {"A=B"}},
                      DefineCase{"NoValue", "#define Flag\n", {"Flag="}},
                      DefineCase{"NoValueCrLf", "#define Flag\r\n", {"Flag="}},
                      DefineCase{"ValueCrLf", "#define Mode fast\r\n", {"Mode=fast"}},
                      DefineCase{"NothingAfter", "#define", {"="}},
                      DefineCase{"NothingAfterButBlanks", "#define   \r\n", {"="}},
                      DefineCase{"ValueKeepsItsEquals", "#define a=b c", {"a=b=c"}},
                      DefineCase{"CaseSensitive", "#DEFINE A B", {"#DEFINE A B"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored define is a key line of the section it appears in. In [A] it is at index 2, after
// "[A]" and "a=1".
TEST(Define, IsAKeyOfTheSectionWhereItStands) {
  TIniFile ini;
  ini.Parse("[A]\na=1\n#define Mode fast\n[B]\n#define Mode slow\n");
  EXPECT_STREQ(ini.GetString("A", "Mode", "none"), "fast");
  EXPECT_STREQ(ini.GetString("B", "Mode", "none"), "slow");
  EXPECT_EQ(ini.FindKey("A", "Mode"), 2);
}

// ---- #include ----

// Texts by name; records every request.
class FakeProvider : public TTextProvider {
 public:
  // Provided texts, keyed by the exact name the parser asks for.
  std::map<std::string, std::string> texts;
  // Every request in order, misses included.
  std::vector<std::pair<std::string, std::string>> asked;  // name, includer

  // The returned origin, "origin:" plus the name, is what includes nested in that text receive as
  // their includer.
  std::optional<TProvidedText> LoadText(std::string_view name,
                                        std::string_view includer) override {
    asked.emplace_back(name, includer);
    auto found = texts.find(std::string(name));
    if (found == texts.end()) return std::nullopt;
    return TProvidedText{found->second, "origin:" + found->first};
  }
};

class IncludeTest : public ::testing::Test {
 protected:
  // setTextProvider installs a process-wide provider. TearDown resets it to nullptr so later tests
  // run without one.
  void SetUp() override { setTextProvider(&provider_); }
  void TearDown() override { setTextProvider(nullptr); }
  FakeProvider provider_;
};

// Included lines are normalised like any others ("  b = 2  " becomes "b=2") and take the
// directive's place. Because the included text opens [Common], the following "c=3" belongs to
// [Common], not to [A].
TEST_F(IncludeTest, InsertsTheIncludedLinesInPlace) {
  provider_.texts["common.ini"] = "[Common]\n  b = 2  \n";
  TIniFile ini;
  EXPECT_TRUE(ini.Parse("[A]\na=1\n#include \"common.ini\"\nc=3\n"));
  EXPECT_EQ(StoredLines(ini), (Lines{"[A]", "a=1", "[Common]", "b=2", "c=3"}));
  EXPECT_STREQ(ini.GetString("Common", "c", "none"), "3");
}

// For text given to Parse the includer is empty. A nested include gets the origin the provider
// returned for the text that contains it.
TEST_F(IncludeTest, NestedIncludesLearnTheirIncluder) {
  provider_.texts["one"] = "1\n#include two\n";
  provider_.texts["two"] = "2";
  TIniFile ini;
  ini.Parse("#include one\n");
  EXPECT_EQ(StoredLines(ini), (Lines{"1", "2"}));
  ASSERT_EQ(provider_.asked.size(), 2u);
  EXPECT_EQ(provider_.asked[0], (std::pair<std::string, std::string>{"one", ""}));
  EXPECT_EQ(provider_.asked[1], (std::pair<std::string, std::string>{"two", "origin:one"}));
}

// A quoted name ends at the next quote, and anything after it is ignored. An unclosed quote runs
// to the end of the line, minus a CR. An unquoted name runs to the end of the line, keeping
// trailing blanks but not a CR. No blank is needed after the keyword. The directive line itself is
// never stored.
TEST_F(IncludeTest, NameForms) {
  struct Case {
    const char* line;
    const char* name;
  };
  for (const Case& c : {Case{"#include \"a b.ini\"", "a b.ini"},
                        Case{"#include\"x\" trailing", "x"},
                        Case{"  #include   \"x.ini\r", "x.ini"},
                        Case{"#include x.ini\r", "x.ini"},
                        Case{"#include x.ini  ", "x.ini  "},
                        Case{"#includex", "x"}}) {
    provider_.asked.clear();
    TIniFile ini;
    ini.Parse(c.line);
    ASSERT_EQ(provider_.asked.size(), 1u) << c.line;
    EXPECT_EQ(provider_.asked[0].first, c.name) << c.line;
    EXPECT_EQ(ini.LineCount(), 0) << c.line;
  }
}

// A bare "#include", empty quotes and a name of only blanks never reach the provider. An unknown
// name is asked for once and then skipped, and Parse still succeeds.
TEST_F(IncludeTest, EmptyNameOrUnknownTextIsSkipped) {
  TIniFile ini;
  EXPECT_TRUE(ini.Parse("a\n#include\n#include \"\"\n#include   \r\n#include missing\nb"));
  EXPECT_EQ(StoredLines(ini), (Lines{"a", "b"}));
  ASSERT_EQ(provider_.asked.size(), 1u);
  EXPECT_EQ(provider_.asked[0].first, "missing");
}

// Each level of nesting stores "x=1" before its nested include and "y=2" after it. With depth d,
// the provider is asked d times and the lines are d copies of "x=1" followed by d copies of "y=2".
TEST_F(IncludeTest, SelfIncludeStopsAtAFixedDepth) {
  provider_.texts["self"] = "x=1\n#include \"self\"\ny=2\n";
  TIniFile ini;
  EXPECT_TRUE(ini.Parse("#include \"self\"\n"));
  const int depth = TIniFile::kMaxIncludeDepth;
  EXPECT_EQ(provider_.asked.size(), static_cast<std::size_t>(depth));
  EXPECT_EQ(ini.LineCount(), 2 * depth);
  EXPECT_STREQ(ini.GetLine(0), "x=1");
  EXPECT_STREQ(ini.GetLine(2 * depth - 1), "y=2");
}

// Each copy stores one line "x", so the line count equals the number of texts loaded. The provider
// is asked exactly kMaxIncludedTexts times, so no request is made once the cap is reached.
TEST_F(IncludeTest, TextThatIncludesItselfTwiceStopsAfterABoundedNumberOfTexts) {
  // Depth alone would allow 2^16 texts here.
  provider_.texts["twice"] = "x\n#include twice\n#include twice\n";
  TIniFile ini;
  EXPECT_TRUE(ini.Parse("#include twice\n"));
  EXPECT_EQ(ini.LineCount(), TIniFile::kMaxIncludedTexts);
  EXPECT_EQ(provider_.asked.size(), static_cast<std::size_t>(TIniFile::kMaxIncludedTexts));
}

// Provided text counts as ending at its first zero byte, so "b" is never read.
TEST_F(IncludeTest, IncludedTextEndsAtItsZeroByte) {
  provider_.texts["z"] = std::string("a\0b", 3);
  TIniFile ini;
  ini.Parse("#include z");
  EXPECT_EQ(StoredLines(ini), (Lines{"a"}));
}

// With no provider, the directive is dropped and Parse still returns true.
TEST(Include, WithoutProviderTheLineIsSkipped) {
  TIniFile ini;
  EXPECT_TRUE(ini.Parse("[A]\n#include \"other.ini\"\nk=v\n"));
  EXPECT_EQ(StoredLines(ini), (Lines{"[A]", "k=v"}));
}

// ---- files ----

class FileTest : public ::testing::Test {
 protected:
  // A directory per test, named after it, is removed first so that leftovers from an earlier run
  // cannot affect the result.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orvel-ini-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Some tests install a provider that is local to their body, so the global pointer is reset
    // here.
    setTextProvider(nullptr);
    fs::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Binary mode writes CR and zero bytes to disk exactly as given.
  void Write(const char* name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
  }

  // Read in text mode, so a CR LF written on Windows reads as LF.
  std::string ReadText(const char* name) const {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

// Loading keeps bytes above 0x7F unchanged, drops the CR of each CR LF, trims around the "=" and
// keeps empty lines. FileName returns the path that was given.
TEST_F(FileTest, LoadFileReadsBytesAsTheyAre) {
  Write("setup.ini", "[S]\r\nTitle = \xC0\xE1\r\n\r\nk=v");
  TIniFile ini;
  EXPECT_TRUE(ini.LoadFile(Path("setup.ini").c_str()));
  EXPECT_FALSE(ini.Failed());
  EXPECT_EQ(ini.FileName(), Path("setup.ini"));
  EXPECT_EQ(StoredLines(ini), (Lines{"[S]", "Title=\xC0\xE1", "", "k=v"}));
}

TEST_F(FileTest, LoadFileStopsAtAZeroByte) {
  using namespace std::string_literals;
  // The "s" literal keeps the zero byte inside the string, and loading stops at that byte.
  Write("zero.ini", "[S]\nk=v\n\0[T]\nj=w\n"s);
  TIniFile ini;
  EXPECT_TRUE(ini.LoadFile(Path("zero.ini").c_str()));
  EXPECT_EQ(StoredLines(ini), (Lines{"[S]", "k=v"}));
}

// A failed load returns false and sets Failed but keeps the earlier lines. A null path fails the
// same way.
TEST_F(FileTest, UnreadableFileFailsAndKeepsTheLines) {
  TIniFile ini;
  ini.Parse("[A]\nk=v\n");
  EXPECT_FALSE(ini.LoadFile(Path("missing.ini").c_str()));
  EXPECT_TRUE(ini.Failed());
  EXPECT_STREQ(ini.GetString("A", "k", "d"), "v");
  EXPECT_FALSE(ini.LoadFile(nullptr));
}

// A successful LoadFile clears a failure left by Parse(nullptr).
TEST_F(FileTest, ReadableFileClearsAnEarlierFailure) {
  Write("ok.ini", "[A]\nk=v\n");
  TIniFile ini;
  ini.Parse(nullptr);
  ASSERT_TRUE(ini.Failed());
  EXPECT_TRUE(ini.LoadFile(Path("ok.ini").c_str()));
  EXPECT_FALSE(ini.Failed());
}

// The written text consists of the stored lines, each followed by a line end, the last one
// included. The comment and the header are trimmed, the define is cut to its first value word, and
// the include is replaced by the included line.
TEST_F(FileTest, SaveFileWritesTheNormalisedText) {
  FakeProvider provider;
  provider.texts["inc"] = "  included = yes\n";
  setTextProvider(&provider);
  TIniFile ini;
  ini.Parse("; comment \r\n  [General]\r\n Title =  Tamrik Ltd \r\n\r\n#define Mode fast mode\n"
            "#include \"inc\"\nlast");
  ini.SaveFile(Path("out.ini").c_str());
  EXPECT_EQ(ReadText("out.ini"),
            "; comment\n[General]\nTitle=Tamrik Ltd\n\nMode=fast\nincluded=yes\nlast\n");
}

// Saving no lines truncates an existing file to empty.
TEST_F(FileTest, SaveFileOfNoLinesIsEmpty) {
  Write("old.ini", "old");
  TIniFile ini;
  ini.SaveFile(Path("old.ini").c_str());
  EXPECT_EQ(ReadText("old.ini"), "");
}

// Reload fetches the remembered name through the text provider. Without one it fails, sets Failed
// and leaves no lines.
TEST_F(FileTest, ReloadWithoutProviderEmptiesTheLines) {
  Write("a.ini", "[A]\nk=v\n");
  TIniFile ini;
  ASSERT_TRUE(ini.LoadFile(Path("a.ini").c_str()));
  EXPECT_FALSE(ini.Reload());
  EXPECT_TRUE(ini.Failed());
  EXPECT_EQ(ini.LineCount(), 0);
  EXPECT_STREQ(ini.GetString("A", "k", "d"), "d");
}

// The provider is keyed by the full path the file was loaded from. Once the provider no longer
// knows that name, Reload fails and leaves no lines.
TEST_F(FileTest, ReloadAsksTheProviderForTheRememberedName) {
  Write("a.ini", "[A]\nk=v\n");
  FakeProvider provider;
  provider.texts[Path("a.ini")] = "[A]\nk=new\n";
  setTextProvider(&provider);
  TIniFile ini;
  ASSERT_TRUE(ini.LoadFile(Path("a.ini").c_str()));
  EXPECT_TRUE(ini.Reload());
  EXPECT_FALSE(ini.Failed());
  EXPECT_STREQ(ini.GetString("A", "k", "d"), "new");

  provider.texts.clear();
  EXPECT_FALSE(ini.Reload());
  EXPECT_EQ(ini.LineCount(), 0);
}

// Includes in a loaded file receive the file's path as their includer.
TEST_F(FileTest, IncludesInAFileLearnItsName) {
  Write("main.ini", "#include \"part.ini\"\n");
  FakeProvider provider;
  setTextProvider(&provider);
  TIniFile ini;
  ini.LoadFile(Path("main.ini").c_str());
  ASSERT_EQ(provider.asked.size(), 1u);
  EXPECT_EQ(provider.asked[0].second, Path("main.ini"));
}

}  // namespace
