// The installation: extracts the files, creates folders and shortcuts and
// records all of it under the setup's registry key for the uninstaller.
//
// Records under HKEY_LOCAL_MACHINE\<registryKey>: "%d.folder" per created
// folder (parents first), "Path", "Product", "Program folder", "%d.file" per
// removable file and per shortcut (each file before its shortcut, desktop and
// start-up shortcuts last), "Main executable", and "%d.regkey" per key taken
// over (the uninstall entry first, the record key itself last).
//
// Every change is journaled as it is made (setup/journal.h). The first step
// that fails ends the installation and the journal undoes what was done, so
// a failed installation leaves the machine as it found it; a complete one
// deletes the older files it had moved aside.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "runtime/decimal.h"
#include "setup/journal.h"
#include "setup/state.h"

class TResFile;

namespace orvel::setup {
class EntryFeed;
}

namespace orvel::setup {

inline constexpr const char* kUninstallKeyPrefix =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kClassesKeyPrefix = "SOFTWARE\\Classes\\";

class Installer {
 public:
  Installer(platform::Platform& platform, TResFile& archive, SetupData& data)
      : platform_(platform), archive_(archive), data_(data), journal_(platform) {}

  // Runs the whole installation. The first step that fails ends it: every
  // change made so far is undone, newest first, and failedFiles names the
  // failed step and then what could not be undone.
  void Run();

  // Creates the missing folders of path (each prefix that ends before a "\"
  // or "/") and records each one created; later "/" become "\" in the records.
  bool MakeDirectories(std::string path);
  // Writes the shortcut file linkPath + ".lnk".
  bool CreateShortcut(const std::string& target, const std::string& workingFolder,
                      const std::string& linkPath, const std::string& description,
                      const std::string& arguments);
  // Creates or opens subKey below HKEY_LOCAL_MACHINE; null on failure.
  std::unique_ptr<platform::RegistryKey> OpenRegKey(const std::string& subKey);
  // Stores a string value in key, opened as keyPath; false when there is no
  // key or the write failed.
  bool SetRegString(platform::RegistryKey* key, const std::string& keyPath, const std::string& name,
                    const std::string& text);

 private:
  std::unique_ptr<platform::RegistryKey> OpenRecordKey();
  // Names the step that failed (the first only) and stops every later one.
  bool Fail(const std::string& what);

  void SetProgress(int value);
  void RecordInKey(const std::string& name, const std::string& data);
  std::string NextFileName() { return decimalText(fileNumber_++) + ".file"; }
  std::string NextRegkeyName() { return decimalText(regkeyNumber_++) + ".regkey"; }
  void ExtractFiles(platform::RegistryKey* recordKey);
  bool ExtractFile(FileRecord& file, EntryFeed& feed);
  void CreateMainShortcuts(platform::RegistryKey* recordKey);
  void RegisterUninstaller(std::unique_ptr<platform::RegistryKey> recordKey);
  void RegisterFileType(const FileTypeRecord& type);
  void SetDefaultValue(const std::string& subKey, const std::string& text);

  platform::Platform& platform_;
  TResFile& archive_;
  SetupData& data_;
  Journal journal_;
  bool failed_ = false;
  std::string failedStep_;
  // What MakeDirectories keeps between calls: the record key, and the last
  // folder it made sure of (every folder above it is there too).
  std::unique_ptr<platform::RegistryKey> folderRecordKey_;
  std::string existingFolder_;
  int fileNumber_ = 0;
  int regkeyNumber_ = 0;
};

// The worker's whole run: the installation; installDone is signalled at its
// end, whether it completed or failed and was undone.
void RunInstallation(platform::Platform& platform, TResFile& archive, SetupData& data,
                     platform::Event& installDone);

}  // namespace orvel::setup
