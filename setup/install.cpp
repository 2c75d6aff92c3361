#include "setup/install.h"

#include <cstdio>

#include "archive/resfile.h"
#include "codec/threads.h"
#include "runtime/decimal.h"
#include "setup/entry_feed.h"
#include "setup/file_sink.h"

namespace orvel::setup {
namespace {

void EnsureTrailingSeparator(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

// The blank-separated items of an extension list, empty items left out: an
// empty key name below the classes key would name the classes key itself.
std::vector<std::string> SplitExtensions(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t blank = list.find(' ', start);
    if (blank == std::string::npos) blank = list.size();
    if (blank > start) items.push_back(list.substr(start, blank - start));
    start = blank + 1;
  }
  return items;
}

// A program's path as the first word of a command line that the system will
// start by searching the line (the uninstall command, a file type's open
// command): quoted when it holds a blank (file names hold no tabs), so that
// the search never stops at the blank and starts "C:\Program.exe" instead;
// unchanged otherwise, as such lines have always been.
std::string CommandLineProgram(std::string path) {
  if (path.find(' ') != std::string::npos) path.insert(0, 1, '"') += '"';
  return path;
}

}  // namespace

bool Installer::Fail(const std::string& what) {
  if (!failed_) failedStep_ = what;
  failed_ = true;
  return false;
}

bool Installer::SetRegString(platform::RegistryKey* key, const std::string& keyPath,
                             const std::string& name, const std::string& text) {
  if (!key || failed_) return false;
  journal_.ValueToWrite(keyPath, *key, name);
  return key->SetString(name, text) || Fail(keyPath);
}

std::unique_ptr<platform::RegistryKey> Installer::OpenRegKey(const std::string& subKey) {
  if (failed_) return nullptr;
  journal_.KeysToCreate(subKey);
  auto key = platform_.CreateKey(subKey);
  if (!key) Fail(subKey);
  return key;
}

bool Installer::MakeDirectories(std::string path) {
  // Opened once: reopening it for every file took four registry calls.
  if (!folderRecordKey_) folderRecordKey_ = OpenRecordKey();
  for (std::size_t i = 0; i < path.size() && !failed_; ++i) {
    if (path[i] != '\\' && path[i] != '/') continue;
    std::string folder = path.substr(0, i);
    // The folders of the last path made are there: each system call costs
    // as much as writing a small file, and files come folder by folder.
    const bool known = existingFolder_.compare(0, i, folder) == 0 &&
                       (existingFolder_.size() == i || existingFolder_[i] == '\\');
    if (!known && platform_.CreateFolder(folder)) {
      journal_.FolderCreated(folder);
      SetRegString(folderRecordKey_.get(), data_.config.registryKey, decimalText(data_.folderNumber++) + ".folder", folder);
    }
    path[i] = '\\';
  }
  const std::size_t last = path.rfind('\\');
  if (!failed_) existingFolder_ = path.substr(0, last == std::string::npos ? 0 : last);
  return !failed_;
}

bool Installer::CreateShortcut(const std::string& target, const std::string& workingFolder,
                               const std::string& linkPath, const std::string& description,
                               const std::string& arguments) {
  const std::string file = linkPath + ".lnk";
  return (!failed_ && journal_.MakeRoomFor(file) &&
          platform_.CreateShellLink({description, target, workingFolder, arguments}, file)) ||
         Fail(file);
}

// Without a name the record key would be HKEY_LOCAL_MACHINE itself, and its
// last record would tell the uninstaller to remove that whole root; so an
// unnamed record key records nothing.
std::unique_ptr<platform::RegistryKey> Installer::OpenRecordKey() {
  if (data_.config.registryKey.empty()) return nullptr;
  return OpenRegKey(data_.config.registryKey);
}

void Installer::SetProgress(int value) {
  data_.state.progress.store(value);
  if (data_.state.progressObserver) data_.state.progressObserver(value);
}

void Installer::RecordInKey(const std::string& name, const std::string& text) {
  auto key = OpenRecordKey();
  SetRegString(key.get(), data_.config.registryKey, name, text);
}

void Installer::SetDefaultValue(const std::string& subKey, const std::string& text) {
  auto key = OpenRegKey(subKey);
  SetRegString(key.get(), subKey, "", text);
}

void Installer::Run() {
  InstallState& state = data_.state;
  EnsureTrailingSeparator(state.installPath);
  MakeDirectories(state.installPath);
  auto recordKey = OpenRecordKey();
  SetRegString(recordKey.get(), data_.config.registryKey, "Path", state.installPath);
  SetRegString(recordKey.get(), data_.config.registryKey, "Product", data_.config.productName);
  fileNumber_ = 0;
  regkeyNumber_ = 0;
  EnsureTrailingSeparator(state.programGroup);
  std::string programs = platform_.SpecialFolderPath(platform::SpecialFolder::kPrograms).value_or("");
  state.programGroup = programs + "\\" + state.programGroup;
  MakeDirectories(state.programGroup);
  SetRegString(recordKey.get(), data_.config.registryKey, "Program folder", state.programGroup);

  ExtractFiles(recordKey.get());
  const FileRecord* main = RecordAt(data_.files, data_.config.mainExecutable);
  if (data_.config.runWithUninstall && main)
    SetRegString(recordKey.get(), data_.config.registryKey, "Main executable", main->Path());
  CreateMainShortcuts(recordKey.get());
  RegisterUninstaller(std::move(recordKey));
  for (const FileTypeRecord& type : data_.fileTypes) RegisterFileType(type);
  RecordInKey(decimalText(regkeyNumber_) + ".regkey", data_.config.registryKey);
  if (failed_) {
    state.failedFiles.push_back(failedStep_);
    journal_.Undo(state.failedFiles);
  } else {
    journal_.Commit();
  }
}

void Installer::ExtractFiles(platform::RegistryKey* recordKey) {
  InstallState& state = data_.state;
  std::vector<const TResEntry*> entries;
  for (const FileRecord& file : data_.files) entries.push_back(archive_.FindEntry(file.entryName));
  EntryFeed feed(archive_, std::move(entries),
                 state.processors ? state.processors : codecthread::processorCount());
  const long long n = static_cast<long long>(data_.files.size());
  for (long long i = 0; i < n && !failed_; ++i) {
    FileRecord& file = data_.files[i];
    if (!ExtractFile(file, feed)) break;
    if (file.canUninstall) SetRegString(recordKey, data_.config.registryKey, NextFileName(), file.Path());
    // One record has no span to divide: it goes to 90 and then to 100.
    SetProgress(n > 1 ? static_cast<int>((90 * i) / (n - 1)) : 90);
    if (!file.shortcutName.empty()) {
      std::string link = state.programGroup + file.shortcutName;
      CreateShortcut(file.Path(), state.installPath, link, file.shortcutName, file.arguments);
      SetRegString(recordKey, data_.config.registryKey, NextFileName(), link + ".lnk");
    }
    SetProgress(n > 1 ? static_cast<int>((10 * i) / (n - 1) + 90) : 100);
  }
}

// Places, reads and writes one file; false when it is not installed intact
// (the installation has failed then).
bool Installer::ExtractFile(FileRecord& file, EntryFeed& feed) {
  InstallState& state = data_.state;
  if (file.toWindowsFolder) {
    file.targetFolder = platform_.WindowsFolder() + "\\";
  } else if (file.toSystemFolder) {
    file.targetFolder = platform_.SystemFolder() + "\\";
  } else {
    file.targetFolder = state.installPath;
  }
  const std::string path = file.Path();
  if (!MakeDirectories(path)) return false;
  // A missing entry leaves the target alone: a file that is there should be
  // the product's file. Each entry is decoded once, as it is written; damage
  // found fails the installation, whose undo takes the written bytes back
  // with the rest.
  if (feed.NextIsMissing() || !journal_.MakeRoomFor(path)) return Fail(path);
  auto out = platform_.OpenOutputFile(path);
  if (!out) return Fail(path);
  FileSink sink(*out);
  const EntryFeed::Result result = feed.Next(sink);
  if (result == EntryFeed::Result::kDamaged) data_.state.damagedEntries.push_back(file.entryName);
  if (result != EntryFeed::Result::kIntact || !out->Close()) return Fail(path);
  platform_.SetNormalAttributes(path);
  return true;
}

void Installer::CreateMainShortcuts(platform::RegistryKey* recordKey) {
  const FileRecord* main = RecordAt(data_.files, data_.config.mainExecutable);
  if (!main) return;
  const std::string linkName = "\\" + main->shortcutName;
  const std::pair<int, platform::SpecialFolder> wanted[] = {
      {data_.state.createDesktopShortcut, platform::SpecialFolder::kDesktopDirectory},
      {data_.state.createStartupShortcut, platform::SpecialFolder::kStartup}};
  for (const auto& [create, where] : wanted) {
    if (!create) continue;
    auto folder = platform_.SpecialFolderPath(where);
    if (!folder) continue;
    CreateShortcut(main->Path(), data_.state.installPath, *folder + linkName, linkName,
                   main->arguments);
    SetRegString(recordKey, data_.config.registryKey, NextFileName(), *folder + linkName + ".lnk");
  }
}

// The system's list of installed programs names the last file record, the
// product's uninstaller; without file records there is nothing to register,
// and without a product name the entry's key would be the list itself.
void Installer::RegisterUninstaller(std::unique_ptr<platform::RegistryKey> recordKey) {
  if (data_.files.empty() || data_.config.productName.empty()) return;
  const std::string uninstallKey = kUninstallKeyPrefix + data_.config.productName;
  SetRegString(recordKey.get(), data_.config.registryKey, NextRegkeyName(), uninstallKey);
  recordKey.reset();
  auto key = OpenRegKey(uninstallKey);
  SetRegString(key.get(), uninstallKey, "DisplayName", data_.config.productName);
  SetRegString(key.get(), uninstallKey, "UninstallString",
               CommandLineProgram(data_.files.back().Path()) + " " + data_.config.registryKey);
}

void Installer::RegisterFileType(const FileTypeRecord& type) {
  // Without a name the class key would be the classes key itself.
  if (type.typeName.empty()) return;
  const std::string classKey = kClassesKeyPrefix + type.typeName;
  const FileRecord* main = RecordAt(data_.files, data_.config.mainExecutable);
  RecordInKey(NextRegkeyName(), classKey);
  if (type.openCommandFile < 0) {
    SetDefaultValue(classKey + "\\shell\\open\\command", type.openCommand);
  } else if (main) {
    SetDefaultValue(classKey + "\\shell\\open\\command",
                    CommandLineProgram(main->Path()) + " " + type.openCommand);
  }
  const int fileNumber = type.icon & 0xFFFF;
  const FileRecord* iconFile = RecordAt(data_.files, static_cast<long long>(fileNumber) - 1);
  if (fileNumber != 0 && iconFile) {
    char index[16];
    std::snprintf(index, sizeof index, "%d", static_cast<int>(static_cast<std::int16_t>(type.icon >> 16)));
    SetDefaultValue(classKey + "\\DefaultIcon", iconFile->Path() + "," + index);
  }
  SetDefaultValue(classKey, type.description);
  for (const std::string& extension : SplitExtensions(type.extensions)) {
    SetDefaultValue(kClassesKeyPrefix + extension, type.typeName);
    RecordInKey(NextRegkeyName(), kClassesKeyPrefix + extension);
  }
}

void RunInstallation(platform::Platform& platform, TResFile& archive, SetupData& data,
                     platform::Event& installDone) {
  Installer(platform, archive, data).Run();
  installDone.Set();
}

}  // namespace orvel::setup
