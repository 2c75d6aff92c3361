#include "setup/verify.h"

#include <set>

#include "archive/resfile.h"
#include "setup/payload.h"

namespace orvel::setup {

std::vector<std::string> FindDamagedEntries(TResFile& archive, const std::vector<FileRecord>& files,
                                            const std::function<void(int)>& progress) {
  std::vector<std::string> damaged;
  std::set<std::string, std::less<>> checked;
  const std::size_t n = files.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& name = files[i].entryName;
    if (checked.insert(name).second && archive.FindEntry(name)) {
      auto bytes = ReadPayloadEntry(archive, name);
      if (!bytes || !bytes->verified) damaged.push_back(name);
    }
    if (progress) progress(static_cast<int>((100 * (i + 1)) / n));
  }
  return damaged;
}

}  // namespace orvel::setup
