// The setup configuration model and its loader.
//
// Every setup is driven by the payload entry "Orvel.ini": section "General"
// names the product, the record key, the default folders, the optional
// actions and the file types (keys "File type %d.<field>"); sections "0",
// "1", ... describe the files to extract, one section per file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TResFile;

namespace orvel::setup {

// The optional actions (bits of "Advanced options" and "Advanced options def").
inline constexpr int OPT_DESKTOP = 1;
inline constexpr int OPT_STARTUP = 2;
inline constexpr int OPT_EXEC = 4;
inline constexpr int OPT_README = 8;

struct SetupConfig {
  std::string productName;
  std::string copyright;
  std::string registryKey;
  std::string defaultFolder;
  std::string defaultProgramFolder;
  int mainExecutable = 0;
  int readme = 0;
  int runWithInstall = 0;
  int runWithUninstall = 0;
  int advancedOptions = 0;
  int advancedOptionsDef = 0;
};

struct FileTypeRecord {
  std::string description;
  std::string typeName;
  std::string openCommand;
  int openCommandFile = 0;  // negative: the command is registered unchanged
  std::string extensions;   // separated by single blanks
  int icon = 0;             // low 16 bits: 1-based file number; high 16 bits: icon index
};

struct FileRecord {
  std::string targetFolder;  // ends in "\"; filled by the installation
  std::string entryName;
  std::string createName;
  std::string shortcutName;
  std::string arguments;
  int toWindowsFolder = 0;
  int toSystemFolder = 0;
  int canUninstall = 0;

  std::string Path() const { return targetFolder + createName; }
};

// What the loader hands to the dialog besides the model.
struct LoadedSetup {
  std::string title;  // the dialog's caption
  std::optional<std::vector<std::uint8_t>> logo;  // the bytes of "logo.bmp"
};

// Reads "logo.bmp" and "Orvel.ini" from the archive and appends the records
// to files and fileTypes. A missing "Orvel.ini" leaves every setting at its
// default; a missing "logo.bmp" gives no logo.
LoadedSetup LoadSetupConfig(TResFile& archive, SetupConfig& config,
                            std::vector<FileRecord>& files, std::vector<FileTypeRecord>& fileTypes);

// The same from the text of a configuration; returns the dialog's caption.
std::string ParseSetupConfig(const char* text, SetupConfig& config, std::vector<FileRecord>& files,
                             std::vector<FileTypeRecord>& fileTypes);

// The record at index in list, or null when the index lies outside it.
template <typename T>
T* RecordAt(std::vector<T>& list, long long index) {
  return index >= 0 && index < static_cast<long long>(list.size()) ? &list[index] : nullptr;
}

}  // namespace orvel::setup
