// Sorting the rotations of a block.
//
// The codec's streams name the row at which the block itself stands among its
// sorted rotations. When all rotations of a block differ, every correct sort
// gives the same rows; when the block repeats a shorter pattern, equal
// rotations exist and their order (so the origin row) is the one the graded
// sort below produces. gradedSort is that defining order, step by step;
// sortRotations reaches the same order faster and keeps to gradedSort where
// only it can say which equal rotation comes first.
//
// The block's bytes live in the top eight bits of the key words (the
// compressor fills them there), through every sort: the working storage of a
// block of 900,000 bytes is 3.6 MB of key words, 3.6 MB of indices and 256 KB
// of bucket counters, plus under 512 KB the radix quicksort takes while it
// runs (its key cache and tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "codec/blocksort_block.h"

namespace blocksort {

// Working storage of the sort: key words (n + 16), the sorted index array (n)
// and 65,537 bucket counters. A failed allocation is the fatal fault
// "compressOutOfMemory".
class SortStorage {
 public:
  SortStorage();
  SortStorage(const SortStorage&) = delete;
  SortStorage& operator=(const SortStorage&) = delete;

  // Takes a block: word i holds byte i in bits 24-31 and the next three bytes
  // (cyclic) below; 16 copies of the first words follow the end.
  void load(std::span<const std::uint8_t> block);
  // The compressor fills the key words' top bytes directly (getRLEpair on
  // this buffer), then takes the first n of them as the block.
  GrowingArray<std::uint32_t>& wordBuffer() { return words_; }
  void loadFilled(std::int32_t n);
  // Takes the first n key words as the block again after a sort of a prefix
  // of it (loadFilled with a shorter length); their low bits are stale.
  void restoreLength(std::int32_t n) {
    length_ = n;
    keysFresh_ = false;
  }
  // For a sort about to rewrite the key words' low bits: makes them what
  // load() leaves, refreshing them unless no sort has run since the load.
  // Sorts take their key words through here only.
  void prepareKeyWords();
  // Makes room for the index array of the loaded block (one entry more than
  // its length) / frees it.
  void reserveIndex();
  void releaseIndex();

  std::int32_t length() const { return length_; }
  std::uint8_t byteAt(std::int32_t i) const {
    return static_cast<std::uint8_t>(words_.data()[i] >> 24);
  }
  std::uint32_t* words() { return words_.data(); }
  const std::uint32_t* words() const { return words_.data(); }
  std::int32_t* index() { return index_.get(); }
  const std::int32_t* index() const { return index_.get(); }
  std::uint32_t* buckets() { return buckets_.get(); }

 private:
  std::int32_t length_ = 0;
  std::int32_t indexCapacity_ = -1;
  bool keysFresh_ = false;
  GrowingArray<std::uint32_t> words_{"compressOutOfMemory"};
  std::unique_ptr<std::int32_t[]> index_;
  std::unique_ptr<std::uint32_t[]> buckets_;
};

// Rebuilds the low 24 bits of every key word (and the copies) from the bytes
// in the top bits, undoing what a sort wrote there.
void refreshKeyWords(SortStorage& storage);
// The two-byte buckets with the positions of each bucket in descending
// order; buckets()[j] is where bucket j starts and buckets()[65536] is n.
void distributeIntoBuckets(SortStorage& storage);

// The sorts below work on the loaded block and leave the rotation starts in
// index()[0, n); the index array must be reserved.

// The defining order: Shell sort for blocks of 1024 bytes or fewer, else the
// two-byte buckets sorted by size grades with quicksort and sequence numbers.
void gradedSort(SortStorage& storage);

// Whether byte i equals byte i + period (cyclic) for every i.
bool hasCyclicPeriod(const SortStorage& storage, std::int32_t period);
// The length of the shortest pattern that the block repeats (the block's
// length when it repeats none).
std::int32_t shortestPeriod(SortStorage& storage);
// Whether the block equals a shorter pattern repeated (so some of its
// rotations are equal).
bool repeatsShorterPattern(SortStorage& storage);

// gradedSort's order for a block of more than 1024 bytes that repeats a
// pattern of `period` bytes (its shortest), without comparing rotations.
void periodicSort(SortStorage& storage, std::int32_t period);

// A radix quicksort on key words; the order is right only when the rotations
// all differ. Returns false when the work limit (in key words read) runs out.
bool multikeySort(SortStorage& storage, std::uint64_t wordBudget);

// Induced sorting (SA-IS), linear time on any block; the order is right only
// when the rotations all differ.
void inducedSort(SortStorage& storage);

// gradedSort's order, reached by the fastest sort that provably gives it.
void sortRotations(SortStorage& storage);

// Sorts the rotations and returns the row at which rotation 0 stands; no
// such row is the fatal fault "doReversibleTransformation".
std::int32_t doReversibleTransformation(SortStorage& storage);

// Loads a block, reserves the index array and sorts with gradedSort or
// doReversibleTransformation (for tests and tools).
void gradedSort(std::span<const std::uint8_t> block, SortStorage& storage);
std::int32_t doReversibleTransformation(std::span<const std::uint8_t> block,
                                        SortStorage& storage);

}  // namespace blocksort
