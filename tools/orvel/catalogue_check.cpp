// The catalogues' and the logo's checks, and the code-page test both the
// configuration and the catalogues use.
#include <map>
#include <set>

#include "ini/inifile.h"
#include "tools/orvel/ini_source_map.h"
#include "tools/orvel/product_check.h"

namespace orvel {
namespace {

// What a complete catalogue holds.
const char* const kMainKeys[] = {"1026", "1023", "1004", "1024", "1025", "1016",
                                 "1007", "1001", "1027", "2",    "complete"};
// Each catalogue is expected to hold every key of these three lists, checked by CheckKeys.
const char* const kBrowseKeys[] = {"0", "1", "2"};
const char* const kOptionKeys[] = {"desktop", "startup", "exec", "readme"};

// Length of the UTF-8 sequence of two or more bytes starting at text[k], or 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t k) {
  const auto b = static_cast<unsigned char>(text[k]);
  // Only lead bytes C2–DF, E0–EF and F0–F4 start a sequence, of 2, 3 or 4 bytes. Each following
  // byte must have the form 10xxxxxx, and a sequence cut off by the end of the text yields 0. For
  // example, C3 A9 gives 2, and C3 41 gives 0.
  const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || k + n > text.size()) return 0;
  for (std::size_t j = 1; j < n; ++j) {
    if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Bytes 0x80 to 0xFF that a code page does not define.
bool Undefined(unsigned char b, int codePage) {
  // A code page not listed here is treated as defining every high byte, so it never flags one.
  switch (codePage) {
    case 1250: return b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
    case 1251: return b == 0x98;
    case 1252: return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    default: return false;
  }
}

void CheckKeys(TIniFile& ini, const char* section, const char* const* keys, std::size_t count,
               std::string& missing) {
  for (std::size_t k = 0; k < count; ++k) {
    const char* value = ini.GetString(section, keys[k], nullptr);
    // A key is missing when absent (the nullptr default) or empty; the names accumulate as
    // "Main/2, Options/exec".
    if (value == nullptr || *value == '\0') missing += std::string(missing.empty() ? "" : ", ") + section + "/" + keys[k];
  }
}

// Language identifiers a catalogue claims with "ok" in [Info].
std::vector<unsigned> ClaimedLanguages(const IniSourceMap& map, TIniFile& ini) {
  std::vector<unsigned> ids;
  std::string section;
  // Walks the raw lines rather than the parsed file so that every key written in [Info] is seen.
  // The section name is the text between "[" and the first "]", or all of the rest of the line
  // when there is no "]".
  for (const std::string& raw : map.Lines()) {
    std::string_view line = TrimmedIniLine(raw);
    if (!line.empty() && line.front() == '[') {
      section = std::string(line.substr(1, line.find(']') == std::string_view::npos ? line.npos : line.find(']') - 1));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (section != "Info" || equals == std::string_view::npos) continue;
    const std::string key(TrimmedIniLine(line.substr(0, equals)));
    // Keys must be one to four lowercase hex digits, and only a parsed value of exactly "ok"
    // claims the language. For example, "1a=ok" adds 0x1a.
    if (key.empty() || key.find_first_not_of("0123456789abcdef") != std::string::npos || key.size() > 4) continue;
    const char* value = ini.GetString("Info", key.c_str(), "");
    if (std::string_view(value) == "ok") ids.push_back(static_cast<unsigned>(std::stoul(key, nullptr, 16)));
  }
  return ids;
}

}  // namespace

int CodePageOfLanguage(unsigned languageId) {
  // Only the low ten bits pick the group, except one value that splits by the full identifier:
  // 0x0C1A gives 1251, while 0x041A gives 1250.
  switch (languageId & 0x3FF) {  // the primary language
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
      return 1251;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24:
      return 1250;
    case 0x1A: return languageId == 0x0C1A || languageId == 0x1C1A ? 1251 : 1250;
    case 0x08: return 1253;
    case 0x1F: return 1254;
    default: return 1252;
  }
}

std::string CodePageProblem(std::string_view text, int codePage) {
  bool utf8 = false;
  // The first high byte that starts no valid UTF-8 sequence settles the text as code-page text.
  // That text passes unless this page leaves that byte undefined. Text is reported as UTF-8 only
  // when every high byte belongs to a valid sequence; pure ASCII passes.
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if (b < 0x80) continue;
    if (std::size_t n = Utf8SequenceAt(text, k); n > 0) {
      utf8 = true;
      // Skips the continuation bytes; the loop's own increment steps past the last one.
      k += n - 1;
      continue;
    }
    if (Undefined(b, codePage))
      return "byte 0x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15] +
             " is no character in code page " + std::to_string(codePage) + " (save the text in Windows-" +
             std::to_string(codePage) + ")";
    return {};  // a byte that no UTF-8 text holds: the text is in a Windows code page
  }
  if (utf8)
    return codePage == 0 ? std::string("text looks like UTF-8, which the setup shows as garbage (save it in the "
                                       "Windows code page of its language)")
                         : "text looks like UTF-8, which the setup shows as garbage (save it in Windows-" +
                               std::to_string(codePage) + ")";
  return {};
}

void CheckCatalogues(const Product& product, CheckReport& report, std::vector<PayloadItem>& items) {
  const std::vector<std::string> names = product.Catalogues();
  if (names.empty())
    report.Warning(product.Label(), 0, "no \".clg\" catalogue: the setup shows its built-in texts only (add "
                                       "English.clg)");
  // Maps each language to the first catalogue that claimed it, across all catalogues, so a later
  // claim in any file is an error.
  std::map<unsigned, std::string> claims;
  for (const std::string& name : names) {
    const std::string where = product.Where(name);
    std::optional<std::string> text = product.Read(name);
    if (!text) {
      report.Error(where, 0, "cannot be read");
      continue;
    }
    // A readable catalogue goes into the payload whatever the checks below find.
    items.push_back(product.Locate(name, ""));
    TIniFile ini;
    ini.Parse(text->c_str());
    const IniSourceMap map(*text);
    std::string missing;
    CheckKeys(ini, "Main", kMainKeys, std::size(kMainKeys), missing);
    CheckKeys(ini, "Browse", kBrowseKeys, std::size(kBrowseKeys), missing);
    CheckKeys(ini, "Options", kOptionKeys, std::size(kOptionKeys), missing);
    if (!missing.empty())
      report.Warning(where, 0, "incomplete catalogue: no text for " + missing + " (those controls keep their "
                                                                                 "built-in texts)");
    // The byte check uses the page of the last language claimed, or 1252 when none is claimed. A
    // catalogue claiming languages of different pages is checked against the last only.
    int codePage = 1252;
    for (unsigned id : ClaimedLanguages(map, ini)) {
      codePage = CodePageOfLanguage(id);
      auto [it, added] = claims.emplace(id, name);
      if (!added) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", id);
        report.Error(where, map.KeyLine("Info", hex), "claims language " + std::string(hex) + ", as " + it->second +
                                                          " does; a language has one catalogue (remove one claim)");
      }
    }
    // Only the first line with a problem is reported, with its 1-based number.
    for (std::size_t k = 0; k < map.Lines().size(); ++k) {
      if (std::string why = CodePageProblem(map.Lines()[k], codePage); !why.empty()) {
        report.Warning(where, static_cast<int>(k) + 1, why);
        break;
      }
    }
  }
}

void CheckLogo(const Product& product, CheckReport& report, std::vector<PayloadItem>& items) {
  const std::string where = product.Where("logo.bmp");
  std::optional<std::string> bytes = product.Read("logo.bmp");
  if (!bytes) {
    report.Error(where, 0, "missing: the setup dialog shows it (add a picture named logo.bmp)");
    return;
  }
  // A missing logo and an unusable picture are both errors, and either keeps the logo out of the
  // payload.
  if (std::string why = PictureProblem(*bytes); !why.empty()) {
    report.Error(where, 0, why);
    return;
  }
  items.push_back(product.Locate("logo.bmp", ""));
}

}  // namespace orvel
