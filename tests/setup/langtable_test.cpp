// The language table: escapes, the choice of catalogue, and where texts go.
#include "archive/resfile.h"
#include "platform/sim/dialogs.h"
#include "setup/langtable.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

// "\\n" becomes a carriage return, not a line feed, and "\\t" becomes a tab. A backslash pair is
// copied unchanged and leaves the following 'n' plain. An unknown escape or a final backslash is
// kept as written.
TEST(LangTableTest, EscapesBecomeControlCharacters) {
  struct Case {
    std::string value, shown;
  };
  const Case cases[] = {
      {"two\\nlines", "two\rlines"},
      {"a\\tb", "a\tb"},
      {"keep\\\\n", "keep\\\\n"},  // a backslash protects the next character
      {"end\\", "end\\"},          // a final backslash stays
      {"\\n\\n", "\r\r"},
      {"path C:\\dir", "path C:\\dir"},
      {"\\x", "\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEscapes(c.value), c.shown) << c.value;
}

// position starts at -2, a value the tests never expect, so a result left unset would show.
// current holds LanguageName(-1), which the tests expect to be the selected catalogue's name.
struct Discovery {
  std::vector<std::string> list;
  int position = -2;
  std::string loaded;  // the loaded catalogue's caption text
  std::string current;
};

// Orvel.ini and notes.txt are non-catalogue entries that must not be listed. Catalogues are added
// compressed. The callback gets each name without its ".clg" extension, and the tests expect the
// names in sorted order.
Discovery Discover(std::initializer_list<std::pair<std::string, std::string>> catalogues,
                   std::uint16_t languageId) {
  Payload payload;
  payload.Add("Orvel.ini", "[General]\r\n").Add("notes.txt", "not a catalogue");
  for (const auto& [name, text] : catalogues) payload.Add(name, text, ADD_COMPRESS);
  TResFile archive(payload.Build(), false);
  CLangTable table;
  Discovery d;
  d.position = DiscoverLanguages(table, archive, languageId,
                                 [&](const std::string& name) { d.list.push_back(name); });
  d.loaded = table.GetText("Main", "0", "<none>");
  d.current = table.LanguageName(-1);
  return d;
}

// Builds a catalogue whose [Info] section has one key per claimed language id, written in hex
// without a prefix. Its [Main] caption "0" identifies which catalogue got loaded.
std::string Claiming(const std::string& caption, std::initializer_list<std::string> ids) {
  std::string text = "[Info]\r\n";
  for (const std::string& id : ids) text += id + "=ok\r\n";
  return text + "[Main]\r\n0=" + caption + "\r\n";
}

// 0x0419 matches Russian's "419". After sorting (Deutsch, English, Russian), Russian is at
// position 2.
TEST(LangTableTest, TheCatalogueClaimingTheSystemLanguageIsChosen) {
  auto d = Discover({{"English.clg", Claiming("en", {"409"})},
                     {"Russian.clg", Claiming("ru", {"419"})},
                     {"Deutsch.clg", Claiming("de", {"407"})}},
                    0x0419);
  EXPECT_EQ(d.list, (std::vector<std::string>{"Deutsch", "English", "Russian"}))
      << "catalogues are listed in entry name order";
  EXPECT_EQ(d.position, 2);
  EXPECT_EQ(d.loaded, "ru");
  EXPECT_EQ(d.current, "Russian");
}

// Both 0x0814 and 0x0414 match keys in Norsk's [Info], so each id selects position 1.
TEST(LangTableTest, OneCatalogueMayClaimSeveralLanguages) {
  for (std::uint16_t id : {0x0814, 0x0414}) {
    auto d = Discover({{"English.clg", Claiming("en", {})},
                       {"Norsk.clg", Claiming("no", {"814", "414"})}},
                      id);
    EXPECT_EQ(d.position, 1) << std::hex << id;
    EXPECT_EQ(d.loaded, "no");
  }
}

// No catalogue claims 0x0409, so English, at position 1, is chosen even though Czech and Russian
// claim other ids.
TEST(LangTableTest, WithoutAClaimEnglishIsTheFallback) {
  auto d = Discover({{"Czech.clg", Claiming("cs", {"405"})},
                     {"English.clg", Claiming("en", {})},
                     {"Russian.clg", Claiming("ru", {"419"})}},
                    0x0409);
  EXPECT_EQ(d.position, 1);
  EXPECT_EQ(d.loaded, "en");
}

TEST(LangTableTest, EnglishInAnotherLetterCaseIsShownAndLoaded) {
  auto d = Discover({{"Czech.clg", Claiming("cs", {})}, {"english.clg", Claiming("en", {})}},
                    0x0409);
  EXPECT_EQ(d.position, 1);
  EXPECT_EQ(d.loaded, "en") << "the list and the texts agree";
}

// With no claim and no English, position is -1, yet Czech, the first in the list, is still loaded.
TEST(LangTableTest, WithoutClaimOrEnglishTheFirstIsLoadedAndNoneShown) {
  auto d = Discover({{"Czech.clg", Claiming("cs", {})}, {"Russian.clg", Claiming("ru", {})}},
                    0x0409);
  EXPECT_EQ(d.position, -1);
  EXPECT_EQ(d.loaded, "cs");
}

TEST(LangTableTest, WithoutCataloguesEveryTextIsTheDefault) {
  auto d = Discover({}, 0x0409);
  EXPECT_TRUE(d.list.empty());
  EXPECT_EQ(d.position, -1);
  EXPECT_EQ(d.loaded, "<none>");
  EXPECT_EQ(d.current, "");
}

// "1001=" has an empty value, so the built-in default wins. "1003" is absent and falls back the
// same way.
TEST(LangTableTest, AnEmptyValueKeepsTheDefault) {
  Payload payload;
  payload.Add("English.clg", "[Main]\r\n1001=\r\n1002=Text\r\n");
  TResFile archive(payload.Build(), false);
  CLangTable table;
  table.SetArchive(&archive);
  table.AddLanguage("English", "English.clg");
  table.SelectLanguage("English");
  EXPECT_EQ(table.GetText("Main", "1001", "built-in"), "built-in");
  EXPECT_EQ(table.GetText("Main", "1002", "built-in"), "Text");
  EXPECT_EQ(table.GetText("Main", "1003", "built-in"), "built-in");
}

// Selecting an entry missing from the archive leaves current() at -1, and every text reverts to
// the default. Selecting English again reloads it.
TEST(LangTableTest, AnUnreadableCatalogueLeavesNoneLoaded) {
  Payload payload;
  payload.Add("English.clg", "[Main]\r\n0=en\r\n");
  TResFile archive(payload.Build(), false);
  CLangTable table;
  table.SetArchive(&archive);
  table.AddLanguage("English", "English.clg");
  table.AddLanguage("Gone", "Gone.clg");
  table.SelectLanguage("English");
  EXPECT_EQ(table.current(), 0);
  table.SelectLanguage("Gone");
  EXPECT_EQ(table.current(), -1);
  EXPECT_EQ(table.GetText("Main", "0", "default"), "default");
  table.SelectLanguage("English");
  EXPECT_EQ(table.GetText("Main", "0", "default"), "en");
}

// Applies a catalogue's "Main" texts to a dialog with a nested control.
class ApplyingHandler : public platform::DialogHandler {
 public:
  ApplyingHandler(platform::Windows& windows, CLangTable& table) : windows_(windows), table_(table) {}
  bool OnInitDialog(platform::WindowHandle dialog) override {
    table_.ApplyTexts(windows_, "Main", dialog);
    return true;
  }
  void OnCommand(int, int) override {}
  void OnTimer(int) override {}
  void OnOK() override {}
  void OnCancel() override {}

 private:
  platform::Windows& windows_;
  CLangTable& table_;
};

// The last template field is the parent id: 201 sits inside 200. Text 201 is nested, 300 has no
// text and 400 is empty, so those three keep their built-in texts. The caption, 100 and 200 take
// the catalogue's texts.
TEST(LangTableTest, TextsGoToTheDialogAndItsDirectChildrenOnly) {
  Payload payload;
  payload.Add("English.clg",
              Lines({"[Main]", "0=Caption", "100=Direct", "200=Group", "201=Nested", "400="}));
  TResFile archive(payload.Build(), false);
  CLangTable table;
  table.SetArchive(&archive);
  table.AddLanguage("English", "English.clg");
  table.SelectLanguage("English");

  using K = platform::ControlKind;
  const platform::ControlTemplate controls[] = {{100, K::kStatic, "a", true, true, 0},
                                                {200, K::kStatic, "b", true, true, 0},
                                                {201, K::kStatic, "c", true, true, 200},
                                                {300, K::kStatic, "d", true, true, 0},
                                                {400, K::kStatic, "e", true, true, 0}};
  const platform::DialogTemplate dialog{1, "built-in caption", controls};
  sim::SimMachine machine{sim::MachineDescription{}};
  sim::SimWindows windows(machine);
  ApplyingHandler handler(windows, table);
  std::vector<std::string> texts;
  // Runs while the dialog is shown, after OnInitDialog has applied the texts, and captures what
  // each control shows.
  windows.SetUser([&](sim::SimDialog& d) {
    texts = {d.Caption(), d.Text(100), d.Text(200), d.Text(201), d.Text(300), d.Text(400)};
  });
  windows.RunModalDialog(dialog, handler);
  EXPECT_EQ(texts, (std::vector<std::string>{"Caption", "Direct", "Group", "c", "d", "e"}));
}

}  // namespace
}  // namespace orvel::setup::testing
