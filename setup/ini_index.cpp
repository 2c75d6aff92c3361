#include "setup/ini_index.h"

#include <algorithm>
#include <cstdlib>

#include "ini/inifile.h"
#include "ini/textscan.h"

namespace orvel::setup {

// By header, then by position in the text: a total order, so the C library's
// qsort (no sort code of setup.exe's own) keeps the bodies of one header in
// text order.
int IniIndex::CompareBodies(const void* left, const void* right) {
  const auto& a = *static_cast<const Body*>(left);
  const auto& b = *static_cast<const Body*>(right);
  if (const int order = a.header.compare(b.header); order != 0) return order;
  return a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
}

IniIndex::IniIndex(TIniFile& ini) {
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) lines_.emplace_back(ini.GetLine(i));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].empty() || lines_[i][0] != '[') continue;
    if (!bodies_.empty()) bodies_.back().end = i;
    bodies_.push_back({lines_[i], i + 1, lines_.size()});
  }
  if (!bodies_.empty()) std::qsort(bodies_.data(), bodies_.size(), sizeof(Body), CompareBodies);
}

std::string IniIndex::GetString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::string header = "[";
  header.append(section).append("]");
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
  return std::string(def);
}

std::int32_t IniIndex::GetInt(std::string_view section, std::string_view key,
                              std::int32_t def) const {
  const std::string value = GetString(section, key, "");
  if (value.empty()) return def;
  auto scanned = ini::scanInteger(value);
  return scanned ? scanned->value : 0;
}

}  // namespace orvel::setup
