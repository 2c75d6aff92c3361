#include "setup/verify.h"

#include <cstdlib>

#include "archive/resfile.h"
#include "setup/payload.h"

namespace orvel::setup {

namespace {

// Record indices ordered by entry name, then by index. The C library's qsort
// keeps setup.exe free of a tree or sort of its own; the index makes the order
// total, so equal names keep their record order.
struct NamedRecord {
  const std::string* name;
  std::size_t index;
};

int CompareNamedRecords(const void* left, const void* right) {
  const auto& a = *static_cast<const NamedRecord*>(left);
  const auto& b = *static_cast<const NamedRecord*>(right);
  if (const int order = a.name->compare(*b.name); order != 0) return order;
  return a.index < b.index ? -1 : (a.index > b.index ? 1 : 0);
}

// True for each record that is the first to name its entry.
std::vector<bool> FirstNamings(const std::vector<FileRecord>& files) {
  std::vector<NamedRecord> order(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) order[i] = {&files[i].entryName, i};
  if (!order.empty()) std::qsort(order.data(), order.size(), sizeof(NamedRecord), CompareNamedRecords);
  std::vector<bool> first(files.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || *order[i - 1].name != *order[i].name) first[order[i].index] = true;
  return first;
}

}  // namespace

std::vector<std::string> FindDamagedEntries(TResFile& archive, const std::vector<FileRecord>& files,
                                            const std::function<void(int)>& progress) {
  std::vector<std::string> damaged;
  const std::vector<bool> first = FirstNamings(files);
  const std::size_t n = files.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& name = files[i].entryName;
    if (first[i] && archive.FindEntry(name)) {
      auto bytes = ReadPayloadEntry(archive, name);
      // A copy moved in, so that setup.exe carries one form of the list's
      // growing code (the installation's).
      if (!bytes || !bytes->verified) damaged.push_back(std::string(name));
    }
    if (progress) progress(static_cast<int>((100 * (i + 1)) / n));
  }
  return damaged;
}

}  // namespace orvel::setup
