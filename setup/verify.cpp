#include "setup/verify.h"

#include "archive/resfile.h"
#include "runtime/name_order.h"

namespace orvel::setup {

namespace {

// True for each record that is the first to name its entry.
std::vector<bool> FirstNamings(const std::vector<FileRecord>& files) {
  std::vector<NamedPosition> order(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) order[i] = {files[i].entryName, i};
  orderByName(order);
  std::vector<bool> first(files.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || order[i - 1].name != order[i].name) first[order[i].position] = true;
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
    const TResEntry* entry = first[i] ? archive.FindEntry(name) : nullptr;
    if (entry != nullptr) {
      // Only the size and CRC check counts: the bytes go nowhere, so the
      // check takes the same small memory whatever the file's size.
      TDiscardSink checked;
      archive.error = false;
      // A copy moved in, so that setup.exe carries one form of the list's
      // growing code (the installation's).
      if (!archive.ReadEntryTo(*entry, checked)) damaged.push_back(std::string(name));
    }
    if (progress) progress(static_cast<int>((100 * (i + 1)) / n));
  }
  return damaged;
}

}  // namespace orvel::setup
