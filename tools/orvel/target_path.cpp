/*
 * Checks names relative to a target folder against Windows rules and builds the key Windows
 * compares them by. Both public functions split on either separator with Parts, which keeps empty
 * parts: CreatedNameProblem reports them, and WindowsNameKey skips them. CreatedNameProblem tracks
 * depth to catch ".." climbing above the start and sends every other part to PartProblem.
 * WindowsNameKey resolves "." and "..", then upper-cases ASCII letters.
 */
#include "tools/orvel/target_path.h"

#include <array>
#include <vector>

namespace orvel {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only ASCII a to z change; every other byte, including non-ASCII ones, is kept as is.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string_view> Parts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running on to i == size emits the last part: "a\\" yields "a" and "", and an empty name yields
  // one empty part.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Device names open the device, not a file, in every folder; an extension
// does not change that, nor do blanks before it.
bool IsDeviceName(std::string_view part) {
  // Only the text before the first dot counts, with trailing blanks removed: "con.txt" and "CON
  // .log" both give "CON".
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += Upper(c);
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view d : kPlain)
    if (upper == d) return true;
  // Accepts COM1 to COM9 and LPT1 to LPT9; "COM0" fails the digit range and "COM10" fails the
  // length.
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

std::string PartProblem(std::string_view part) {
  const std::string quoted = "\"" + std::string(part) + "\"";
  if (part.empty()) return "has an empty folder or file name (two separators in a row, or one at the end)";
  for (unsigned char c : part) {
    // Control characters are checked before the reserved characters, so a part holding both
    // reports the first problem found in its bytes.
    if (c < 0x20) return "holds a control character (code " + std::to_string(c) + ")";
    if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return "holds \"" + std::string(1, static_cast<char>(c)) + "\", which Windows does not allow in a name";
  }
  if (IsDeviceName(part)) return quoted + " is a device name on Windows, not a file";
  if (part.back() == '.' || part.back() == ' ')
    return quoted + " ends in a " + (part.back() == '.' ? "dot" : "blank") + ", which Windows drops";
  return "";
}

}  // namespace

std::string CreatedNameProblem(std::string_view name) {
  if (!name.empty() && IsSeparator(name[0])) return "is rooted: it leaves the folder it is created in";
  if (name.size() >= 2 && name[1] == ':') return "names a drive: it leaves the folder it is created in";
  int depth = 0;
  for (std::string_view part : Parts(name)) {
    if (part == "..") {
      // Depth counts the parts entered. "a/.." goes 1, 0 and is accepted; "a/../.." reaches -1 at
      // the second ".." and is rejected.
      if (--depth < 0) return "climbs out with \"..\": it leaves the folder it is created in";
      continue;
    }
    if (part == ".") continue;
    if (std::string why = PartProblem(part); !why.empty()) return why;
    ++depth;
  }
  return "";
}

std::string WindowsNameKey(std::string_view name) {
  std::vector<std::string> kept;
  for (std::string_view part : Parts(name)) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      // A ".." with nothing kept is dropped, so "..\\a" keys as "A".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    std::string upper;
    for (char c : part) upper += Upper(c);
    kept.push_back(std::move(upper));
  }
  std::string key;
  // Parts are joined with "\\"; for example, "a/./b" gives "A\\B".
  for (const std::string& part : kept) key += (key.empty() ? "" : "\\") + part;
  return key;
}

}  // namespace orvel
