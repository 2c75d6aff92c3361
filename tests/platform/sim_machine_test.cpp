// The simulated machine beyond the platform contract: its description, its
// paths, its record and its dialog model.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/dialogs.h"
#include "platform/sim/disk.h"
#include "platform/sim/machine.h"

namespace orvel::sim {
namespace {

TEST(SimPathTest, CanonicalPaths) {
  struct Case {
    std::string path, current;
    std::optional<std::string> canonical;
  };
  const Case cases[] = {
      {"C:\\Program Files\\X\\", "C:", "C:\\Program Files\\X"},
      {"c:/a//b/./c/../d", "C:", "C:\\a\\b\\d"},
      {"C:", "D:\\x", "C:"},
      {"C:\\", "D:\\x", "C:"},
      {"sub\\f.txt", "D:\\x", "D:\\x\\sub\\f.txt"},
      {"\\root.txt", "D:\\x", "D:\\root.txt"},
      {"c:\\a\\.hidden\\..b", "C:", "C:\\a\\.hidden\\..b"},
      {"C:\\a\\.", "C:", "C:\\a"},
      {"C:\\a\\..", "C:", "C:"},
      {"C:\\a\\..\\b", "C:", "C:\\b"},
      {"", "C:", std::nullopt},
      {"relative", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalPath(c.path, c.current), c.canonical) << c.path;
  EXPECT_EQ(ParentPath("C:\\a\\b"), "C:\\a");
  EXPECT_EQ(ParentPath("C:\\a"), "C:");
  EXPECT_EQ(ParentPath("C:"), std::nullopt);
}

TEST(SimMachineTest, DescriptionTextSetsEverySetting) {
  std::string error;
  auto m = ParseMachineDescription(
      "# comment\r\n"
      "language = 0x419\r\n"
      "codepage=1251\r\n"
      "drive = d\r\n"
      "windows = D:\\WINNT\n"
      "system = D:\\WINNT\\system32\n"
      "programfiles = none\n"
      "programs = D:\\Menu\\Programs\n"
      "desktop = D:\\Desk\n"
      "startup = none\n"
      "current = D:\\\n"
      "folder = D:\\Games\n"
      "file = D:\\a.txt | some text\n"
      "regvalue = SOFTWARE\\V | Name | Data\n"
      "unwritable = E:\\\n",
      &error);
  ASSERT_TRUE(m.has_value()) << error;
  EXPECT_EQ(m->languageId, 0x419);
  EXPECT_EQ(m->codePage, 1251);
  EXPECT_EQ(m->drives, (std::vector<char>{'C', 'D'}));
  EXPECT_EQ(m->windowsFolder, "D:\\WINNT");
  EXPECT_EQ(m->systemFolder, "D:\\WINNT\\system32");
  EXPECT_FALSE(m->programFiles.has_value());
  EXPECT_EQ(m->programs, "D:\\Menu\\Programs");
  EXPECT_EQ(m->desktop, "D:\\Desk");
  EXPECT_FALSE(m->startup.has_value());
  EXPECT_EQ(m->currentFolder, "D:\\");
  EXPECT_EQ(m->folders, (std::vector<std::string>{"D:\\Games"}));
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->files[0], (std::pair<std::string, std::string>{"D:\\a.txt", "some text"}));
  ASSERT_EQ(m->registry.size(), 1u);
  EXPECT_EQ(m->registry[0].data, "Data");
  EXPECT_EQ(m->unwritable, (std::vector<std::string>{"E:\\"}));
}

TEST(SimMachineTest, DescriptionErrorsNameTheLine) {
  for (const char* text : {"language = xyz\n", "\n\nfloppy = A\n", "no equals sign\n",
                           "drive = CD\n", "regvalue = only | two\n"}) {
    std::string error;
    EXPECT_FALSE(ParseMachineDescription(text, &error).has_value()) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(SimMachineTest, CodePagesFollowTheLanguage) {
  EXPECT_EQ(CodePageForLanguage(0x0419), 1251);
  EXPECT_EQ(CodePageForLanguage(0x0422), 1251);
  EXPECT_EQ(CodePageForLanguage(0x0409), 1252);
  EXPECT_EQ(CodePageForLanguage(0x0407), 1252);
  EXPECT_EQ(CodePageForLanguage(0x0405), 1250);
}

TEST(SimMachineTest, RecordsChangesButNotTheDescribedState) {
  MachineDescription description;
  description.folders = {"C:\\Existing"};
  description.registry = {{"SOFTWARE\\Old", "v", "1"}};
  SimMachine machine(description);
  EXPECT_FALSE(machine.CreateFolder("C:\\existing"));
  EXPECT_TRUE(machine.CreateFolder("C:\\Existing\\New"));
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(machine.WriteFile("C:\\Existing\\New\\f.bin", bytes));
  EXPECT_TRUE(machine.CreateKey("SOFTWARE\\Old")->SetString("V", "2"));
  EXPECT_EQ(machine.CreateKey("\\SOFTWARE\\Bad"), nullptr);
  auto record = machine.record();
  EXPECT_EQ(record.folders, (std::vector<std::string>{"C:\\Existing\\New"}));
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_EQ(record.files[0].bytes, bytes);
  EXPECT_TRUE(record.keysCreated.empty()) << "the key existed";
  auto values = machine.RegistryValues("software\\old");
  ASSERT_EQ(values.size(), 1u) << "names ignore case";
  EXPECT_EQ(values[0].data, "2");
  EXPECT_EQ(record.timeline,
            (std::vector<std::string>{"folder C:\\Existing\\New", "file C:\\Existing\\New\\f.bin",
                                      "value SOFTWARE\\Old|V|2"}));
}

TEST(SimMachineTest, UnwritablePlacesAndMissingDrivesFail) {
  MachineDescription description;
  description.unwritable = {"C:\\Locked"};
  SimMachine machine(description);
  EXPECT_FALSE(machine.CreateFolder("C:\\Locked"));
  EXPECT_FALSE(machine.WriteFile("E:\\f.txt", {}));
  EXPECT_FALSE(machine.CreateFolder("E:\\Folder"));
  auto record = machine.record();
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_FALSE(record.files[0].ok);
}

TEST(SimMachineTest, ProcessesStartOnlyWhenTheirProgramExists) {
  MachineDescription description;
  description.files = {{"C:\\Program Files\\P\\p.exe", "MZ"}};
  SimMachine machine(description);
  EXPECT_TRUE(machine.RunAndWait("C:\\Program Files\\P\\p.exe",
                                 "C:\\Program Files\\P\\p.exe /install \"English\""));
  EXPECT_FALSE(machine.RunAndWait("", "C:\\Program Files\\Q\\q.exe /install"));
  EXPECT_TRUE(machine.StartProgram("C:\\Program Files\\P\\p.exe", "C:\\Program Files\\P\\p.exe",
                                   platform::ShowState::kDefault));
  auto record = machine.record();
  ASSERT_EQ(record.processes.size(), 3u);
  EXPECT_TRUE(record.processes[0].wait);
  EXPECT_FALSE(record.processes[1].started);
  EXPECT_EQ(record.processes[2].show, 10);
}

TEST(SimMachineTest, HostRootKeepsNamesInTheHostsEncodingAndIgnoresCase) {
  auto root = std::filesystem::temp_directory_path() /
              ("orvel-sim-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "C" / "windows");  // from an earlier run
  HostNames names{[](const std::string& s) { return s == "\xC8\xE3\xF0\xFB" ? "Games" : s; },
                  [](const std::string& s) { return s == "Games" ? "\xC8\xE3\xF0\xFB" : s; }};
  {
    SimMachine machine(MachineDescription{}, root, names);
    EXPECT_FALSE(machine.CreateFolder("C:\\WINDOWS")) << "the existing folder, in another case";
    EXPECT_TRUE(machine.CreateFolder("C:\\\xC8\xE3\xF0\xFB"));
    EXPECT_TRUE(machine.WriteFile("C:\\\xC8\xE3\xF0\xFB\\a.txt", std::vector<std::uint8_t>{'x'}));
    bool listed = false;
    for (const platform::FolderEntry& e : machine.ListFolder("C:\\"))
      listed |= e.name == "\xC8\xE3\xF0\xFB" && e.isDirectory;
    EXPECT_TRUE(listed);
  }
  EXPECT_TRUE(std::filesystem::exists(root / "C" / "Games" / "a.txt"));
  int windowsFolders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "C"))
    windowsFolders += FoldCase(entry.path().filename().string()) == "WINDOWS";
  EXPECT_EQ(windowsFolders, 1) << "no second folder";
  std::filesystem::remove_all(root);
}

// A handler that counts what the dialog model calls.
class CountingHandler : public platform::DialogHandler {
 public:
  explicit CountingHandler(platform::Windows& windows) : windows_(windows) {}
  bool OnInitDialog(platform::WindowHandle dialog) override {
    dialog_ = dialog;
    windows_.StartTimer(dialog, 7, 50);
    return true;
  }
  void OnCommand(int id, int notification) override { commands.push_back({id, notification}); }
  void OnTimer(int id) override {
    if (++ticks == 3) windows_.EndDialog(dialog_, 42);
    EXPECT_EQ(id, 7);
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }

  std::vector<std::pair<int, int>> commands;
  int ticks = 0, oks = 0, cancels = 0;

 private:
  platform::Windows& windows_;
  platform::WindowHandle dialog_{};
};

TEST(SimDialogTest, UsersReachOnlyVisibleEnabledControlsAndTimersTick) {
  using K = platform::ControlKind;
  const platform::ControlTemplate controls[] = {{10, K::kButton, "go", true, true, 0},
                                                {11, K::kButton, "hidden", false, true, 0},
                                                {12, K::kButton, "off", true, false, 0},
                                                {20, K::kDropDownList, "", true, true, 0},
                                                {2, K::kButton, "Cancel", true, true, 0}};
  const platform::DialogTemplate dialog{1, "caption", controls};
  SimMachine machine{MachineDescription{}};
  SimWindows windows(machine);
  CountingHandler handler(windows);
  windows.SetUser([&](SimDialog& d) {
    d.Click(10);
    d.Click(11);
    d.Click(12);
    d.Click(2);
    d.PressEnter();
    windows.ComboAddItem(d.Handle(20), "one");
    d.Choose(20, 0);
    EXPECT_EQ(d.ComboSelection(20), 0);
  });
  EXPECT_EQ(windows.RunModalDialog(dialog, handler), 42);
  EXPECT_EQ(handler.commands, (std::vector<std::pair<int, int>>{{10, platform::kButtonClicked},
                                                                {20, platform::kSelectionChanged}}));
  EXPECT_EQ(handler.cancels, 1);
  EXPECT_EQ(handler.oks, 1);
  EXPECT_EQ(handler.ticks, 3) << "timers tick until the dialog ends";
  EXPECT_EQ(machine.record().timeline.back(), "end-dialog 42");
}

}  // namespace
}  // namespace orvel::sim
