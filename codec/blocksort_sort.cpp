/*
 * Sorts the rotations of a block held as key words, each with its byte in the top eight bits and
 * the next three bytes (cyclic) below. SortStorage holds the words, the index array and the bucket
 * counters. A caller loads a block, reserves the index array, then sorts. gradedSort takes Shell
 * sort up to 1024 bytes, or else the bucket sorter, whose sorted buckets rewrite key words with
 * their ranks. sortRotations keeps that order but sends a periodic block to periodicSort, and a
 * block whose rotations all differ to the radix quicksort, with induced sorting as its fallback.
 */
#include "codec/blocksort_sort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "codec/blocksort_coder.h"
#include "codec/blocksort_quicksort.h"

namespace blocksort {

namespace {
constexpr std::int32_t kShellSortLimit = 1024;
// The 16 copies of the first words after the end let compare read x[12] at any a up to n - 1
// without wrapping: n - 1 + 12 < n + 16.
constexpr std::int32_t kKeyCopies = 16;
constexpr std::uint32_t kBucketCount = 65536;
}  // namespace

SortStorage::SortStorage() {
  buckets_.reset(new (std::nothrow) std::uint32_t[kBucketCount + 1]);
  if (!buckets_) codecFault(__LINE__, "compressOutOfMemory");
}

void SortStorage::load(std::span<const std::uint8_t> block) {
  const auto n = static_cast<std::int32_t>(block.size());
  const std::size_t size = static_cast<std::size_t>(n) + kKeyCopies;
  words_.reserve(size, size);
  for (std::int32_t i = 0; i < n; ++i) {
    words_.data()[i] = static_cast<std::uint32_t>(block[static_cast<std::size_t>(i)]) << 24;
  }
  loadFilled(n);
}

void SortStorage::loadFilled(std::int32_t n) {
  const std::size_t size = static_cast<std::size_t>(n) + kKeyCopies;
  words_.reserve(size, size);
  length_ = n;
  refreshKeyWords(*this);
  // Marks the words as fresh, so the first prepareKeyWords after a load skips a second rebuild.
  keysFresh_ = true;
}

void SortStorage::prepareKeyWords() {
  if (!keysFresh_) refreshKeyWords(*this);
  // Cleared here because the caller is about to overwrite the low bits, so the next sort must
  // rebuild them.
  keysFresh_ = false;
}

void SortStorage::reserveIndex() {
  // The index array is reused while its capacity covers the block; releaseIndex sets the capacity
  // to -1, which forces the next allocation.
  if (length_ <= indexCapacity_ && index_) return;
  index_.reset();
  // One entry more than the block: induced sorting puts a sentinel first.
  index_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(length_) + 1]);
  if (!index_) codecFault(__LINE__, "compressOutOfMemory");
  indexCapacity_ = length_;
}

void SortStorage::releaseIndex() {
  index_.reset();
  indexCapacity_ = -1;
}

void refreshKeyWords(SortStorage& storage) {
  const std::int32_t n = storage.length();
  if (n == 0) return;
  std::uint32_t* words = storage.words();
  // Word i takes the top bytes of words i+1..i+3 (cyclic), which keep their
  // bytes while the low bits of the words before them are rewritten.
  constexpr std::uint32_t kTop = 0xFF000000U;
  // Rewriting in ascending order is sound because only top bytes are read, and those never change.
  for (std::int32_t i = 0; i + 3 < n; ++i) {
    words[i] = (words[i] & kTop) | (words[i + 1] & kTop) >> 8 | (words[i + 2] & kTop) >> 16 |
               words[i + 3] >> 24;
  }
  // The last three words, and every word of a block shorter than four, wrap through the modulo;
  // for n = 1, word 0 becomes byte 0 four times.
  for (std::int32_t i = std::max(n - 3, 0); i < n; ++i) {
    std::uint32_t word = 0;
    for (std::int32_t k = 0; k < 4; ++k) word = word << 8 | words[(i + k) % n] >> 24;
    words[i] = word;
  }
  // The copies are taken after all n words are final; the early return for n == 0 keeps the modulo
  // off zero.
  for (std::int32_t i = 0; i < kKeyCopies; ++i) words[n + i] = words[i % n];
}

void distributeIntoBuckets(SortStorage& storage) {
  const std::int32_t n = storage.length();
  const std::uint32_t* words = storage.words();
  std::uint32_t* buckets = storage.buckets();
  std::int32_t* index = storage.index();
  std::fill(buckets, buckets + kBucketCount + 1, 0U);
  // Counts per first two bytes, then prefix sums make buckets[j] the end of bucket j.
  for (std::int32_t i = 0; i < n; ++i) ++buckets[words[i] >> 16];
  for (std::uint32_t j = 1; j <= kBucketCount; ++j) buckets[j] += buckets[j - 1];
  // Filling each bucket from its end while i ascends leaves its positions in descending order and
  // moves buckets[j] back to the start. For example, positions 3 and 7 in slots 10..11 become
  // index[11] = 3 and index[10] = 7.
  for (std::int32_t i = 0; i < n; ++i) index[--buckets[words[i] >> 16]] = i;
}

namespace {

// Shell sort over whole rotations, compared byte by byte; the path for blocks
// of 1024 bytes or fewer.
class ShellSorter {
 public:
  explicit ShellSorter(SortStorage& storage)
      : storage_(storage), n_(storage.length()), index_(storage.index()) {}

  void run() {
    for (std::int32_t i = 0; i < n_; ++i) index_[i] = i;
    std::int32_t h = 1;
    while (h <= n_) h = 3 * h + 1;
    do {
      h /= 3;
      for (std::int32_t i = h; i < n_; ++i) {
        const std::int32_t v = index_[i];
        std::int32_t j = i;
        while (j >= h && greater(index_[j - h], v)) {
          index_[j] = index_[j - h];
          j -= h;
        }
        index_[j] = v;
      }
    } while (h > 1);
  }

 private:
  bool greater(std::int32_t a, std::int32_t b) const {
    // At most n bytes are read, so identical rotations compare as not greater, and the insertion
    // step stops at them.
    for (std::int32_t k = 0; k < n_; ++k) {
      const std::uint8_t x = storage_.byteAt(a);
      const std::uint8_t y = storage_.byteAt(b);
      if (x != y) return x > y;
      if (++a == n_) a = 0;
      if (++b == n_) b = 0;
    }
    return false;
  }

  const SortStorage& storage_;
  std::int32_t n_;
  std::int32_t* index_;
};

// The bucket path for blocks of more than 1024 bytes: key words of four
// bytes, buckets by the first two bytes, buckets sorted smallest grade first
// and then numbered so later comparisons stop at a sorted bucket.
class BucketSorter {
 public:
  explicit BucketSorter(SortStorage& storage)
      : n_(storage.length()),
        storage_(storage),
        words_(storage.words()),
        index_(storage.index()),
        buckets_(storage.buckets()) {}

  void run() {
    storage_.prepareKeyWords();
    distributeIntoBuckets(storage_);
    static constexpr std::array<std::uint32_t, 6> kGrades{2, 16, 256, 4096, 65536,
                                                          std::numeric_limits<std::uint32_t>::max()};
    for (std::size_t g = 0; g + 1 < kGrades.size(); ++g) {
      // A bucket holds at most n entries, so no later grade can match once n is below its lower
      // bound. Buckets of size 0 or 1 fall below the first grade and are never sorted or numbered.
      if (static_cast<std::uint32_t>(n_) < kGrades[g]) break;
      for (std::uint32_t key = 0; key < kBucketCount; ++key) {
        const std::uint32_t size = buckets_[key + 1] - buckets_[key];
        if (size < kGrades[g] || size >= kGrades[g + 1]) continue;
        const auto lo = static_cast<std::int32_t>(buckets_[key]);
        quickSort(lo, lo + static_cast<std::int32_t>(size) - 1);
        // The rank t goes into the low 16 bits, so only buckets below 65535 entries are numbered.
        // The top 16 bits keep the bucket key, so a numbered word still orders by its first two
        // bytes.
        if (size < 65535) numberBucket(lo, static_cast<std::int32_t>(size));
      }
    }
  }

 private:
  void numberBucket(std::int32_t lo, std::int32_t size) {
    for (std::int32_t t = 0; t < size; ++t) {
      const std::int32_t p = index_[lo + t];
      words_[p] = (words_[p] & 0xFFFF0000U) | static_cast<std::uint32_t>(t);
      // Keeps the copies past the end equal to the first 16 words.
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  // Three-way result of comparing rotations a and b, 16 bytes per step.
  int compare(std::int32_t a, std::int32_t b) const {
    const std::int32_t start = a;
    do {
      // Word k holds bytes k..k+3, so words a, a+4, a+8 and a+12 cover bytes a..a+15.
      const std::uint32_t* x = words_ + a;
      const std::uint32_t* y = words_ + b;
      if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
      if (x[4] != y[4]) return x[4] < y[4] ? -1 : 1;
      if (x[8] != y[8]) return x[8] < y[8] ? -1 : 1;
      if (x[12] != y[12]) return x[12] < y[12] ? -1 : 1;
      a += 16;
      b += 16;
      // One subtraction suffices, since a < n before the step and n > 1024 on this path.
      if (a >= n_) a -= n_;
      if (b >= n_) b -= n_;
    } while (a != start);
    return 0;
  }
  bool less(std::int32_t a, std::int32_t b) const { return compare(a, b) < 0; }

  void quickSort(std::int32_t lo, std::int32_t hi) {
    gradedQuickSort(index_, lo, hi, [this](std::int32_t a, std::int32_t b) { return less(a, b); });
  }

  std::int32_t n_;
  SortStorage& storage_;
  std::uint32_t* words_;
  std::int32_t* index_;
  std::uint32_t* buckets_;
};

}  // namespace

void gradedSort(SortStorage& storage) {
  if (storage.length() <= kShellSortLimit) {
    ShellSorter(storage).run();
  } else {
    BucketSorter(storage).run();
  }
}

void gradedSort(std::span<const std::uint8_t> block, SortStorage& storage) {
  storage.load(block);
  storage.reserveIndex();
  gradedSort(storage);
}

// The top bytes are compared a chunk at a time, so a mismatch ends the scan
// early.
bool hasCyclicPeriod(const SortStorage& storage, std::int32_t period) {
  const std::int32_t n = storage.length();
  const std::uint32_t* words = storage.words();
  constexpr std::int32_t kChunk = 256;
  for (std::int32_t i = 0; i < n; i += kChunk) {
    const std::int32_t end = std::min(n, i + kChunk);
    std::uint32_t differ = 0;
    for (std::int32_t k = i; k < end; ++k) {
      // One subtraction wraps k + period when period is at most n.
      const std::int32_t j = k + period < n ? k + period : k + period - n;
      // Only the top bytes enter the comparison, so stale low bits do not matter.
      differ |= (words[k] ^ words[j]) >> 24;
    }
    if (differ != 0) return false;
  }
  return true;
}

bool repeatsShorterPattern(SortStorage& storage) { return shortestPeriod(storage) < storage.length(); }

void sortRotations(SortStorage& storage) {
  const std::int32_t n = storage.length();
  if (n <= kShellSortLimit) {
    gradedSort(storage);
    return;
  }
  // A period below n means some rotations are equal, so their order has to come from periodicSort.
  if (const std::int32_t period = shortestPeriod(storage); period < n) {
    periodicSort(storage, period);
    return;
  }
  // All rotations differ, so any correct sort gives the defining order. The
  // radix quicksort is quick on ordinary data; long repeats make it read
  // deep, and then induced sorting, linear whatever the data, takes over.
  const std::uint64_t budget = 16ULL * static_cast<std::uint64_t>(n) + 1000000;
  if (multikeySort(storage, budget)) return;
  inducedSort(storage);
}

std::int32_t doReversibleTransformation(SortStorage& storage) {
  sortRotations(storage);
  const std::int32_t* index = storage.index();
  const std::int32_t n = storage.length();
  // Scans for the row that holds rotation 0; a sorted index holding every start always contains
  // it.
  for (std::int32_t row = 0; row < n; ++row) {
    if (index[row] == 0) return row;
  }
  codecFault(__LINE__, "doReversibleTransformation");
}

std::int32_t doReversibleTransformation(std::span<const std::uint8_t> block,
                                        SortStorage& storage) {
  // Loading marks the keys fresh, so the sort that follows starts without a second refresh.
  storage.load(block);
  storage.reserveIndex();
  return doReversibleTransformation(storage);
}

}  // namespace blocksort
