// Small helpers shared by the INI reader's tests.
#pragma once

#include <string>
#include <vector>

#include "ini/inifile.h"

namespace orvel::ini::test {

// The stored lines, in order.
inline std::vector<std::string> StoredLines(TIniFile& ini) {
  std::vector<std::string> lines;
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) lines.emplace_back(ini.GetLine(i));
  return lines;
}

inline std::vector<std::string> ParsedLines(const std::string& text) {
  TIniFile ini;
  ini.Parse(text.c_str());
  return StoredLines(ini);
}

}  // namespace orvel::ini::test
