// The unattended setup (setup.exe /S ...) on the simulated machine: the same
// records as the dialog with its defaults, the command line's choices, and
// lines that change nothing; and the report it logs, which notes exactly what
// the machine saw.
#include "archive/resfile.h"
#include "setup/install_report.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Offers all four options and ticks the desktop shortcut and the readme, as
// the sample product does; the main program has an install run.
class SilentSetupTest : public ::testing::Test {
 protected:
  // Google Test makes a new fixture for each test, so a test that damages payload_ changes only
  // its own copy of the archive.
  void SetUp() override {
    payload_.Add("Orvel.ini",
                 Lines({"[General]", "Title=Demo Setup", "Product name=Demo", "Registry key=SOFTWARE\\Demo",
                        "Default folder=\\Demo", "Default program folder=Demo", "Main executable=0",
                        "Readme=1", "Run with '/install'=1", "Advanced options=15",
                        "Advanced options def=9", "Number of file types=1",
                        "File type 0.Name=Demo.Doc", "File type 0.Description=Demo document",
                        "File type 0.Extensions=.dmo", "File type 0.Open command=\"%1\"",
                        "File type 0.Open command file=0", "Number of files=3", "[0]",
                        "Name=demo.exe", "Create name=demo.exe", "Shortcut name=Demo",
                        "Can uninstall=1", "[1]", "Name=readme.txt", "Create name=readme.txt",
                        "Can uninstall=1", "[2]", "Name=uninst.exe", "Create name=uninst.exe",
                        "Shortcut name=Uninstall", "Can uninstall=1"}),
                 ADD_COMPRESS)
        .Add("English.clg", Catalogue("EN", {"[Info]", "409=ok"}))
        .Add("Russian.clg", Catalogue("RU", {"[Info]", "419=ok"}))
        .Add("demo.exe", std::string(3000, 'x'), ADD_COMPRESS)
        .Add("readme.txt", "Read me.\r\n")
        .Add("uninst.exe", "MZ uninstaller");
    // Built once here, so payload_.path() names a complete archive before any Silent or SetupRun
    // opens it.
    payload_.Build();
  }

  // The app is given reporting, not the machine, and reporting is given this as its listener, so
  // every change goes through to the machine while its line arrives at Changed and the summary
  // collects in the report.
  struct Silent : ChangeListener {
    // Members are built in declaration order (changes, machine, windows, reporting, app), so app
    // is built after the reporting platform and windows it is given.
    explicit Silent(const std::string& archive, sim::MachineDescription description = {})
        : machine(std::move(description)), app(reporting, windows, archive) {}
    // The arguments are parsed first; a bad line reaches RunSilent as parsed and comes back as
    // kExitBadCommandLine rather than failing here.
    int Run(const std::string& arguments) {
      return app.RunSilent(ParseSilentCommandLine(arguments), &reporting.report());
    }
    void Changed(const std::string& line) override { changes.push_back(line); }
    std::vector<std::string> changes;  // the lines noted as the changes were made
    sim::SimMachine machine;
    sim::SimWindows windows{machine};
    ReportingPlatform reporting{machine, this};
    CSetupApp app;
  };

  Payload payload_;
};

std::vector<std::string> FilePaths(const sim::MachineRecord& record) {
  std::vector<std::string> paths;
  // The " failed" mark makes a write that was tried but failed differ from a good one in any
  // comparison.
  for (const sim::FileWrite& f : record.files) paths.push_back(f.path + (f.ok ? "" : " failed"));
  return paths;
}

std::vector<std::string> LinkFiles(const sim::MachineRecord& record) {
  std::vector<std::string> links;
  for (const sim::LinkWrite& l : record.links) links.push_back(l.file);
  return links;
}

std::vector<std::string> Commands(const sim::MachineRecord& record) {
  std::vector<std::string> commands;
  for (const sim::ProcessStart& p : record.processes) commands.push_back(p.command);
  return commands;
}

TEST_F(SilentSetupTest, DefaultsMakeTheRecordsTheDialogMakes) {
  SetupRun dialog(payload_.path());
  ASSERT_EQ(dialog.Install(), platform::kDialogOk);
  Silent silent(payload_.path());
  ASSERT_EQ(silent.Run("/S"), kExitInstalled);
  // Each run has its own machine from a default description, so their records can be compared
  // entry by entry.
  const sim::MachineRecord expected = dialog.machine.record(), actual = silent.machine.record();
  EXPECT_EQ(actual.folders, expected.folders);
  EXPECT_EQ(FilePaths(actual), FilePaths(expected));
  EXPECT_EQ(RecordValues(actual, "SOFTWARE\\Demo"), RecordValues(expected, "SOFTWARE\\Demo"));
  // Sizes are checked fatally first so the loop below cannot index past the shorter list.
  ASSERT_EQ(actual.values.size(), expected.values.size());
  for (std::size_t i = 0; i < actual.values.size(); ++i) {
    EXPECT_EQ(actual.values[i].key, expected.values[i].key);
    EXPECT_EQ(actual.values[i].name + "=" + actual.values[i].data,
              expected.values[i].name + "=" + expected.values[i].data);
  }
  EXPECT_EQ(LinkFiles(actual), LinkFiles(expected));
  // The product's own install run belongs to the installation; the readme
  // the dialog opens by default and its completion message do not happen.
  EXPECT_EQ(Commands(actual), Commands(expected));
  EXPECT_THAT(Commands(actual), ElementsAre("C:\\Program Files\\Demo\\demo.exe /install \"English\""));
  EXPECT_THAT(expected.opened, ElementsAre("C:\\Program Files\\Demo\\readme.txt"));
  EXPECT_THAT(actual.opened, IsEmpty());
  EXPECT_THAT(actual.messages, IsEmpty());
}

TEST_F(SilentSetupTest, TheCommandLineChooses) {
  const std::string desktopLink = "C:\\Users\\User\\Desktop\\Demo.lnk";
  const std::string startupLink =
      "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Demo.lnk";
  struct Case {
    std::string arguments;
    std::string path, group, language;
    std::vector<std::string> mainLinks;  // desktop and start-up shortcuts
    bool started, opened;
  };
  const std::string programs = "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";
  // /D= is taken as given, blanks included, with a trailing backslash added, e.g. "C:\x y" becomes
  // "C:\x y\"; /G= is placed below the Programs folder; /O= replaces the ticked defaults, so
  // "none" drops the desktop shortcut; /L=419 selects the catalogue whose [Info] holds 419.
  const Case cases[] = {
      {"/S", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {desktopLink}, false, false},
      {"/S /D=D:\\My Apps\\Demo Two", "D:\\My Apps\\Demo Two\\", programs + "Demo\\", "English",
       {desktopLink}, false, false},
      {"/S /G=Tools\\Demo /D=C:\\x y", "C:\\x y\\", programs + "Tools\\Demo\\", "English",
       {desktopLink}, false, false},
      {"/S /O=none", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {}, false, false},
      {"/S /O=desktop", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {desktopLink},
       false, false},
      {"/S /O=startup", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {startupLink},
       false, false},
      {"/S /O=exec", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {}, true, false},
      {"/S /O=readme", "C:\\Program Files\\Demo\\", programs + "Demo\\", "English", {}, false, true},
      {"/S /O=readme,exec,startup,desktop", "C:\\Program Files\\Demo\\", programs + "Demo\\",
       "English", {desktopLink, startupLink}, true, true},
      {"/S /L=419", "C:\\Program Files\\Demo\\", programs + "Demo\\", "Russian", {desktopLink}, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    sim::MachineDescription description;
    // The D drive is added so the case that installs to D:\My Apps\Demo Two finds its drive.
    description.drives = {'C', 'D'};
    Silent silent(payload_.path(), description);
    ASSERT_EQ(silent.Run(c.arguments), kExitInstalled);
    const sim::MachineRecord record = silent.machine.record();
    const std::vector<std::string> values = RecordValues(record, "SOFTWARE\\Demo");
    EXPECT_THAT(values, ::testing::Contains("Path=" + c.path));
    EXPECT_THAT(values, ::testing::Contains("Program folder=" + c.group));
    std::vector<std::string> links = LinkFiles(record);
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(links[0], c.group + "Demo.lnk");
    // The first two shortcuts are skipped; from the third on only the main program's desktop and
    // start-up shortcuts may follow, desktop first.
    EXPECT_EQ(std::vector<std::string>(links.begin() + 2, links.end()), c.mainLinks);
    // The install run always comes first, with the chosen language in quotes, e.g. "/S /L=419"
    // gives demo.exe /install "Russian"; exec adds a plain start of demo.exe after it.
    std::vector<std::string> commands = {c.path + "demo.exe /install \"" + c.language + "\""};
    if (c.started) commands.push_back(c.path + "demo.exe");
    EXPECT_EQ(Commands(record), commands);
    // The readme is opened only when /O= names it, unlike the dialog, which opens it by default.
    EXPECT_EQ(record.opened, c.opened ? std::vector<std::string>{c.path + "readme.txt"}
                                      : std::vector<std::string>{});
    EXPECT_THAT(record.messages, IsEmpty());
  }
}

// A line the setup cannot carry out changes nothing and says why.
TEST_F(SilentSetupTest, RefusedLinesChangeNothing) {
  struct Case {
    std::string arguments, error;
  };
  const Case cases[] = {
      {"/S /Q", "bad command line: unknown switch /Q"},
      {"/S /O=desktop,taskbar",
       "bad command line: /O= takes desktop, startup, exec, readme (separated by commas) or none: "
       "/O=desktop,taskbar"},
      {"/S /L=407", "bad command line: the language 407 is not offered"},
      {"/S /D=", "bad command line: /D= names no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Silent silent(payload_.path());
    EXPECT_EQ(silent.Run(c.arguments), kExitBadCommandLine);
    const sim::MachineRecord record = silent.machine.record();
    // An empty timeline shows the refusal happens before the machine sees any change.
    EXPECT_THAT(record.timeline, IsEmpty());
    EXPECT_THAT(silent.changes, IsEmpty());
    // The report holds only the error line and the result, e.g. "/S /Q" gives "Error: bad command
    // line: unknown switch /Q", a blank line, then "Result: failed".
    EXPECT_EQ(InstallReportText(silent.reporting.report()), "Error: " + c.error + "\n\nResult: failed\n");
  }
}

TEST_F(SilentSetupTest, AnOptionTheProductDoesNotOfferIsRefused) {
  Payload payload;
  // This configuration offers fewer options than the fixture's; the whole request is refused
  // because one named option is not offered.
  payload.Add("Orvel.ini", Lines({"[General]", "Product name=Demo", "Registry key=SOFTWARE\\Demo",
                                  "Advanced options=1", "Number of files=1", "[0]", "Name=a.txt",
                                  "Create name=a.txt"}))
      .Add("English.clg", Catalogue("EN"))
      .Add("a.txt", "a");
  payload.Build();
  Silent silent(payload.path());
  EXPECT_EQ(silent.Run("/S /O=desktop,exec"), kExitBadCommandLine);
  EXPECT_THAT(silent.machine.record().timeline, IsEmpty());
  EXPECT_EQ(silent.reporting.report().error,
            "bad command line: /O= names an option that this setup does not offer");
}

TEST_F(SilentSetupTest, ADamagedPayloadChangesNothingAndTheReportNamesTheEntry) {
  // readme.txt is added without flags, so its first stored byte is flipped and its CRC check
  // fails.
  payload_.Damage("readme.txt");
  Silent silent(payload_.path());
  const std::string before = silent.machine.Snapshot();
  // exec and readme are asked for so that the test can see neither follow-up runs after the
  // failure.
  EXPECT_EQ(silent.Run("/S /O=exec,readme"), kExitFailed);
  // The snapshot compares the whole machine, so anything written before the damage was found must
  // have been undone.
  EXPECT_EQ(silent.machine.Snapshot(), before);
  for (const auto& process : silent.machine.record().processes) ADD_FAILURE() << process.command;
  const std::string text = InstallReportText(silent.reporting.report());
  // The damaged entry is named by its archive name, on its own line indented by two spaces.
  EXPECT_THAT(text, ::testing::HasSubstr("\n  damaged entry: readme.txt\n"));
  EXPECT_THAT(text, ::testing::EndsWith("\nResult: failed\n"));
}

TEST_F(SilentSetupTest, NoPayloadIsAFailureWithoutAMessage) {
  Silent silent("C:\\nowhere\\setup.arc");
  EXPECT_EQ(silent.Run("/S"), kExitFailed);
  EXPECT_THAT(silent.machine.record().timeline, IsEmpty());
  // The error text ends with the path the setup was given, so the report shows which archive was
  // missing.
  EXPECT_EQ(silent.reporting.report().error, std::string(kNoPayloadText) + "C:\\nowhere\\setup.arc");
}

// The report notes exactly the changes the machine saw, in their order, and
// one line for each as it happens.
TEST_F(SilentSetupTest, TheReportNotesWhatTheMachineSaw) {
  Silent silent(payload_.path());
  ASSERT_EQ(silent.Run("/S /O=desktop,startup,exec,readme"), kExitInstalled);
  const sim::MachineRecord record = silent.machine.record();
  const InstallReport& report = silent.reporting.report();
  EXPECT_EQ(report.folders, record.folders);
  ASSERT_EQ(report.files.size(), record.files.size());
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    ASSERT_TRUE(record.files[i].ok);
    // Each file line is the path followed by its byte count, e.g. 10 bytes at C:\a.txt gives
    // "C:\a.txt (10 bytes)".
    EXPECT_EQ(report.files[i], record.files[i].path + " (" + std::to_string(record.files[i].size) + " bytes)");
  }
  ASSERT_EQ(report.values.size(), record.values.size());
  for (std::size_t i = 0; i < record.values.size(); ++i)
    EXPECT_EQ(report.values[i].key + "|" + report.values[i].name + "|" + report.values[i].data,
              record.values[i].key + "|" + record.values[i].name + "|" + record.values[i].data);
  ASSERT_EQ(report.links.size(), record.links.size());
  for (std::size_t i = 0; i < record.links.size(); ++i)
    EXPECT_EQ(report.links[i].substr(0, report.links[i].find('\n')), record.links[i].file);
  EXPECT_EQ(report.processes.size(), record.processes.size());
  EXPECT_EQ(report.opened, record.opened);
  // Every change of the timeline has its line, in the same order.
  std::vector<std::string> kinds;
  // The kind of a change line is its first word, e.g. "Folder created: C:\..." gives "Folder".
  for (const std::string& line : silent.changes) kinds.push_back(line.substr(0, line.find(' ')));
  std::vector<std::string> timelineKinds;
  // Timeline events of other kinds find no entry here and are dropped, so they need no line; run,
  // start and open all share the "Follow-up:" line.
  const std::pair<const char*, const char*> kindOf[] = {
      {"folder", "Folder"}, {"file", "File"}, {"value", "Value"}, {"link", "Shortcut:"},
      {"run", "Follow-up:"}, {"start", "Follow-up:"}, {"open", "Follow-up:"}};
  for (const std::string& event : record.timeline)
    for (const auto& [simKind, lineKind] : kindOf)
      if (event.substr(0, event.find(' ')) == simKind) timelineKinds.push_back(lineKind);
  EXPECT_EQ(kinds, timelineKinds);
  // The first change creates the installation folder, before any file is written into it.
  EXPECT_EQ(silent.changes.front(), "Folder created: C:\\Program Files\\Demo");
  // Opening the readme is the last change, so it comes after the start of the main program that
  // exec asks for.
  EXPECT_EQ(silent.changes.back(), "Follow-up: open: C:\\Program Files\\Demo\\readme.txt");
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(report.language, "English");
  EXPECT_EQ(report.title, "Demo Setup");
}

}  // namespace
}  // namespace orvel::setup::testing
