#include "setup/ini_index.h"

#include <algorithm>

#include "ini/textscan.h"

namespace orvel::setup {

bool IniIndex::IsHeader(std::string_view line) { return !line.empty() && line[0] == '['; }

// Both arrays are made at their final size (no growing, whose code setup.exe
// would carry twice).
IniIndex::IniIndex(const ini::IniLines& lines)
    : lines_(static_cast<std::size_t>(std::max(lines.LineCount(), 0))) {
  std::size_t headers = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    lines_[i] = lines.GetLine(static_cast<std::int32_t>(i));
    if (IsHeader(lines_[i])) ++headers;
  }
  bodies_ = std::vector<NamedPosition>(headers);
  NamedPosition* body = bodies_.data();
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (IsHeader(lines_[i])) *body++ = {lines_[i], i + 1};
  orderByName(bodies_);
}

std::string IniIndex::GetString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::string header = "[";
  header.append(section).append("]");
  // The first body under this header, by binary search over the sorted bodies.
  std::size_t low = 0, high = bodies_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (bodies_[middle].name < header) low = middle + 1;
    else high = middle;
  }
  for (; low < bodies_.size() && bodies_[low].name == header; ++low) {
    for (std::size_t i = bodies_[low].position; i < lines_.size() && !IsHeader(lines_[i]); ++i) {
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
