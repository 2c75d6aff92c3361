/*
 * Holds parallel lists of language names and archive entry names, plus one parsed INI catalogue
 * with current_ as its index. SelectLanguage loads a catalogue through ReadPayloadEntry, the text
 * getters read from it, and DiscoverLanguages fills the lists from the archive's ".clg" entries,
 * loading each in turn. SetArchive must come first: without an archive, every selection leaves
 * nothing loaded.
 */
#include "setup/langtable.h"

#include <cstdio>

#include "archive/resfile.h"
#include "runtime/decimal.h"
#include "setup/payload.h"

namespace orvel::setup {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII capitals only; every other byte must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string ExpandEscapes(std::string text) {
  // The bound stops before the last character, so a final backslash stays; in "a\nb" the two
  // escape characters become one carriage return, and ++i steps past it.
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] != '\\') {
      ++i;
    } else if (text[i + 1] == 'n') {
      text.replace(i, 2, "\r");
      ++i;
    } else if (text[i + 1] == 't') {
      text.replace(i, 2, "\t");
      ++i;
    } else {
      // Skips both characters, so an escaped backslash never starts an escape with the character
      // after it.
      i += 2;
    }
  }
  return text;
}

void CLangTable::AddLanguage(std::string name, std::string entryName) {
  names_.push_back(std::move(name));
  entries_.push_back(std::move(entryName));
}

void CLangTable::SelectLanguage(std::string_view name) {
  int i = 0;
  while (i < Count() && names_[i] != name) ++i;
  if (Count() == 0 || i == current_) return;
  // When no name matches, i is left at Count(), and this falls back to the first catalogue.
  if (i == Count()) i = 0;
  current_ = i;
  auto text = archive_ ? ReadPayloadEntry(*archive_, entries_[i]) : std::nullopt;
  if (!text) {
    // A failed read marks nothing as loaded, so GetText returns its default.
    current_ = -1;
    return;
  }
  // The entry's bytes end with a zero, so they read as one C string.
  catalogue_.Parse(reinterpret_cast<const char*>(text->data.get()));
}

std::string CLangTable::LanguageName(int index) const {
  if (index < 0) index = current_;
  return index >= 0 && index < Count() ? names_[index] : std::string();
}

std::string CLangTable::GetText(const char* section, const char* key, const std::string& def) {
  if (current_ < 0 || current_ >= static_cast<int>(entries_.size())) return def;
  std::string value = catalogue_.GetString(section, key, "");
  if (value.empty()) return def;
  return ExpandEscapes(std::move(value));
}

std::string CLangTable::GetControlText(platform::Windows& windows, const char* section,
                                       platform::WindowHandle window, const std::string& def) {
  if (window == platform::WindowHandle::kNone) return def;
  int id = windows.Parent(window) == platform::WindowHandle::kNone ? 0 : windows.ControlId(window);
  return GetText(section, decimalText(id).c_str(), def);
}

void CLangTable::ApplyTexts(platform::Windows& windows, const char* section,
                            platform::WindowHandle window) {
  if (window == platform::WindowHandle::kNone || current_ < 0) return;
  std::string text = GetControlText(windows, section, window, "");
  if (!text.empty()) windows.SetText(window, text);
  for (platform::WindowHandle child : windows.Descendants(window)) {
    // Descendants reaches every level; only direct children get texts.
    if (windows.Parent(child) != window) continue;
    text = GetControlText(windows, section, child, "");
    if (!text.empty()) windows.SetText(child, text);
  }
}

int DiscoverLanguages(CLangTable& table, TResFile& archive, std::uint16_t languageId,
                      const std::function<void(const std::string&)>& addToList) {
  table.SetArchive(&archive);
  char key[16];
  // The key is the identifier in lowercase hex: 1033 gives "409".
  std::snprintf(key, sizeof key, "%x", static_cast<unsigned>(languageId));
  std::string chosen;
  int chosenPosition = -1, englishPosition = -1, position = 0;
  for (TResEntry* entry = archive.FirstEntry(); entry; entry = archive.NextEntry()) {
    const std::string name = entry->name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".clg") != 0) continue;
    std::string language = name.substr(0, name.size() - 4);
    table.AddLanguage(language, name);
    if (addToList) addToList(language);
    // Each catalogue is loaded in turn so that its Info answer can be read.
    table.SelectLanguage(language);
    // The first claim wins: catalogues are meant to claim distinct languages.
    if (chosenPosition < 0 && table.GetText("Info", key, "") == "ok") {
      chosen = language;
      chosenPosition = position;
    }
    if (englishPosition < 0 && EqualsIgnoringCase(language, "English")) englishPosition = position;
    ++position;
  }
  if (chosenPosition >= 0) {
    table.SelectLanguage(chosen);
    return chosenPosition;
  }
  // The English catalogue is found and loaded the same way, so the list never
  // shows one language while the texts of another are loaded.
  table.SelectLanguage(englishPosition >= 0 ? table.LanguageName(englishPosition) : "English");
  return englishPosition;
}

}  // namespace orvel::setup

