// A simulated Windows machine: the Platform backend for tests and previews.
//
// The machine is described up front (drives, special folders, language,
// folders, files and registry values already present) and records everything
// done to it, in order. Paths are Windows paths compared without regard to
// ASCII letter case; "/" and "\" both separate. Drives live in memory, or,
// when a host root is given, below that host folder (drive C in ROOT/C), so
// that the files are really written.
//
// Thread safety: every operation takes the machine's lock, so the dialog
// thread and the worker may call it at the same time; the record may be read
// once the workers have ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/disk.h"

namespace orvel::sim {

struct RegistryValue {
  std::string key;   // below HKEY_LOCAL_MACHINE, as the caller named it
  std::string name;  // empty: the key's default value
  std::string data;
};

struct MachineDescription {
  std::uint16_t languageId = 0x0409;
  // The ANSI code page; 0 means: the one that goes with languageId.
  int codePage = 0;
  std::vector<char> drives = {'C'};
  std::string windowsFolder = "C:\\Windows";
  std::string systemFolder = "C:\\Windows\\System32";
  // Special folders; nothing means the system has no such folder.
  std::optional<std::string> programFiles = "C:\\Program Files";
  std::optional<std::string> programs =
      "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  std::optional<std::string> desktop = "C:\\Users\\User\\Desktop";
  std::optional<std::string> startup =
      "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  std::string currentFolder = "C:\\";
  // The running setup program's own file.
  std::string programPath = "C:\\Setup\\setup.exe";
  // Present before the setup runs; parents are created as needed. The
  // special folders above and the Windows and system folders always exist.
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  std::vector<RegistryValue> registry;
  // Paths (files or folders) whose writing fails, to test failures.
  std::vector<std::string> unwritable;
  // Faults injected into the changes the setup makes; 0 (or nothing) is no
  // fault. A change is a folder created, a file or shortcut written, a file
  // renamed, a registry key created or a value stored; removals and restored
  // values are not counted (they are what an undo does).
  struct Faults {
    int change = 0;         // the n-th change of any kind fails (1: the first)
    int fileWrite = 0;      // the n-th file or shortcut written fails
    int registryWrite = 0;  // the n-th key created or value stored fails
    // The disks are full once this many bytes of files have been written; a
    // write that does not fit leaves the part that did.
    std::optional<std::uint64_t> diskFullAfter;
    // Files that another process holds open without sharing them: writing,
    // renaming and removing them fails.
    std::vector<std::string> heldOpen;
    int removal = 0;  // the n-th file or folder removed fails (an undo's step)
  } faults;
  // What the machine keeps of the files written. With keepFileContents (for
  // tests that read files back) all their bytes; without it a file on a
  // drive held in memory keeps its size and digest only and FileWrite no
  // bytes, so that memory stays bounded whatever the file sizes (snapshots
  // still compare files). With digestFiles each FileWrite carries the
  // SHA-256 of the bytes written, computed as they pass.
  bool keepFileContents = true;
  bool digestFiles = false;
};

// The ANSI code page that goes with a language identifier (1252 when no
// other one is known).
int CodePageForLanguage(std::uint16_t languageId);

// Parses the text form of a machine description (see ParseMachineDescription
// in machine_text.cpp for the format). On a malformed line returns nothing
// and names the line in *error.
std::optional<MachineDescription> ParseMachineDescription(const std::string& text,
                                                          std::string* error);

// One file written, recorded when it was closed, abandoned or failed.
struct FileWrite {
  std::string path;
  std::uint64_t size = 0;  // the bytes given to it
  bool ok = false;         // created, every byte written, and closed
  std::vector<std::uint8_t> bytes;  // kept only for drives held in memory that keep contents
  std::filesystem::path hostPath;   // set for drives below a host root
  std::string sha256;               // with digestFiles, when ok: lower-case hexadecimal
};

struct LinkWrite {
  std::string file;  // the ".lnk" file
  platform::ShellLink link;
  bool ok = false;
};

struct ProcessStart {
  std::string command;
  // The file that was started: the program given, or the one the system's
  // search of the command line found; empty when nothing started.
  std::string program;
  bool wait = false;  // true: started and waited for (the install run)
  bool started = false;
  int show = 0;       // the show state of a started program
};

struct MessageShown {
  std::string caption;
  std::string text;
  platform::MessageBoxStyle style = platform::MessageBoxStyle::kInformationOk;
};

// Everything done to the machine, each list in the order it happened, plus
// one timeline of short lines over all kinds ("folder C:\X", "file C:\X\a",
// "value KEY|name|data", "link F", "run CMD", "start CMD", "open P",
// "message TEXT", "cd P", "end-dialog N", "thread"; and what moves or undoes:
// "rename A > B", "removed P", "key-removed K", "restored KEY|name",
// "value-removed KEY|name", with "-failed" after the verb when it failed), for
// order checks.
struct MachineRecord {
  std::vector<std::string> folders;
  std::vector<FileWrite> files;
  std::vector<std::string> keysCreated;
  std::vector<RegistryValue> values;
  std::vector<LinkWrite> links;
  std::vector<ProcessStart> processes;
  std::vector<std::string> opened;
  std::vector<MessageShown> messages;
  std::vector<std::string> timeline;
};

class SimMachine final : public platform::Platform {
 public:
  // hostRoot empty: every drive is held in memory. hostNames converts names
  // between the machine's code page and the host's file names (for example
  // UTF-8); names pass unchanged when not given.
  explicit SimMachine(MachineDescription description, std::filesystem::path hostRoot = {},
                      HostNames hostNames = {});
  ~SimMachine() override;

  const MachineDescription& description() const { return description_; }
  int codePage() const;

  // Worker threads started while held wait until ReleaseThreads, so a test
  // can look at the dialog between Install and the end of the installation.
  void HoldThreads(bool hold);
  // Starts every held thread's work (on its own thread) and waits for it.
  void ReleaseThreads();

  // A copy of the record (take it once the workers have ended).
  MachineRecord record() const;
  // Appends a line to the timeline (the dialog model uses it).
  void Note(const std::string& line);
  // The current registry content: every value of a key, in writing order.
  std::vector<RegistryValue> RegistryValues(const std::string& key) const;
  // Every folder, file (size and a digest of its bytes), registry key and
  // value on the machine now, one per line in a fixed order: two snapshots
  // are equal exactly when the machines hold the same things.
  std::string Snapshot() const;
  // Replaces the faults and starts counting anew from here, so that a test
  // can make a machine's earlier state first and inject faults afterwards.
  void InjectFaults(const MachineDescription::Faults& faults);
  // What was counted since the start or the last InjectFaults: the changes,
  // the files written, the registry writes and the bytes written.
  MachineDescription::Faults Counted() const;
  // A file's bytes as the machine holds them now, or nothing (also for every
  // file on a drive in memory when the machine keeps no file contents).
  std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) const;
  bool FolderExists(const std::string& path) const;
  std::string currentFolder() const;

  // platform::Platform
  bool CreateFolder(const std::string& path) override;
  // Written files go to the record when they are closed, fail or are
  // abandoned (destroyed unclosed: recorded as failed).
  std::unique_ptr<platform::OutputFile> OpenOutputFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override;
  bool DoUndoOp(UndoOp op, const std::string& path, const std::string& to) override;
  // The operations DoUndoOp carries, by name.
  bool PathExists(const std::string& path);
  bool RenamePath(const std::string& from, const std::string& to);
  bool DeletePath(const std::string& path);
  std::vector<platform::FolderEntry> ListFolder(const std::string& folder) override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  std::optional<std::string> SpecialFolderPath(platform::SpecialFolder folder) override;
  bool SetCurrentFolder(const std::string& path) override;
  std::unique_ptr<platform::RegistryKey> CreateKey(const std::string& subKey) override;
  bool KeyExists(const std::string& subKey);
  bool DeleteKey(const std::string& subKey);
  bool CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) override;
  bool OpenDocument(const std::string& path, platform::WindowHandle owner) override;
  bool RunAndWait(const std::string& program, const std::string& commandLine) override;
  bool StartProgram(const std::string& program, const std::string& commandLine,
                    platform::ShowState show) override;
  std::uint16_t DefaultLanguageId() override;
  std::string ProgramPath() override;
  // The simulated machine has no system libraries: callers take their
  // fallbacks, as on a system without them.
  std::unique_ptr<platform::Library> LoadSystemLibrary(const std::string& name) override;
  void ShowMessage(platform::WindowHandle owner, const std::string& text,
                   const std::string& caption, platform::MessageBoxStyle style) override;
  std::unique_ptr<platform::Event> CreateAutoResetEvent(bool initiallySignalled) override;
  std::unique_ptr<platform::Thread> StartThread(std::function<void()> work) override;

 private:
  class Key;
  class File;
  struct RegKey {
    std::string path;  // as first created
    std::vector<std::pair<std::string, std::string>> values;
    std::map<std::string, std::size_t> byName;  // folded name -> index in values
    void Set(const std::string& name, const std::string& data);
    void Remove(const std::string& name);
  };

  bool SetValue(const std::string& keyPath, const std::string& name, const std::string& data);
  bool ReadValue(const std::string& keyPath, const std::string& name, std::string& data) const;
  bool RestoreValue(const std::string& keyPath, const std::string& name, const std::string* data);
  // Counts a change of the given kind and tells whether an injected fault
  // makes it fail. counter: the kind's own count, or null.
  bool Faulty(int* counter, int faultAt);
  bool Held(const std::string& resolved) const;
  // Appends to a file within the free space the faults leave: a piece that
  // does not fit leaves the part that did, and fails.
  bool DiskAppend(DiskFile& file, std::span<const std::uint8_t> bytes);
  // A whole file at once (a shell link), within the free space.
  bool DiskWrite(const std::string& resolved, std::span<const std::uint8_t> bytes);
  // Notes a file written (or not) in the record and the timeline.
  void RecordFile(FileWrite write);
  std::optional<std::string> Resolve(const std::string& path) const;
  bool Writable(const std::string& resolved) const;
  // The program a start runs: the given one when it exists, else (none
  // given) the one the system's search of the command line finds.
  std::optional<std::string> ProgramToStart(const std::string& program,
                                            const std::string& commandLine) const;
  bool IsFile(const std::string& path) const;
  void Populate();

  MachineDescription description_;
  std::unique_ptr<Disk> disk_;
  mutable std::mutex mutex_;
  MachineRecord record_;
  std::string current_;
  std::map<std::string, RegKey> registry_;  // by lower-case path
  std::set<std::string> unwritable_;        // resolved, folded
  std::set<std::string> heldOpen_;         // resolved, folded
  int changes_ = 0, fileWrites_ = 0, registryWrites_ = 0, removals_ = 0;
  std::uint64_t bytesWritten_ = 0;
  std::unordered_set<std::string, FoldedHash, FoldedEqual> knownFolders_;  // resolved
  bool holdThreads_ = false;
  std::vector<std::function<void()>> held_;
};

}  // namespace orvel::sim
