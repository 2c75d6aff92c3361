/*
 * Gives the checks one view of a product, whether a folder on disk or the payload behind a built
 * setup, through Product's reading, listing and locating calls. Each constructor probes its source
 * at once. On failure it stores a problem text instead of throwing and leaves the catalogue list
 * empty. The folder form reads files from disk and resolves file records through FolderSourcePath,
 * honouring a record's Source. The setup form reads entries out of the archive and ignores Source.
 * Both fix their catalogue list at construction, while Read and Locate look at the source anew on
 * each call.
 */
#include "tools/orvel/product.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/resfile.h"

namespace fs = std::filesystem;

namespace orvel {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class FolderProduct final : public Product {
 public:
  // The directory test comes first so that a missing path and a plain file get different messages.
  // Only regular files whose names end in .clg count as catalogues, and std::sort puts them in
  // byte order.
  explicit FolderProduct(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
      problem_ = fs::exists(folder_, ec) ? "not a folder" : "no such folder";
      return;
    }
    fs::directory_iterator it(folder_, ec);
    if (ec) {
      problem_ = "cannot read the folder: " + ec.message();
      return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (EndsWith(name, ".clg") && it->is_regular_file(ec)) catalogues_.push_back(name);
    }
    std::sort(catalogues_.begin(), catalogues_.end());
  }

  const std::string& Label() const override { return folder_; }
  std::string Where(const std::string& entryName) const override {
    return (fs::path(folder_) / entryName).string();
  }
  std::optional<std::string> Read(const std::string& entryName) const override {
    std::ifstream in(fs::path(folder_) / entryName, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
  }
  std::vector<std::string> Catalogues() const override { return catalogues_; }
  PayloadItem Locate(const std::string& entryName, const std::string& source) const override {
    PayloadItem item;
    item.entryName = entryName;
    item.sourcePath = FolderSourcePath(folder_, entryName, source);
    std::error_code ec;
    const fs::file_status status = fs::status(item.sourcePath, ec);
    // Probes existence, then kind, then whether the file opens, so each file gets the first
    // problem found. Opening and closing the file only tests that it is readable, and the size is
    // read only when all three tests pass.
    if (!fs::exists(status)) {
      item.problem = "no such file";
    } else if (!fs::is_regular_file(status)) {
      item.problem = "not a regular file";
    } else if (std::FILE* f = std::fopen(item.sourcePath.c_str(), "rb"); f == nullptr) {
      item.problem = std::string("cannot be read: ") + std::strerror(errno);
    } else {
      std::fclose(f);
      item.size = fs::file_size(item.sourcePath, ec);
    }
    return item;
  }
  std::string Problem() const override { return problem_; }

 private:
  std::string folder_;
  std::vector<std::string> catalogues_;
  std::string problem_;
};

class SetupProduct final : public Product {
 public:
  // archive_ is built in the initializer list, before the body's existence and open tests, so
  // those tests only choose which problem to report. An error flag still set after both tests pass
  // counts as damage.
  explicit SetupProduct(std::string path) : path_(std::move(path)), archive_(path_, false) {
    std::error_code ec;
    if (!fs::exists(path_, ec)) {
      problem_ = "no such file";
    } else if (std::FILE* f = std::fopen(path_.c_str(), "rb"); f == nullptr) {
      problem_ = std::string("cannot open: ") + std::strerror(errno);
    } else if (std::fclose(f), archive_.error) {
      problem_ = "holds no readable payload";
      damaged_ = true;
    } else {
      for (TResEntry* e = archive_.FirstEntry(); e != nullptr; e = archive_.NextEntry()) {
        if (EndsWith(e->name, ".clg")) catalogues_.push_back(e->name);
      }
    }
  }

  const std::string& Label() const override { return path_; }
  std::string Where(const std::string& entryName) const override { return path_ + ":" + entryName; }
  std::optional<std::string> Read(const std::string& entryName) const override {
    if (archive_.FindEntry(entryName) == nullptr) return std::nullopt;
    std::uint32_t size = 0;
    // Clears any flag a previous read left, so each read is judged on its own. archive_ is mutable
    // because Read is const yet changes this state.
    archive_.error = false;
    auto bytes = archive_.ReadEntry(entryName, true, &size);
    if (!bytes || archive_.error) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
  }
  std::vector<std::string> Catalogues() const override { return catalogues_; }
  PayloadItem Locate(const std::string& entryName, const std::string&) const override {
    PayloadItem item;
    item.entryName = entryName;
    if (const TResEntry* e = archive_.FindEntry(entryName)) {
      item.size = e->size;
    } else {
      item.problem = "no such entry in the payload";
    }
    return item;
  }
  std::string Problem() const override { return problem_; }
  bool ProblemIsDamage() const override { return damaged_; }

 private:
  std::string path_;
  mutable TResFile archive_;
  std::vector<std::string> catalogues_;
  std::string problem_;
  bool damaged_ = false;
};

}  // namespace

std::string FolderSourcePath(const std::string& folder, const std::string& entryName,
                             const std::string& source) {
  // Source takes the place of the entry name. Backslashes become slashes, and an absolute path is
  // kept as it is, while any other path is joined to the folder: folder P, entry bin\a.dll and no
  // Source give P/bin/a.dll.
  std::string relative = source.empty() ? entryName : source;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const fs::path path(relative);
  return path.is_absolute() ? path.string() : (fs::path(folder) / path).string();
}

std::unique_ptr<Product> OpenFolderProduct(const std::string& folder) {
  return std::make_unique<FolderProduct>(folder);
}

std::unique_ptr<Product> OpenSetupProduct(const std::string& setupPath) {
  return std::make_unique<SetupProduct>(setupPath);
}

}  // namespace orvel
