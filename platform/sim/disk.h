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

// FNV-1a over a file's bytes, fed in pieces: what a snapshot compares files
// by, kept up to date as a file is written.
struct FileDigest {
  std::uint64_t size = 0;
  std::uint64_t hash = 14695981039346656037ull;
  void Add(std::span<const std::uint8_t> bytes) {
    size += bytes.size();
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  }
};

// A file being written on a disk. Destroying it closes it when Close was not
// called.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Appends the bytes; false when they could not all be written.
  virtual bool Append(std::span<const std::uint8_t> bytes) = 0;
  // Closes the file; true when it closed without error. On success fills
  // out->bytes (memory, when the disk keeps contents) or out->hostPath (host).
  virtual bool Close(FileWrite* out) = 0;
};

class Disk {
 public:
  enum class Kind { kMissing, kFile, kFolder };
  virtual ~Disk() = default;
  virtual Kind Stat(const std::string& path) = 0;
  // Creates a folder whose parent exists; false when it exists or cannot be made.
  virtual bool MakeFolder(const std::string& path) = 0;
  // Creates or truncates a file in an existing folder, ready for its bytes;
  // null when it cannot be made there (no such folder, a folder of that name).
  virtual std::unique_ptr<DiskFile> Create(const std::string& path) = 0;
  // Create, all bytes and Close in one.
  bool Write(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto file = Create(path);
    return file && file->Append(bytes) && file->Close(nullptr);
  }
  // Removes a file or an empty folder; false when it is missing or a folder
  // that holds entries.
  virtual bool Remove(const std::string& path) = 0;
  // Renames a file within its drive; false when from is no file or to exists.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // "." and ".." (below a root) and then the entries, in upper-case name order.
  virtual std::vector<platform::FolderEntry> List(const std::string& path) = 0;
  // A file's bytes; nothing for a missing file, or when the disk does not
  // keep contents.
  virtual std::optional<std::vector<std::uint8_t>> Read(const std::string& path) = 0;
  // A file's size and digest; nothing for a missing file. Needs no more
  // memory than a small buffer, whatever the file's size.
  virtual std::optional<FileDigest> Digest(const std::string& path) = 0;
};

// How names below a host root are stored: toHost converts a name from the
// machine's code page to the host's file-name encoding, fromHost back. Either
// may be empty (names pass unchanged).
struct HostNames {
  std::function<std::string(const std::string&)> toHost;
  std::function<std::string(const std::string&)> fromHost;
};

// drives: the letters that exist. Without keepContents a file keeps its
// size and digest only, so that the disk's memory does not grow with the
// bytes written.
std::unique_ptr<Disk> MakeMemoryDisk(std::vector<char> drives, bool keepContents = true);
// Drive X lives in root/X (created on demand).
std::unique_ptr<Disk> MakeHostDisk(std::vector<char> drives, std::filesystem::path root,
                                   HostNames names);

}  // namespace orvel::sim
