// How TIniFile stores lines and finds sections and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini/inifile.h"
#include "tests/ini/lines.h"

namespace {

using orvel::ini::test::ParsedLines;
using orvel::ini::test::StoredLines;
using Lines = std::vector<std::string>;

// A distinctive default, so a found empty value can be told apart from "not found".
constexpr const char* kDefault = "<default>";

// ---- lines as stored ----

struct LinesCase {
  const char* name;
  std::string text;
  Lines expected;
};

class StoredLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(StoredLinesTest, StoresNormalisedLines) {
  EXPECT_EQ(ParsedLines(GetParam().text), GetParam().expected);
}

// Bytes 0x01 to 0x1F count as blanks and are trimmed, but 0x7F is kept. Bytes above 0x7F count as
// characters. Trimming applies only around the first "=", and a lone CR inside a line is kept.
INSTANTIATE_TEST_SUITE_P(
    Reader, StoredLinesTest,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OneLineFeed", "\n", {""}},
        LinesCase{"NoFinalLineEnd", "[A]\nk=v", {"[A]", "k=v"}},
        LinesCase{"EmptyLinesKept", "a\n\n\nb\n", {"a", "", "", "b"}},
        LinesCase{"CommentsKept", "; note\n  # other  \n", {"; note", "# other"}},
        LinesCase{"TrimsAroundFirstEquals",
                  "  Default folder = \\Apps  \n",
                  {"Default folder=\\Apps"}},
        LinesCase{"OnlyTheFirstEquals", "k = a = b\n", {"k=a = b"}},
        LinesCase{"EmptyKeyAndValue", "  =  \n", {"="}},
        LinesCase{"ControlBytesAreWhiteSpace", "\x01\x1f k\x02=\x1f v \x7f\x03\n",
                  {"k=v \x7f"}},
        LinesCase{"HighBytesAreCharacters", "\xA0\xFF k \xC0= \xE9\xA0\n",
                  {"\xA0\xFF k \xC0=\xE9\xA0"}},
        LinesCase{"HeaderInsideKept", "  [ My Section ]  \n", {"[ My Section ]"}},
        LinesCase{"CrLf", "[A]\r\nk = v \r\n\r\nx\r\n", {"[A]", "k=v", "", "x"}},
        LinesCase{"LoneCarriageReturnInside", "a\rb=c\n", {"a\rb=c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every LF is doubled into CR LF; the stored lines must not change.
TEST(StoredLines, CrLfReadsLikeLf) {
  const std::string lf =
      "[General]\nTitle = Tamrik\n#define Mode fast\n#define Flag\n  \nList = a, b\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(ParsedLines(crlf), ParsedLines(lf));
}

// Lines longer than 249 bytes are split into pieces: 300 bytes give 249 and 51.
TEST(StoredLines, LongLineIsCutInto249BytePieces) {
  const std::string line(300, 'x');
  Lines lines = ParsedLines("[A]\n" + line + "\nk=v\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(249, 'x'));
  EXPECT_EQ(lines[2], std::string(51, 'x'));
  EXPECT_EQ(lines[3], "k=v");
}

// An LF right after a full 249-byte piece only ends that piece, with no empty line added: 498
// bytes and an LF give exactly two pieces.
TEST(StoredLines, LineFeedBehindAFullPieceEndsIt) {
  EXPECT_EQ(ParsedLines(std::string(249, 'a') + "\nb"), (Lines{std::string(249, 'a'), "b"}));
  EXPECT_EQ(ParsedLines(std::string(498, 'a') + "\n"),
            (Lines{std::string(249, 'a'), std::string(249, 'a')}));
}

TEST(StoredLines, PieceOfALongLineCanBeAKeyLine) {
  // The rest of a long line is read as a line of its own, "=" and all.
  TIniFile ini;
  // The first piece, 249 semicolons, is a comment line. The rest, " key = value", becomes a key
  // line of [A].
  ini.Parse(("[A]\n" + std::string(249, ';') + " key = value\n").c_str());
  EXPECT_STREQ(ini.GetString("A", "key", kDefault), "value");
}

TEST(StoredLines, ThousandsOfBytesInOneLine) {
  std::string text = "[A]\n" + std::string(10000, '=') + "\nk=v";
  TIniFile ini;
  ASSERT_TRUE(ini.Parse(text.c_str()));
  // 10000 bytes of "=" split into (10000 + 248) / 249 = 41 pieces, plus the header and "k=v": 43
  // lines. The "=" pieces do not hide "k".
  EXPECT_EQ(ini.LineCount(), 1 + (10000 + 248) / 249 + 1);
  EXPECT_STREQ(ini.GetString("A", "k", kDefault), "v");
}

// ---- GetString and FindKey ----

struct LookupCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* value;     // GetString's result; kDefault when not found
  std::int32_t keyLine;  // FindKey's result
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

// In the repeated-section cases, GetString goes on into later headers with the same name, but
// FindKey searches only the first such section and so gives -1.
TEST_P(LookupTest, GetStringAndFindKey) {
  const LookupCase& c = GetParam();
  TIniFile ini;
  ASSERT_TRUE(ini.Parse(c.text));
  EXPECT_STREQ(ini.GetString(c.section, c.key, kDefault), c.value);
  EXPECT_EQ(ini.FindKey(c.section, c.key), c.keyLine);
}

// The first of two equal keys wins, and an empty value is returned instead of the default. Section
// and key names are case-sensitive, and a header is matched after trimming. A key before any
// header, or in another section, is not found, and comments and empty lines in between are
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Reader, LookupTest,
    ::testing::Values(
        LookupCase{"FirstOfTwoEqualKeysWins", "[General]\nTitle = Tamrik Ltd\nTitle=Other\n",
                   "General", "Title", "Tamrik Ltd", 1},
        LookupCase{"EmptyValueIsNotTheDefault", "[S]\nArguments =\n", "S", "Arguments", "", 1},
        LookupCase{"RepeatedSectionContinues", "[A]\nk=1\n[B]\n[A]\nj=2\nx=0", "A", "j", "2",
                   -1},
        LookupCase{"KeyInFirstOfRepeatedSections", "[A]\nk=1\n[B]\n[A]\nj=2\nx=0", "A", "k",
                   "1", 1},
        LookupCase{"RepeatedSectionOnTheLastLineOfTheKey", "[A]\n[B]\n[A]\nj=2", "A", "j", "2",
                   -1},
        LookupCase{"HeaderOnTheLastLine", "[A]\nk=1\n[B]", "B", "k", kDefault, -1},
        LookupCase{"KeyIsCaseSensitive", "[General]\nTitle=x\n", "General", "title", kDefault,
                   -1},
        LookupCase{"SectionIsCaseSensitive", "[general]\nTitle=x\n", "General", "Title",
                   kDefault, -1},
        LookupCase{"HeaderWithBlanksAround", "   [General]  \t\nTitle=x\n", "General", "Title",
                   "x", 1},
        LookupCase{"KeyOnTheLastLine", "[A]\nk=v", "A", "k", "v", 1},
        LookupCase{"KeyOfTheNextSectionIsNotFound", "[A]\na=1\n[B]\nk=2\n", "A", "k", kDefault,
                   -1},
        LookupCase{"KeyBeforeAnyHeaderIsNotFound", "k=0\n[A]\na=1\n", "A", "k", kDefault, -1},
        LookupCase{"KeyMissingAtTheEnd", "[A]\na=1\nb=2", "A", "k", kDefault, -1},
        LookupCase{"CommentsAndEmptyLinesBetween", "[A]\n; k=no\n\nk=yes\n", "A", "k", "yes",
                   3},
        LookupCase{"KeyWithInnerBlanks", "[Setup]\n Default folder = \\Apps \n", "Setup",
                   "Default folder", "\\Apps", 1},
        LookupCase{"ValueKeepsLaterEquals", "[A]\nk = a = b\n", "A", "k", "a = b", 1},
        // A line that is the bare key, without "=", ends the scan there.
        LookupCase{"BareKeyLineEndsTheScan", "[A]\nk\nk=2\n", "A", "k", kDefault, -1},
        LookupCase{"EmptySectionName", "[]\nk=v\n", "", "k", "v", 1},
        LookupCase{"HighBytesInNames", "[\xCF\xF3\xF2\xFC]\n\xC8\xEC\xFF = \xE8\xEC\xFF\n",
                   "\xCF\xF3\xF2\xFC", "\xC8\xEC\xFF", "\xE8\xEC\xFF", 1},
        LookupCase{"NoLines", "", "A", "k", kDefault, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a key, or with a null key, FindKey gives the index of the section's first header. For
// "x, [A], k=1, [B], [A]" that is 1 for A and 3 for B, or -1 when there is no such header.
TEST(FindKey, WithoutKeyGivesTheFirstHeader) {
  TIniFile ini;
  ini.Parse("x\n[A]\nk=1\n[B]\n[A]\n");
  EXPECT_EQ(ini.FindKey("A"), 1);
  EXPECT_EQ(ini.FindKey("B", nullptr), 3);
  EXPECT_EQ(ini.FindKey("C"), -1);
}

TEST(FindKey, HeaderOnTheLastLineWithoutKeyGivesItsIndex) {
  TIniFile ini;
  ini.Parse("[A]\nk=1\n[B]");
  EXPECT_EQ(ini.FindKey("B"), 2);
}

// The result points into the stored line, just past "k=", two bytes in, rather than into a
// separate buffer.
TEST(GetString, StoredValueStaysInTheLine) {
  TIniFile ini;
  ini.Parse("[A]\nk=value\n");
  const char* value = ini.GetString("A", "k", kDefault);
  EXPECT_EQ(value, ini.GetLine(1) + 2);
}

// A null section or key gives the default, and a null default is returned as it is.
TEST(GetString, NullNamesGiveTheDefault) {
  TIniFile ini;
  ini.Parse("[A]\nk=v\n");
  EXPECT_STREQ(ini.GetString(nullptr, "k", kDefault), kDefault);
  EXPECT_STREQ(ini.GetString("A", nullptr, kDefault), kDefault);
  EXPECT_EQ(ini.GetString("A", "x", nullptr), nullptr);
  EXPECT_EQ(ini.FindKey(nullptr, "k"), -1);
}

TEST(SectionNames, LongestHeaderThatFitsALineIsFound) {
  // A header line holds at most 249 bytes, so 247 bytes of name.
  const std::string name(247, 's');
  TIniFile ini;
  ini.Parse(("[" + name + "]\nk=v\n").c_str());
  EXPECT_STREQ(ini.GetString(name.c_str(), "k", kDefault), "v");
  EXPECT_EQ(ini.FindKey(name.c_str(), "k"), 1);
}

// From 248 bytes of name upward, the header line is longer than 249 bytes and is split, so no
// stored line holds the whole header.
TEST(SectionNames, LongerNamesFindNothing) {
  for (std::size_t length : {248u, 249u, 250u, 1021u, 1022u, 5000u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 's');
    const std::string text = "[" + name + "]\nk=v\n";
    TIniFile ini;
    ini.Parse(text.c_str());
    EXPECT_STREQ(ini.GetString(name.c_str(), "k", kDefault), kDefault);
    EXPECT_EQ(ini.FindKey(name.c_str(), "k"), -1);
    EXPECT_EQ(ini.FindKey(name.c_str()), -1);
  }
}

// ---- lines, object and lifecycle ----

TEST(GetLine, OutsideTheLinesGivesNothing) {
  // GetLine gives nullptr for any index outside 0 to LineCount - 1, including every index before
  // any parse.
  TIniFile ini;
  EXPECT_EQ(ini.GetLine(0), nullptr);
  ini.Parse("a\nb\n");
  EXPECT_STREQ(ini.GetLine(0), "a");
  EXPECT_STREQ(ini.GetLine(1), "b");
  EXPECT_EQ(ini.GetLine(2), nullptr);
  EXPECT_EQ(ini.GetLine(-1), nullptr);
}

// A fresh object reports no failure, has no lines and answers every lookup with the given default.
TEST(Lifecycle, BeforeAnyParseBehavesAsEmpty) {
  TIniFile ini;
  EXPECT_FALSE(ini.Failed());
  EXPECT_EQ(ini.LineCount(), 0);
  EXPECT_STREQ(ini.GetString("A", "k", kDefault), kDefault);
  EXPECT_EQ(ini.FindKey("A"), -1);
  EXPECT_EQ(ini.GetInt("A", "k", 5), 5);
}

// Each Parse discards all lines from the previous one.
TEST(Lifecycle, ParseReplacesAllLines) {
  TIniFile ini;
  ini.Parse("[A]\nk=1\n");
  ini.Parse("[B]\nj=2\n");
  EXPECT_EQ(StoredLines(ini), (Lines{"[B]", "j=2"}));
  EXPECT_STREQ(ini.GetString("A", "k", kDefault), kDefault);
}

TEST(Lifecycle, NullTextFailsAndTheFlagSticks) {
  TIniFile ini;
  ini.Parse("[A]\nk=1\n");
  // A null text returns false, sets Failed and leaves no lines.
  EXPECT_FALSE(ini.Parse(nullptr));
  EXPECT_TRUE(ini.Failed());
  EXPECT_EQ(ini.LineCount(), 0);
  // Parse never clears the flag: the text is read, but the answer stays false.
  EXPECT_FALSE(ini.Parse("[A]\nk=1\n"));
  EXPECT_STREQ(ini.GetString("A", "k", kDefault), "1");
}

// The text makes 70002 lines: "[A]", "k=v" and 70000 empty lines. Only 65535 are kept, the first
// ones, so the key is still found while Parse reports failure.
TEST(Lifecycle, MoreLinesThanTheListHoldsFailWithoutLosingTheFirst) {
  std::string text = "[A]\nk=v\n" + std::string(70000, '\n');
  TIniFile ini;
  EXPECT_FALSE(ini.Parse(text.c_str()));
  EXPECT_TRUE(ini.Failed());
  EXPECT_EQ(ini.LineCount(), 65535);
  EXPECT_STREQ(ini.GetString("A", "k", kDefault), "v");
}

// TIniFile answers IsA for its own name and for TObject, but not for TCollection, and only for
// exact case.
TEST(Object, NameAndKind) {
  TIniFile ini;
  EXPECT_STREQ(ini.ClassName(), "TIniFile");
  EXPECT_EQ(ini.IsA("TIniFile"), &ini);
  EXPECT_EQ(ini.IsA("TObject"), &ini);
  EXPECT_EQ(ini.IsA("TCollection"), nullptr);
  EXPECT_EQ(ini.IsA("tinifile"), nullptr);
}

// Allocated with new because the last Release deletes the object and its lines.
TEST(Object, LastReleaseDestroysTheLines) {
  auto* ini = new TIniFile;
  ini->Parse("[A]\nk=v\n");
  EXPECT_EQ(ini->AddRef(), 2);
  EXPECT_EQ(ini->Release(), 1);
  EXPECT_EQ(ini->Release(), 0);  // leak checkers see the lines freed
}

}  // namespace
