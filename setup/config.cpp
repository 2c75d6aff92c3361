#include "setup/config.h"

#include <algorithm>

#include "archive/resfile.h"
#include "ini/inifile.h"
#include "setup/ini_index.h"
#include "setup/payload.h"

namespace orvel::setup {
namespace {

constexpr const char* kGeneral = "General";
// A record list holds at most this many records, so that a wild count in a
// damaged configuration cannot exhaust memory.
constexpr int kMaxRecords = 65535;

// Sections and keys as views: most are literals, and a std::string built for
// each of them at every call would be code at every call.
std::string String(const IniIndex& ini, std::string_view section, std::string_view key) {
  return ini.GetString(section, key, "");
}

int Int(const IniIndex& ini, std::string_view section, std::string_view key) {
  return ini.GetInt(section, key, 0);
}

void ReadGeneral(const IniIndex& ini, SetupConfig& config) {
  config.productName = String(ini, kGeneral, "Product name");
  config.copyright = String(ini, kGeneral, "Copyright");
  config.registryKey = String(ini, kGeneral, "Registry key");
  config.defaultFolder = String(ini, kGeneral, "Default folder");
  config.defaultProgramFolder = String(ini, kGeneral, "Default program folder");
  config.mainExecutable = Int(ini, kGeneral, "Main executable");
  config.readme = Int(ini, kGeneral, "Readme");
  config.runWithInstall = Int(ini, kGeneral, "Run with '/install'");
  config.runWithUninstall = Int(ini, kGeneral, "Run with '/uninstall'");
  config.advancedOptions = Int(ini, kGeneral, "Advanced options");
  config.advancedOptionsDef = Int(ini, kGeneral, "Advanced options def");
}

// File types are keys of "General" with the prefix "File type %d.".
void ReadFileTypes(const IniIndex& ini, std::vector<FileTypeRecord>& fileTypes) {
  int count = std::min(Int(ini, kGeneral, "Number of file types"), kMaxRecords);
  for (int i = 0; i < count; ++i) {
    std::string prefix = "File type " + std::to_string(i) + ".";
    FileTypeRecord type;
    type.description = String(ini, kGeneral, prefix + "Description");
    type.typeName = String(ini, kGeneral, prefix + "Name");
    type.extensions = String(ini, kGeneral, prefix + "Extensions");
    type.icon = Int(ini, kGeneral, prefix + "Icon");
    type.openCommand = String(ini, kGeneral, prefix + "Open command");
    type.openCommandFile = Int(ini, kGeneral, prefix + "Open command file");
    fileTypes.push_back(std::move(type));
  }
}

// Files are sections of their own, named by their number.
void ReadFiles(const IniIndex& ini, std::vector<FileRecord>& files) {
  int count = std::min(Int(ini, kGeneral, "Number of files"), kMaxRecords);
  for (int i = 0; i < count; ++i) {
    std::string section = std::to_string(i);
    FileRecord file;
    file.entryName = String(ini, section, "Name");
    file.createName = String(ini, section, "Create name");
    file.shortcutName = String(ini, section, "Shortcut name");
    file.arguments = String(ini, section, "Arguments");
    file.toWindowsFolder = Int(ini, section, "To windows folder");
    file.toSystemFolder = Int(ini, section, "To system folder");
    file.canUninstall = Int(ini, section, "Can uninstall");
    files.push_back(std::move(file));
  }
}

}  // namespace

LoadedSetup LoadSetupConfig(TResFile& archive, SetupConfig& config,
                            std::vector<FileRecord>& files,
                            std::vector<FileTypeRecord>& fileTypes) {
  LoadedSetup loaded;
  if (auto logo = ReadPayloadEntry(archive, "logo.bmp"))
    loaded.logo.emplace(logo->data.get(), logo->data.get() + logo->size);

  auto text = ReadPayloadEntry(archive, "Orvel.ini");
  loaded.title = ParseSetupConfig(text ? reinterpret_cast<const char*>(text->data.get()) : "", config,
                                  files, fileTypes);
  return loaded;
}

std::string ParseSetupConfig(const char* text, SetupConfig& config, std::vector<FileRecord>& files,
                             std::vector<FileTypeRecord>& fileTypes) {
  TIniFile ini;
  ini.Parse(text);
  const IniIndex index(ini);
  ReadGeneral(index, config);
  ReadFileTypes(index, fileTypes);
  ReadFiles(index, files);
  return index.GetString(kGeneral, "Title", "Tamrik Ltd");
}

}  // namespace orvel::setup
