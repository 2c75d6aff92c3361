// Finds, among the entries a build has appended, one whose stored bytes are
// exactly those of an entry about to be appended, so that equal files are
// stored once and the second gets a record naming the first one's bytes.
//
// Candidates are the entries of the same size, CRC and flags; their stored
// bytes are then compared with the new entry's, byte for byte, in the
// archive's file. Equal stored bytes with equal flags decode to equal bytes,
// and the comparison settles what a CRC cannot: two files of one size and
// CRC but different bytes stay two copies. Packing depends on the bytes
// alone, so equal files pack to equal stored bytes whatever thread packed
// them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "archive/resfile.h"

namespace orvel {

class EqualEntries {
 public:
  explicit EqualEntries(TResFile& archive) : archive_(archive) {}

  // The name of an entry remembered so far whose stored bytes are exactly
  // packed's, or null. Empty stored bytes are never shared: there is
  // nothing to save.
  const std::string* Find(const TPackedEntry& packed);
  // Makes an appended entry a candidate for later ones.
  void Remember(const TResEntry& entry);

 private:
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // size, CRC, flags
  TResFile& archive_;
  std::multimap<Key, std::string> names_;
};

}  // namespace orvel
