// Answers the configuration's many queries from one pass over its lines.
//
// A setup with thousands of files asks "Orvel.ini" for seven keys per file;
// a plain lookup scans the lines from the start each time, which grows with
// the square of the file count. The index keeps, for every section header,
// where its bodies lie, and then gives exactly the answers of the INI reader's
// GetString and GetInt: the first header of the name, bodies continued under
// repeated headers, the first matching key, and a line without "=" that
// equals the key ending the search in that body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_lines.h"
#include "runtime/name_order.h"

namespace orvel::setup {

class IniIndex {
 public:
  // The lines must stay alive and unparsed while the index is used.
  explicit IniIndex(const ini::IniLines& lines);

  std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
  std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t def) const;

 private:
  static bool IsHeader(std::string_view line);

  std::vector<std::string_view> lines_;
  // Each header line ("[name]") with the index of the line after it; its
  // body runs to the next header line. Sorted by header, and in text order
  // under one header. A sorted array rather than a hash map: the hash
  // table's library code would grow setup.exe, and the lookups are as few as
  // the configuration's keys.
  std::vector<NamedPosition> bodies_;
};

}  // namespace orvel::setup
