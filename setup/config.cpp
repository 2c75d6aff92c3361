/*
 * Fills the setup model from the payload's configuration text. The text is parsed into lines and
 * indexed, then read through tables that pair each key with a member pointer, so that one
 * ReadRecord serves the general settings, the file types and the files. LoadSetupConfig takes the
 * logo bytes and the configuration entry from the archive and hands the text to ParseSetupConfig,
 * which also returns the dialog's caption. Records are appended to the caller's vectors, which are
 * not cleared first.
 */
#include "setup/config.h"

#include <algorithm>

#include "archive/resfile.h"
#include "ini/ini_lines.h"
#include "runtime/decimal.h"
#include "setup/ini_index.h"
#include "setup/payload.h"

namespace orvel::setup {
namespace {

constexpr const char* kGeneral = "General";
// A record list holds at most this many records, so that a wild count in a
// damaged configuration cannot exhaust memory.
constexpr int kMaxRecords = 65535;

// The keys a record is read from, each with the member it fills: one loop
// per kind of record rather than code for every key.
template <class Record>
struct KeyField {
  const char* key;
  // Each table entry sets exactly one of the two pointers; ReadRecord uses text whenever it is
  // set.
  std::string Record::*text;  // a text value, or
  int Record::*number;        // an integer value
};

template <class Record, std::size_t N>
void ReadRecord(const IniIndex& ini, std::string_view section, std::string_view prefix,
                const KeyField<Record> (&fields)[N], Record& record) {
  std::string key;
  for (const KeyField<Record>& field : fields) {
    // The key is the prefix followed by the field: "File type 0." + "Icon" gives "File type
    // 0.Icon". A missing key leaves "" or 0.
    key.assign(prefix).append(field.key);
    if (field.text) record.*field.text = ini.GetString(section, key, "");
    else record.*field.number = ini.GetInt(section, key, 0);
  }
}

constexpr KeyField<SetupConfig> kGeneralFields[] = {
    {"Product name", &SetupConfig::productName, nullptr},
    {"Copyright", &SetupConfig::copyright, nullptr},
    {"Registry key", &SetupConfig::registryKey, nullptr},
    {"Default folder", &SetupConfig::defaultFolder, nullptr},
    {"Default program folder", &SetupConfig::defaultProgramFolder, nullptr},
    {"Main executable", nullptr, &SetupConfig::mainExecutable},
    {"Readme", nullptr, &SetupConfig::readme},
    {"Run with '/install'", nullptr, &SetupConfig::runWithInstall},
    {"Run with '/uninstall'", nullptr, &SetupConfig::runWithUninstall},
    {"Advanced options", nullptr, &SetupConfig::advancedOptions},
    {"Advanced options def", nullptr, &SetupConfig::advancedOptionsDef},
};

// File types are keys of "General" with the prefix "File type %d.".
constexpr KeyField<FileTypeRecord> kFileTypeFields[] = {
    {"Description", &FileTypeRecord::description, nullptr},
    {"Name", &FileTypeRecord::typeName, nullptr},
    {"Extensions", &FileTypeRecord::extensions, nullptr},
    {"Icon", nullptr, &FileTypeRecord::icon},
    {"Open command", &FileTypeRecord::openCommand, nullptr},
    {"Open command file", nullptr, &FileTypeRecord::openCommandFile},
};

// Files are sections of their own, named by their number.
constexpr KeyField<FileRecord> kFileFields[] = {
    {"Name", &FileRecord::entryName, nullptr},
    {"Create name", &FileRecord::createName, nullptr},
    {"Shortcut name", &FileRecord::shortcutName, nullptr},
    {"Arguments", &FileRecord::arguments, nullptr},
    {"To windows folder", nullptr, &FileRecord::toWindowsFolder},
    {"To system folder", nullptr, &FileRecord::toSystemFolder},
    {"Can uninstall", nullptr, &FileRecord::canUninstall},
};

int RecordCount(const IniIndex& ini, std::string_view key) {
  // A missing or negative count gives no records, and 100000 is cut to 65535.
  return std::min(ini.GetInt(kGeneral, key, 0), kMaxRecords);
}

void ReadFileTypes(const IniIndex& ini, std::vector<FileTypeRecord>& fileTypes) {
  const int count = RecordCount(ini, "Number of file types");
  for (int i = 0; i < count; ++i) {
    // emplace_back returns the new default record, which ReadRecord then fills in place.
    ReadRecord(ini, kGeneral, "File type " + decimalText(i) + ".", kFileTypeFields,
               fileTypes.emplace_back());
  }
}

void ReadFiles(const IniIndex& ini, std::vector<FileRecord>& files) {
  const int count = RecordCount(ini, "Number of files");
  // Files take no key prefix; record i comes from the section named by i.
  for (int i = 0; i < count; ++i) ReadRecord(ini, decimalText(i), "", kFileFields, files.emplace_back());
}

}  // namespace

LoadedSetup LoadSetupConfig(TResFile& archive, SetupConfig& config,
                            std::vector<FileRecord>& files,
                            std::vector<FileTypeRecord>& fileTypes) {
  LoadedSetup loaded;
  // The logo's bytes are copied into the vector, so they outlive the payload entry.
  if (auto logo = ReadPayloadEntry(archive, "logo.bmp"))
    loaded.logo.emplace(logo->data.get(), logo->data.get() + logo->size);

  auto text = ReadPayloadEntry(archive, "Orvel.ini");
  // Without the entry an empty text is parsed, which keeps every default and leaves the vectors
  // unchanged.
  loaded.title = ParseSetupConfig(text ? reinterpret_cast<const char*>(text->data.get()) : "", config,
                                  files, fileTypes);
  return loaded;
}

std::string ParseSetupConfig(const char* text, SetupConfig& config, std::vector<FileRecord>& files,
                             std::vector<FileTypeRecord>& fileTypes) {
  ini::IniLines lines;
  lines.Parse(text);
  const IniIndex index(lines);
  ReadRecord(index, kGeneral, "", kGeneralFields, config);
  ReadFileTypes(index, fileTypes);
  ReadFiles(index, files);
  // A configuration without "Title" gives the built-in caption.
  return index.GetString(kGeneral, "Title", "Tamrik Ltd");
}

}  // namespace orvel::setup
