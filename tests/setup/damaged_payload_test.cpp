// A setup whose payload is damaged: the installation finds the first damaged
// entry as it decodes it, undoes what it did, one message says so, and the
// process ends with status 1.
#ifdef __linux__
#include <sys/resource.h>
#endif

#include "archive/resfile.h"
#include "setup/dialog_template.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/recorded_size.h"

namespace orvel::setup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The process's peak resident memory where the system tells it (Linux);
// elsewhere the memory part of a test is left out.
#ifdef __linux__
constexpr bool kPeakMemoryKnown = true;
long PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
#else
constexpr bool kPeakMemoryKnown = false;
long PeakMemoryKiB() { return 0; }
#endif

// Large enough for several LZ groups and, block-sorted, for more than the
// 100,000 bytes a block of factor 1 may hold.
std::string Content(char seed, std::size_t size) {
  std::string text;
  std::uint32_t x = static_cast<unsigned char>(seed);
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 7);
    if ((x >> 8) % 11 == 0) text += ' ';
  }
  text.resize(size);
  return text;
}

struct Damage {
  std::string entry;
  std::uint32_t at;
  std::uint8_t bits;
};

class DamagedPayloadTest : public ::testing::Test {
 protected:
  // Four files: stored, LZ, block-sorted, and the stored uninstaller.
  // With sharedEntries, two more records name the LZ and block-sorted
  // entries again (the same bytes installed under a second name).
  void Build(const std::vector<Damage>& damage, const std::string& catalogueExtra = "",
             bool sharedEntries = false) {
    std::vector<std::string> ini = {
        "[General]", "Product name=Demo", "Registry key=SOFTWARE\\Demo",
        "Default folder=\\Demo", "Default program folder=Demo", "Main executable=0",
        "Run with '/install'=1", "Advanced options=15", "Advanced options def=15",
        sharedEntries ? "Number of files=6" : "Number of files=4", "[0]", "Name=stored.exe",
        "Create name=demo.exe", "Shortcut name=Demo", "Can uninstall=1", "[1]", "Name=lz.txt",
        "Create name=readme.txt", "Can uninstall=1", "[2]", "Name=bs.dat",
        "Create name=data.dat", "Can uninstall=1", "[3]", "Name=uninst.exe",
        "Create name=uninst.exe", "Can uninstall=1"};
    if (sharedEntries)
      ini.insert(ini.end(), {"[4]", "Name=bs.dat", "Create name=data2.dat", "Can uninstall=1",
                             "[5]", "Name=lz.txt", "Create name=readme2.txt", "Can uninstall=1"});
    std::string config;
    for (const std::string& line : ini) config += line + "\r\n";
    payload_ = std::make_unique<Payload>();
    payload_->Add("Orvel.ini", config, ADD_COMPRESS)
        .Add("English.clg", Catalogue("EN", {"[Info]", "409=ok"}) + catalogueExtra, ADD_COMPRESS)
        .Add("stored.exe", Content('s', 30000))
        .Add("lz.txt", Content('l', 60000), ADD_COMPRESS)
        .Add("bs.dat", Content('b', 150000), ADD_COMPRESS | ADD_BLOCKSORT)
        .Add("uninst.exe", "MZ uninstaller");
    payload_->Build();
    for (const Damage& d : damage) payload_->Damage(d.entry, d.at, d.bits);
  }

  std::unique_ptr<Payload> payload_;
};

TEST_F(DamagedPayloadTest, NothingIsInstalledAndOneMessageSaysSo) {
  const Damage bsHeader{"bs.dat", 3, 0x08};  // "ResJ" becomes "ResB": blocks overrun
  const Damage bsMiddle{"bs.dat", 20000, 0xFF};
  const Damage lz{"lz.txt", 5000, 0x5A};
  const Damage stored{"stored.exe", 12345, 0x01};
  const Damage uninstaller{"uninst.exe", 0, 0x20};
  struct Case {
    const char* what;
    std::vector<Damage> damage;
    std::vector<std::string> found;
    bool sharedEntries = false;
  };
  const Case cases[] = {
      {"block-sorted entry whose blocks overrun", {bsHeader}, {"bs.dat"}},
      {"block-sorted entry damaged inside", {bsMiddle}, {"bs.dat"}},
      {"LZ entry", {lz}, {"lz.txt"}},
      {"stored entry", {stored}, {"stored.exe"}},
      {"the last record", {uninstaller}, {"uninst.exe"}},
      {"several: the first in record order", {bsHeader, lz, stored}, {"stored.exe"}},
      {"entries that two records name", {bsMiddle, lz}, {"lz.txt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.damage, "", c.sharedEntries);
    SetupRun run(payload_->path());
    const std::string before = run.machine.Snapshot();
    EXPECT_EQ(run.Install(), platform::kDialogCancel);
    EXPECT_EQ(run.app.data().state.damagedEntries, c.found);
    EXPECT_EQ(run.machine.Snapshot(), before);
    const sim::MachineRecord record = run.machine.record();
    EXPECT_TRUE(record.processes.empty()) << "no install run, no program started";
    EXPECT_TRUE(record.opened.empty());
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].text, kBuiltInDamagedText);
    EXPECT_EQ(record.messages[0].caption, "Demo");
    EXPECT_EQ(record.messages[0].style, platform::MessageBoxStyle::kErrorOk);
    EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
  }
}

// Sizes recorded beyond what an entry's stored bytes can give are damage
// that the installation finds, in small memory: a stated size is never
// allocated.
TEST_F(DamagedPayloadTest, SizesBeyondTheStoredBytesAreFoundInSmallMemory) {
  struct Case {
    const char* entry;
    std::uint32_t size;
  };
  for (const Case& c : {Case{"lz.txt", 0xFFFFFFF0u}, Case{"bs.dat", 0xFFFFFFF0u},
                        Case{"bs.dat", 1000000000u}, Case{"stored.exe", 30001u}}) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.size));
    Build({});
    ASSERT_TRUE(testsupport::SetRecordedSize(payload_->path(), c.entry, c.size));
    const long before = PeakMemoryKiB();
    SetupRun run(payload_->path());
    const std::string snapshot = run.machine.Snapshot();
    EXPECT_EQ(run.Install(), platform::kDialogCancel);
    EXPECT_THAT(run.app.data().state.damagedEntries, ElementsAre(c.entry));
    EXPECT_EQ(run.machine.Snapshot(), snapshot);
    EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
    if (kPeakMemoryKnown) {
      EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024) << "peak memory grew by more than 64 MiB";
    }
  }
}

TEST_F(DamagedPayloadTest, TheCatalogueMayWordTheMessage) {
  Build({{"lz.txt", 5000, 0x5A}}, Lines({"[Main]", "damaged=EN damaged, download again"}));
  SetupRun run(payload_->path());
  run.Install();
  const sim::MachineRecord record = run.machine.record();
  ASSERT_EQ(record.messages.size(), 1u);
  EXPECT_EQ(record.messages[0].text, "EN damaged, download again");
}

// Each entry is decoded once, as it is installed: the progress bar makes one
// pass, with no separate check before it.
TEST_F(DamagedPayloadTest, TheProgressBarMakesOnePass) {
  Build({});
  SetupRun run(payload_->path());
  EXPECT_EQ(run.Install(), platform::kDialogOk);
  EXPECT_THAT(run.progressValues, ElementsAre(0, 90, 30, 93, 60, 96, 90, 100));
  EXPECT_EQ(run.app.ExitStatus(), kExitInstalled);
  EXPECT_TRUE(run.app.data().state.damagedEntries.empty());
}

// The disk changes an entry while the installation runs, after the files
// before it were written: the installation fails at that file, what it did
// is undone and the process still ends normally.
TEST_F(DamagedPayloadTest, AnEntryDamagedWhileInstallingIsUndone) {
  Build({});
  SetupRun run(payload_->path());
  const std::string before = run.machine.Snapshot();
  // Decoded on the installer's thread: a second core would have decoded
  // (and checked) every entry of this small payload before the disk changes.
  run.app.data().state.processors = 1;
  bool damaged = false;
  run.app.data().state.progressObserver = [&](int value) {
    if (value == 0 && !damaged) {  // the first file is in place
      damaged = true;
      payload_->Damage("lz.txt", 5000, 0x5A);
    }
  };
  EXPECT_EQ(run.Install(), platform::kDialogCancel);
  EXPECT_TRUE(damaged);
  EXPECT_THAT(run.app.data().state.damagedEntries, ElementsAre("lz.txt"));
  EXPECT_THAT(run.app.data().state.failedFiles, ElementsAre("C:\\Program Files\\Demo\\readme.txt"));
  EXPECT_EQ(run.machine.Snapshot(), before);
  EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
}

// When the undo after a damaged entry cannot take everything back, the
// message must not say that nothing was installed: it is the failure
// message, naming the entry's file and what was left behind.
TEST_F(DamagedPayloadTest, AnUndoThatLeavesSomethingIsNotReportedAsNothingInstalled) {
  Build({{"lz.txt", 5000, 0x5A}});
  SetupRun run(payload_->path());
  run.machine.InjectFaults({.removal = 1});
  run.Install();
  EXPECT_THAT(run.app.data().state.damagedEntries, ElementsAre("lz.txt"));
  const std::vector<std::string>& failed = run.app.data().state.failedFiles;
  ASSERT_GE(failed.size(), 2u);
  EXPECT_EQ(failed[0], "C:\\Program Files\\Demo\\readme.txt");
  const sim::MachineRecord record = run.machine.record();
  EXPECT_TRUE(record.processes.empty()) << "no install run, no program started";
  ASSERT_EQ(record.messages.size(), 1u);
  EXPECT_NE(record.messages[0].text, kBuiltInDamagedText);
  EXPECT_THAT(record.messages[0].text, HasSubstr(failed[1]));
  EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
}

}  // namespace
}  // namespace orvel::setup::testing
