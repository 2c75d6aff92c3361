// Any text through TIniFile::Parse and every getter must stay inside its
// buffers and keep the stored lines within their bounds.
//
// The queries use the names the text itself defines (so they reach the key
// scans and the value conversions), plus names taken raw from the input,
// long ones included. A text provider hands the input back for some include
// names, so self-inclusion and the include limits are exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ini/inifile.h"
#include "ini/textprovider.h"

namespace {

std::string_view currentInput;

// Hands the input back for names starting with an odd byte, a limited number
// of times per input: enough to pass the nesting limit, few enough to keep
// the runs fast (the limit on included texts has a test of its own).
class EchoProvider : public TTextProvider {
 public:
  static constexpr int kEchoes = 48;
  int echoes = 0;

  std::optional<TProvidedText> LoadText(std::string_view name, std::string_view) override {
    if ((static_cast<unsigned char>(name.front()) & 1) == 0 || echoes >= kEchoes) {
      return std::nullopt;
    }
    ++echoes;
    return TProvidedText{std::string(currentInput), std::string(name)};
  }
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every stored line fits the line buffer and holds no line feed.
void checkLines(TIniFile& ini) {
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) {
    const char* line = ini.GetLine(i);
    check(line != nullptr);
    std::size_t length = std::strlen(line);
    check(length <= TIniFile::kMaxLinePiece);
    check(std::memchr(line, '\n', length) == nullptr);
  }
  check(ini.GetLine(ini.LineCount()) == nullptr);
  check(ini.GetLine(-1) == nullptr);
}

bool pointsIntoALine(TIniFile& ini, const char* value) {
  for (std::int32_t i = 0; i < ini.LineCount(); ++i) {
    const char* line = ini.GetLine(i);
    if (value > line && value <= line + std::strlen(line)) return true;
  }
  return false;
}

void query(TIniFile& ini, const std::string& section, const std::string& key,
           const char* defaultText) {
  static const char kDefault[] = "default";
  const char* value = ini.GetString(section.c_str(), key.c_str(), kDefault);
  check(value == kDefault || pointsIntoALine(ini, value));
  std::int32_t at = ini.FindKey(section.c_str(), key.c_str());
  check(at == -1 || (at >= 0 && at < ini.LineCount()));
  at = ini.FindKey(section.c_str());
  check(at == -1 || (at >= 0 && at < ini.LineCount()));
  (void)ini.GetInt(section.c_str(), key.c_str(), 1);
  (void)ini.GetReal(section.c_str(), key.c_str(), 1.0);
  (void)ini.GetBool(section.c_str(), key.c_str(), true);
  (void)ini.GetIntList(section.c_str(), key.c_str(), defaultText);
  (void)ini.GetRealList(section.c_str(), key.c_str(), defaultText);
  (void)ini.GetStringList(section.c_str(), key.c_str(), defaultText);
}

// Queries every key line under the section header in effect, with the line
// itself as the default text of the list getters.
void queryOwnNames(TIniFile& ini) {
  std::string section;
  std::int32_t lines = ini.LineCount() < 32 ? ini.LineCount() : 32;
  for (std::int32_t i = 0; i < lines; ++i) {
    std::string line = ini.GetLine(i);
    if (!line.empty() && line.front() == '[') {
      section = line.substr(1, line.size() >= 2 ? line.size() - 2 : 0);
      continue;
    }
    std::string key = line.substr(0, line.find('='));
    query(ini, section, key, line.c_str());
  }
}

}  // namespace

// Configuration texts are small; of a larger input (the archives among the
// seeds) the front is enough, and echoing is kept to texts of libFuzzer's
// usual sizes.
constexpr std::size_t kMaxText = 64 * 1024;
constexpr std::size_t kMaxEchoedText = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static EchoProvider provider;
  if (size > kMaxText) size = kMaxText;
  const std::string text(reinterpret_cast<const char*>(data), size);
  currentInput = std::string_view(text.c_str());

  TIniFile ini;
  setTextProvider(nullptr);
  ini.Parse(text.c_str());
  checkLines(ini);
  queryOwnNames(ini);
  // Raw names from the input: the first half as section, the rest as key.
  std::string head = text.substr(0, size / 2);
  std::string tail = text.substr(size / 2);
  query(ini, head.c_str(), tail.c_str(), tail.c_str());

  provider.echoes = size <= kMaxEchoedText ? 0 : EchoProvider::kEchoes;
  setTextProvider(&provider);
  ini.Parse(text.c_str());
  checkLines(ini);
  queryOwnNames(ini);
  setTextProvider(nullptr);
  return 0;
}
