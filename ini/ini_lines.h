// IniLines: the stored lines of an INI text, with its directives carried out,
// and the lookups by section and key over them.
//
// This is TIniFile's core (ini/inifile.h describes the line format, the
// directives and the lookups); TIniFile adds the object base, the file name,
// the error flag and the typed getters. It has no virtual functions, so a
// program that reads its configuration through it alone (setup.exe) does not
// carry the getters it never calls, which TIniFile's virtual table would keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class TCollection;

namespace orvel::ini {

class IniLines {
 public:
  // A stored line is at most this long: the line buffer holds 250 bytes.
  static constexpr std::size_t kMaxLinePiece = 249;
  // Longest section name GetString can look for; FindKey's limit is smaller.
  static constexpr std::size_t kMaxSectionName = 1021;
  static constexpr std::size_t kMaxFindKeySection = 249;
  // Include nesting beyond this depth is skipped, and so is every include
  // after this many texts were included in one parse: together they keep a
  // text that includes itself, once or many times, from running away.
  static constexpr int kMaxIncludeDepth = 16;
  static constexpr int kMaxIncludedTexts = 1024;

  IniLines() = default;
  IniLines(const IniLines&) = delete;
  IniLines& operator=(const IniLines&) = delete;
  ~IniLines();

  // Replaces all lines with those of `text`; `origin` names where it came from, for the includes inside it. False
  // when the lines did not all fit (the first ones are kept).
  bool Parse(std::string_view text, std::string_view origin = {});
  // No lines afterwards.
  void Clear();

  std::int32_t LineCount() const;
  // The stored line, or null when the index is out of range. Valid until the
  // next Parse or Clear.
  const char* GetLine(std::int32_t index) const;
  // As TIniFile::GetString and TIniFile::FindKey.
  const char* GetString(const char* section, const char* key, const char* defaultValue) const;
  std::int32_t FindKey(const char* section, const char* key) const;

 private:
  bool ParseText(std::string_view text, std::string_view origin, int depth);
  bool StoreLine(std::string_view line);
  bool HandleInclude(std::string_view rest, std::string_view origin, int depth);
  bool HandleDefine(std::string_view rest);
  std::optional<std::int32_t> FindHeader(std::string_view header, std::int32_t from) const;
  // Index of the line where a key scan from a header stops: the key's line,
  // the next line starting with "[", or the last line.
  std::int32_t ScanSection(std::int32_t header, std::string_view key) const;
  std::string_view Line(std::int32_t index) const;

  int includedTexts_ = 0;  // in the parse that runs
  TCollection* lines_ = nullptr;  // owned; absent before the first Parse
};

}  // namespace orvel::ini
