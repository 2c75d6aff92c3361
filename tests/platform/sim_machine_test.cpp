// The simulated machine beyond the platform contract: its description, its
// paths, its record and its dialog model.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/dialogs.h"
#include "platform/sim/disk.h"
#include "platform/sim/machine.h"
#include "platform/sim/sha256.h"
#include "tests/support/unique_folder.h"

namespace orvel::sim {
namespace {

// CanonicalPath upper-cases the drive letter, accepts "/" and doubled separators, and removes "."
// entries. ".." is resolved, but never above the drive: "C:\\a\\.." gives "C:". Trailing
// separators are dropped, and names that merely start with dots are kept. A relative path joins
// the current folder; a leading "\\" joins only the current drive. An empty path, or a relative
// one with no current folder, gives nullopt.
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
  // ParentPath strips the last name; a bare drive has no parent.
  EXPECT_EQ(ParentPath("C:\\a\\b"), "C:\\a");
  EXPECT_EQ(ParentPath("C:\\a"), "C:");
  EXPECT_EQ(ParentPath("C:"), std::nullopt);
}

// Keys accept blanks around "=", either line end and "#" comment lines. "none" leaves an optional
// folder unset, and "drive = d" adds D after the default C. "file" and "regvalue" split their
// fields at "|" and trim the blanks.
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
  // Each text has one bad line: an unparsable number, an unknown key, no "=", a two-letter drive,
  // or a regvalue with two fields. The error must start with "line ".
  for (const char* text : {"language = xyz\n", "\n\nfloppy = A\n", "no equals sign\n",
                           "drive = CD\n", "regvalue = only | two\n"}) {
    std::string error;
    EXPECT_FALSE(ParseMachineDescription(text, &error).has_value()) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
}

TEST(SimMachineTest, CodePagesFollowTheLanguage) {
  // The expected code page comes from the language id alone; distinct ids may share a code page.
  EXPECT_EQ(CodePageForLanguage(0x0419), 1251);
  EXPECT_EQ(CodePageForLanguage(0x0422), 1251);
  EXPECT_EQ(CodePageForLanguage(0x0409), 1252);
  EXPECT_EQ(CodePageForLanguage(0x0407), 1252);
  EXPECT_EQ(CodePageForLanguage(0x0405), 1250);
}

// The record holds only what the machine changed. CreateFolder on the described folder, in another
// letter case, returns false and adds nothing. Setting a value on a described key adds no
// keysCreated entry, and a key path with a leading backslash is refused. The timeline lists
// folder, file and value events in call order.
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

// Writes into an unwritable folder or onto drive E, which the machine lacks, fail. The failed
// WriteFile is still recorded, with ok false.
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

// Every start attempt is recorded, failed ones too: the first has wait set, the empty program did
// not start, and the default show state is recorded as 10.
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
  // The root is named from the random seed and emptied first, so an earlier run with the same seed
  // cannot interfere.
  auto root = std::filesystem::temp_directory_path() /
              ("orvel-sim-host-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "C" / "windows");  // from an earlier run
  // The first converter turns the machine's name into the host's name and the second turns it
  // back, so the host folder is named "Games" while the machine lists its own bytes.
  HostNames names{[](const std::string& s) { return s == "\xC8\xE3\xF0\xFB" ? "Games" : s; },
                  [](const std::string& s) { return s == "Games" ? "\xC8\xE3\xF0\xFB" : s; }};
  {
    // The machine lives in this scope, so it is destroyed before the host folders are inspected.
    SimMachine machine(MachineDescription{}, root, names);
    // The existing lowercase "windows" is found despite the different case, so no folder is made.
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

// Views the string's bytes without copying; the view stays valid only while the string lives, as
// each piece does for its Write call.
std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

// What streaming pieces to a file gave: each Write's result, then Close's;
// empty when the file did not open.
std::vector<bool> Stream(platform::Platform& machine, const std::string& path,
                         const std::vector<std::string>& pieces) {
  auto file = machine.OpenOutputFile(path);
  if (!file) return {};
  std::vector<bool> results;
  for (const std::string& piece : pieces) results.push_back(file->Write(Span(piece)));
  // Close is called even after a failed Write, so its result is always the last element.
  results.push_back(file->Close());
  return results;
}

// The faults count a file once however many pieces it takes, the disk fills
// up within a piece, and a held file is not opened.
TEST(SimMachineTest, FaultsHitStreamedFilesAsTheyHitWholeFiles) {
  using Faults = MachineDescription::Faults;
  struct Case {
    const char* what;
    Faults faults;
    std::vector<bool> results;  // of the second file's writes and its close
    std::string content;        // of the second file afterwards
  };
  Faults secondFile, secondChange, diskFull, held;
  secondFile.fileWrite = 2;
  secondChange.change = 2;
  // "old" takes 3 of the 8 bytes, leaving 5 for b.bin. "abc" fits, then "defgh" fails after "de",
  // so "abcde" stays while the later write and the close fail.
  diskFull.diskFullAfter = 8;  // "old" and 5 bytes of the second file
  held.heldOpen = {"C:\\b.bin"};
  const Case cases[] = {
      {"no fault", {}, {true, true, true, true}, "abcdefghij"},
      {"the second file write", secondFile, {}, "older"},
      {"the second change", secondChange, {}, "older"},
      {"disk full in the second piece", diskFull, {true, false, false, false}, "abcde"},
      {"held open", held, {}, "older"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineDescription description;
    description.files = {{"C:\\b.bin", "older"}};
    description.faults = c.faults;
    SimMachine machine(description);
    // The first file's three pieces count as one file write, so a fault set on the second file or
    // change never hits it.
    EXPECT_EQ(Stream(machine, "C:\\a.bin", {"o", "l", "d"}), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(Stream(machine, "C:\\b.bin", {"abc", "defgh", "ij"}), c.results);
    EXPECT_EQ(Text(machine.ReadFile("C:\\b.bin")), c.content);
    const MachineRecord record = machine.record();
    ASSERT_EQ(record.files.size(), 2u) << "each file recorded once";
    // A file counts as written only if it opened and its Close succeeded. A file that never opened
    // is still recorded, as "file-failed".
    const bool ok = !c.results.empty() && c.results.back();
    EXPECT_EQ(record.files[1].ok, ok);
    EXPECT_EQ(record.timeline.back(), std::string(ok ? "file " : "file-failed ") + "C:\\b.bin");
  }
}

// A handle destroyed without Close is recorded only then, as failed with its 4 written bytes, and
// those bytes stay readable.
TEST(SimMachineTest, AFileDestroyedUnclosedIsRecordedAsFailedAndKeepsItsBytes) {
  SimMachine machine(MachineDescription{});
  auto file = machine.OpenOutputFile("C:\\a.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Write(Span("part")));
  EXPECT_TRUE(machine.record().files.empty()) << "recorded when it ends";
  file.reset();
  const MachineRecord record = machine.record();
  ASSERT_EQ(record.files.size(), 1u);
  EXPECT_FALSE(record.files[0].ok);
  EXPECT_EQ(record.files[0].size, 4u);
  EXPECT_EQ(record.timeline, (std::vector<std::string>{"file-failed C:\\a.bin"}));
  EXPECT_EQ(Text(machine.ReadFile("C:\\a.bin")), "part");
}

// Without file contents a machine in memory keeps sizes and digests only:
// its snapshot is the one of a machine that keeps them, or of one on a host
// folder, and still tells files of equal size apart.
TEST(SimMachineTest, WithoutContentsSnapshotsStillCompareFiles) {
  const std::string big(100000, 'b');
  // Runs the same steps on each machine; big.bin is streamed in two pieces split at 65536 bytes.
  auto install = [&](SimMachine& machine, const std::string& last) {
    EXPECT_TRUE(machine.CreateFolder("C:\\Product"));
    Stream(machine, "C:\\Product\\big.bin", {big.substr(0, 65536), big.substr(65536)});
    EXPECT_TRUE(machine.WriteFile("C:\\Product\\last.txt", Span(last)));
    EXPECT_TRUE(machine.CreateShellLink({"d", "C:\\Product\\big.bin", "C:\\Product", ""}, "C:\\Product\\l.lnk"));
  };
  MachineDescription description;
  description.files = {{"C:\\Windows\\win.ini", "[windows]"}};
  SimMachine kept(description);
  install(kept, "last");
  // The dropped, other and host machines are built from this description and keep no contents.
  description.keepFileContents = false;
  SimMachine dropped(description), other(description);
  install(dropped, "last");
  install(other, "lost");
  const auto folder = orvel::testing::MakeUniqueFolder("orvel-sim-snapshot");
  {
    SimMachine host(description, folder);
    install(host, "last");
    // The host-folder machine must give the same snapshot as the one keeping contents.
    EXPECT_EQ(host.Snapshot(), kept.Snapshot());
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(dropped.Snapshot(), kept.Snapshot());
  // other differs only in last.txt, whose bytes differ but whose length is the same, so the
  // snapshots must compare more than sizes.
  EXPECT_NE(other.Snapshot(), kept.Snapshot());
  EXPECT_EQ(Text(kept.ReadFile("C:\\Product\\big.bin")), big);
  EXPECT_FALSE(dropped.ReadFile("C:\\Product\\big.bin").has_value());
  // Files from the description lose their contents as well.
  EXPECT_FALSE(dropped.ReadFile("C:\\Windows\\win.ini").has_value());
  EXPECT_EQ(kept.record().files[0].bytes.size(), big.size());
  EXPECT_TRUE(dropped.record().files[0].bytes.empty());
  // Sizes are still recorded without contents.
  EXPECT_EQ(dropped.record().files[0].size, big.size());
}

// With digestFiles, the digest is updated as each piece passes, so "a", "" and "bc" give the
// digest of "abc" whether or not contents are kept. diskFullAfter = 3 lets "abc" fit exactly and
// makes the next file's "x" fail, which leaves that file with an empty digest.
TEST(SimMachineTest, DigestsAreTakenAsTheBytesPass) {
  for (bool keep : {true, false}) {
    MachineDescription description;
    description.keepFileContents = keep;
    description.digestFiles = true;
    description.faults.diskFullAfter = 3;
    SimMachine machine(description);
    Stream(machine, "C:\\abc.txt", {"a", "", "bc"});
    Stream(machine, "C:\\full.txt", {"x"});
    const MachineRecord record = machine.record();
    ASSERT_EQ(record.files.size(), 2u);
    EXPECT_EQ(record.files[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(record.files[1].sha256, "") << "a file not written has no digest";
  }
  SimMachine plain(MachineDescription{});
  Stream(plain, "C:\\abc.txt", {"abc"});
  // Without digestFiles, sha256 stays empty.
  EXPECT_EQ(plain.record().files[0].sha256, "") << "digests only when asked";
}

// Each input is hashed whole. If it has at most 200 bytes, it is also hashed in two Updates split
// at every position, empty pieces included, so partial blocks must carry across calls. The
// million-byte input is only hashed whole.
TEST(Sha256Test, KnownDigestsWholeAndInEveryTwoPieces) {
  struct Case {
    std::string input, digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256Hex(Span(c.input)), c.digest) << c.input.size() << " bytes";
    if (c.input.size() > 200) continue;
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      Sha256 digest;
      digest.Update(Span(c.input).first(split));
      digest.Update(Span(c.input).subspan(split));
      EXPECT_EQ(digest.HexDigest(), c.digest) << c.input.size() << " bytes split at " << split;
    }
  }
}

// A handler that counts what the dialog model calls.
class CountingHandler : public platform::DialogHandler {
 public:
  // Keeps the Windows it was built with to start the timer and end the dialog.
  explicit CountingHandler(platform::Windows& windows) : windows_(windows) {}
  // Remembers the dialog and starts timer 7; the true result is returned to the dialog model.
  bool OnInitDialog(platform::WindowHandle dialog) override {
    dialog_ = dialog;
    windows_.StartTimer(dialog, 7, 50);
    return true;
  }
  void OnCommand(int id, int notification) override { commands.push_back({id, notification}); }
  // The third tick ends the dialog with 42, which RunModalDialog then returns.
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
  // Given the control names, the fourth field false hides control 11 and the fifth false disables
  // control 12.
  const platform::ControlTemplate controls[] = {{10, K::kButton, "go", true, true, 0},
                                                {11, K::kButton, "hidden", false, true, 0},
                                                {12, K::kButton, "off", true, false, 0},
                                                {20, K::kDropDownList, "", true, true, 0},
                                                {2, K::kButton, "Cancel", true, true, 0}};
  const platform::DialogTemplate dialog{1, "caption", controls};
  SimMachine machine{MachineDescription{}};
  SimWindows windows(machine);
  CountingHandler handler(windows);
  // The simulated user acts inside the running dialog. Clicks on the hidden and disabled controls
  // reach nothing, control 2 calls OnCancel and Enter calls OnOK; since the handler only counts
  // these, the dialog goes on. Only the click on 10 and the selection change on 20 reach
  // OnCommand.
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
  // The dialog's end is recorded with its result as the last timeline entry.
  EXPECT_EQ(machine.record().timeline.back(), "end-dialog 42");
}

}  // namespace
}  // namespace orvel::sim
