/*
 * Reads an entry only after FindEntry finds it, clearing the archive's error flag first so that
 * verified reflects this read alone.
 */
#include "setup/payload.h"

#include "archive/resfile.h"

namespace orvel::setup {

std::optional<EntryBytes> ReadPayloadEntry(TResFile& archive, std::string_view name) {
  if (!archive.FindEntry(name)) return std::nullopt;
  EntryBytes entry;
  archive.error = false;
  entry.data = archive.ReadEntry(name, true, &entry.size);
  if (!entry.data) return std::nullopt;
  entry.verified = !archive.error;
  return entry;
}

}  // namespace orvel::setup
