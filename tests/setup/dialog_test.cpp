// The setup dialog and the follow-up actions, driven like a user would on
// the simulated machine.
#include "archive/resfile.h"
#include "setup/dialog_template.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

using ::testing::ElementsAre;

// The Start menu programs folder of the simulated user; program-folder paths and links are checked
// against it.
constexpr const char* kPrograms =
    "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// What varies between tests: the option bits offered and those ticked by default, whether the main
// program is run with /install, the default folder, and whether readme.txt is packed. Aggregate
// order matters, so {15, 14} sets only the first two fields.
struct Product {
  int advancedOptions = 0;
  int advancedOptionsDef = 0;
  int runWithInstall = 0;
  std::string defaultFolder = "\\Demo";
  bool withReadmeEntry = true;
};

// Lists three removable entries. Main executable=0 and Readme=1 point at entries [0] demo.exe and
// [1] readme.txt, which the start and open follow-ups name.
std::string Configuration(const Product& p) {
  return Lines({"[General]", "Title=Demo Setup", "Product name=Demo", "Copyright=(c) Demo Ltd",
                "Registry key=SOFTWARE\\Demo", "Default folder=" + p.defaultFolder,
                "Default program folder=Demo", "Main executable=0", "Readme=1",
                "Run with '/install'=" + std::to_string(p.runWithInstall),
                "Advanced options=" + std::to_string(p.advancedOptions),
                "Advanced options def=" + std::to_string(p.advancedOptionsDef),
                "Number of files=3", "[0]", "Name=demo.exe", "Create name=demo.exe",
                "Shortcut name=Demo", "Can uninstall=1", "[1]", "Name=readme.txt",
                "Create name=readme.txt", "Can uninstall=1", "[2]", "Name=uninst.exe",
                "Create name=uninst.exe", "Can uninstall=1"});
}

class DialogTest : public ::testing::Test {
 protected:
  // Replaces any earlier payload, so a test may call Build once per case. Extra entries, such as
  // further .clg catalogues, are compressed. With withReadmeEntry false, the configuration still
  // lists readme.txt but the archive lacks it.
  void Build(const Product& p, std::initializer_list<std::pair<std::string, std::string>> extra = {}) {
    payload_ = std::make_unique<Payload>();
    payload_->Add("Orvel.ini", Configuration(p), ADD_COMPRESS)
        .Add("logo.bmp", "BM picture")
        .Add("English.clg", Catalogue("EN", {"[Info]", "409=ok"}), ADD_COMPRESS)
        .Add("demo.exe", "MZ demo", ADD_COMPRESS | ADD_BLOCKSORT)
        .Add("uninst.exe", "MZ uninstaller");
    if (p.withReadmeEntry) payload_->Add("readme.txt", "Read me", ADD_COMPRESS);
    for (const auto& [name, bytes] : extra) payload_->Add(name, bytes, ADD_COMPRESS);
    payload_->Build();
  }
  // Build must run first, because the run opens the file that payload_ built.
  std::unique_ptr<SetupRun> Start(sim::MachineDescription machine = {}) {
    return std::make_unique<SetupRun>(payload_->path(), std::move(machine));
  }
  std::unique_ptr<Payload> payload_;
};

// The follow-up lines of the timeline: runs, the dialog's end, starts, opened
// documents and messages.
std::vector<std::string> FollowUp(const sim::MachineRecord& record) {
  // Lines stay in timeline order, so tests check both which follow-ups happen and in what
  // sequence.
  std::vector<std::string> lines;
  for (const std::string& line : record.timeline)
    for (const char* prefix : {"run", "end-dialog", "cd ", "start", "open ", "message "})
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

TEST_F(DialogTest, StartShowsTheConfigurationAndTheCatalogue) {
  // 15 offers all four options and 14 ticks every one but the desktop option, as the expected
  // ticks below show.
  Build({15, 14});
  auto run = Start();
  run->Run([](sim::SimDialog& d) {
    EXPECT_EQ(d.Caption(), "Demo Setup");
    EXPECT_EQ(d.Text(IDC_COPYRIGHT), "  (c) Demo Ltd");
    EXPECT_EQ(d.Text(IDC_PRODUCT), "Demo ");
    EXPECT_EQ(d.Text(IDC_PATH), "C:\\Program Files\\Demo");
    EXPECT_EQ(d.Text(IDC_GROUP), "Demo");
    EXPECT_EQ(d.Text(IDC_INSTALL), "EN Install");
    EXPECT_EQ(d.Text(IDC_EXIT), "EN Exit");
    EXPECT_THAT(d.ComboItems(IDC_LANGUAGE), ElementsAre("English"));
    EXPECT_EQ(d.ComboSelection(IDC_LANGUAGE), 0);
    EXPECT_THAT(d.ListItems(IDC_OPTIONS),
                ElementsAre("EN desktop", "EN startup", "EN exec", "EN readme"));
    EXPECT_EQ(std::vector<bool>({d.Ticked(IDC_OPTIONS, 0), d.Ticked(IDC_OPTIONS, 1),
                                 d.Ticked(IDC_OPTIONS, 2), d.Ticked(IDC_OPTIONS, 3)}),
              std::vector<bool>({false, true, true, true}));
    // The picture comes from the packed logo.bmp entry, so its size is the ten bytes of "BM
    // picture".
    EXPECT_EQ(d.PictureSize(IDC_LOGO), std::string("BM picture").size());
    EXPECT_EQ(d.Icons(), std::make_pair(kBigIconResource, kSmallIconResource));
    EXPECT_TRUE(d.Visible(IDC_HINT));
    EXPECT_FALSE(d.Visible(IDC_PROGRESS));
    d.Click(IDC_EXIT);
  });
}

TEST_F(DialogTest, DefaultFolderRules) {
  struct Case {
    std::string defaultFolder;
    bool programFiles;
    std::optional<std::string> programs;
    std::string expected;
  };
  // A leading backslash is joined to Program Files. Without that folder, the drive of the Programs
  // folder is used, with lower-case "files". With neither folder the drive is c:. A full path is
  // kept as it is, and an empty default stays empty.
  const Case cases[] = {
      {"\\Product", true, kPrograms, "C:\\Program Files\\Product"},
      {"\\Product", false, "D:\\Menu\\Programs", "D:\\Program files\\Product"},
      {"\\Product", false, std::nullopt, "c:\\Program files\\Product"},
      {"E:\\Apps\\Product", true, kPrograms, "E:\\Apps\\Product"},
      {"", true, kPrograms, ""},
  };
  for (const Case& c : cases) {
    Payload payload;
    Product p;
    p.defaultFolder = c.defaultFolder;
    payload.Add("Orvel.ini", Configuration(p)).Build();
    sim::MachineDescription machine;
    machine.drives.push_back('D');
    // reset() takes Program Files away from the machine, so the second and third cases reach their
    // fallbacks.
    if (!c.programFiles) machine.programFiles.reset();
    machine.programs = c.programs;
    SetupRun run(payload.path(), machine);
    std::string shown;
    run.Run([&](sim::SimDialog& d) { shown = d.Text(IDC_PATH); });
    EXPECT_EQ(shown, c.expected) << c.defaultFolder << " " << c.programs.value_or("(none)");
  }
}

TEST_F(DialogTest, GroupListOffersTheProgramMenusSubFolders) {
  Build({});
  sim::MachineDescription machine;
  // The plain default comes first, followed by the sub-folders sorted by name, each with Demo
  // appended. Startup is offered although this test adds only Tools and Accessories, and the
  // Notes.lnk file is not offered.
  machine.folders = {std::string(kPrograms) + "\\Tools", std::string(kPrograms) + "\\Accessories"};
  machine.files = {{std::string(kPrograms) + "\\Notes.lnk", "link"}};
  auto run = Start(machine);
  run->Run([](sim::SimDialog& d) {
    EXPECT_THAT(d.ComboItems(IDC_GROUP),
                ElementsAre("Demo", "Accessories\\Demo", "Startup\\Demo", "Tools\\Demo"));
  });
}

TEST_F(DialogTest, OptionTicksMapToShortcutsWhenDesktopIsNotOffered) {
  // Only startup and readme are offered and only startup is ticked by default, so list index 0 is
  // startup, not desktop.
  Build({OPT_STARTUP | OPT_README, OPT_STARTUP});
  auto run = Start();
  run->Run([](sim::SimDialog& d) {
    EXPECT_THAT(d.ListItems(IDC_OPTIONS), ElementsAre("EN startup", "EN readme"));
    EXPECT_TRUE(d.Ticked(IDC_OPTIONS, 0));
    EXPECT_FALSE(d.Ticked(IDC_OPTIONS, 1));
    d.Click(IDC_INSTALL);
  });
  // Ticks are mapped back by option, not by list index: the startup tick sets
  // createStartupShortcut, and the desktop flag stays 0.
  EXPECT_EQ(run->app.data().state.createDesktopShortcut, 0);
  EXPECT_EQ(run->app.data().state.createStartupShortcut, 1);
  auto record = run->machine.record();
  // Two links are made; the second is the startup shortcut under the Programs folder.
  ASSERT_EQ(record.links.size(), 2u);
  EXPECT_EQ(record.links[1].file, std::string(kPrograms) + "\\Startup\\Demo.lnk");
}

TEST_F(DialogTest, InstallSwitchesTheLayoutAndTakesTheTypedChoices) {
  Build({});
  sim::MachineDescription machine;
  machine.drives.push_back('D');
  auto run = Start(machine);
  // Held threads keep the installation from finishing, so the dialog can be inspected in its
  // installing layout. ReleaseThreads inside the callback then lets it run to the end.
  run->machine.HoldThreads(true);
  run->Run([&](sim::SimDialog& d) {
    d.Type(IDC_PATH, "D:\\Apps\\Demo");
    d.Type(IDC_GROUP, "Tools\\Demo");
    d.Click(IDC_INSTALL);
    EXPECT_FALSE(d.Visible(IDC_INSTALL));
    EXPECT_FALSE(d.Visible(IDC_EXIT));
    EXPECT_TRUE(d.Visible(IDC_CANCEL));
    EXPECT_FALSE(d.Enabled(IDC_BROWSE));
    EXPECT_FALSE(d.Visible(IDC_HINT));
    for (int id : {IDC_LANGUAGE, IDC_OPTIONS, IDC_PATH, IDC_GROUP}) EXPECT_FALSE(d.Enabled(id)) << id;
    EXPECT_TRUE(d.Visible(IDC_PROGRESS_TEXT));
    EXPECT_TRUE(d.Visible(IDC_PROGRESS));
    // The bar runs from 0 to 100, and timer 1 is running while the installation is under way.
    EXPECT_EQ(d.ProgressRange(IDC_PROGRESS), (std::pair<int, int>{0, 100}));
    EXPECT_TRUE(d.TimerRunning(1));
    run->machine.ReleaseThreads();
  });
  EXPECT_TRUE(run->machine.ReadFile("D:\\Apps\\Demo\\demo.exe").has_value());
  EXPECT_TRUE(run->machine.FolderExists(std::string(kPrograms) + "\\Tools\\Demo"));
  // The typed path is stored with a trailing backslash added.
  EXPECT_EQ(run->app.data().state.installPath, "D:\\Apps\\Demo\\");
}

TEST_F(DialogTest, EnterStartsTheInstallationOnceOnly) {
  Build({});
  auto run = Start();
  run->machine.HoldThreads(true);
  // Only the first Enter starts an installation. The later presses arrive while the controls are
  // disabled, and the timeline holds a single thread start.
  int result = run->Run([&](sim::SimDialog& d) {
    d.PressEnter();
    EXPECT_FALSE(d.Enabled(IDC_OPTIONS));
    d.PressEnter();
    d.PressEnter();
    run->machine.ReleaseThreads();
  });
  EXPECT_EQ(result, platform::kDialogOk);
  auto record = run->machine.record();
  EXPECT_EQ(std::count(record.timeline.begin(), record.timeline.end(), "thread"), 1);
  // Nothing was typed, so the registry record holds the default folder.
  EXPECT_EQ(RecordValues(record, "SOFTWARE\\Demo").front(), "0.folder=C:\\Program Files\\Demo");
}

TEST_F(DialogTest, NothingCancelsARunningInstallation) {
  Build({});
  auto run = Start();
  run->machine.HoldThreads(true);
  // While the threads are held, Escape, the close box, Cancel and the now hidden Exit all leave
  // the dialog open. It still ends with OK once the installation completes.
  int result = run->Run([&](sim::SimDialog& d) {
    d.Click(IDC_INSTALL);
    d.PressEscape();
    d.CloseBox();
    d.Click(IDC_CANCEL);
    d.Click(IDC_EXIT);  // hidden now
    EXPECT_FALSE(d.Ended());
    run->machine.ReleaseThreads();
  });
  EXPECT_EQ(result, platform::kDialogOk);
  EXPECT_TRUE(run->machine.ReadFile("C:\\Program Files\\Demo\\uninst.exe").has_value());
}

TEST_F(DialogTest, ExitEscapeAndTheCloseBoxEndTheReadyDialog) {
  Build({});
  // Each way gets a fresh run of the same payload. All three end the ready dialog with Cancel, so
  // no registry value is written.
  for (int way = 0; way < 3; ++way) {
    auto run = Start();
    int result = run->Run([way](sim::SimDialog& d) {
      if (way == 0) d.Click(IDC_EXIT);
      if (way == 1) d.PressEscape();
      if (way == 2) d.CloseBox();
      EXPECT_TRUE(d.Ended());
    });
    EXPECT_EQ(result, platform::kDialogCancel);
    EXPECT_TRUE(run->machine.record().values.empty()) << "nothing is installed";
  }
}

TEST_F(DialogTest, ATickBeforeTheEndOnlyMovesTheProgressBar) {
  Build({});
  auto run = Start();
  run->machine.HoldThreads(true);
  run->Run([&](sim::SimDialog& d) {
    d.Click(IDC_INSTALL);
    // Setting the shared progress value by hand shows that a tick copies it into the bar without
    // ending the dialog while the thread is held.
    run->app.data().state.progress = 40;
    EXPECT_TRUE(d.TimerTick());
    EXPECT_EQ(d.ProgressPos(IDC_PROGRESS), 40);
    EXPECT_FALSE(d.Ended());
    EXPECT_TRUE(run->machine.record().messages.empty());
    run->machine.ReleaseThreads();
    // Once the thread has finished, the next tick ends the dialog, stops timer 1 and fills the
    // bar.
    EXPECT_TRUE(d.TimerTick());
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.TimerRunning(1));
    EXPECT_EQ(d.ProgressPos(IDC_PROGRESS), 100);
  });
  // One pass: each entry is checked as it is installed.
  EXPECT_THAT(run->progressValues, ElementsAre(0, 90, 45, 95, 90, 100));
}

TEST_F(DialogTest, FollowUpActionsRunInTheirOrder) {
  const std::string dir = "C:\\Program Files\\Demo\\";
  struct Case {
    const char* name;
    Product product;
    std::vector<std::pair<int, bool>> ticks;
    std::vector<std::string> expected;
  };
  // Product is {offered, ticked by default, run with /install}. With desktop not offered, the list
  // is startup, exec, readme, so tick 1 is exec and tick 2 is readme. The /install run comes
  // before the dialog ends. The completion message follows only when the program is not started.
  const Case cases[] = {
      {"install run",
       {0, 0, 1},
       {},
       {"run " + dir + "demo.exe /install \"English\"", "end-dialog 1", "message EN complete"}},
      {"program and readme",
       {OPT_EXEC | OPT_README, OPT_EXEC | OPT_README},
       {},
       {"end-dialog 1", "cd " + dir, "start " + dir + "demo.exe", "open " + dir + "readme.txt"}},
      {"readme only",
       {OPT_EXEC | OPT_README, OPT_README},
       {},
       {"end-dialog 1", "open " + dir + "readme.txt", "message EN complete"}},
      {"no options", {0, 0}, {}, {"end-dialog 1", "message EN complete"}},
      {"exec after startup",
       {OPT_STARTUP | OPT_EXEC | OPT_README, 0},
       {{1, true}},
       {"end-dialog 1", "cd " + dir, "start " + dir + "demo.exe"}},
      {"readme after startup and exec",
       {OPT_STARTUP | OPT_EXEC | OPT_README, 0},
       {{2, true}},
       {"end-dialog 1", "open " + dir + "readme.txt", "message EN complete"}},
  };
  for (const Case& c : cases) {
    Build(c.product);
    auto run = Start();
    run->Run([&](sim::SimDialog& d) {
      // Ticks are applied before Install, so they override the defaults.
      for (const auto& [item, ticked] : c.ticks) d.SetTick(IDC_OPTIONS, item, ticked);
      d.Click(IDC_INSTALL);
    });
    EXPECT_EQ(FollowUp(run->machine.record()), c.expected) << c.name;
  }
}

TEST_F(DialogTest, AFailedInstallationSaysWhichFilesFailedAndStartsNothing) {
  // Program and readme are offered and ticked and the /install run is on. Yet the missing
  // readme.txt makes the installation fail, and none of the three follow-ups happens; only the
  // error message comes after the dialog ends.
  Product p{OPT_EXEC | OPT_README, OPT_EXEC | OPT_README, 1};
  p.withReadmeEntry = false;
  Build(p);
  auto run = Start();
  // The dialog still ends with OK when the installation fails.
  int result = run->Install();
  EXPECT_EQ(result, platform::kDialogOk);
  auto record = run->machine.record();
  EXPECT_THAT(FollowUp(record),
              ElementsAre("end-dialog 1", std::string("message ") + kBuiltInFailedText +
                                              "\r\nC:\\Program Files\\Demo\\readme.txt"));
  ASSERT_EQ(record.messages.size(), 1u);
  // The error box is captioned with the product name and uses the error style.
  EXPECT_EQ(record.messages[0].caption, "Demo");
  EXPECT_EQ(record.messages[0].style, platform::MessageBoxStyle::kErrorOk);
}

// The message names the step that failed and what the undo could not take
// back.
TEST_F(DialogTest, TheFailureMessageNamesTheFailedStepAndWhatStayed) {
  // Entry [1] names missing, which the payload does not hold, so f0 is written and f1 fails.
  const std::string ini = Lines({"[General]", "Product name=Demo", "Default folder=C:\\Demo",
                                 "Number of files=2", "[0]", "Name=here", "Create name=f0", "[1]",
                                 "Name=missing", "Create name=f1"});
  struct Case {
    int removal;  // the undo's removal that fails (0: none)
    std::string expected;
  };
  const Case cases[] = {
      {0, "EN failed\r\nC:\\Demo\\f1"},
      {1, "EN failed\r\nC:\\Demo\\f1\r\nC:\\Demo\\f0 (not undone)\r\nC:\\Demo (not undone)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removal);
    payload_ = std::make_unique<Payload>();
    payload_->Add("Orvel.ini", ini).Add("here", "bytes")
        .Add("English.clg", Catalogue("EN", {"[Main]", "failed=EN failed"}));
    payload_->Build();
    sim::MachineDescription machine;
    // With 0 no undo removal fails, and the folder is gone afterwards. With 1 the message lists f0
    // and C:\Demo as not undone, and the folder remains.
    machine.faults.removal = c.removal;
    auto run = Start(machine);
    run->Install();
    auto record = run->machine.record();
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].text, c.expected);
    EXPECT_EQ(run->machine.FolderExists("C:\\Demo"), c.removal != 0);
  }
}

TEST_F(DialogTest, SwitchingTheLanguageRelabelsAndKeepsTheTicks) {
  // Deutsch.clg adds a second language; its catalogue overrides only text 1012, which the dialog
  // shows as the product name.
  Build({15, 0}, {{"Deutsch.clg", Catalogue("DE", {"[Main]", "1012=DE product"})}});
  auto run = Start();
  run->Run([](sim::SimDialog& d) {
    EXPECT_THAT(d.ComboItems(IDC_LANGUAGE), ElementsAre("Deutsch", "English"));
    // English is selected at start, at index 1 after Deutsch.
    EXPECT_EQ(d.ComboSelection(IDC_LANGUAGE), 1);
    // There are no default ticks, so only items 1 and 3 are ticked, by hand; the same pattern must
    // survive the relabelling.
    d.SetTick(IDC_OPTIONS, 1, true);
    d.SetTick(IDC_OPTIONS, 3, true);
    d.Choose(IDC_LANGUAGE, 0);
    EXPECT_THAT(d.ListItems(IDC_OPTIONS),
                ElementsAre("DE desktop", "DE startup", "DE exec", "DE readme"));
    EXPECT_EQ(std::vector<bool>({d.Ticked(IDC_OPTIONS, 0), d.Ticked(IDC_OPTIONS, 1),
                                 d.Ticked(IDC_OPTIONS, 2), d.Ticked(IDC_OPTIONS, 3)}),
              std::vector<bool>({false, true, false, true}));
    EXPECT_EQ(d.Text(IDC_INSTALL), "DE Install");
    EXPECT_EQ(d.Caption(), "DE setup");
    EXPECT_EQ(d.Text(IDC_PRODUCT), "DE product");
    EXPECT_EQ(d.Text(IDC_COPYRIGHT), "  (c) Demo Ltd") << "no text for it: it stays";
    d.Click(IDC_EXIT);
  });
}

TEST_F(DialogTest, TheInstallRunNamesTheChosenLanguage) {
  // Choosing Deutsch before Install puts its name into the /install command. The program is run
  // and waited for, and the completion message comes from the DE catalogue.
  Build({0, 0, 1}, {{"Deutsch.clg", Catalogue("DE")}});
  auto run = Start();
  run->Run([](sim::SimDialog& d) {
    d.Choose(IDC_LANGUAGE, 0);
    d.Click(IDC_INSTALL);
  });
  auto record = run->machine.record();
  ASSERT_FALSE(record.processes.empty());
  EXPECT_EQ(record.processes[0].command,
            "C:\\Program Files\\Demo\\demo.exe /install \"Deutsch\"");
  EXPECT_TRUE(record.processes[0].wait);
  EXPECT_EQ(record.messages.at(0).text, "DE complete");
}

// Stands in for the folder picker. It records each call's initial path and name joined by |, and
// returns answer, where nullopt means no folder was chosen.
class FakeBrowser : public FolderBrowser {
 public:
  std::optional<std::string> Browse(const std::string& initial, const std::string& name) override {
    calls.push_back(initial + "|" + name);
    return answer;
  }
  std::optional<std::string> answer;
  std::vector<std::string> calls;
};

TEST_F(DialogTest, BrowseReplacesThePathOnlyWhenAFolderWasChosen) {
  Build({});
  FakeBrowser browser;
  sim::SimMachine machine{sim::MachineDescription{}};
  sim::SimWindows windows(machine);
  // Assembled by hand instead of through Start, so that the fake browser can be handed to the
  // application.
  CSetupApp app(machine, windows, payload_->path(), &browser);
  windows.SetUser([&](sim::SimDialog& d) {
    d.Type(IDC_PATH, "C:\\Typed");
    d.Click(IDC_BROWSE);
    EXPECT_EQ(d.Text(IDC_PATH), "C:\\Typed");
    browser.answer = "E:\\Chosen\\Demo";
    d.Click(IDC_BROWSE);
    EXPECT_EQ(d.Text(IDC_PATH), "E:\\Chosen\\Demo");
    d.Click(IDC_EXIT);
  });
  // InitInstance shows the dialog and runs the SetUser callback against it.
  app.InitInstance();
  // Both calls start from the typed path, so Browse reads the edit box each time, even after a
  // cancelled choice.
  EXPECT_THAT(browser.calls, ElementsAre("C:\\Typed|Demo", "C:\\Typed|Demo"));
}

}  // namespace
}  // namespace orvel::setup::testing
