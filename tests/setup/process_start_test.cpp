// Programs the setup starts, and the command lines it registers for the
// system to start, on a machine where a planted "C:\Program.exe" waits for
// an unquoted "C:\Program Files\..." command line: the program that runs
// must always be the product's own.
#include "archive/resfile.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

constexpr const char* kPlanted = "C:\\Program.exe";
constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
constexpr const char* kOpenCommandKey = "SOFTWARE\\Classes\\Demo.Document\\shell\\open\\command";

// The install run, the main program ticked, one file type opened by the main
// program: every start the setup makes or registers.
std::string Configuration() {
  return Lines({"[General]", "Product name=Demo", "Registry key=SOFTWARE\\Demo",
                "Default folder=\\Demo", "Default program folder=Demo", "Main executable=0",
                "Run with '/install'=1", "Advanced options=4", "Advanced options def=4",
                "Number of file types=1", "File type 0.Description=Demo document",
                "File type 0.Name=Demo.Document", "File type 0.Extensions=.dem",
                "File type 0.Open command=\"%1\"", "File type 0.Open command file=0",
                "Number of files=2", "[0]", "Name=demo.exe", "Create name=demo.exe",
                "Can uninstall=1", "[1]", "Name=uninst.exe", "Create name=uninst.exe",
                "Can uninstall=1"});
}

std::string DefaultValue(const sim::SimMachine& machine, const std::string& key,
                         const std::string& name = "") {
  for (const sim::RegistryValue& v : machine.RegistryValues(key))
    if (v.name == name) return v.data;
  return "<none>";
}

struct Installed {
  sim::MachineRecord record;
  std::string uninstallCommand;
  std::string openCommand;
  // The programs the system starts for the registered command lines (as it
  // does, through its search of the command line).
  std::string uninstallerStarted;
  std::string openerStarted;
};

Installed InstallInto(const std::string& programFiles) {
  Payload payload;
  payload.Add("Orvel.ini", Configuration(), ADD_COMPRESS)
      .Add("English.clg", Catalogue("EN"), ADD_COMPRESS)
      .Add("demo.exe", "MZ demo")
      .Add("uninst.exe", "MZ uninstaller");
  payload.Build();
  sim::MachineDescription description;
  description.programFiles = programFiles;
  description.files = {{kPlanted, "MZ planted"}};
  SetupRun run(payload.path(), description);
  EXPECT_EQ(run.Install(), platform::kDialogOk);
  Installed result;
  result.uninstallCommand = DefaultValue(run.machine, kUninstallKey, "UninstallString");
  result.openCommand = DefaultValue(run.machine, kOpenCommandKey);
  run.machine.RunAndWait("", result.uninstallCommand);
  run.machine.RunAndWait("", result.openCommand);
  result.record = run.machine.record();
  const auto& starts = result.record.processes;
  result.uninstallerStarted = starts.size() >= 2 ? starts[starts.size() - 2].program : "";
  result.openerStarted = starts.empty() ? "" : starts.back().program;
  return result;
}

TEST(ProcessStartTest, TheSimulatedSystemSearchesAnUnquotedCommandLineWordByWord) {
  sim::MachineDescription description;
  description.files = {{kPlanted, "MZ"}, {"C:\\Program Files\\P\\p.exe", "MZ"}, {"C:\\Tools\\t.exe", "MZ"}};
  sim::SimMachine machine(description);
  struct Case {
    std::string program, commandLine, started;
  };
  const Case cases[] = {
      {"", "C:\\Program Files\\P\\p.exe /install", kPlanted},
      {"", "\"C:\\Program Files\\P\\p.exe\" /install", "C:\\Program Files\\P\\p.exe"},
      {"", "C:\\Tools\\t /x", "C:\\Tools\\t.exe"},
      {"", "C:\\Tools\\t.exe", "C:\\Tools\\t.exe"},
      {"", "C:\\Nothing\\n.exe /x", ""},
      {"", "\"C:\\Program Files\\Q\\q.exe\" /x", ""},
      {"C:\\Program Files\\P\\p.exe", "C:\\Program Files\\P\\p.exe /install",
       "C:\\Program Files\\P\\p.exe"},
      {"C:\\Program Files\\Q\\q.exe", "C:\\Program Files\\Q\\q.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " | " + c.commandLine);
    EXPECT_EQ(machine.RunAndWait(c.program, c.commandLine), !c.started.empty());
    EXPECT_EQ(machine.record().processes.back().program, c.started);
    EXPECT_EQ(machine.record().processes.back().command, c.commandLine);
  }
}

TEST(ProcessStartTest, TheProductsOwnProgramsStartWhateverThePathHolds) {
  struct Case {
    const char* what;
    std::string programFiles;
    std::string folder;  // the installation folder, with its trailing "\"
    std::string uninstallCommand, openCommand;
  };
  const Case cases[] = {
      {"a path with blanks", "C:\\Program Files", "C:\\Program Files\\Demo\\",
       "\"C:\\Program Files\\Demo\\uninst.exe\" SOFTWARE\\Demo",
       "\"C:\\Program Files\\Demo\\demo.exe\" \"%1\""},
      {"a path without blanks", "C:\\Apps", "C:\\Apps\\Demo\\",
       "C:\\Apps\\Demo\\uninst.exe SOFTWARE\\Demo", "C:\\Apps\\Demo\\demo.exe \"%1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Installed installed = InstallInto(c.programFiles);
    const auto& starts = installed.record.processes;
    ASSERT_EQ(starts.size(), 4u) << "install run, main program, uninstaller, opener";
    // The install run: waited for, the command line exactly as the product
    // has always received it.
    EXPECT_TRUE(starts[0].wait);
    EXPECT_EQ(starts[0].command, c.folder + "demo.exe /install \"English\"");
    EXPECT_EQ(starts[0].program, c.folder + "demo.exe");
    // The main program, as ticked.
    EXPECT_FALSE(starts[1].wait);
    EXPECT_EQ(starts[1].command, c.folder + "demo.exe");
    EXPECT_EQ(starts[1].program, c.folder + "demo.exe");
    // What the system starts from the registered command lines.
    EXPECT_EQ(installed.uninstallCommand, c.uninstallCommand);
    EXPECT_EQ(installed.uninstallerStarted, c.folder + "uninst.exe");
    EXPECT_EQ(installed.openCommand, c.openCommand);
    EXPECT_EQ(installed.openerStarted, c.folder + "demo.exe");
  }
}

}  // namespace
}  // namespace orvel::setup::testing
