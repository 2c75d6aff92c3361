/*
 * Groups remembered entries by size, CRC and storage flags in a multimap, then confirms a
 * candidate by comparing its stored bytes in the archive; Find can only return names that Remember
 * was given.
 */
#include "tools/orvel/equal_entries.h"

namespace orvel {

namespace {

constexpr std::uint32_t kStoredFlags = RES_COMPRESSED | RES_USERFLAG | RES_BLOCKSORT;

}  // namespace

const std::string* EqualEntries::Find(const TPackedEntry& packed) {
  if (packed.bytes.empty()) return nullptr;
  auto [from, to] = names_.equal_range({packed.size, packed.crc, packed.flags & kStoredFlags});
  for (auto it = from; it != to; ++it) {
    // The key is checked again against the archive's current record before the costlier byte
    // comparison.
    const TResEntry* entry = archive_.FindEntry(it->second);
    const bool sameKey = entry != nullptr && entry->size == packed.size && entry->crc == packed.crc &&
                         (entry->flags & kStoredFlags) == (packed.flags & kStoredFlags);
    if (sameKey && archive_.StoredBytesEqual(*entry, packed.bytes)) return &it->second;
  }
  return nullptr;
}

void EqualEntries::Remember(const TResEntry& entry) {
  if (entry.packedSize == 0) return;
  names_.emplace(Key{entry.size, entry.crc, entry.flags & kStoredFlags}, entry.name);
}

}  // namespace orvel
