#include "setup/ini_index.h"

#include <algorithm>

#include "ini/inifile.h"
#include "ini/textscan.h"

namespace orvel::setup {

IniIndex::IniIndex(TIniFile& ini) {
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) lines_.emplace_back(ini.GetLine(i));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].empty() || lines_[i][0] != '[') continue;
    if (!bodies_.empty()) bodies_.back().end = i;
    bodies_.push_back({lines_[i], i + 1, lines_.size()});
  }
  std::ranges::sort(bodies_, [](const Body& a, const Body& b) {
    return a.header != b.header ? a.header < b.header : a.first < b.first;
  });
}

std::string IniIndex::GetString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const std::string header = "[" + section + "]";
  const auto bodies =
      std::ranges::equal_range(bodies_, std::string_view(header), {}, &Body::header);
  for (const Body& body : bodies) {
    for (std::size_t i = body.first; i < body.end; ++i) {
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
