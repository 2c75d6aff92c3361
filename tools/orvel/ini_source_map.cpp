/*
 * Splits configuration text into lines and maps each section header and each key to its 1-based
 * line, with 0 when absent.
 */
#include "tools/orvel/ini_source_map.h"

namespace orvel {

std::string_view TrimmedIniLine(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= 32) line.remove_prefix(1);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

IniSourceMap::IniSourceMap(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    // Text that ends in a newline gives no empty last line: for "a\n" the next start is 2, which
    // equals the size and ends the loop.
    start = end + 1;
  }
  std::string section;
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const int number = static_cast<int>(k) + 1;
    std::string_view line = TrimmedIniLine(lines_[k]);
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without ']' takes the rest of the line as its name.
      section = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      // emplace leaves an existing entry alone, so a repeated section or key keeps the line where
      // it first appeared.
      sections_.emplace(section, number);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Keys before any header are mapped under the empty section name.
    keys_.emplace(std::make_pair(section, std::string(TrimmedIniLine(line.substr(0, equals)))), number);
  }
}

int IniSourceMap::SectionLine(const std::string& section) const {
  auto it = sections_.find(section);
  return it == sections_.end() ? 0 : it->second;
}

int IniSourceMap::KeyLine(const std::string& section, const std::string& key) const {
  auto it = keys_.find({section, key});
  return it == keys_.end() ? 0 : it->second;
}

}  // namespace orvel
