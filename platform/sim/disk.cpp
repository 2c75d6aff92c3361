#include "platform/sim/disk.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/sim/machine.h"

namespace orvel::sim {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char DriveOf(const std::string& canonical) { return canonical[0]; }

std::string LastComponent(const std::string& canonical) {
  auto slash = canonical.rfind('\\');
  return slash == std::string::npos ? canonical : canonical.substr(slash + 1);
}

bool DriveKnown(const std::vector<char>& drives, char letter) {
  return std::find(drives.begin(), drives.end(), letter) != drives.end();
}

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
  explicit MemoryDisk(std::vector<char> drives) : drives_(std::move(drives)) {}

  Kind Stat(const std::string& path) override {
    if (!ParentPath(path)) return DriveKnown(drives_, DriveOf(path)) ? Kind::kFolder : Kind::kMissing;
    auto it = nodes_.find(FoldCase(path));
    if (it == nodes_.end()) return Kind::kMissing;
    return it->second.folder ? Kind::kFolder : Kind::kFile;
  }

  bool MakeFolder(const std::string& path) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) != Kind::kMissing || Stat(*parent) != Kind::kFolder) return false;
    nodes_[FoldCase(path)] = Node{LastComponent(path), true, {}};
    children_[FoldCase(*parent)][FoldCase(LastComponent(path))] = FoldCase(path);
    return true;
  }

  bool Write(const std::string& path, std::span<const std::uint8_t> bytes,
             FileWrite* out) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) == Kind::kFolder || Stat(*parent) != Kind::kFolder) return false;
    Node& node = nodes_[FoldCase(path)];
    if (node.name.empty()) node.name = LastComponent(path);
    node.folder = false;
    node.bytes.assign(bytes.begin(), bytes.end());
    children_[FoldCase(*parent)][FoldCase(node.name)] = FoldCase(path);
    if (out) out->bytes = node.bytes;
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

  std::optional<std::vector<std::uint8_t>> Read(const std::string& path) override {
    auto it = nodes_.find(FoldCase(path));
    if (it == nodes_.end() || it->second.folder) return std::nullopt;
    return it->second.bytes;
  }

 private:
  struct Node {
    std::string name;
    bool folder = false;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<char> drives_;
  std::map<std::string, Node> nodes_;
  std::map<std::string, std::map<std::string, std::string>> children_;
};

// Drives below a host folder. The host is the truth: what exists there from
// an earlier run counts as existing. Names are matched without regard to case
// so that "C:\windows" and "C:\Windows" are one folder, as on Windows.
class HostDisk final : public Disk {
 public:
  HostDisk(std::vector<char> drives, std::filesystem::path root,
           std::function<std::string(const std::string&)> hostName)
      : drives_(std::move(drives)), root_(std::move(root)), hostName_(std::move(hostName)) {
    std::error_code ec;
    for (char d : drives_) std::filesystem::create_directories(root_ / std::string(1, d), ec);
  }

  Kind Stat(const std::string& path) override {
    auto host = HostPath(path);
    if (!host) return Kind::kMissing;
    std::error_code ec;
    auto status = std::filesystem::status(*host, ec);
    if (ec || !std::filesystem::exists(status)) return Kind::kMissing;
    return std::filesystem::is_directory(status) ? Kind::kFolder : Kind::kFile;
  }

  bool MakeFolder(const std::string& path) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) != Kind::kMissing || Stat(*parent) != Kind::kFolder) return false;
    std::error_code ec;
    return std::filesystem::create_directory(*HostPath(path), ec) && !ec;
  }

  bool Write(const std::string& path, std::span<const std::uint8_t> bytes,
             FileWrite* out) override {
    auto parent = ParentPath(path);
    if (!parent || Stat(path) == Kind::kFolder || Stat(*parent) != Kind::kFolder) return false;
    auto host = *HostPath(path);
    std::ofstream file(host, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) return false;
    if (out) out->hostPath = host;
    return true;
  }

  std::vector<platform::FolderEntry> List(const std::string& path) override {
    if (Stat(path) != Kind::kFolder) return {};
    std::vector<platform::FolderEntry> entries;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*HostPath(path), ec))
      entries.push_back({entry.path().filename().string(), entry.is_directory()});
    return WithDots(path, std::move(entries));
  }

  std::optional<std::vector<std::uint8_t>> Read(const std::string& path) override {
    if (Stat(path) != Kind::kFile) return std::nullopt;
    std::ifstream file(*HostPath(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
  }

 private:
  std::optional<std::filesystem::path> HostPath(const std::string& canonical) const {
    if (!DriveKnown(drives_, DriveOf(canonical))) return std::nullopt;
    std::filesystem::path host = root_ / std::string(1, DriveOf(canonical));
    for (const std::string& part : SplitComponents(std::string_view(canonical).substr(2)))
      host = Child(host, hostName_ ? hostName_(part) : part);
    return host;
  }

  // The existing entry of folder whose name matches name without regard to
  // case, else folder / name.
  static std::filesystem::path Child(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path exact = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(exact, ec)) return exact;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (FoldCase(entry.path().filename().string()) == FoldCase(name)) return entry.path();
    return exact;
  }

  std::vector<char> drives_;
  std::filesystem::path root_;
  std::function<std::string(const std::string&)> hostName_;
};

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

std::optional<std::string> CanonicalPath(std::string_view path, std::string_view current) {
  std::string base;
  std::string_view rest = path;
  if (HasDrive(path)) {
    base = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
    rest = path.substr(2);
  } else if (!path.empty() && HasDrive(current)) {
    // "\X" is rooted on the current drive; "X" continues the current folder.
    base = IsSeparator(path[0]) ? std::string(current.substr(0, 2)) : std::string(current);
  } else {
    return std::nullopt;
  }
  std::vector<std::string> parts = SplitComponents(base.substr(2));
  for (std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string canonical = base.substr(0, 2);
  for (const std::string& part : parts) canonical += "\\" + part;
  return canonical;
}

std::optional<std::string> ParentPath(const std::string& canonical) {
  auto slash = canonical.rfind('\\');
  if (slash == std::string::npos) return std::nullopt;
  return canonical.substr(0, slash);
}

std::unique_ptr<Disk> MakeMemoryDisk(std::vector<char> drives) {
  return std::make_unique<MemoryDisk>(std::move(drives));
}

std::unique_ptr<Disk> MakeHostDisk(std::vector<char> drives, std::filesystem::path root,
                                   std::function<std::string(const std::string&)> hostName) {
  return std::make_unique<HostDisk>(std::move(drives), std::move(root), std::move(hostName));
}

}  // namespace orvel::sim
