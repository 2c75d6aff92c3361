/*
 * Keeps an INI text as a collection of separately allocated, normalised lines and answers lookups
 * by linear scans. Parse resets the collection and the include count. ParseText then sends
 * directive lines to HandleInclude, which recurses into ParseText one level deeper, or to
 * HandleDefine, and sends all other lines to StoreLine. Lookups find an exact "[section]" line,
 * then ScanSection walks on to the key or to the next header.
 */
#include "ini/ini_lines.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/collection.h"
#include "ini/textprovider.h"
#include "ini/textscan.h"

namespace orvel::ini {
namespace {

// The line list starts small and grows in small steps: configuration texts
// are a few hundred lines at most.
constexpr std::int32_t kInitialLines = 20;
constexpr std::int32_t kLineStep = 10;

constexpr std::string_view kInclude = "#include";
constexpr std::string_view kDefine = "#define";

// Lines are separate blocks from std::malloc, as the collection frees them.
char* copyLine(std::string_view text) {
  char* line = static_cast<char*>(std::malloc(text.size() + 1));
  if (line == nullptr) return nullptr;
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\0';
  return line;
}

std::string_view untilAny(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

// The key before the first "=" must match whole, so key "a" does not match the line "ab=1".
bool isKeyLine(std::string_view line, std::string_view key) {
  return !line.starts_with('[') && line.find('=') != std::string_view::npos &&
         keyPart(line) == key;
}

// Stored lines are trimmed, so "[main]" matches a text line "  [main]  " but not "[ main ]".
std::string headerFor(std::string_view section) {
  std::string header;
  header.reserve(section.size() + 2);
  header += '[';
  header += section;
  header += ']';
  return header;
}

}  // namespace

IniLines::~IniLines() { Clear(); }

// The collection is rebuilt on each parse and owns its lines, so Clear frees every copy. The
// include count restarts at zero, so kMaxIncludedTexts applies per parse.
bool IniLines::Parse(std::string_view text, std::string_view origin) {
  Clear();
  lines_ = new TCollection(kInitialLines, kLineStep);
  lines_->ownsItems = 1;
  includedTexts_ = 0;
  return ParseText(text, origin, 0);
}

void IniLines::Clear() {
  if (lines_ == nullptr) return;
  lines_->DisposeAll();
  lines_->Release();
  lines_ = nullptr;
}

// Directives are recognised after leading blanks are skipped, while ordinary lines are normalised
// from the raw line. The first false, from storing or from a nested include, ends this text and,
// through the recursion, the whole parse.
bool IniLines::ParseText(std::string_view text, std::string_view origin, int depth) {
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

bool IniLines::StoreLine(std::string_view line) {
  // The collection cannot hold more; the rest of the text is dropped and the
  // parse reported as failed rather than letting the collection fail.
  if (lines_->Count() >= TCollection::kMaxCapacity) return false;
  // A line whose copy cannot be allocated is left out while the parse goes on; only the capacity
  // limit returns false.
  if (char* copy = copyLine(line)) lines_->Append(copy);
  return true;
}

bool IniLines::HandleInclude(std::string_view rest, std::string_view origin, int depth) {
  rest = skipSpaces(rest);
  std::string_view name;
  // An unquoted name runs up to a carriage return, trailing blanks included, so "#include a.ini "
  // gives the name "a.ini ".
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
  // The count grows only once a text is found, so missing texts do not use up the limit. Deeper
  // includes are resolved against the provider's origin.
  ++includedTexts_;
  return ParseText(untilZero(text->text), text->origin, depth + 1);
}

bool IniLines::HandleDefine(std::string_view rest) {
  rest = skipSpaces(rest);
  // The name ends at a blank; a carriage return also ends it, so that a
  // "#define" without a value reads the same with CR LF and LF line ends.
  std::string_view name = untilAny(rest, " \r");
  // The value is the first blank-free word after the name, so "#define A b c" stores "A=b" and
  // "#define A" stores "A=".
  std::string_view value = untilAny(skipSpaces(rest.substr(name.size())), " \r");
  std::string line;
  line.reserve(name.size() + value.size() + 1);
  line.append(name).append("=").append(value);
  return StoreLine(line);
}

std::int32_t IniLines::LineCount() const { return lines_ != nullptr ? lines_->Count() : 0; }

// No range check: every caller passes an index already below LineCount.
std::string_view IniLines::Line(std::int32_t index) const {
  return static_cast<const char*>(lines_->ItemAt(index));
}

std::optional<std::int32_t> IniLines::FindHeader(std::string_view header,
                                                 std::int32_t from) const {
  for (std::int32_t i = from; i < LineCount(); ++i) {
    if (Line(i) == header) return i;
  }
  return std::nullopt;
}

// The loop stops before the last line, so when no key or header comes first the result is the last
// index, and callers test it with isKeyLine. A line without "=" that equals the key also stops the
// scan.
std::int32_t IniLines::ScanSection(std::int32_t header, std::string_view key) const {
  std::int32_t last = LineCount() - 1;
  std::int32_t i = header + 1;
  while (i < last) {
    std::string_view line = Line(i);
    if (keyPart(line) == key || line.starts_with('[')) break;
    ++i;
  }
  return i;
}

const char* IniLines::GetString(const char* section, const char* key,
                                const char* defaultValue) const {
  if (section == nullptr || key == nullptr) return defaultValue;
  std::string_view name(section);
  if (name.size() > kMaxSectionName) return defaultValue;
  std::string header = headerFor(name);
  std::int32_t from = 0;
  while (std::optional<std::int32_t> at = FindHeader(header, from)) {
    // A header on the last line has nothing under it, and ScanSection would return an index past
    // the end.
    if (*at == LineCount() - 1) return defaultValue;
    std::int32_t stop = ScanSection(*at, key);
    // Normalised key lines have no blanks around the first "=", so the value starts one past the
    // key: key "port" on "port=80" gives "80".
    if (isKeyLine(Line(stop), key)) return GetLine(stop) + std::strlen(key) + 1;
    // The section may go on under a repeated header further down.
    from = stop;
  }
  return defaultValue;
}

std::int32_t IniLines::FindKey(const char* section, const char* key) const {
  if (section == nullptr) return -1;
  std::string_view name(section);
  if (name.size() > kMaxFindKeySection) return -1;
  std::optional<std::int32_t> at = FindHeader(headerFor(name), 0);
  if (!at) return -1;
  if (key == nullptr) return *at;
  if (*at == LineCount() - 1) return -1;
  // Unlike GetString, this searches only the first section of this name.
  std::int32_t stop = ScanSection(*at, key);
  return isKeyLine(Line(stop), key) ? stop : -1;
}

const char* IniLines::GetLine(std::int32_t index) const {
  if (index < 0 || index >= LineCount()) return nullptr;
  return static_cast<const char*>(lines_->ItemAt(index));
}

}  // namespace orvel::ini
