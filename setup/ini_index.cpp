#include "setup/ini_index.h"

#include "ini/inifile.h"
#include "ini/textscan.h"

namespace orvel::setup {

IniIndex::IniIndex(TIniFile& ini) {
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) lines_.emplace_back(ini.GetLine(i));
  std::vector<std::pair<std::size_t, std::size_t>>* open = nullptr;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].empty() || lines_[i][0] != '[') continue;
    if (open) open->back().second = i;
    open = &bodies_[lines_[i]];
    open->emplace_back(i + 1, lines_.size());
  }
}

std::string IniIndex::GetString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  auto found = bodies_.find("[" + section + "]");
  if (found == bodies_.end()) return def;
  for (const auto& [first, end] : found->second) {
    for (std::size_t i = first; i < end; ++i) {
      const std::string_view line = lines_[i];
      if (ini::keyPart(line) != key) continue;
      if (line.size() == key.size()) break;  // the whole line, no "=": try the next body
      return std::string(line.substr(key.size() + 1));
    }
  }
  return def;
}

std::int32_t IniIndex::GetInt(const std::string& section, const std::string& key,
                              std::int32_t def) const {
  const std::string value = GetString(section, key, "");
  if (value.empty()) return def;
  auto scanned = ini::scanInteger(value);
  return scanned ? scanned->value : 0;
}

}  // namespace orvel::setup
