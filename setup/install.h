// The installation: extracts the files, creates folders and shortcuts and
// records all of it under the setup's registry key for the uninstaller.
//
// Records under HKEY_LOCAL_MACHINE\<registryKey>: "%d.folder" per created
// folder (parents first), "Path", "Product", "Program folder", "%d.file" per
// removable file and per shortcut (each file before its shortcut, desktop and
// start-up shortcuts last), "Main executable", and "%d.regkey" per key taken
// over (the uninstall entry first, the record key itself last).
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "runtime/decimal.h"
#include "setup/state.h"

class TResFile;

namespace orvel::setup {

inline constexpr const char* kUninstallKeyPrefix =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kClassesKeyPrefix = "SOFTWARE\\Classes\\";

class Installer {
 public:
  Installer(platform::Platform& platform, TResFile& archive, SetupData& data)
      : platform_(platform), archive_(archive), data_(data) {}

  // Runs the whole installation; it never stops early.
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
  // Stores a string value; false when there is no key or the write failed.
  static bool SetRegString(platform::RegistryKey* key, const std::string& name,
                           const std::string& text);

 private:
  std::unique_ptr<platform::RegistryKey> OpenRecordKey();
  void SetProgress(int value);
  void RecordInKey(const std::string& name, const std::string& data);
  std::string NextFileName() { return decimalText(fileNumber_++) + ".file"; }
  std::string NextRegkeyName() { return decimalText(regkeyNumber_++) + ".regkey"; }
  void ExtractFiles(platform::RegistryKey* recordKey);
  bool ExtractFile(FileRecord& file);
  void CreateMainShortcuts(platform::RegistryKey* recordKey);
  void RegisterUninstaller(std::unique_ptr<platform::RegistryKey> recordKey);
  void RegisterFileType(const FileTypeRecord& type);
  void SetDefaultValue(const std::string& subKey, const std::string& text);

  platform::Platform& platform_;
  TResFile& archive_;
  SetupData& data_;
  int fileNumber_ = 0;
  int regkeyNumber_ = 0;
};

// The worker's whole run: the check of every entry the file records name
// (the progress bar shows it as a first pass), then, only when none is
// damaged, the installation; installDone is signalled either way.
void RunInstallation(platform::Platform& platform, TResFile& archive, SetupData& data,
                     platform::Event& installDone);

}  // namespace orvel::setup
