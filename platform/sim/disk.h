// The simulated machine's drives: in memory, or mapped below a host folder.
//
// Paths given to a Disk are canonical (see CanonicalPath): "C:" for a drive's
// root, "C:\Program Files\Product" below it, no trailing separator, letter
// case as the caller wrote it. Names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvel::sim {

struct FileWrite;

// ASCII upper case: how the simulated file system and registry compare names.
std::string FoldCase(std::string_view text);

// Hashing and equality that ignore ASCII case, for names and paths used as
// keys without making folded copies of them.
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The absolute canonical form of a Windows path, resolved against current
// (itself canonical) when it has no drive: separators "\" or "/", empty and
// "." components dropped, ".." going up, the drive letter upper case. Nothing
// for an empty path or one that has no drive to resolve against.
std::optional<std::string> CanonicalPath(std::string_view path, std::string_view current);

// The canonical parent ("C:\A" -> "C:"), or nothing for a drive's root.
std::optional<std::string> ParentPath(const std::string& canonical);

class Disk {
 public:
  enum class Kind { kMissing, kFile, kFolder };
  virtual ~Disk() = default;
  virtual Kind Stat(const std::string& path) = 0;
  // Creates a folder whose parent exists; false when it exists or cannot be made.
  virtual bool MakeFolder(const std::string& path) = 0;
  // Creates or truncates a file in an existing folder and writes the bytes.
  // On success fills out->bytes (memory) or out->hostPath (host).
  virtual bool Write(const std::string& path, std::span<const std::uint8_t> bytes,
                     FileWrite* out) = 0;
  // Removes a file or an empty folder; false when it is missing or a folder
  // that holds entries.
  virtual bool Remove(const std::string& path) = 0;
  // Renames a file within its drive; false when from is no file or to exists.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // "." and ".." (below a root) and then the entries, in upper-case name order.
  virtual std::vector<platform::FolderEntry> List(const std::string& path) = 0;
  virtual std::optional<std::vector<std::uint8_t>> Read(const std::string& path) = 0;
};

// How names below a host root are stored: toHost converts a name from the
// machine's code page to the host's file-name encoding, fromHost back. Either
// may be empty (names pass unchanged).
struct HostNames {
  std::function<std::string(const std::string&)> toHost;
  std::function<std::string(const std::string&)> fromHost;
};

// drives: the letters that exist.
std::unique_ptr<Disk> MakeMemoryDisk(std::vector<char> drives);
// Drive X lives in root/X (created on demand).
std::unique_ptr<Disk> MakeHostDisk(std::vector<char> drives, std::filesystem::path root,
                                   HostNames names);

}  // namespace orvel::sim
