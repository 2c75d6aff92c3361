// The whole installation on the real system: a payload built here (entries
// stored, LZ-packed and block-sorted, with an "Orvel.ini"), loaded as the
// setup loads it and installed by RunInstallation on the Win32 backend, on a
// worker thread, until installDone is signalled.
//
// check-install.sh runs this program under Wine and then checks from outside
// what it left: the files, the registry records and the shortcuts. The
// program writes the bytes each installed file must hold into a reference
// folder so that the check can compare them.
//
// Environment: ORVEL_INSTALL_TAG (makes every name unique to one run),
// ORVEL_INSTALL_REFERENCE (a Windows path of an existing folder).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/resfile.h"
#include "codec/stream.h"
#include "platform/win32/win32_platform.h"
#include "setup/config.h"
#include "setup/install.h"
#include "setup/state.h"

namespace orvel::setup {
namespace {

struct Entry {
  std::string name;
  std::string bytes;
  std::uint32_t addFlags;
  std::uint32_t expectedFlags;  // RES_* as the directory must record them
};

// Bytes that compress somewhat but not trivially: words from a small list in
// an order drawn by a fixed generator, mixed with raw binary runs.
std::string Mixed(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"setup ", "archive ", "block ", "\r\n", "\0\0\0\0",
                                       "folder ", "Orvel ", "\xFF\xFE", "registry "};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t pick = (seed >> 16) % 12;
    if (pick < 9) {
      text.append(kWords[pick], pick == 4 ? 4 : std::char_traits<char>::length(kWords[pick]));
    } else {
      for (int i = 0; i < 16; ++i) text += static_cast<char>((seed >> (i % 24)) & 0xFF);
    }
  }
  text.resize(size);
  return text;
}

std::string Configuration(const std::string& tag) {
  const std::string lines[] = {
      "[General]",
      "Product name=Orvel Test " + tag,
      "Registry key=SOFTWARE\\Orvel Test\\" + tag,
      "Main executable=0",
      "Readme=1",
      "Run with '/uninstall'=1",
      "Number of files=8",
      "Number of file types=1",
      "File type 0.Description=Orvel test document",
      "File type 0.Name=OrvelTest." + tag,
      "File type 0.Extensions=.ot" + tag + "a .ot" + tag + "b",
      // File 1 (the main program), icon index -2: high 16 bits 0xFFFE.
      "File type 0.Icon=" + std::to_string(static_cast<std::int32_t>(0xFFFE0001u)),
      "File type 0.Open command=\"%1\"",
      "File type 0.Open command file=0",
      "[0]", "Name=main.exe", "Create name=main.exe", "Shortcut name=Orvel Main " + tag,
      "Arguments=/start \"x y\"", "Can uninstall=1",
      "[1]", "Name=readme.txt", "Create name=Read me.txt", "Shortcut name=Read me",
      "Can uninstall=0",
      "[2]", "Name=english.lng", "Create name=langs/english.lng", "Can uninstall=1",
      "[3]", "Name=table.bin", "Create name=data\\table.bin", "Can uninstall=1",
      "[4]", "Name=empty.txt", "Create name=empty.txt", "Can uninstall=1",
      "[5]", "Name=win.dll", "Create name=orvel-test-" + tag + ".dll", "To windows folder=1",
      "To system folder=1", "Can uninstall=1",
      "[6]", "Name=sys.dll", "Create name=orvel-test-" + tag + "-sys.dll", "To system folder=1",
      "Can uninstall=1",
      "[7]", "Name=uninst.exe", "Create name=uninst.exe", "Can uninstall=1",
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<Entry> Entries(const std::string& tag) {
  return {
      {"Orvel.ini", Configuration(tag), 0, 0},
      {"main.exe", "MZ" + Mixed(40000, 1), 0, 0},
      {"readme.txt", Mixed(12000, 2), ADD_COMPRESS, RES_COMPRESSED},
      {"english.lng", Mixed(3000, 3), ADD_COMPRESS | ADD_BLOCKSORT,
       RES_COMPRESSED | RES_BLOCKSORT},
      {"table.bin", Mixed(150000, 4), ADD_COMPRESS | ADD_BLOCKSORT,
       RES_COMPRESSED | RES_BLOCKSORT},
      {"empty.txt", "", 0, 0},
      {"win.dll", "MZ" + Mixed(5000, 5), ADD_COMPRESS, RES_COMPRESSED},
      {"sys.dll", "MZ" + Mixed(700, 6), 0, 0},
      {"uninst.exe", "MZ" + Mixed(9000, 7), ADD_COMPRESS, RES_COMPRESSED},
  };
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(InstallOnWindows, InstallsAPayloadWithTheWin32Backend) {
  const std::string tag = Environment("ORVEL_INSTALL_TAG");
  const std::string reference = Environment("ORVEL_INSTALL_REFERENCE");
  ASSERT_FALSE(tag.empty()) << "run through check-install.sh";
  ASSERT_FALSE(reference.empty()) << "run through check-install.sh";

  char temp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string archivePath = std::string(temp) + "orvel-install-" + tag + ".arc";
  // Removed once the archive below is closed, whatever the outcome.
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removeArchive{archivePath};
  const std::vector<Entry> entries = Entries(tag);
  {
    std::filesystem::remove(archivePath);
    TResFile archive(archivePath, true);
    for (const Entry& e : entries) {
      TMemorySource source(reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size());
      ASSERT_NE(archive.AddEntry(source, e.name, e.addFlags), nullptr) << e.name;
      std::ofstream(reference + "\\" + e.name, std::ios::binary) << e.bytes;
    }
    archive.Flush();
  }

  TResFile archive(archivePath, false);
  ASSERT_FALSE(archive.error) << archivePath;
  // Each way of storing is really in the payload, so every decoder runs.
  for (const Entry& e : entries) {
    TResEntry* found = archive.FindEntry(e.name);
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_EQ(found->flags & (RES_COMPRESSED | RES_BLOCKSORT), e.expectedFlags) << e.name;
  }

  SetupData data;
  LoadSetupConfig(archive, data.config, data.files, data.fileTypes);
  ASSERT_EQ(data.files.size(), 8u);
  ASSERT_EQ(data.fileTypes.size(), 1u);
  data.state.installPath = "C:\\Orvel Test " + tag + "\\Product";
  data.state.programGroup = "Orvel Test " + tag;
  data.state.createDesktopShortcut = 1;
  data.state.createStartupShortcut = 1;

  // As the dialog does it: the event created signalled and reset, the worker
  // started, the event polled.
  win32::Win32Platform platform;
  auto installDone = platform.CreateAutoResetEvent(true);
  ASSERT_NE(installDone, nullptr);
  installDone->Reset();
  auto worker = platform.StartThread(
      [&] { RunInstallation(platform, archive, data, *installDone); });
  ASSERT_NE(worker, nullptr);
  bool done = false;
  for (int i = 0; i < 1200 && !done; ++i) {
    done = installDone->TryConsume();
    if (!done) Sleep(50);
  }
  worker->Join();
  ASSERT_TRUE(done) << "installDone was not signalled within 60 s";
  EXPECT_EQ(data.state.progress.load(), 100);
  EXPECT_TRUE(data.state.failedFiles.empty()) << data.state.failedFiles.front();
  EXPECT_EQ(data.state.installPath, "C:\\Orvel Test " + tag + "\\Product\\");
}

}  // namespace
}  // namespace orvel::setup
