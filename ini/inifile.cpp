/*
 * Wraps IniLines in an object with a remembered file name and an error flag. It reads whole files
 * or provider texts into the lines and turns the string values found there into reals, integers,
 * truth values and lists. Every typed getter asks GetString with an empty default, so a missing
 * key and an empty value both fall back to the caller's default. LoadFile passes the file name as
 * the origin for includes, and Reload asks the provider again for that name.
 */
#include "ini/inifile.h"

#include <cstdio>

#include "ini/textscan.h"

using orvel::ini::untilZero;

namespace {

// Every value GetBool takes as true, compared whole and byte for byte. The
// last three are the Russian "yes" in code page 866: lower case, capitalised,
// upper case.
constexpr std::string_view kTrueWords[] = {
    "yes", "1", "true", "on", "enable", "\xA4\xA0", "\x84\xA0", "\x84\x80",
};

// Reads in fixed chunks until fread returns nothing. A read error after partial data still gives
// false, and the file is closed either way.
bool readWholeFile(const char* fileName, std::string& content) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  char buffer[16384];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

TIniFile::TIniFile() = default;

TIniFile::~TIniFile() = default;

const char* TIniFile::ClassName() const { return "TIniFile"; }

TObject* TIniFile::IsA(const char* name) {
  return NameIs(name, "TIniFile") ? this : TObject::IsA(name);
}

void TIniFile::Cleanup() {}

bool TIniFile::LoadFile(const char* fileName) {
  fileName_ = fileName != nullptr ? fileName : "";
  // Set before reading so every early return leaves the flag raised; only a completed parse lowers
  // it.
  error_ = true;
  std::string content;
  if (fileName == nullptr || !readWholeFile(fileName, content)) return false;
  // untilZero drops anything after a zero byte, as a zero-terminated text given to Parse would end
  // there.
  error_ = !lines_.Parse(untilZero(content), fileName_);
  return !error_;
}

bool TIniFile::Reload() {
  // The lines are emptied before the provider is asked, so every failure below leaves none.
  lines_.Clear();
  error_ = true;
  TTextProvider* provider = textProvider();
  if (provider == nullptr || fileName_.empty()) return false;
  // The includer is empty, as for a text handed straight to Parse.
  std::optional<TProvidedText> text = provider->LoadText(fileName_, {});
  if (!text) return false;
  error_ = !lines_.Parse(untilZero(text->text), text->origin);
  return !error_;
}

bool TIniFile::Parse(const char* text) {
  if (text == nullptr) {
    lines_.Clear();
    error_ = true;
    return false;
  }
  if (!lines_.Parse(text)) error_ = true;
  return !error_;
}

std::int32_t TIniFile::LineCount() const { return lines_.LineCount(); }

const char* TIniFile::GetString(const char* section, const char* key, const char* defaultValue) {
  return lines_.GetString(section, key, defaultValue);
}

std::int32_t TIniFile::FindKey(const char* section, const char* key) {
  return lines_.FindKey(section, key);
}

const char* TIniFile::GetLine(std::int32_t index) { return lines_.GetLine(index); }

std::optional<std::vector<double>> TIniFile::GetRealList(const char* section, const char* key,
                                                         const char* defaultText) {
  const char* value = GetString(section, key, "");
  // A non-empty value is parsed even when it yields an empty list; the default text is used only
  // when the value is missing or empty.
  if (*value != '\0') return orvel::ini::parseRealList(value);
  if (defaultText != nullptr) return orvel::ini::parseRealList(defaultText);
  return std::nullopt;
}

std::optional<std::vector<std::int32_t>> TIniFile::GetIntList(const char* section,
                                                              const char* key,
                                                              const char* defaultText) {
  const char* value = GetString(section, key, "");
  if (*value != '\0') return orvel::ini::parseIntList(value);
  if (defaultText != nullptr) return orvel::ini::parseIntList(defaultText);
  return std::nullopt;
}

std::optional<std::vector<std::string>> TIniFile::GetStringList(const char* section,
                                                                const char* key,
                                                                const char* defaultText) {
  const char* value = GetString(section, key, "");
  if (*value != '\0') return orvel::ini::parseStringList(value);
  if (defaultText != nullptr) return orvel::ini::parseStringList(defaultText);
  return std::nullopt;
}

double TIniFile::GetReal(const char* section, const char* key, double defaultValue) {
  const char* value = GetString(section, key, "");
  if (*value == '\0') return defaultValue;
  auto number = orvel::ini::scanReal(value);
  // A value with no leading number, such as "abc", gives 0.0 rather than the default.
  return number ? number->value : 0.0;
}

std::int32_t TIniFile::GetInt(const char* section, const char* key, std::int32_t defaultValue) {
  const char* value = GetString(section, key, "");
  if (*value == '\0') return defaultValue;
  auto number = orvel::ini::scanInteger(value);
  return number ? number->value : 0;
}

bool TIniFile::GetBool(const char* section, const char* key, bool defaultValue) {
  const char* value = GetString(section, key, "");
  if (*value == '\0') return defaultValue;
  // The comparison is whole and case-sensitive: "Yes" or "yes please" give false.
  for (std::string_view word : kTrueWords) {
    if (word == value) return true;
  }
  return false;
}

void TIniFile::SaveFile(const char* fileName) {
  if (fileName == nullptr) return;
  std::FILE* file = std::fopen(fileName, "w");
  if (file == nullptr) return;
  for (std::int32_t i = 0; i < LineCount(); ++i) {
    // GetLine never yields null here, as the index stays below LineCount.
    std::fputs(GetLine(i), file);
    std::fputc('\n', file);
    std::fflush(file);
  }
  std::fclose(file);
}
