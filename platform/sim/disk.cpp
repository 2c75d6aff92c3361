/*
 * Implements the two Disk kinds, one held in memory and one mapped onto host folders, together
 * with the path and case-folding helpers they share. MemoryDisk keeps one node per path in a map
 * keyed by the folded path. A second map, from each folder to its children, answers List and the
 * test for an empty folder. HostDisk maps drive X to root/X and caches a Folder for each canonical
 * folder path. Each Folder is filled from the host the first time it is looked into, and is then
 * kept up to date by this disk's own calls. FindFolder and Lookup call each other to walk from a
 * drive's root down to any path. CanonicalPath produces the paths that both disks expect.
 */
#include "platform/sim/disk.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/sim/machine.h"

namespace orvel::sim {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only the prefix is checked, so "c:x" counts as having a drive as well as "C:\x".
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Requires a non-empty canonical path, whose first character is the drive letter.
char DriveOf(const std::string& canonical) { return canonical[0]; }

// "C:\A\b.txt" gives "b.txt"; a root such as "C:" has no separator and is returned whole.
std::string LastComponent(const std::string& canonical) {
  auto slash = canonical.rfind('\\');
  return slash == std::string::npos ? canonical : canonical.substr(slash + 1);
}

// The letter is compared exactly; CanonicalPath upper-cases it, so the drives list is matched
// against upper-case letters.
bool DriveKnown(const std::vector<char>& drives, char letter) {
  return std::find(drives.begin(), drives.end(), letter) != drives.end();
}

// Both disks list through here, so entries come out sorted by folded name whatever order their
// maps hold. "C:" gets no dots, while "C:\A" starts with "." and "..".
std::vector<platform::FolderEntry> WithDots(const std::string& path,
                                            std::vector<platform::FolderEntry> entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return FoldCase(a.name) < FoldCase(b.name);
  });
  if (!ParentPath(path)) return entries;  // a root lists no dots
  std::vector<platform::FolderEntry> all{{".", true}, {"..", true}};
  all.insert(all.end(), entries.begin(), entries.end());
  return all;
}

// Drives held in memory: one node per folder or file, keyed by folded path.
class MemoryDisk final : public Disk {
 public:
  MemoryDisk(std::vector<char> drives, bool keepContents)
      : drives_(std::move(drives)), keepContents_(keepContents) {}

  // Roots have no node: a drive exists exactly when its letter is in drives_.
  Kind Stat(const std::string& path) override {
    if (!ParentPath(path)) return DriveKnown(drives_, DriveOf(path)) ? Kind::kFolder : Kind::kMissing;
    auto it = nodes_.find(FoldCase(path));
    if (it == nodes_.end()) return Kind::kMissing;
    return it->second.folder ? Kind::kFolder : Kind::kFile;
  }

  // The folder is entered in both maps. The child is keyed by its folded name, so "Data" and
  // "DATA" are the same child.
  bool MakeFolder(const std::string& path) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) != Kind::kMissing || Stat(*parent) != Kind::kFolder) return false;
    nodes_[FoldCase(path)] = Node{LastComponent(path), true, {}, {}};
    children_[FoldCase(*parent)][FoldCase(LastComponent(path))] = FoldCase(path);
    return true;
  }

  std::unique_ptr<DiskFile> Create(const std::string& path) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) == Kind::kFolder || Stat(*parent) != Kind::kFolder) return nullptr;
    // operator[] makes an empty node when the path is new; an empty name marks that case. An
    // existing file keeps the spelling it was first created with.
    Node& node = nodes_[FoldCase(path)];
    if (node.name.empty()) node.name = LastComponent(path);
    node.folder = false;
    node.bytes.clear();
    // Truncating also gives back the old contents' memory and restarts the digest, so the file
    // starts empty.
    node.bytes.shrink_to_fit();
    node.digest = {};
    children_[FoldCase(*parent)][FoldCase(node.name)] = FoldCase(path);
    return std::make_unique<File>(*this, FoldCase(path));
  }

  bool Remove(const std::string& path) override {
    auto parent = ParentPath(path);
    auto it = nodes_.find(FoldCase(path));
    if (!parent || it == nodes_.end()) return false;
    // This inserts an empty child map for a file, but the next line erases that key either way.
    if (it->second.folder && !children_[it->first].empty()) return false;
    children_.erase(it->first);
    // The parent's child map is keyed by the folded stored name, so a node created as "Readme" is
    // found there however the caller spelled the path.
    children_[FoldCase(*parent)].erase(FoldCase(it->second.name));
    nodes_.erase(it);
    return true;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    auto parent = ParentPath(to);
    if (Stat(from) != Kind::kFile || !parent || Stat(to) != Kind::kMissing ||
        Stat(*parent) != Kind::kFolder || DriveOf(from) != DriveOf(to))
      return false;
    // The Stat checks above make sure the node exists before it is moved out of the map. A File
    // still open under the old key then finds nothing and refuses further bytes.
    Node node = std::move(nodes_[FoldCase(from)]);
    nodes_.erase(FoldCase(from));
    children_[FoldCase(*ParentPath(from))].erase(FoldCase(LastComponent(from)));
    node.name = LastComponent(to);
    children_[FoldCase(*parent)][FoldCase(node.name)] = FoldCase(to);
    nodes_[FoldCase(to)] = std::move(node);
    return true;
  }

  std::vector<platform::FolderEntry> List(const std::string& path) override {
    if (Stat(path) != Kind::kFolder) return {};
    std::vector<platform::FolderEntry> entries;
    for (const auto& [name, key] : children_[FoldCase(path)]) {
      const Node& node = nodes_.at(key);
      entries.push_back({node.name, node.folder});
    }
    return WithDots(path, std::move(entries));
  }

  // Returns a copy of the contents. When contents are not kept, every path gives nothing, even for
  // a file that exists.
  std::optional<std::vector<std::uint8_t>> Read(const std::string& path) override {
    auto it = nodes_.find(FoldCase(path));
    if (it == nodes_.end() || it->second.folder || !keepContents_) return std::nullopt;
    return it->second.bytes;
  }

  // The digest is kept by Append whether or not the bytes are kept, so it works for both settings
  // of keepContents.
  std::optional<FileDigest> Digest(const std::string& path) override {
    auto it = nodes_.find(FoldCase(path));
    if (it == nodes_.end() || it->second.folder) return std::nullopt;
    return it->second.digest;
  }

 private:
  struct Node {
    std::string name;
    bool folder = false;
    std::vector<std::uint8_t> bytes;  // empty unless the disk keeps contents
    FileDigest digest;
  };

  // Finds its node anew for each piece, so that a file renamed or removed
  // while it is written takes no more bytes.
  class File final : public DiskFile {
   public:
    File(MemoryDisk& disk, std::string key) : disk_(disk), key_(std::move(key)) {}
    // The digest is always updated, but the bytes are kept only when the disk keeps contents. The
    // call returns false once the node is gone or has become a folder.
    bool Append(std::span<const std::uint8_t> bytes) override {
      auto it = disk_.nodes_.find(key_);
      if (it == disk_.nodes_.end() || it->second.folder) return false;
      it->second.digest.Add(bytes);
      if (disk_.keepContents_) it->second.bytes.insert(it->second.bytes.end(), bytes.begin(), bytes.end());
      return true;
    }
    // Memory needs no flush. The copy into out is empty when contents are not kept.
    bool Close(FileWrite* out) override {
      auto it = disk_.nodes_.find(key_);
      if (it == disk_.nodes_.end()) return false;
      if (out) out->bytes = it->second.bytes;
      return true;
    }

   private:
    MemoryDisk& disk_;
    std::string key_;
  };

  std::vector<char> drives_;
  bool keepContents_;
  // Keyed by FoldCase of the full path; drive roots have no entry.
  std::map<std::string, Node> nodes_;
  // Folded folder path, then folded child name, then the folded child path (the key into nodes_).
  std::map<std::string, std::map<std::string, std::string>> children_;
};

// Drives below a host folder. The host is the truth: what exists there from
// an earlier run counts as existing. Names are matched without regard to case
// so that "C:\windows" and "C:\Windows" are one folder, as on Windows. Each
// folder is listed from the host once and then kept up to date here, since
// the machine is the only writer below its root while it runs; so a path
// costs no system calls beyond the transfer itself.
class HostDisk final : public Disk {
 public:
  // Errors, such as a folder that already exists, are swallowed in ec; a drive whose folder could
  // not be made shows up later when FindFolder fails.
  HostDisk(std::vector<char> drives, std::filesystem::path root, HostNames names)
      : drives_(std::move(drives)), root_(std::move(root)), names_(std::move(names)) {
    std::error_code ec;
    for (char d : drives_) std::filesystem::create_directories(root_ / std::string(1, d), ec);
  }

  Kind Stat(const std::string& path) override {
    auto parent = ParentPath(path);
    // A root's existence comes from FindFolder, which checks the drive list. Any other path is
    // looked up in its parent's entries, and the parent is listed from the host on first use.
    if (!parent) return FindFolder(path) ? Kind::kFolder : Kind::kMissing;
    const Entry* entry = Lookup(*parent, LastComponent(path));
    if (!entry) return Kind::kMissing;
    return entry->folder ? Kind::kFolder : Kind::kFile;
  }

  bool MakeFolder(const std::string& path) override {
    auto parent = ParentPath(path);
    Folder* folder = parent ? FindFolder(*parent) : nullptr;
    const std::string name = LastComponent(path);
    if (!folder || Lookup(*parent, name)) return false;
    const std::string hostName = ToHost(name);
    std::error_code ec;
    // create_directory returns false when the folder already exists. The cache is changed only
    // after the host agrees.
    if (!std::filesystem::create_directory(folder->host / hostName, ec) || ec) return false;
    folder->entries[name] = Entry{name, hostName, true};
    return true;
  }

  std::unique_ptr<DiskFile> Create(const std::string& path) override {
    auto parent = ParentPath(path);
    Folder* folder = parent ? FindFolder(*parent) : nullptr;
    if (!folder) return nullptr;
    const std::string name = LastComponent(path);
    const Entry* existing = Lookup(*parent, name);
    if (existing && existing->folder) return nullptr;
    // Reusing the stored host name makes the "wb" open truncate the very file the host already
    // has. A name that differs only in case does not create a second file.
    const std::string hostName = existing ? existing->hostName : ToHost(name);
    std::filesystem::path host = folder->host / hostName;
    std::FILE* file = std::fopen(host.string().c_str(), "wb");
    if (!file) return nullptr;
    if (!existing) folder->entries[name] = Entry{name, hostName, false};
    return std::make_unique<File>(file, std::move(host));
  }

  bool Remove(const std::string& path) override {
    auto parent = ParentPath(path);
    Folder* folder = parent ? FindFolder(*parent) : nullptr;
    const Entry* entry = folder ? Lookup(*parent, LastComponent(path)) : nullptr;
    std::error_code ec;
    // remove fails on a non-empty host folder, which gives the "folder that holds entries"
    // refusal.
    if (!entry || !std::filesystem::remove(folder->host / entry->hostName, ec) || ec) return false;
    if (entry->folder) folders_.erase(path);
    // The name is copied first because the key would otherwise refer to the element being erased.
    folder->entries.erase(std::string(entry->name));
    return true;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    auto fromParent = ParentPath(from), toParent = ParentPath(to);
    Folder* source = fromParent ? FindFolder(*fromParent) : nullptr;
    Folder* target = toParent ? FindFolder(*toParent) : nullptr;
    const Entry* entry = source ? Lookup(*fromParent, LastComponent(from)) : nullptr;
    const std::string name = LastComponent(to);
    if (!entry || entry->folder || !target || Lookup(*toParent, name) || DriveOf(from) != DriveOf(to))
      return false;
    // The host name is made from the new name, so the new spelling is the one stored on the host.
    const std::string hostName = ToHost(name);
    std::error_code ec;
    std::filesystem::rename(source->host / entry->hostName, target->host / hostName, ec);
    if (ec) return false;
    // The entry is erased before the target insert, and nothing uses the entry pointer afterwards.
    // An insert into the same folder may rehash it.
    source->entries.erase(std::string(entry->name));
    target->entries[name] = Entry{name, hostName, false};
    return true;
  }

  std::vector<platform::FolderEntry> List(const std::string& path) override {
    Folder* folder = FindFolder(path);
    if (!folder) return {};
    Fill(*folder);
    std::vector<platform::FolderEntry> entries;
    for (const auto& [key, entry] : folder->entries) entries.push_back({entry.name, entry.folder});
    return WithDots(path, std::move(entries));
  }

  std::optional<std::vector<std::uint8_t>> Read(const std::string& path) override {
    auto parent = ParentPath(path);
    Folder* folder = parent ? FindFolder(*parent) : nullptr;
    const Entry* entry = folder ? Lookup(*parent, LastComponent(path)) : nullptr;
    if (!entry || entry->folder) return std::nullopt;
    std::ifstream file(folder->host / entry->hostName, std::ios::binary);
    // The whole file is read into memory, unlike Digest.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
  }

  std::optional<FileDigest> Digest(const std::string& path) override {
    auto parent = ParentPath(path);
    Folder* folder = parent ? FindFolder(*parent) : nullptr;
    const Entry* entry = folder ? Lookup(*parent, LastComponent(path)) : nullptr;
    if (!entry || entry->folder) return std::nullopt;
    std::ifstream file(folder->host / entry->hostName, std::ios::binary);
    FileDigest digest;
    std::vector<char> buffer(1 << 16);
    // The loop reads in 64 KiB pieces. A 100000-byte file gives a full read of 65536 bytes, then a
    // failed read with gcount 34464 that is still hashed, then gcount 0, which ends the loop.
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0)
      digest.Add({reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(file.gcount())});
    return digest;
  }

 private:
  class File final : public DiskFile {
   public:
    File(std::FILE* file, std::filesystem::path host) : file_(file), host_(std::move(host)) {}
    // Only runs fclose when Close has not already done it.
    ~File() override {
      if (file_) std::fclose(file_);
    }
    // Once Close has run, file_ is null and Append returns false.
    bool Append(std::span<const std::uint8_t> bytes) override {
      // An empty piece has no data pointer to hand to fwrite.
      return file_ && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size());
    }
    bool Close(FileWrite* out) override {
      // file_ is cleared even when fclose fails, so the destructor cannot close the stream a
      // second time.
      const bool ok = file_ && std::fclose(file_) == 0;
      file_ = nullptr;
      if (ok && out) out->hostPath = host_;
      return ok;
    }

   private:
    std::FILE* file_;
    std::filesystem::path host_;
  };

  struct Entry {
    std::string name;      // in the machine's code page
    std::string hostName;  // as the host stores it
    bool folder = false;
  };
  // listed records whether the host folder has been read into entries. Entries are keyed by
  // machine name and matched without regard to ASCII case.
  struct Folder {
    std::filesystem::path host;
    bool listed = false;
    std::unordered_map<std::string, Entry, FoldedHash, FoldedEqual> entries;
  };

  // An empty function means the name passes unchanged.
  std::string ToHost(const std::string& name) const { return names_.toHost ? names_.toHost(name) : name; }
  std::string FromHost(const std::string& name) const {
    return names_.fromHost ? names_.fromHost(name) : name;
  }

  void Fill(Folder& folder) {
    if (folder.listed) return;
    // listed is set before the host is read, so a listing error is not retried and leaves whatever
    // was read.
    folder.listed = true;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder.host, ec)) {
      const std::string hostName = item.path().filename().string();
      const std::string name = FromHost(hostName);
      // Two host names that fold to one machine name keep a single entry, whichever the iterator
      // yields first. An is_directory error counts as a file.
      folder.entries.emplace(name, Entry{name, hostName, item.is_directory(ec)});
    }
  }

  const Entry* Lookup(const std::string& folderPath, const std::string& name) {
    Folder* folder = FindFolder(folderPath);
    if (!folder) return nullptr;
    Fill(*folder);
    auto it = folder->entries.find(name);
    return it == folder->entries.end() ? nullptr : &it->second;
  }

  // The folder at a canonical path, or null when there is no such folder.
  Folder* FindFolder(const std::string& canonical) {
    // Folders are cached only once they are found to exist, so a missing path adds nothing.
    auto known = folders_.find(canonical);
    if (known != folders_.end()) return &known->second;
    auto parent = ParentPath(canonical);
    std::filesystem::path host;
    if (!parent) {
      if (!DriveKnown(drives_, DriveOf(canonical))) return nullptr;
      host = root_ / std::string(1, DriveOf(canonical));
    } else {
      // Lookup resolves the parent through FindFolder and caches each ancestor on the way. The
      // find on the next line is therefore certain to hit.
      const Entry* entry = Lookup(*parent, LastComponent(canonical));
      if (!entry || !entry->folder) return nullptr;
      host = folders_.find(*parent)->second.host / entry->hostName;
    }
    // unordered_map elements stay in place when the table rehashes, so Folder pointers handed out
    // earlier remain usable after this insert.
    Folder& folder = folders_[canonical];
    folder.host = host;
    return &folder;
  }

  std::vector<char> drives_;
  std::filesystem::path root_;
  HostNames names_;
  std::unordered_map<std::string, Folder, FoldedHash, FoldedEqual> folders_;
};

}  // namespace

namespace {
char FoldChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Letters are folded before hashing, so equal keys under FoldedEqual hash alike, as the unordered
// maps require.
std::size_t FoldedHash::operator()(std::string_view text) const {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(FoldChar(c))) * 1099511628211ull;
  return static_cast<std::size_t>(hash);  // 32-bit builds keep the low half
}

// Only ASCII letters are folded; every other byte, including code-page letters, must match
// exactly.
bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

// One pass without intermediate lists: every path of an installation passes
// here several times.
// Already canonical but for the drive letter's case: "X:" and "\\name" parts
// with no empty, "." or ".." part.
static bool LooksCanonical(std::string_view path) {
  if (!HasDrive(path)) return false;
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '/') return false;
    if (path[i] != '\\') continue;
    // This rejects a trailing separator such as "C:\A\" and an empty part such as "C:\\A".
    if (i + 1 == path.size() || path[i + 1] == '\\') return false;
    // This rejects ".", ".." and any part that begins with "..", such as "..x". That part goes the
    // slow way and comes out unchanged, since it is not "..".
    if (path[i + 1] == '.' && (i + 2 == path.size() || path[i + 2] == '\\' || path[i + 2] == '.'))
      return false;
  }
  // "C:" alone is canonical. "C:x" is not, and the slow way turns it into "C:\x".
  return path.size() == 2 || path[2] == '\\';
}

std::optional<std::string> CanonicalPath(std::string_view path, std::string_view current) {
  if (LooksCanonical(path)) {
    std::string canonical(path);
    // The fast path differs from its input only in the drive letter's case.
    canonical[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(canonical[0])));
    return canonical;
  }
  std::string canonical;
  std::string_view rest = path;
  if (HasDrive(path)) {
    canonical = {static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
    // rest keeps any leading separator, and the loop skips it, so "C:" and "C:\" both come out as
    // "C:".
    rest = path.substr(2);
  } else if (!path.empty() && HasDrive(current)) {
    // "\X" is rooted on the current drive; "X" continues the current folder.
    canonical = IsSeparator(path[0]) ? std::string(current.substr(0, 2)) : std::string(current);
  } else {
    // This is reached for an empty path, or a driveless path when current has no drive either.
    return std::nullopt;
  }
  std::size_t i = 0;
  // For "..\B/./c" with current "C:\A\X": ".." gives "C:\A", "B" gives "C:\A\B", "." is skipped
  // and "c" gives "C:\A\B\c".
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    std::size_t end = i;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      std::size_t slash = canonical.rfind('\\');
      // At a root there is no separator left, so ".." above "C:" stays at "C:".
      if (slash != std::string::npos) canonical.resize(slash);
      continue;
    }
    canonical += '\\';
    canonical += part;
  }
  return canonical;
}

// "C:\A\B" gives "C:\A", and "C:" gives nothing.
std::optional<std::string> ParentPath(const std::string& canonical) {
  auto slash = canonical.rfind('\\');
  if (slash == std::string::npos) return std::nullopt;
  return canonical.substr(0, slash);
}

std::unique_ptr<Disk> MakeMemoryDisk(std::vector<char> drives, bool keepContents) {
  return std::make_unique<MemoryDisk>(std::move(drives), keepContents);
}

std::unique_ptr<Disk> MakeHostDisk(std::vector<char> drives, std::filesystem::path root,
                                   HostNames names) {
  return std::make_unique<HostDisk>(std::move(drives), std::move(root), std::move(names));
}

}  // namespace orvel::sim
