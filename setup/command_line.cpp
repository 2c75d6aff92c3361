/*
 * Splits the arguments of an unattended setup into a SilentCommandLine. Blanks are skipped and
 * each item is read with its quotes removed. Items that start with a slash go to ApplySwitch, and
 * the single other item becomes the archive. A /D= item ends the scan, because it takes the rest
 * of the line as the folder. Parsing stops at the first error, and ArgumentsAfterProgramName
 * supplies the text it expects.
 */
#include "setup/command_line.h"

#include "setup/config.h"
#include "setup/join.h"

namespace orvel::setup {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  // Equal only when both end together: "ab" against "abc" fails because b[i] is not yet the
  // terminator, and "abc" against "ab" fails the length check.
  return i == a.size() && !b[i];
}

// True when item begins with the switch name (its "=" included), any case.
bool HasSwitch(const std::string& item, const char* name) {
  // substr clips to the item's length, so an item shorter than the name gives a shorter prefix
  // that fails the comparison without reading past the item.
  std::string prefix = item.substr(0, std::char_traits<char>::length(name));
  return EqualsIgnoringCase(prefix, name);
}

struct OptionName {
  const char* name;
  unsigned bit;
};
constexpr OptionName kOptionNames[] = {
    {"desktop", OPT_DESKTOP}, {"startup", OPT_STARTUP}, {"exec", OPT_EXEC}, {"readme", OPT_README}};

bool ParseOptions(const std::string& list, unsigned& bits) {
  bits = 0;
  // "none" alone gives 0; a list such as "none,exec" fails, since "none" is not in kOptionNames.
  if (EqualsIgnoringCase(list, "none")) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    // With no comma the length is npos and substr takes the rest. For "desktop,exec" this gives
    // "desktop", then "exec", so bits = 1|4 = 5. An empty name, from "" or "exec,", matches
    // nothing and fails.
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    bool known = false;
    for (const OptionName& option : kOptionNames) {
      if (!EqualsIgnoringCase(name, option.name)) continue;
      bits |= option.bit;
      known = true;
    }
    if (!known) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool ParseLanguage(const std::string& text, std::uint16_t& id) {
  // At most four hex digits keeps the value within 16 bits: "419" gives 4*256 + 1*16 + 9 = 1049.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    const char l = Lower(c);
    int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  id = static_cast<std::uint16_t>(value);
  // A zero such as "0000" is refused, although id has already been set to it.
  return value != 0;
}

// Reads one item from at, quotes removed; at ends after it.
std::string NextItem(const std::string& line, std::size_t& at) {
  std::string item;
  bool quoted = false;
  // A quote only toggles grouping, so it may sit anywhere: /LOG="C:\my logs\a.log" is one item. An
  // unclosed quote runs to the end of the line.
  for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
    if (line[at] == '"') {
      quoted = !quoted;
    } else {
      item += line[at];
    }
  }
  return item;
}

// The installation folder: the rest of the line without the blanks that end
// it, and without the quotes around it when it is quoted as a whole.
std::string RestAsFolder(const std::string& line, std::size_t from) {
  std::size_t end = line.size();
  while (end > from && IsBlank(line[end - 1])) --end;
  std::string rest = line.substr(from, end - from);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

// Applies one switch item; false (with error set) when it is not understood.
bool ApplySwitch(const std::string& item, SilentCommandLine& line) {
  // A second /G=, /O= or /L= sets error and returns false. The message quotes nameLength
  // characters of the item as typed, e.g. "/g= is given twice".
  auto once = [&line, &item](bool& given, std::size_t nameLength) {
    if (given) line.error = Join({std::string_view(item).substr(0, nameLength), " is given twice"});
    given = true;
    return line.error.empty();
  };
  if (EqualsIgnoringCase(item, "/S")) {
    line.silent = true;
    return true;
  }
  // /LOG= (like /S) has no once check, so when it is repeated the last one wins.
  if (HasSwitch(item, "/LOG=")) {
    line.logFile = item.substr(5);
    if (line.logFile.empty()) line.error = "/LOG= names no file";
    return line.error.empty();
  }
  if (HasSwitch(item, "/G=")) {
    if (!once(line.hasGroup, 3)) return false;
    line.group = item.substr(3);
    if (line.group.empty()) line.error = "/G= names no program group";
    return line.error.empty();
  }
  if (HasSwitch(item, "/O=")) {
    if (!once(line.hasOptions, 3)) return false;
    if (!ParseOptions(item.substr(3), line.options))
      line.error = Join({"/O= takes desktop, startup, exec, readme (separated by commas) or none: ", item});
    return line.error.empty();
  }
  if (HasSwitch(item, "/L=")) {
    if (!once(line.hasLanguage, 3)) return false;
    if (!ParseLanguage(item.substr(3), line.languageId))
      line.error = Join({"/L= takes a hexadecimal language identifier such as 419: ", item});
    return line.error.empty();
  }
  line.error = Join({"unknown switch ", item});
  return false;
}

}  // namespace

SilentCommandLine ParseSilentCommandLine(const std::string& arguments) {
  SilentCommandLine line;
  std::size_t at = 0;
  // The return value of ApplySwitch is ignored; a non-empty error is what ends this loop.
  while (line.error.empty()) {
    while (at < arguments.size() && IsBlank(arguments[at])) ++at;
    if (at == arguments.size()) break;
    // Programs that start others quote an argument with blanks as a whole:
    // "/D=C:\Program Files\Product" is the same folder.
    const bool quoted = arguments[at] == '"';
    // The switch is looked for after an opening quote. Everything after "/D=", blanks included,
    // becomes the folder, so anything typed after /D= is part of the path.
    if (HasSwitch(arguments.substr(at + quoted, 3), "/D=")) {
      line.hasPath = true;
      line.path = RestAsFolder(arguments, at + quoted + 3);
      // For "/D=C:\Program Files\Product" in quotes, RestAsFolder sees only a closing quote, so it
      // does not strip it; that quote is dropped here.
      if (quoted && !line.path.empty() && line.path.back() == '"') line.path.pop_back();
      if (line.path.empty()) line.error = "/D= names no folder";
      break;
    }
    std::string item = NextItem(arguments, at);
    if (!item.empty() && item[0] == '/') {
      ApplySwitch(item, line);
    } else if (!line.archive.empty()) {
      line.error = Join({"more than one archive: ", item});
    } else {
      line.archive = item;
      // An item of just "" reads as empty, so it lands here and is refused.
      if (item.empty()) line.error = "an empty archive name";
    }
  }
  // Without /S every parsed value and error is discarded, and a default line is returned.
  if (!line.silent) return SilentCommandLine{};
  return line;
}

std::string ArgumentsAfterProgramName(const std::string& commandLine) {
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    at = commandLine.find('"', 1);
    // With no closing quote the whole line is the program's name and no arguments remain. For
    // "\"C:\Setup dir\setup.exe\"  /S", at moves past the quote, then past the blanks, and the
    // result is "/S".
    at = at == std::string::npos ? commandLine.size() : at + 1;
  } else {
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
  }
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  return commandLine.substr(at);
}

}  // namespace orvel::setup
