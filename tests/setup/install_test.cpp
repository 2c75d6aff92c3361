// The installation engine on the simulated machine: what it creates and
// records, in which order, and what it does with broken input.
#include <gtest/gtest.h>

#include "archive/resfile.h"
#include "platform/sim/sha256.h"
#include "setup/install.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

using ::testing::ElementsAre;

// Folders of the simulated machine's default user, used to spell the expected program-group,
// desktop and start-up paths.
constexpr const char* kPrograms =
    "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
constexpr const char* kDesktop = "C:\\Users\\User\\Desktop";
constexpr const char* kStartup =
    "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// canUninstall defaults to 1. An empty shortcut name gives no program-group shortcut: in
// AddThreeFiles only demo.exe, named "Demo", gets one.
FileRecord File(const std::string& entry, const std::string& create, int canUninstall = 1,
                const std::string& shortcut = "") {
  FileRecord f;
  f.entryName = entry;
  f.createName = create;
  f.canUninstall = canUninstall;
  f.shortcutName = shortcut;
  return f;
}

// The payload holds one stored entry, one LZ-compressed entry and one compressed with block
// sorting. The progress observer appends each reported value to progress_.
class InstallTest : public ::testing::Test {
 protected:
  InstallTest() {
    payload_.Add("demo.exe", "MZ demo program", 0)
        .Add("readme.txt", std::string(3000, 'r') + "end", ADD_COMPRESS)
        .Add("data.bin", std::string(5000, '\x01') + "tail", ADD_COMPRESS | ADD_BLOCKSORT)
        .Add("uninst.exe", "MZ uninstaller", 0);
    data_.config.productName = "Demo";
    data_.config.registryKey = "SOFTWARE\\Demo";
    data_.state.installPath = "C:\\Program Files\\Demo";
    data_.state.programGroup = "Demo";
    data_.state.progressObserver = [this](int v) { progress_.push_back(v); };
  }

  void AddThreeFiles() {
    data_.files = {File("demo.exe", "demo.exe", 1, "Demo"), File("readme.txt", "readme.txt"),
                   File("uninst.exe", "uninst.exe", 1)};
  }

  // The archive is rebuilt from the payload on each call, but the same machine_ and data_ are
  // reused. A second call therefore runs on top of the first, as FolderNumbersContinueAcrossRuns
  // relies on.
  sim::MachineRecord Install() {
    TResFile archive(payload_.Build(), false);
    Installer(*machine_, archive, data_).Run();
    return machine_->record();
  }

  Payload payload_;
  SetupData data_;
  // Held by pointer so a test can swap in a machine built from another description before calling
  // Install.
  std::unique_ptr<sim::SimMachine> machine_ =
      std::make_unique<sim::SimMachine>(sim::MachineDescription{});
  std::vector<int> progress_;
};

// Expected order: install and group folders (0 and 1), then Path, Product and Program folder. Next
// come the files, numbered in record order, with demo.exe's shortcut right after it. With
// runWithUninstall set, the main executable follows, then the desktop link as 4.file. The registry
// keys come last: the uninstall key, the type's class key, its extension, and finally the product
// key as 3.regkey.
TEST_F(InstallTest, WritesEveryRecordValueInItsOrder) {
  AddThreeFiles();
  data_.config.runWithUninstall = 1;
  data_.state.createDesktopShortcut = 1;
  data_.fileTypes.push_back({"Demo document", "Demo.Document", "\"%1\"", 0, ".dem", 0});
  auto record = Install();
  const std::string group = std::string(kPrograms) + "\\Demo\\";
  EXPECT_THAT(RecordValues(record, "SOFTWARE\\Demo"),
              ElementsAre("0.folder=C:\\Program Files\\Demo", "Path=C:\\Program Files\\Demo\\",
                          "Product=Demo", "1.folder=" + std::string(kPrograms) + "\\Demo",
                          "Program folder=" + group, "0.file=C:\\Program Files\\Demo\\demo.exe",
                          "1.file=" + group + "Demo.lnk",
                          "2.file=C:\\Program Files\\Demo\\readme.txt",
                          "3.file=C:\\Program Files\\Demo\\uninst.exe",
                          "Main executable=C:\\Program Files\\Demo\\demo.exe",
                          "4.file=" + std::string(kDesktop) + "\\Demo.lnk",
                          "0.regkey=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
                          "1.regkey=SOFTWARE\\Classes\\Demo.Document",
                          "2.regkey=SOFTWARE\\Classes\\.dem", "3.regkey=SOFTWARE\\Demo"));
  // The uninstall entry names the product and quotes the uninstaller's path, followed by the
  // product's registry key as its argument.
  EXPECT_THAT(RecordValues(record, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo"),
              ElementsAre("DisplayName=Demo",
                          "UninstallString=\"C:\\Program Files\\Demo\\uninst.exe\" SOFTWARE\\Demo"));
}

// One entry of each encoding is extracted byte for byte. The "doc\\" prefix also makes the
// installer create a subfolder under the install path.
TEST_F(InstallTest, ExtractsStoredLzAndBlockSortedEntriesExactly) {
  data_.files = {File("demo.exe", "demo.exe"), File("readme.txt", "doc\\readme.txt"),
                 File("data.bin", "data.bin")};
  Install();
  auto bytes = [&](const std::string& path) {
    auto b = machine_->ReadFile(path);
    return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
  };
  EXPECT_EQ(bytes("C:\\Program Files\\Demo\\demo.exe"), "MZ demo program");
  EXPECT_EQ(bytes("C:\\Program Files\\Demo\\doc\\readme.txt"), std::string(3000, 'r') + "end");
  EXPECT_EQ(bytes("C:\\Program Files\\Demo\\data.bin"), std::string(5000, '\x01') + "tail");
  EXPECT_TRUE(data_.state.failedFiles.empty());
}

// Entries larger than any piece a decoder hands on go to their files in
// pieces: on a machine that keeps no file contents each file's digest, taken
// as the pieces pass, is that of the whole entry.
TEST_F(InstallTest, LargeEntriesArriveWholeThroughTheirPieces) {
  // Fills 300000 bytes with letters 'a' to 'm', picked from the high bits of a linear congruential
  // sequence, so the content is the same on every run.
  std::string large;
  for (std::uint32_t x = 1; large.size() < 300000; x = x * 1103515245u + 12345u)
    large += static_cast<char>('a' + (x >> 16) % 13);
  payload_.Add("stored.bin", large, 0)
      .Add("lz.bin", large, ADD_COMPRESS)
      .Add("bs.bin", large, ADD_COMPRESS | ADD_BLOCKSORT);
  data_.files = {File("stored.bin", "stored.bin"), File("lz.bin", "lz.bin"), File("bs.bin", "bs.bin")};
  sim::MachineDescription description;
  // This machine keeps no bytes; it records each write's size and SHA-256 as the pieces pass. All
  // three encodings must produce the digest of `large`.
  description.keepFileContents = false;
  description.digestFiles = true;
  machine_ = std::make_unique<sim::SimMachine>(description);
  auto record = Install();
  EXPECT_TRUE(data_.state.failedFiles.empty());
  ASSERT_EQ(record.files.size(), 3u);
  const std::string digest =
      sim::sha256Hex({reinterpret_cast<const std::uint8_t*>(large.data()), large.size()});
  for (const sim::FileWrite& f : record.files) {
    EXPECT_TRUE(f.ok) << f.path;
    EXPECT_EQ(f.size, large.size()) << f.path;
    EXPECT_EQ(f.sha256, digest) << f.path;
  }
}

// For n files, file i reports 90*i/(n-1) and then 90+10*i/(n-1), truncated. For n = 4, i = 1 that
// is 30 then 93. A single file reports 90 then 100, and no files report nothing.
TEST_F(InstallTest, ProgressRunsThroughBothHalvesOfEachFile) {
  struct Case {
    int files;
    std::vector<int> progress;
  };
  const Case cases[] = {{3, {0, 90, 45, 95, 90, 100}}, {1, {90, 100}}, {0, {}},
                        {4, {0, 90, 30, 93, 60, 96, 90, 100}}};
  for (const Case& c : cases) {
    // Every record points at the same entry, so only the number of files can change the progress
    // values.
    data_.files.assign(c.files, File("demo.exe", "demo.exe"));
    progress_.clear();
    Install();
    EXPECT_EQ(progress_, c.progress) << c.files << " files";
  }
}

// Folders 0 and 1 are the install path and program group. New folders follow, each recorded once
// and parent before child. "langs" appears once even though two files use it. The forward slashes
// in "data/sub/x.bin" come out as backslashes.
TEST_F(InstallTest, RecordsCreatedFoldersParentsFirstWithBackslashes) {
  data_.files = {File("demo.exe", "langs\\english.lng"), File("demo.exe", "data/sub/x.bin"),
                 File("demo.exe", "langs\\russian.lng")};
  auto record = Install();
  std::vector<std::string> folders;
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    if (v.find(".folder=") != std::string::npos) folders.push_back(v);
  EXPECT_THAT(folders, ElementsAre("0.folder=C:\\Program Files\\Demo",
                                   "1.folder=" + std::string(kPrograms) + "\\Demo",
                                   "2.folder=C:\\Program Files\\Demo\\langs",
                                   "3.folder=C:\\Program Files\\Demo\\data",
                                   "4.folder=C:\\Program Files\\Demo\\data\\sub"));
  EXPECT_TRUE(machine_->ReadFile("C:\\Program Files\\Demo\\data\\sub\\x.bin").has_value());
}

// The first run records folders 0 to 2. The second continues at 3 (C:\Other), then 4 (its group)
// and 5 (C:\Other\a). data_.folderNumber is left at the next free number, 6.
TEST_F(InstallTest, FolderNumbersContinueAcrossRuns) {
  data_.files = {File("demo.exe", "a\\demo.exe")};
  Install();
  data_.state.installPath = "C:\\Other";
  data_.state.programGroup = "Other";
  auto record = Install();
  auto values = RecordValues(record, "SOFTWARE\\Demo");
  EXPECT_NE(std::find(values.begin(), values.end(), "3.folder=C:\\Other"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), "5.folder=C:\\Other\\a"), values.end());
  EXPECT_EQ(data_.folderNumber, 6);
}

// With canUninstall 0 the file itself gets no ".file" value. Its shortcut is still recorded, as
// 0.file. The link's target is the file, its working folder is the install path with a trailing
// backslash, its description is the shortcut name and its arguments come from the record.
TEST_F(InstallTest, AFileThatStaysRecordsOnlyItsShortcut) {
  data_.files = {File("demo.exe", "demo.exe", 0, "Demo")};
  data_.files[0].arguments = "-fast";
  auto record = Install();
  std::vector<std::string> files;
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    if (v.find(".file=") != std::string::npos) files.push_back(v);
  const std::string link = std::string(kPrograms) + "\\Demo\\Demo.lnk";
  EXPECT_THAT(files, ElementsAre("0.file=" + link));
  ASSERT_EQ(record.links.size(), 1u);
  EXPECT_EQ(record.links[0].file, link);
  EXPECT_EQ(record.links[0].link.target, "C:\\Program Files\\Demo\\demo.exe");
  EXPECT_EQ(record.links[0].link.workingFolder, "C:\\Program Files\\Demo\\");
  EXPECT_EQ(record.links[0].link.description, "Demo");
  EXPECT_EQ(record.links[0].link.arguments, "-fast");
}

// links[0] is the program-group shortcut, and the desktop and start-up links follow it. Both are
// numbered after the three files and the group link (4 and 5). Their description is "\\Demo",
// unlike the group link's "Demo", and they take demo.exe's arguments.
TEST_F(InstallTest, DesktopAndStartupLinksAreNamedByTheMainRecord) {
  AddThreeFiles();
  data_.files[0].arguments = "/quiet";
  data_.config.mainExecutable = 0;
  data_.state.createDesktopShortcut = 1;
  data_.state.createStartupShortcut = 1;
  auto record = Install();
  ASSERT_EQ(record.links.size(), 3u);
  const std::string expectedFiles[] = {std::string(kDesktop) + "\\Demo.lnk",
                                       std::string(kStartup) + "\\Demo.lnk"};
  for (int i = 0; i < 2; ++i) {
    const sim::LinkWrite& link = record.links[i + 1];
    EXPECT_EQ(link.file, expectedFiles[i]);
    EXPECT_TRUE(link.ok);
    EXPECT_EQ(link.link.description, "\\Demo");
    EXPECT_EQ(link.link.target, "C:\\Program Files\\Demo\\demo.exe");
    EXPECT_EQ(link.link.workingFolder, "C:\\Program Files\\Demo\\");
    EXPECT_EQ(link.link.arguments, "/quiet");
  }
  auto values = RecordValues(record, "SOFTWARE\\Demo");
  EXPECT_THAT(values, ::testing::IsSupersetOf({"4.file=" + expectedFiles[0],
                                               "5.file=" + expectedFiles[1]}));
  std::string lastFile;
  for (const std::string& v : values)
    if (v.find(".file=") != std::string::npos) lastFile = v;
  EXPECT_EQ(lastFile, "5.file=" + expectedFiles[1]) << "the desktop and start-up links come last";
}

// Type fields are taken in order: description, class name, command, a command field, a
// space-separated extension list, and an icon value. The class key and each extension key take
// consecutive numbers that run on across types. The icon value's low 16 bits pick a file by
// 1-based position (0 for none), and its high 16 bits give the icon number. So 65537 = 0x00010001
// gives demo.exe,1, and 2 gives readme.txt,0.
TEST_F(InstallTest, FileTypesNumberTheirKeysAcrossTypes) {
  AddThreeFiles();
  data_.fileTypes = {{"Demo text", "Demo.Text", "\"%1\"", -1, ".dtx .dtt", 65537},
                     {"Demo data", "Demo.Data", "/open \"%1\"", 0, ".dda", 2},
                     {"No icon", "Demo.Plain", "x", -1, "", 0}};
  auto record = Install();
  std::vector<std::string> regkeys;
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    if (v.find(".regkey=") != std::string::npos) regkeys.push_back(v);
  EXPECT_THAT(regkeys,
              ElementsAre("0.regkey=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
                          "1.regkey=SOFTWARE\\Classes\\Demo.Text",
                          "2.regkey=SOFTWARE\\Classes\\.dtx", "3.regkey=SOFTWARE\\Classes\\.dtt",
                          "4.regkey=SOFTWARE\\Classes\\Demo.Data",
                          "5.regkey=SOFTWARE\\Classes\\.dda",
                          "6.regkey=SOFTWARE\\Classes\\Demo.Plain", "7.regkey=SOFTWARE\\Demo"));
  auto value = [&](const std::string& key) { return RecordValues(record, key); };
  EXPECT_THAT(value("SOFTWARE\\Classes\\Demo.Text\\shell\\open\\command"), ElementsAre("=\"%1\""));
  EXPECT_THAT(value("SOFTWARE\\Classes\\Demo.Text\\DefaultIcon"),
              ElementsAre("=C:\\Program Files\\Demo\\demo.exe,1"));
  EXPECT_THAT(value("SOFTWARE\\Classes\\Demo.Text"), ElementsAre("=Demo text"));
  EXPECT_THAT(value("SOFTWARE\\Classes\\.dtx"), ElementsAre("=Demo.Text"));
  EXPECT_THAT(value("SOFTWARE\\Classes\\.dtt"), ElementsAre("=Demo.Text"));
  // Here the command field of 0 puts demo.exe's quoted path before the command. The first type's
  // -1 leaves its command as given.
  EXPECT_THAT(value("SOFTWARE\\Classes\\Demo.Data\\shell\\open\\command"),
              ElementsAre("=\"C:\\Program Files\\Demo\\demo.exe\" /open \"%1\""));
  EXPECT_THAT(value("SOFTWARE\\Classes\\Demo.Data\\DefaultIcon"),
              ElementsAre("=C:\\Program Files\\Demo\\readme.txt,0"));
  EXPECT_TRUE(value("SOFTWARE\\Classes\\Demo.Plain\\DefaultIcon").empty());
}

// 0xFFFE0003: the low half 3 picks uninst.exe, the third file, and the high half 0xFFFE is read as
// a signed 16-bit number, -2.
TEST_F(InstallTest, IconIndexInTheHighHalfIsSigned) {
  AddThreeFiles();
  data_.fileTypes = {{"T", "Demo.T", "", -1, "", static_cast<int>(0xFFFE0003u)}};
  auto record = Install();
  EXPECT_THAT(RecordValues(record, "SOFTWARE\\Classes\\Demo.T\\DefaultIcon"),
              ElementsAre("=C:\\Program Files\\Demo\\uninst.exe,-2"));
}

// Leading, trailing and doubled spaces give empty extension items; these are skipped and take no
// number. A type with an empty class name writes nothing and takes no number.
TEST_F(InstallTest, EmptyExtensionItemsAndNamelessTypesAreLeftOut) {
  AddThreeFiles();
  data_.fileTypes = {{"T", "Demo.T", "", -1, " .a  .b ", 0}, {"Nameless", "", "", -1, ".c", 0}};
  auto record = Install();
  std::vector<std::string> regkeys;
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    if (v.find(".regkey=") != std::string::npos) regkeys.push_back(v);
  EXPECT_THAT(regkeys,
              ElementsAre("0.regkey=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
                          "1.regkey=SOFTWARE\\Classes\\Demo.T", "2.regkey=SOFTWARE\\Classes\\.a",
                          "3.regkey=SOFTWARE\\Classes\\.b", "4.regkey=SOFTWARE\\Demo"));
  for (const sim::RegistryValue& v : record.values) {
    EXPECT_NE(v.key, "SOFTWARE\\Classes") << "the classes key itself must not be written";
    EXPECT_NE(v.key, "SOFTWARE\\Classes\\");
  }
}

// The Windows flag wins when both flags are set. The record's Path() is checked to follow the same
// choice as the written file.
TEST_F(InstallTest, TargetFolderFollowsTheFolderFlags) {
  struct Case {
    int toWindows, toSystem;
    std::string path;
  };
  const Case cases[] = {{0, 0, "C:\\Program Files\\Demo\\f.dll"},
                        {1, 0, "C:\\Windows\\f.dll"},
                        {0, 1, "C:\\Windows\\System32\\f.dll"},
                        {1, 1, "C:\\Windows\\f.dll"}};
  for (const Case& c : cases) {
    data_.files = {File("demo.exe", "f.dll")};
    data_.files[0].toWindowsFolder = c.toWindows;
    data_.files[0].toSystemFolder = c.toSystem;
    Install();
    EXPECT_EQ(data_.files[0].Path(), c.path);
    EXPECT_TRUE(machine_->ReadFile(c.path).has_value()) << c.path;
  }
}

// Without runWithUninstall, which WritesEveryRecordValueInItsOrder sets, no "Main executable"
// value appears.
TEST_F(InstallTest, MainExecutableIsRecordedOnlyWhenAsked) {
  AddThreeFiles();
  auto record = Install();
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    EXPECT_EQ(v.rfind("Main executable=", 0), std::string::npos) << v;
}

// A missing entry, damaged bytes or a target that cannot be written ends the
// installation at that file: it alone is named, and what was done before it
// is undone.
TEST_F(InstallTest, ABrokenFileFailsTheInstallationAndNothingStays) {
  // The archive is built once and then damaged. Each case opens it again through payload_.path()
  // so that the damaged bytes are read.
  payload_.Add("damaged.dat", "these bytes will be damaged", 0);
  payload_.Build();
  payload_.Damage("damaged.dat");
  struct Case {
    const char* entry;
    const char* create;
    bool unwritable;
  };
  const Case cases[] = {{"missing.dat", "missing.dat", false},
                        {"damaged.dat", "damaged.dat", false},
                        {"demo.exe", "blocked\\demo.exe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    const std::string target = std::string("C:\\Program Files\\Demo\\") + c.create;
    data_.state.failedFiles.clear();
    data_.state.installPath = "C:\\Program Files\\Demo";
    data_.state.programGroup = "Demo";
    data_.files = {File("demo.exe", "demo.exe", 1, "Demo"), File(c.entry, c.create),
                   File("uninst.exe", "uninst.exe")};
    // A fresh machine per case, so the "before" snapshot never holds an earlier case's files. Only
    // the blocked case marks its target as unwritable.
    sim::MachineDescription machine;
    if (c.unwritable) machine.unwritable.push_back(target);
    machine_ = std::make_unique<sim::SimMachine>(machine);
    const std::string before = machine_->Snapshot();
    TResFile archive(payload_.path(), false);
    Installer(*machine_, archive, data_).Run();
    EXPECT_THAT(data_.state.failedFiles, ElementsAre(target)) << "and everything was undone";
    EXPECT_EQ(machine_->Snapshot(), before);
    auto record = machine_->record();
    // uninst.exe comes after the broken record. Its absence shows the installer stops at the
    // failure rather than skipping it.
    for (const sim::FileWrite& f : record.files)
      EXPECT_NE(f.path, "C:\\Program Files\\Demo\\uninst.exe") << "nothing after it is written";
  }
}

// Decoding the next entries on a second thread while a file is written
// changes when entries are decoded, never what the installation does: the
// same changes in the same order, the same progress values, the same failure
// and undo as decoding each entry on the installer's own thread.
TEST_F(InstallTest, DecodingAheadChangesNothingTheInstallationDoes) {
  // About one megabyte of rows, so a decoder's work overlaps the writing of earlier files. big.lz
  // drops the first 7 bytes, so the two large entries differ.
  std::string big;
  for (int i = 0; big.size() < 1'000'000; ++i) big += "row " + std::to_string(i * 7919 % 100003) + "\r\n";
  payload_.Add("big.bs", big, ADD_COMPRESS | ADD_BLOCKSORT)
      .Add("big.lz", big.substr(7), ADD_COMPRESS)
      .Add("damaged.dat", "these bytes will be damaged", 0);
  payload_.Build();
  payload_.Damage("damaged.dat");
  struct Outcome {
    std::vector<std::string> timeline;
    std::string snapshot;
    std::vector<int> progress;
    std::vector<std::string> failed, damaged;
  };
  // Each run gets its own SetupData, machine and archive, so runs share nothing but the payload
  // file. Only the processors count differs between runs being compared.
  auto install = [&](unsigned processors, const std::vector<FileRecord>& files) {
    SetupData data;
    data.config = data_.config;
    data.files = files;
    data.state.installPath = "C:\\Program Files\\Demo";
    data.state.programGroup = "Demo";
    data.state.processors = processors;
    Outcome outcome;
    data.state.progressObserver = [&outcome](int v) { outcome.progress.push_back(v); };
    sim::SimMachine machine(sim::MachineDescription{});
    TResFile archive(payload_.path(), false);
    Installer(machine, archive, data).Run();
    outcome.timeline = machine.record().timeline;
    outcome.snapshot = machine.Snapshot();
    outcome.failed = data.state.failedFiles;
    outcome.damaged = data.state.damagedEntries;
    return outcome;
  };
  // Stored, LZ and block-sorted entries are interleaved. big.lz has canUninstall 0, so the runs
  // also cover a file that stays.
  const std::vector<FileRecord> product = {
      File("demo.exe", "demo.exe", 1, "Demo"), File("big.bs", "data\\big.txt"),
      File("readme.txt", "readme.txt"),        File("big.lz", "data\\big2.txt", 0),
      File("data.bin", "data.bin"),            File("uninst.exe", "uninst.exe")};
  struct Case {
    const char* what;
    std::vector<FileRecord> files;
    bool completes;
  };
  std::vector<Case> cases = {{"a whole product", product, true}};
  for (const char* entry : {"damaged.dat", "missing.dat"}) {
    std::vector<FileRecord> broken = product;
    // The broken record goes in at position 3, after big.bs and readme.txt have been written. Its
    // failure must therefore undo real work, with decoding ahead possibly already started on later
    // entries.
    broken.insert(broken.begin() + 3, File(entry, "broken.dat"));
    cases.push_back({entry, broken, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome here = install(1, c.files);
    // Only the whole product completes. In both broken cases the single-threaded run must name a
    // failed file.
    EXPECT_EQ(here.failed.empty(), c.completes);
    for (unsigned processors : {2u, 4u}) {
      const Outcome ahead = install(processors, c.files);
      EXPECT_EQ(ahead.timeline, here.timeline) << processors << " cores";
      EXPECT_EQ(ahead.snapshot, here.snapshot) << processors << " cores";
      EXPECT_EQ(ahead.progress, here.progress) << processors << " cores";
      EXPECT_EQ(ahead.failed, here.failed) << processors << " cores";
      EXPECT_EQ(ahead.damaged, here.damaged) << processors << " cores";
    }
  }
}

// With no file records the uninstall key is not written and takes no number, so the class key is
// 0.regkey. Icon value 1 names a first file that does not exist, so no DefaultIcon is written.
TEST_F(InstallTest, WithoutFileRecordsNoUninstallEntryIsWritten) {
  data_.fileTypes = {{"T", "Demo.T", "cmd", -1, ".t", 1}};
  auto record = Install();
  EXPECT_FALSE(machine_->KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo"));
  std::vector<std::string> regkeys;
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    if (v.find(".regkey=") != std::string::npos) regkeys.push_back(v);
  EXPECT_THAT(regkeys, ElementsAre("0.regkey=SOFTWARE\\Classes\\Demo.T",
                                   "1.regkey=SOFTWARE\\Classes\\.t", "2.regkey=SOFTWARE\\Demo"));
  EXPECT_TRUE(RecordValues(record, "SOFTWARE\\Classes\\Demo.T\\DefaultIcon").empty());
}

// With empty key and product names, nothing is written at the root of HKEY_LOCAL_MACHINE or on the
// uninstall list itself. The files are still installed.
TEST_F(InstallTest, UnnamedKeysAreNeitherWrittenNorRecorded) {
  AddThreeFiles();
  data_.config.registryKey = "";
  data_.config.productName = "";
  auto record = Install();
  for (const sim::RegistryValue& v : record.values) {
    EXPECT_NE(v.key, "") << "nothing in HKEY_LOCAL_MACHINE itself: " << v.name;
    EXPECT_NE(v.key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
        << "the list of installed programs itself: " << v.name;
  }
  EXPECT_TRUE(machine_->ReadFile("C:\\Program Files\\Demo\\uninst.exe").has_value())
      << "the files are still installed";
}

// mainExecutable 3 is past the last of the three files. No desktop link and no "Main executable"
// value follow from it, and Demo.T's command, which uses the command field 0, is not written. Its
// icon 4 names no file either. Demo.U, with -1, still gets its plain command.
TEST_F(InstallTest, IndexesOutsideTheFileListAreNotFollowed) {
  AddThreeFiles();
  data_.config.mainExecutable = 3;
  data_.config.runWithUninstall = 1;
  data_.state.createDesktopShortcut = 1;
  data_.fileTypes = {{"T", "Demo.T", "cmd", 0, ".t", 4}, {"U", "Demo.U", "cmd", -1, "", 0}};
  auto record = Install();
  EXPECT_EQ(record.links.size(), 1u) << "only the program-group shortcut";
  for (const std::string& v : RecordValues(record, "SOFTWARE\\Demo"))
    EXPECT_EQ(v.rfind("Main executable=", 0), std::string::npos) << v;
  EXPECT_FALSE(machine_->KeyExists("SOFTWARE\\Classes\\Demo.T\\shell\\open\\command"));
  EXPECT_FALSE(machine_->KeyExists("SOFTWARE\\Classes\\Demo.T\\DefaultIcon"));
  EXPECT_THAT(RecordValues(record, "SOFTWARE\\Classes\\Demo.U\\shell\\open\\command"),
              ElementsAre("=cmd"));
}

}  // namespace
}  // namespace orvel::setup::testing
