// A failed installation leaves the machine as it was: for every step at
// which a change can fail, over a machine that holds an older installation
// of the same product, the machine's files, folders, shortcuts and registry
// afterwards equal what they were before the setup started.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "archive/resfile.h"
#include "setup/dialog_template.h"
#include "setup/install.h"
#include "setup/setup_dialog.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

using Faults = sim::MachineDescription::Faults;

const std::string kDemo = std::string(ORVEL_TEST_DATA_DIR) + "/../../examples/demo/";

std::string ReadDemo(const std::string& name) {
  std::ifstream in(kDemo + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A product in two versions: the older one installed first, the newer one
// installed over it with the fault.
struct Product {
  const char* name;
  std::function<void(Payload&)> older, newer;
};

// The sample product. Its older version had other bytes in every file, no
// language file and another file type description, so that the newer one
// replaces files, overwrites values and creates a folder of its own.
void DemoPayload(Payload& p, bool older) {
  std::string ini = ReadDemo("Orvel.ini");
  std::string tag;
  if (older) {
    tag = " (older)";
    ini = Replace(ini, "Number of files=4", "Number of files=3");
    ini = Replace(ini, "[2]\r\nName=langs/english.lng\r\nCreate name=langs\\english.lng\r\nCan uninstall=1\r\n\r\n[3]",
                  "[2]");
    ini = Replace(ini, "Description=Orvel Demo document", "Description=Orvel Demo document, older");
  }
  p.Add("Orvel.ini", ini)
      .Add("English.clg", ReadDemo("English.clg"))
      .Add("Russian.clg", ReadDemo("Russian.clg"))
      .Add("logo.bmp", ReadDemo("logo.bmp"))
      .Add("demo.exe", ReadDemo("demo.exe") + tag, ADD_COMPRESS)
      .Add("readme.txt", ReadDemo("readme.txt") + tag, ADD_COMPRESS | ADD_BLOCKSORT)
      .Add("langs/english.lng", ReadDemo("langs/english.lng"))
      .Add("uninst.exe", ReadDemo("uninst.exe") + tag);
}

// Every kind of record: files in the installation folder, a sub-folder, the
// Windows and the system folder; files with and without a shortcut and with
// and without an uninstall record; the main program's desktop and start-up
// shortcuts; the uninstall entry; two file types, one opened by the main
// program with an icon, one by a command of its own, with two extensions.
void EveryKindPayload(Payload& p, bool older) {
  const std::string tag = older ? "older " : "";
  p.Add("Orvel.ini",
        Lines({"[General]", "Title=All kinds", "Product name=All Kinds", "Registry key=SOFTWARE\\AllKinds",
               "Default folder=\\All Kinds", "Default program folder=All Kinds\\Tools",
               "Main executable=0", "Run with '/uninstall'=1", "Advanced options=3",
               "Advanced options def=3", "Number of file types=2",
               "File type 0.Description=" + tag + "All kinds document", "File type 0.Name=AllKinds.Doc",
               "File type 0.Extensions=.akd", "File type 0.Icon=65537", "File type 0.Open command=\"%1\"",
               "File type 0.Open command file=0", "File type 1.Description=All kinds text",
               "File type 1.Name=AllKinds.Text", "File type 1.Extensions=.akt .akx",
               "File type 1.Open command=notepad.exe \"%1\"", "File type 1.Open command file=-1",
               "Number of files=" + std::string(older ? "4" : "6"), "[0]", "Name=main.exe",
               "Create name=main.exe", "Shortcut name=All Kinds", "Can uninstall=1", "[1]",
               "Name=data.bin", "Create name=data\\deep\\data.bin", "Can uninstall=0", "[2]",
               "Name=shared.dll", "Create name=allkinds.dll", "System folder=1", "Can uninstall=0",
               "[3]", older ? "Name=uninst.exe" : "Name=win.ini", older ? "Create name=uninst.exe" : "Create name=allkinds.ini",
               older ? "Can uninstall=1" : "Windows folder=1", "[4]", "Name=help.txt",
               "Create name=help.txt", "Shortcut name=Help", "Arguments=/read", "Can uninstall=1",
               "[5]", "Name=uninst.exe", "Create name=uninst.exe", "Shortcut name=Remove",
               "Can uninstall=1"}))
      .Add("English.clg", Catalogue("English", {"[Info]", "409=ok"}))
      .Add("main.exe", tag + "MZ main program", ADD_COMPRESS)
      .Add("data.bin", tag + std::string(4000, '\x07'), ADD_COMPRESS | ADD_BLOCKSORT)
      .Add("shared.dll", tag + "MZ shared library")
      .Add("win.ini", "[allkinds]\r\n")
      .Add("help.txt", "help text")
      .Add("uninst.exe", tag + "MZ uninstaller");
}

const Product kProducts[] = {
    {"sample product", [](Payload& p) { DemoPayload(p, true); }, [](Payload& p) { DemoPayload(p, false); }},
    {"every kind of record", [](Payload& p) { EveryKindPayload(p, true); },
     [](Payload& p) { EveryKindPayload(p, false); }},
};

// Runs the setup from payload on machine and presses Install.
int Install(sim::SimMachine& machine, const std::string& payload) {
  sim::SimWindows windows(machine);
  CSetupApp app(machine, windows, payload);
  windows.SetUser([](sim::SimDialog& dialog) { dialog.Click(IDC_INSTALL); });
  app.InitInstance();
  return app.ExitStatus();
}

// A machine that holds the older installation of product, made as an
// unattended setup makes it (the same records, no dialog to wait for).
std::unique_ptr<sim::SimMachine> MachineWithOlder(const Product& product) {
  auto machine = std::make_unique<sim::SimMachine>(sim::MachineDescription{});
  Payload older;
  product.older(older);
  sim::SimWindows windows(*machine);
  CSetupApp app(*machine, windows, older.Build());
  SilentCommandLine line;
  line.silent = true;
  EXPECT_EQ(app.RunSilent(line, nullptr), kExitInstalled) << product.name;
  return machine;
}

struct FaultCase {
  std::string name;
  Faults faults;
  std::string named;  // the path the failure message names ("": not checked)
};

// Each kind of fault at every step it can hit in a complete installation
// of payload over the older version: the n-th change, file write and
// registry write; the disk full at forty places spread over the bytes the
// installation writes; each file and shortcut it writes held open.
std::vector<FaultCase> EveryFault(const Product& product, const std::string& payload) {
  auto machine = MachineWithOlder(product);
  machine->InjectFaults({});
  EXPECT_EQ(Install(*machine, payload), kExitInstalled) << product.name;
  const Faults counted = machine->Counted();
  EXPECT_GT(counted.change, 20) << product.name;
  std::vector<FaultCase> cases;
  const std::pair<const char*, int Faults::*> counters[] = {
      {"change ", &Faults::change}, {"file write ", &Faults::fileWrite}, {"registry write ", &Faults::registryWrite}};
  for (const auto& [name, counter] : counters) {
    for (int n = 1; n <= counted.*counter; ++n) {
      Faults faults;
      faults.*counter = n;
      cases.push_back({name + std::to_string(n), faults, ""});
    }
  }
  const std::uint64_t bytes = counted.diskFullAfter.value_or(0);
  for (std::uint64_t k = 0; k < 40; ++k) {
    Faults faults;
    faults.diskFullAfter = bytes * k / 40;
    cases.push_back({"disk full after " + std::to_string(bytes * k / 40), faults, ""});
  }
  const auto record = machine->record();
  std::vector<std::string> written;
  for (const sim::FileWrite& f : record.files) written.push_back(f.path);
  for (const sim::LinkWrite& l : record.links) written.push_back(l.file);
  for (const std::string& path : written) {
    Faults held;
    held.heldOpen = {path};
    cases.push_back({"held open " + path, held, path});
  }
  return cases;
}

TEST(RollbackTest, AFailureAtAnyStepLeavesTheMachineAsItWas) {
  for (const Product& product : kProducts) {
    Payload newer;
    product.newer(newer);
    const std::string payload = newer.Build();
    for (const FaultCase& c : EveryFault(product, payload)) {
      SCOPED_TRACE(std::string(product.name) + ", " + c.name);
      auto machine = MachineWithOlder(product);
      const std::string before = machine->Snapshot();
      const auto earlier = machine->record();
      machine->InjectFaults(c.faults);
      EXPECT_EQ(Install(*machine, payload), kExitFailed);
      EXPECT_EQ(machine->Snapshot(), before);
      const auto record = machine->record();
      EXPECT_EQ(record.processes.size() + record.opened.size(),
                earlier.processes.size() + earlier.opened.size())
          << "no follow-up action runs";
      ASSERT_EQ(record.messages.size(), earlier.messages.size() + 1);
      const std::string& message = record.messages.back().text;
      EXPECT_EQ(message.rfind(kBuiltInFailedText, 0), 0u) << message;
      EXPECT_EQ(message.find("put these back"), std::string::npos) << message;
      if (!c.named.empty()) {
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
      }
    }
  }
}

}  // namespace
}  // namespace orvel::setup::testing
