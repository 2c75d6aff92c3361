// Where sections and keys stand in a configuration's text, so that findings
// can name a line. Only the text itself is mapped (not the lines an
// #include brings in); a key is found under the first header of its section,
// as the INI reader finds it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

class IniSourceMap {
 public:
  explicit IniSourceMap(std::string_view text);

  // 1-based line of the section's first header, or 0.
  int SectionLine(const std::string& section) const;
  // 1-based line of the key in that section, or 0.
  int KeyLine(const std::string& section, const std::string& key) const;
  // The text's lines without their line ends.
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::map<std::string, int> sections_;
  std::map<std::pair<std::string, std::string>, int> keys_;
};

// The line trimmed of bytes 32 and below at both ends, as the reader stores it.
std::string_view TrimmedIniLine(std::string_view line);

}  // namespace orvel
