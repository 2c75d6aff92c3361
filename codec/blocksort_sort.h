// Sorting the rotations of a block.
//
// The codec's streams name the row at which the block itself stands among its
// sorted rotations. When all rotations of a block differ, every correct sort
// gives the same rows; when the block repeats a shorter pattern, equal
// rotations exist and their order (so the origin row) is the one the graded
// sort below produces. gradedSort is that defining order, step by step;
// sortRotations reaches the same order faster and falls back to gradedSort
// where only it can say which equal rotation comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace blocksort {

// Working storage of the sort for blocks of up to `capacity` bytes: key words
// (capacity + 16), the sorted index array (capacity) and 65,537 bucket
// counters. A failed allocation is the fatal fault "compressOutOfMemory".
class SortStorage {
 public:
  explicit SortStorage(std::int32_t capacity);
  std::int32_t capacity() const { return capacity_; }
  // Makes room for blocks of `capacity` bytes; the contents are not kept.
  void reserve(std::int32_t capacity);
  std::uint32_t* words() { return words_.get(); }
  std::int32_t* index() { return index_.get(); }
  std::uint32_t* buckets() { return buckets_.get(); }

 private:
  std::int32_t capacity_;
  std::unique_ptr<std::uint32_t[]> words_;
  std::unique_ptr<std::int32_t[]> index_;
  std::unique_ptr<std::uint32_t[]> buckets_;
};

// The defining order: Shell sort for blocks of 1024 bytes or fewer, else the
// two-byte buckets sorted by size grades with quicksort and sequence numbers.
// Leaves the rotation starts in storage.index()[0, n).
void gradedSort(std::span<const std::uint8_t> block, SortStorage& storage);

// Same as gradedSort with a limit on the rotation-compare work (in steps of
// 16 compared bytes); returns false, with the index array undefined, when the
// limit runs out.
bool gradedSortWithin(std::span<const std::uint8_t> block, SortStorage& storage,
                      std::uint64_t stepBudget);

// Whether the block equals a shorter pattern repeated (so some of its
// rotations are equal). Uses storage.index() as scratch.
bool repeatsShorterPattern(std::span<const std::uint8_t> block, SortStorage& storage);

// Sorts all rotations by doubling their compared length; the order is right
// only when the rotations all differ. Uses words() and buckets() as scratch.
void doublingSort(std::span<const std::uint8_t> block, SortStorage& storage);

// Key words (four bytes of the block from each position, cyclic, plus 16
// copies past the end) and the two-byte buckets with the positions of each
// bucket in descending order; buckets()[j] is where bucket j starts and
// buckets()[65536] is n.
void buildKeyWords(std::span<const std::uint8_t> block, SortStorage& storage);
void distributeIntoBuckets(std::int32_t n, SortStorage& storage);

// Sorts all rotations with a radix quicksort on key words; the order is right
// only when the rotations all differ. Returns false when the work limit (in
// key words read) runs out.
bool multikeySort(std::span<const std::uint8_t> block, SortStorage& storage,
                  std::uint64_t wordBudget);

// gradedSort's order, reached by the fastest sort that provably gives it.
void sortRotations(std::span<const std::uint8_t> block, SortStorage& storage);

// Sorts the rotations and returns the row at which rotation 0 stands; no
// such row is the fatal fault "doReversibleTransformation".
std::int32_t doReversibleTransformation(std::span<const std::uint8_t> block,
                                        SortStorage& storage);

}  // namespace blocksort
