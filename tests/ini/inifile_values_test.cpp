// TIniFile's typed getters and list getters.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ini/inifile.h"

namespace {

// A reader over one section "S" holding the single key "k" with this value.
class OneValue {
 public:
  // Builds the text "[S]\nk=<value>\n" and parses it. The value is pasted in unchanged, so "1;2"
  // becomes k's whole stored value, and a value holding a line end would end up on more than one
  // line.
  explicit OneValue(const std::string& value) {
    const std::string text = "[S]\nk=" + value + "\n";
    ini_.Parse(text.c_str());
  }
  // Forwards to the owned reader, so tests can write ini->GetInt(...) as if through a pointer. The
  // reader lives as long as this wrapper.
  TIniFile* operator->() { return &ini_; }

 private:
  TIniFile ini_;
};

// ---- GetInt ----

struct IntCase {
  const char* value;
  std::int32_t expected;
};

class GetIntTest : public ::testing::TestWithParam<IntCase> {};

// For a key that is present but holds no digits, GetInt gives 0 (as for "abc"), not the default
// -777. No case expects -777, so every expectation here comes from the parser.
TEST_P(GetIntTest, ReadsTheLeadingInteger) {
  OneValue ini(GetParam().value);
  EXPECT_EQ(ini->GetInt("S", "k", -777), GetParam().expected) << GetParam().value;
}

// Out-of-range values clamp to these bounds: "2147483648" and "4294967296" give kMax, and
// "-2147483649" gives kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The prefix picks the base: "0x1F" is 31 and "010" is octal 8. "08" stops at the 8 and gives 0.
// Parsing ends at the first byte that cannot continue the number: "12abc" gives 12 and "1 2" gives
// 1, while "+-5", "0x" and "0xg" give 0. Hex also clamps, since 0xFFFFFFFF is above kMax. The long
// zero-padded value is octal 42, which is 34.
INSTANTIATE_TEST_SUITE_P(
    Reader, GetIntTest,
    ::testing::Values(IntCase{"42", 42}, IntCase{"-17", -17}, IntCase{"+5", 5},
                      IntCase{"0x1F", 31}, IntCase{"0X1f", 31}, IntCase{"-0x10", -16},
                      IntCase{"010", 8}, IntCase{"08", 0}, IntCase{"0", 0},
                      IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"0x", 0},
                      IntCase{"0xg", 0}, IntCase{"-", 0}, IntCase{"+-5", 0},
                      IntCase{"1 2", 1}, IntCase{"2147483647", kMax},
                      IntCase{"2147483648", kMax}, IntCase{"-2147483648", kMin},
                      IntCase{"-2147483649", kMin}, IntCase{"4294967296", kMax},
                      IntCase{"0xFFFFFFFF", kMax}, IntCase{"-0x80000000", kMin},
                      IntCase{"1234567890123456789012345678901234567890", kMax},
                      IntCase{"-1234567890123456789012345678901234567890", kMin},
                      IntCase{"0x1234567890abcdef1234567890abcdef", kMax},
                      IntCase{"000000000000000000000000000000000000000000000042", 34}));

// ---- GetReal ----

struct RealCase {
  const char* value;
  double expected;
};

class GetRealTest : public ::testing::TestWithParam<RealCase> {};

// EXPECT_EQ compares doubles exactly, so each expected value must be the same double the literal
// gives, e.g. "0.1" against 0.1. The default -777.0 appears in no case.
TEST_P(GetRealTest, ReadsTheLeadingReal) {
  OneValue ini(GetParam().value);
  EXPECT_EQ(ini->GetReal("S", "k", -777.0), GetParam().expected) << GetParam().value;
}

// Exponents too large give plus or minus infinity; too small ("1e-400" and the long "0.000…e-300")
// give 0.0.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only decimal forms parse: "inf", "nan" and "0x10" give 0.0, as do "." and "-" alone. An exponent
// with no digits is dropped, so "1e" and "1e+" give 1.0. The comma in "1,5" ends the number at
// 1.0.
INSTANTIATE_TEST_SUITE_P(
    Reader, GetRealTest,
    ::testing::Values(RealCase{"1.5", 1.5}, RealCase{"-2.5e3", -2500.0},
                      RealCase{"+0.25", 0.25}, RealCase{".5", 0.5}, RealCase{"5.", 5.0},
                      RealCase{"7", 7.0}, RealCase{"1E2", 100.0}, RealCase{"2e-1", 0.2},
                      RealCase{"1e", 1.0}, RealCase{"1e+", 1.0}, RealCase{"1,5", 1.0},
                      RealCase{"3.25abc", 3.25}, RealCase{"abc", 0.0}, RealCase{".", 0.0},
                      RealCase{"-", 0.0}, RealCase{"inf", 0.0}, RealCase{"nan", 0.0},
                      RealCase{"0x10", 0.0}, RealCase{"0.1", 0.1},
                      RealCase{"1e400", kInf}, RealCase{"-1e400", -kInf},
                      RealCase{"1e-400", 0.0},
                      RealCase{"1e99999999999999999999999999", kInf},
                      RealCase{"0.000000000000000000000000000000000000001e-300", 0.0},
                      RealCase{"123456789012345678901234567890", 123456789012345678901234567890.0}));

// Switches the whole process to a locale that writes a decimal comma and reads "1.5" with both
// real getters. The saved locale is restored before any expectation runs, so a failure cannot
// leave later tests in the changed locale.
TEST(GetReal, DoesNotFollowTheProcessLocale) {
  // Locales that write the decimal point as a comma; whichever the system has.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Later setlocale calls may overwrite the string setlocale returned, so it is copied first. A
  // null result falls back to "C".
  const std::string saved = previous != nullptr ? previous : "C";
  bool switched = false;
  // Locale names differ between systems; the first one setlocale accepts is used.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German",
                           "ru_RU.UTF-8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  // The test is reported as skipped, not passed, when no listed locale exists.
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma on this system";
  OneValue ini("1.5");
  double value = ini->GetReal("S", "k", 0.0);
  auto list = ini->GetRealList("S", "k", nullptr);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(list, (std::vector<double>{1.5}));
}

// ---- GetBool ----

struct BoolCase {
  const char* value;
  bool expected;
};

class GetBoolTest : public ::testing::TestWithParam<BoolCase> {};

// Only the exact lowercase words and the listed byte values give true. "Yes", "TRUE", "y", "01",
// "yes please" and "enabled" all give false.
TEST_P(GetBoolTest, TrueOnlyForTheExactWords) {
  // Each value is checked with both defaults, so the default cannot answer.
  OneValue ini(GetParam().value);
  EXPECT_EQ(ini->GetBool("S", "k", false), GetParam().expected) << GetParam().value;
  EXPECT_EQ(ini->GetBool("S", "k", true), GetParam().expected) << GetParam().value;
}

// Byte values are matched exactly as stored, with no case folding. Adding, removing or changing
// one byte of a true value gives false.
INSTANTIATE_TEST_SUITE_P(
    Reader, GetBoolTest,
    ::testing::Values(BoolCase{"yes", true}, BoolCase{"1", true}, BoolCase{"true", true},
                      BoolCase{"on", true}, BoolCase{"enable", true},
                      BoolCase{"\xA4\xA0", true}, BoolCase{"\x84\xA0", true},
                      BoolCase{"\x84\x80", true}, BoolCase{"Yes", false},
                      BoolCase{"TRUE", false}, BoolCase{"y", false}, BoolCase{"On", false},
                      BoolCase{"no", false}, BoolCase{"0", false}, BoolCase{"01", false},
                      BoolCase{"yes please", false}, BoolCase{"enabled", false},
                      BoolCase{"\xA4\xA0\xA0", false}, BoolCase{"\xA4", false},
                      BoolCase{"\xA4\x80", false}, BoolCase{"\xE4\xE0", false}));

// ---- missing keys and empty values ----

TEST(TypedGetters, MissingKeyGivesTheDefaults) {
  // Section S exists but the key does not; the last check covers a whole missing section.
  OneValue ini("1");
  EXPECT_EQ(ini->GetInt("S", "missing", 7), 7);
  EXPECT_EQ(ini->GetReal("S", "missing", 2.5), 2.5);
  EXPECT_TRUE(ini->GetBool("S", "missing", true));
  EXPECT_FALSE(ini->GetBool("S", "missing", false));
  EXPECT_STREQ(ini->GetString("Other", "k", "d"), "d");
}

// A key with an empty value counts as present for GetString, which returns "" rather than "d". For
// the typed and list getters it counts as absent, so they give their default, or nullopt when the
// default text is null.
TEST(TypedGetters, EmptyValueGivesTheTypedDefaultsButTheEmptyString) {
  TIniFile ini;
  // The blank before "=" is not part of the key name, so the lookup by "Arguments" finds it.
  ini.Parse("[S]\nArguments =\n");
  EXPECT_STREQ(ini.GetString("S", "Arguments", "d"), "");
  EXPECT_EQ(ini.GetInt("S", "Arguments", 7), 7);
  EXPECT_EQ(ini.GetReal("S", "Arguments", 2.5), 2.5);
  EXPECT_TRUE(ini.GetBool("S", "Arguments", true));
  // The default text "4 5" is parsed exactly like a stored value would be.
  EXPECT_EQ(ini.GetIntList("S", "Arguments", "4 5"), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(ini.GetIntList("S", "Arguments", nullptr), std::nullopt);
}

// ---- lists ----

TEST(GetRealList, SkipsBytesThatStartNoNumber) {
  // The comma, blank and semicolon start no number, so they are skipped; each number ends where
  // its digits stop.
  OneValue ini("1.5, 2;3");
  EXPECT_EQ(ini->GetRealList("S", "k", nullptr), (std::vector<double>{1.5, 2.0, 3.0}));
}

TEST(GetRealList, SignsAndExponents) {
  // Traced: "-1e1" gives -10 and "x" is skipped. "+.5" gives 0.5. Neither "-" of "--" is followed
  // by a digit, so both are skipped. "4e-1" gives 0.4, and the last "e" starts nothing.
  OneValue ini("-1e1x+.5 -- 4e-1e");
  EXPECT_EQ(ini->GetRealList("S", "k", nullptr), (std::vector<double>{-10.0, 0.5, 0.4}));
}

TEST(GetIntList, AutomaticBase) {
  // Each item takes its base from its own prefix: 10, 0x10 = 16, 010 = 8.
  OneValue ini("10,0x10, 010");
  EXPECT_EQ(ini->GetIntList("S", "k", nullptr), (std::vector<std::int32_t>{10, 16, 8}));
}

TEST(GetIntList, ClampsAndSplitsWhereDigitsStop) {
  // The two 11-digit values clamp to kMax and kMin. "08" splits into 0 and 8, because 8 is no
  // octal digit. "1.5" splits into 1 and 5, because the point starts no integer.
  OneValue ini("99999999999;-99999999999 08 1.5");
  EXPECT_EQ(ini->GetIntList("S", "k", nullptr),
            (std::vector<std::int32_t>{kMax, kMin, 0, 8, 1, 5}));
}

struct StringListCase {
  const char* text;
  std::vector<std::string> expected;
};

class GetStringListTest : public ::testing::TestWithParam<StringListCase> {};

// With a null default text, only the stored value decides the result.
TEST_P(GetStringListTest, SplitsTheValue) {
  OneValue ini(GetParam().text);
  EXPECT_EQ(ini->GetStringList("S", "k", nullptr), GetParam().expected) << GetParam().text;
}

// The same cases given as a missing key's default text must split identically.
TEST_P(GetStringListTest, SplitsTheDefaultTextAlike) {
  OneValue ini("");
  EXPECT_EQ(ini->GetStringList("S", "missing", GetParam().text), GetParam().expected)
      << GetParam().text;
}

using Strings = std::vector<std::string>;

// Commas split when present; otherwise blanks split, so "a b,c" gives two items and "a b c" three.
// A blank after a comma is dropped but one before it is kept ("b "). "a,,b" gives no empty item,
// yet "a,,,b" gives one. Quotes keep commas inside, may stay open to the end, and "\"\"" yields
// one empty string.
INSTANTIATE_TEST_SUITE_P(
    Reader, GetStringListTest,
    ::testing::Values(StringListCase{"a b,c", Strings{"a b", "c"}},
                      StringListCase{"a b c", Strings{"a", "b", "c"}},
                      StringListCase{"\"x, y\", z", Strings{"x, y", "z"}},
                      StringListCase{"a,,b", Strings{"a", "b"}},
                      StringListCase{"a,,,b", Strings{"a", "", "b"}},
                      StringListCase{"one", Strings{"one"}},
                      StringListCase{"a, b ,c", Strings{"a", "b ", "c"}},
                      StringListCase{"\"\"", Strings{""}},
                      StringListCase{"\"open, end", Strings{"open, end"}},
                      StringListCase{"\"q\" r", Strings{"q", "r"}},
                      StringListCase{"\xC0\xE1, \xE2\xE3", Strings{"\xC0\xE1", "\xE2\xE3"}}));

TEST(ListGetters, TextsThatOnlyTheDefaultCanHold) {
  // Stored values have no line ends and no trailing blanks; default texts may.
  OneValue ini("");
  // A line end splits items like a separator, and "\r" also closes an open quote.
  EXPECT_EQ(ini->GetStringList("S", "k", "a\nb"), (Strings{"a", "b"}));
  EXPECT_EQ(ini->GetStringList("S", "k", "\"a\rb"), (Strings{"a", "b"}));
  // A trailing ", " adds no empty item, and blanks alone give an empty list rather than one empty
  // string.
  EXPECT_EQ(ini->GetStringList("S", "k", "a, "), (Strings{"a"}));
  EXPECT_EQ(ini->GetStringList("S", "k", "  "), (Strings{}));
}

// With a null default text, a missing key gives nullopt from every list getter, which is distinct
// from an empty list.
TEST(ListGetters, MissingKeyWithoutDefaultTextGivesNothing) {
  OneValue ini("1");
  EXPECT_EQ(ini->GetRealList("S", "missing", nullptr), std::nullopt);
  EXPECT_EQ(ini->GetIntList("S", "missing", nullptr), std::nullopt);
  EXPECT_EQ(ini->GetStringList("S", "missing", nullptr), std::nullopt);
}

// An empty default text parses to an empty list, not to nullopt.
TEST(ListGetters, EmptyDefaultTextGivesAnEmptyList) {
  OneValue ini("1");
  EXPECT_EQ(ini->GetRealList("S", "missing", ""), (std::vector<double>{}));
  EXPECT_EQ(ini->GetIntList("S", "missing", ""), (std::vector<std::int32_t>{}));
  EXPECT_EQ(ini->GetStringList("S", "missing", ""), (Strings{}));
}

// A present value always wins over the default text. As strings, "1;2" stays one item because a
// semicolon does not split.
TEST(ListGetters, StoredValueWinsOverTheDefaultText) {
  OneValue ini("1;2");
  EXPECT_EQ(ini->GetIntList("S", "k", "9"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(ini->GetRealList("S", "k", "9"), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(ini->GetStringList("S", "k", "9"), (Strings{"1;2"}));
}

}  // namespace
