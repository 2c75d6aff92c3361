// CLangTable: the language catalogues of the payload.
//
// Catalogues are entries named "<language>.clg", INI texts keyed by section
// ("Main", "Options", "Browse", "Info") and control identifier. One catalogue
// is loaded at a time; every user-visible text of the setup comes from it.
// Only the dialog thread uses the table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_lines.h"
#include "platform/windows.h"

class TResFile;

namespace orvel::setup {

class CLangTable {
 public:
  CLangTable() = default;
  CLangTable(const CLangTable&) = delete;
  CLangTable& operator=(const CLangTable&) = delete;

  // The archive catalogues are read from; it must outlive the table's use.
  void SetArchive(TResFile* archive) { archive_ = archive; }
  void AddLanguage(std::string name, std::string entryName);
  // Loads the first catalogue called name (exact bytes), or the first
  // catalogue when there is none; does nothing when that one is loaded
  // already. A catalogue that cannot be read leaves none loaded.
  void SelectLanguage(std::string_view name);
  // The name at index; a negative index means the loaded catalogue. Empty
  // when there is no such catalogue.
  std::string LanguageName(int index) const;
  // The catalogue's text with "\n" and "\t" turned into a carriage return and
  // a tab (a backslash keeps the character after it), or def when nothing is
  // loaded or the value is missing or empty.
  std::string GetText(const char* section, const char* key, const std::string& def);
  // GetText keyed by the window's control identifier in decimal; a window
  // without a parent (a dialog) uses the key "0".
  std::string GetControlText(platform::Windows& windows, const char* section,
                             platform::WindowHandle window, const std::string& def);
  // Sets the texts of the window and of its direct children that the
  // catalogue has non-empty values for; grandchildren keep theirs.
  void ApplyTexts(platform::Windows& windows, const char* section, platform::WindowHandle window);

  int current() const { return current_; }
  int Count() const { return static_cast<int>(names_.size()); }

 private:
  int current_ = -1;
  std::vector<std::string> names_;
  std::vector<std::string> entries_;
  TResFile* archive_ = nullptr;
  ini::IniLines catalogue_;
};

// Expands the catalogue escapes: "\n" to a carriage return, "\t" to a tab; a
// backslash before any other character keeps both, a final one stays.
std::string ExpandEscapes(std::string text);

// Finds the catalogues of the archive in entry order, registers each with the
// table and with addToList, and loads the one for the system's language:
// the first catalogue whose "Info" section answers "ok" for languageId
// (formatted "%x"), else the one named English in any letter case, else the
// first. Returns the 0-based list position to show selected, or -1 (no
// "ok" answer and no English).
int DiscoverLanguages(CLangTable& table, TResFile& archive, std::uint16_t languageId,
                      const std::function<void(const std::string&)>& addToList);

}  // namespace orvel::setup
