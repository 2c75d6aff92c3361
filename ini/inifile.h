// TIniFile: a configuration text of the INI kind held as a list of normalised
// lines, answering typed queries by a linear scan.
//
// Lines are read in pieces of at most 249 bytes (a longer line continues as
// the next line), LF or CR LF ended. Each stored line is trimmed of bytes of
// value 32 and below at both ends and around its first "=". A line is a
// section header when it starts with "[", a key line when it contains "="
// (key before the first "=", value after it), anything else is kept but never
// matches. Sections and keys compare byte for byte, case-sensitively; bytes
// of 128 and above are ordinary characters everywhere.
//
// Two directives: "#define NAME VALUE" stores the key line "NAME=VALUE" in the
// section where it stands; "#include "name"" inserts the lines of the text the
// installed TTextProvider (ini/textprovider.h) returns for that name, and is
// skipped when there is no provider or no such text. Includes nest at most
// kMaxIncludeDepth deep and number at most kMaxIncludedTexts per parse, so a
// text that includes itself ends.
//
// Failures are reported through the error flag and the callers' defaults; the
// reader never prints and never ends the process.
//
// The lines and the lookups over them are an IniLines (ini/ini_lines.h),
// which a program that needs nothing else can use on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/object.h"
#include "ini/ini_lines.h"
#include "ini/textprovider.h"

class TIniFile : public TObject {
 public:
  // The limits of the stored lines, the section names and the includes
  // (ini/ini_lines.h).
  static constexpr std::size_t kMaxLinePiece = orvel::ini::IniLines::kMaxLinePiece;
  static constexpr std::size_t kMaxSectionName = orvel::ini::IniLines::kMaxSectionName;
  static constexpr std::size_t kMaxFindKeySection = orvel::ini::IniLines::kMaxFindKeySection;
  static constexpr int kMaxIncludeDepth = orvel::ini::IniLines::kMaxIncludeDepth;
  static constexpr int kMaxIncludedTexts = orvel::ini::IniLines::kMaxIncludedTexts;

  TIniFile();
  ~TIniFile() override;

  const char* ClassName() const override;  // "TIniFile"
  TObject* IsA(const char* name) override;
  void Cleanup() override;  // does nothing

  // Remembers the name, reads the whole file in binary mode and parses it.
  // False, with the error flag set and the lines unchanged, when the file
  // cannot be read. A readable file clears the error flag.
  virtual bool LoadFile(const char* fileName);
  // Empties the lines and asks the text provider for the remembered file name
  // again; false (lines left empty) without a provider or without a text.
  virtual bool Reload();
  // Replaces all lines with those of the zero-terminated text. A null text
  // leaves no lines and sets the error flag. Never clears the flag, so it
  // returns false while the flag is set from before.
  virtual bool Parse(const char* text);

  // Lists belong to the caller. The value of the key parsed as a list; when the
  // key is missing or its value empty, the default text parsed the same way,
  // or nothing when defaultText is null.
  //   reals:    "1.5, 2;3" -> 1.5 2 3 (any byte that starts no number separates)
  //   integers: "10,0x10, 010" -> 10 16 8 (as GetInt reads them)
  //   strings:  "a b,c" -> "a b" "c"; "a b c" -> "a" "b" "c";
  //             "\"x, y\", z" -> "x, y" "z"; "a,,b" -> "a" "b"; "a,,,b" -> "a" "" "b"
  virtual std::optional<std::vector<double>> GetRealList(const char* section, const char* key,
                                                         const char* defaultText);
  virtual std::optional<std::vector<std::int32_t>> GetIntList(const char* section,
                                                              const char* key,
                                                              const char* defaultText);
  virtual std::optional<std::vector<std::string>> GetStringList(const char* section,
                                                                const char* key,
                                                                const char* defaultText);

  // Typed getters: a missing key and an empty value both give the default.
  // GetReal: the leading decimal real of the value, 0.0 when there is none;
  // independent of the process locale.
  virtual double GetReal(const char* section, const char* key, double defaultValue);
  // GetInt: the leading integer, base from its prefix (0x/0X hex, 0 octal,
  // else decimal), clamped to the 32-bit range; 0 when there are no digits.
  virtual std::int32_t GetInt(const char* section, const char* key, std::int32_t defaultValue);
  // GetBool: true only for the exact values "yes", "1", "true", "on",
  // "enable" and the code-page-866 words A4 A0, 84 A0, 84 80.
  virtual bool GetBool(const char* section, const char* key, bool defaultValue);
  // The value after the first "=" of the first line with this key in the
  // section (continued under repeated headers), possibly empty; the default
  // when there is none. The result is the default itself or points into the
  // stored line, valid until the next Parse, Reload or destruction.
  virtual const char* GetString(const char* section, const char* key, const char* defaultValue);
  // Index of the key's line within the first section of that name only, or
  // of the section's header when key is null; -1 when there is none.
  virtual std::int32_t FindKey(const char* section, const char* key = nullptr);
  // The stored line, or null when the index is out of range. Valid as long
  // as a GetString result.
  virtual const char* GetLine(std::int32_t index);
  // Writes every stored line followed by a line end, in text mode.
  virtual void SaveFile(const char* fileName);

  // Not slots of the class: small accessors for callers and tests.
  std::int32_t LineCount() const;
  bool Failed() const { return error_; }
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  bool error_ = false;
  orvel::ini::IniLines lines_;
};
