// The text form of a machine description: one setting per line, "name =
// value", blanks around the "=" ignored, "#" starting a comment line.
//
//   language = 419            default language identifier, hexadecimal
//   codepage = 1251           ANSI code page (default: from the language)
//   drive = D                 one more drive (C always exists)
//   windows = C:\Windows      the Windows folder
//   system = C:\Windows\System32
//   programfiles = C:\Program Files   special folders; "none" removes one
//   programs = C:\...\Start Menu\Programs
//   desktop = C:\Users\User\Desktop
//   startup = C:\...\Programs\Startup
//   current = C:\             the current folder
//   folder = C:\Games         a folder that exists (repeatable)
//   file = C:\Windows\win.ini | contents    a file that exists (repeatable)
//   regvalue = SOFTWARE\Vendor | name | data  a registry value (repeatable)
//   unwritable = D:\          a folder or file whose writing fails (repeatable)
#include <cctype>
#include <charconv>

#include "platform/sim/machine.h"

namespace orvel::sim {
namespace {

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> SplitBars(const std::string& value) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = value.find('|', start);
    parts.push_back(Trim(std::string_view(value).substr(start, bar - start)));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

std::optional<std::string> Special(const std::string& value) {
  if (value == "none") return std::nullopt;
  return value;
}

bool ParseHex(const std::string& value, std::uint16_t* out) {
  std::string_view digits = value;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  unsigned parsed = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
  if (ec != std::errc() || end != digits.data() + digits.size() || parsed > 0xFFFF) return false;
  *out = static_cast<std::uint16_t>(parsed);
  return true;
}

// Applies one setting; false when the name or the value is not understood.
bool Apply(MachineDescription& m, const std::string& name, const std::string& value) {
  if (name == "language") return ParseHex(value, &m.languageId);
  if (name == "codepage") {
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), m.codePage);
    return ec == std::errc() && end == value.data() + value.size();
  }
  if (name == "drive") {
    if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0]))) return false;
    m.drives.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))));
    return true;
  }
  if (name == "windows") return m.windowsFolder = value, true;
  if (name == "system") return m.systemFolder = value, true;
  if (name == "programfiles") return m.programFiles = Special(value), true;
  if (name == "programs") return m.programs = Special(value), true;
  if (name == "desktop") return m.desktop = Special(value), true;
  if (name == "startup") return m.startup = Special(value), true;
  if (name == "current") return m.currentFolder = value, true;
  if (name == "folder") return m.folders.push_back(value), true;
  if (name == "unwritable") return m.unwritable.push_back(value), true;
  if (name == "file") {
    auto parts = SplitBars(value);
    if (parts.size() > 2) return false;
    m.files.emplace_back(parts[0], parts.size() == 2 ? parts[1] : "");
    return true;
  }
  if (name == "regvalue") {
    auto parts = SplitBars(value);
    if (parts.size() != 3) return false;
    m.registry.push_back({parts[0], parts[1], parts[2]});
    return true;
  }
  return false;
}

}  // namespace

std::optional<MachineDescription> ParseMachineDescription(const std::string& text,
                                                          std::string* error) {
  MachineDescription machine;
  std::size_t start = 0;
  for (int lineNumber = 1; start <= text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos ||
        !Apply(machine, Trim(std::string_view(line).substr(0, equals)),
               Trim(std::string_view(line).substr(equals + 1)))) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + line;
      return std::nullopt;
    }
  }
  return machine;
}

}  // namespace orvel::sim
