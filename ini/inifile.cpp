#include "ini/inifile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/collection.h"
#include "ini/textscan.h"

using orvel::ini::keyPart;
using orvel::ini::LineReader;
using orvel::ini::normaliseLine;
using orvel::ini::skipSpaces;

namespace {

// The line list starts small and grows in small steps: configuration texts
// are a few hundred lines at most.
constexpr std::int32_t kInitialLines = 20;
constexpr std::int32_t kLineStep = 10;

constexpr std::string_view kInclude = "#include";
constexpr std::string_view kDefine = "#define";

// Every value GetBool takes as true, compared whole and byte for byte. The
// last three are the Russian "yes" in code page 866: lower case, capitalised,
// upper case.
constexpr std::string_view kTrueWords[] = {
    "yes", "1", "true", "on", "enable", "\xA4\xA0", "\x84\xA0", "\x84\x80",
};

// Lines are separate blocks from std::malloc, as the collection frees them.
char* copyLine(std::string_view text) {
  char* line = static_cast<char*>(std::malloc(text.size() + 1));
  if (line == nullptr) return nullptr;
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\0';
  return line;
}

// A text as far as its first zero byte, as a zero-terminated buffer reads.
std::string_view untilZero(const std::string& text) { return std::string_view(text.c_str()); }

std::string_view untilAny(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

bool isKeyLine(std::string_view line, std::string_view key) {
  return !line.starts_with('[') && line.find('=') != std::string_view::npos &&
         keyPart(line) == key;
}

std::string headerFor(std::string_view section) {
  std::string header;
  header.reserve(section.size() + 2);
  header += '[';
  header += section;
  header += ']';
  return header;
}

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

TIniFile::~TIniFile() { FreeLines(); }

const char* TIniFile::ClassName() const { return "TIniFile"; }

TObject* TIniFile::IsA(const char* name) {
  return NameIs(name, "TIniFile") ? this : TObject::IsA(name);
}

void TIniFile::Cleanup() {}

bool TIniFile::LoadFile(const char* fileName) {
  fileName_ = fileName != nullptr ? fileName : "";
  error_ = true;
  std::string content;
  if (fileName == nullptr || !readWholeFile(fileName, content)) return false;
  error_ = !ParseFrom(untilZero(content), fileName_);
  return !error_;
}

bool TIniFile::Reload() {
  if (lines_ != nullptr) lines_->DisposeAll();
  error_ = true;
  TTextProvider* provider = textProvider();
  if (provider == nullptr || fileName_.empty()) return false;
  std::optional<TProvidedText> text = provider->LoadText(fileName_, {});
  if (!text) return false;
  error_ = !ParseFrom(untilZero(text->text), text->origin);
  return !error_;
}

bool TIniFile::Parse(const char* text) {
  if (text == nullptr) {
    FreeLines();
    error_ = true;
    return false;
  }
  if (!ParseFrom(text, {})) error_ = true;
  return !error_;
}

bool TIniFile::ParseFrom(std::string_view text, std::string_view origin) {
  FreeLines();
  lines_ = new TCollection(kInitialLines, kLineStep);
  lines_->ownsItems = 1;
  includedTexts_ = 0;
  return ParseText(text, origin, 0);
}

void TIniFile::FreeLines() {
  if (lines_ == nullptr) return;
  lines_->DisposeAll();
  lines_->Release();
  lines_ = nullptr;
}

bool TIniFile::ParseText(std::string_view text, std::string_view origin, int depth) {
  LineReader reader(text, kMaxLinePiece);
  while (std::optional<std::string_view> line = reader.Next()) {
    std::string_view p = skipSpaces(*line);
    bool stored = true;
    if (p.starts_with(kInclude)) {
      stored = HandleInclude(p.substr(kInclude.size()), origin, depth);
    } else if (p.starts_with(kDefine)) {
      stored = HandleDefine(p.substr(kDefine.size()));
    } else {
      stored = StoreLine(normaliseLine(*line));
    }
    if (!stored) return false;
  }
  return true;
}

bool TIniFile::StoreLine(std::string_view line) {
  // The collection cannot hold more; the rest of the text is dropped and the
  // parse reported as failed rather than letting the collection fail.
  if (lines_->Count() >= TCollection::kMaxCapacity) return false;
  if (char* copy = copyLine(line)) lines_->Append(copy);
  return true;
}

bool TIniFile::HandleInclude(std::string_view rest, std::string_view origin, int depth) {
  rest = skipSpaces(rest);
  std::string_view name;
  if (rest.starts_with('"')) {
    name = untilAny(rest.substr(1), "\"\r");
  } else {
    name = untilAny(rest, "\r");
  }
  TTextProvider* provider = textProvider();
  if (name.empty() || provider == nullptr || depth >= kMaxIncludeDepth ||
      includedTexts_ >= kMaxIncludedTexts) {
    return true;
  }
  std::optional<TProvidedText> text = provider->LoadText(name, origin);
  if (!text) return true;
  ++includedTexts_;
  return ParseText(untilZero(text->text), text->origin, depth + 1);
}

bool TIniFile::HandleDefine(std::string_view rest) {
  rest = skipSpaces(rest);
  // The name ends at a blank; a carriage return also ends it, so that a
  // "#define" without a value reads the same with CR LF and LF line ends.
  std::string_view name = untilAny(rest, " \r");
  std::string_view value = untilAny(skipSpaces(rest.substr(name.size())), " \r");
  std::string line;
  line.reserve(name.size() + value.size() + 1);
  line.append(name).append("=").append(value);
  return StoreLine(line);
}

std::int32_t TIniFile::LineCount() const { return lines_ != nullptr ? lines_->Count() : 0; }

std::string_view TIniFile::Line(std::int32_t index) const {
  return static_cast<const char*>(lines_->ItemAt(index));
}

std::optional<std::int32_t> TIniFile::FindHeader(std::string_view header,
                                                 std::int32_t from) const {
  for (std::int32_t i = from; i < LineCount(); ++i) {
    if (Line(i) == header) return i;
  }
  return std::nullopt;
}

std::int32_t TIniFile::ScanSection(std::int32_t header, std::string_view key) const {
  std::int32_t last = LineCount() - 1;
  std::int32_t i = header + 1;
  while (i < last) {
    std::string_view line = Line(i);
    if (keyPart(line) == key || line.starts_with('[')) break;
    ++i;
  }
  return i;
}

const char* TIniFile::GetString(const char* section, const char* key, const char* defaultValue) {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::string_view name(section);
  if (name.size() > kMaxSectionName) return defaultValue;
  std::string header = headerFor(name);
  std::int32_t from = 0;
  while (std::optional<std::int32_t> at = FindHeader(header, from)) {
    if (*at == LineCount() - 1) return defaultValue;
    std::int32_t stop = ScanSection(*at, key);
    if (isKeyLine(Line(stop), key)) return GetLine(stop) + std::strlen(key) + 1;
    // The section may go on under a repeated header further down.
    from = stop;
  }
  return defaultValue;
}

std::int32_t TIniFile::FindKey(const char* section, const char* key) {
  if (section == nullptr) return -1;
  std::string_view name(section);
  if (name.size() > kMaxFindKeySection) return -1;
  std::optional<std::int32_t> at = FindHeader(headerFor(name), 0);
  if (!at) return -1;
  if (key == nullptr) return *at;
  if (*at == LineCount() - 1) return -1;
  std::int32_t stop = ScanSection(*at, key);
  return isKeyLine(Line(stop), key) ? stop : -1;
}

const char* TIniFile::GetLine(std::int32_t index) {
  if (index < 0 || index >= LineCount()) return nullptr;
  return static_cast<const char*>(lines_->ItemAt(index));
}

std::optional<std::vector<double>> TIniFile::GetRealList(const char* section, const char* key,
                                                         const char* defaultText) {
  const char* value = GetString(section, key, "");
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
    std::fputs(GetLine(i), file);
    std::fputc('\n', file);
    std::fflush(file);
  }
  std::fclose(file);
}
