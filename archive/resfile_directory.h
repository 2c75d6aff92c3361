// TResDirectory: an archive's directory in memory.
//
// The records in ascending byte order of their names, which is the order in
// which std::string compares them and in which directories are written and
// listed. A sorted vector of records rather than a tree: lookups are a
// binary search, and the setup program, which only reads, links no tree
// code. Every record lives at an address of its own, so a pointer to one
// stays valid while others are added or removed.
//
// The walk (First, Next) keeps its place at the record Next hands out, as an
// iterator into a std::map would: a record added in front of that record is
// not met, one added behind it is; removing the record at the place moves
// the place on to the one behind. So the record just handed out may be
// removed during a walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One directory record. Records belong to the archive; a pointer handed out
// stays valid until its entry is removed or the archive destroyed (adding
// under the same name updates the record in place).
struct TResEntry {
  std::string name;               // any bytes but zero, compared as unsigned bytes
  std::uint32_t offset = 0;       // from the payload start
  std::uint32_t packedSize = 0;   // stored bytes
  std::uint32_t size = 0;         // bytes after unpacking
  std::uint32_t crc = 0;          // archive CRC-32 of the unpacked bytes
  std::uint32_t time = 0;         // Unix time; not interpreted
  std::uint32_t flags = 0;        // RES_* (other bits are ignored)
};

class TResDirectory {
 public:
  std::size_t Count() const { return entries_.size(); }
  // The record at position k in name order; k < Count().
  TResEntry& At(std::size_t k) const { return *entries_[k]; }
  // Null when there is no record under name.
  TResEntry* Find(std::string_view name) const;
  // The record under name; a new one, with only its name set, when there
  // was none.
  TResEntry& Enter(std::string_view name);
  // Forgets the record under name; false when there was none.
  bool Remove(std::string_view name);

  // Loading records as a file lists them, in any order: Append gives a new,
  // empty record at the end for each; Order() then sorts them by name, a
  // later record of a name replacing the earlier ones, and puts the walk at
  // the end. Until then lookups and the walk do not work.
  TResEntry& Append();
  void Order();

  // The first record in name order, null when there is none; Next then
  // hands out the others in order, null after the last.
  TResEntry* First();
  TResEntry* Next();

 private:
  // Position of the first record whose name is not below name.
  std::size_t LowerBound(std::string_view name) const;

  std::vector<std::unique_ptr<TResEntry>> entries_;
  std::size_t walk_ = 0;  // position of the record Next hands out
};
