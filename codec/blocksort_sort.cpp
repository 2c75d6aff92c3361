#include "codec/blocksort_sort.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "codec/blocksort_coder.h"

namespace blocksort {

namespace {
constexpr std::int32_t kShellSortLimit = 1024;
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
  keysFresh_ = true;
}

void SortStorage::prepareKeyWords() {
  if (!keysFresh_) refreshKeyWords(*this);
  keysFresh_ = false;
}

void SortStorage::reserveIndex() {
  if (length_ <= indexCapacity_ && index_) return;
  index_.reset();
  index_.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(std::max(length_, 1))]);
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
  for (std::int32_t i = 0; i + 3 < n; ++i) {
    words[i] = (words[i] & kTop) | (words[i + 1] & kTop) >> 8 | (words[i + 2] & kTop) >> 16 |
               words[i + 3] >> 24;
  }
  for (std::int32_t i = std::max(n - 3, 0); i < n; ++i) {
    std::uint32_t word = 0;
    for (std::int32_t k = 0; k < 4; ++k) word = word << 8 | words[(i + k) % n] >> 24;
    words[i] = word;
  }
  for (std::int32_t i = 0; i < kKeyCopies; ++i) words[n + i] = words[i % n];
}

void distributeIntoBuckets(SortStorage& storage) {
  const std::int32_t n = storage.length();
  const std::uint32_t* words = storage.words();
  std::uint32_t* buckets = storage.buckets();
  std::int32_t* index = storage.index();
  std::fill(buckets, buckets + kBucketCount + 1, 0U);
  for (std::int32_t i = 0; i < n; ++i) ++buckets[words[i] >> 16];
  for (std::uint32_t j = 1; j <= kBucketCount; ++j) buckets[j] += buckets[j - 1];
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
      if (static_cast<std::uint32_t>(n_) < kGrades[g]) break;
      for (std::uint32_t key = 0; key < kBucketCount; ++key) {
        const std::uint32_t size = buckets_[key + 1] - buckets_[key];
        if (size < kGrades[g] || size >= kGrades[g + 1]) continue;
        const auto lo = static_cast<std::int32_t>(buckets_[key]);
        quickSort(lo, lo + static_cast<std::int32_t>(size) - 1);
        if (size < 65535) numberBucket(lo, static_cast<std::int32_t>(size));
      }
    }
  }

 private:
  void numberBucket(std::int32_t lo, std::int32_t size) {
    for (std::int32_t t = 0; t < size; ++t) {
      const std::int32_t p = index_[lo + t];
      words_[p] = (words_[p] & 0xFFFF0000U) | static_cast<std::uint32_t>(t);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  // Three-way result of comparing rotations a and b, 16 bytes per step.
  int compare(std::int32_t a, std::int32_t b) const {
    const std::int32_t start = a;
    do {
      const std::uint32_t* x = words_ + a;
      const std::uint32_t* y = words_ + b;
      if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
      if (x[4] != y[4]) return x[4] < y[4] ? -1 : 1;
      if (x[8] != y[8]) return x[8] < y[8] ? -1 : 1;
      if (x[12] != y[12]) return x[12] < y[12] ? -1 : 1;
      a += 16;
      b += 16;
      if (a >= n_) a -= n_;
      if (b >= n_) b -= n_;
    } while (a != start);
    return 0;
  }
  bool less(std::int32_t a, std::int32_t b) const { return compare(a, b) < 0; }

  void quickSort(std::int32_t lo, std::int32_t hi) {
    struct Range {
      std::int32_t lo, hi;
    };
    // The larger part is pushed and the smaller one sorted on, so the depth
    // stays below log2 of the bucket size.
    std::array<Range, 64> stack{};
    std::size_t depth = 0;
    std::int32_t* z = index_;
    while (true) {
      while (hi - lo >= 11) {
        const std::int32_t mid = (lo + hi) / 2;
        if (less(z[mid], z[lo])) std::swap(z[mid], z[lo]);
        if (less(z[hi], z[lo])) std::swap(z[hi], z[lo]);
        if (less(z[hi], z[mid])) std::swap(z[hi], z[mid]);
        std::swap(z[mid], z[hi - 1]);
        const std::int32_t pivot = z[hi - 1];
        std::int32_t i = lo;
        std::int32_t j = hi - 1;
        while (true) {
          ++i;
          while (z[i] != pivot && less(z[i], pivot)) ++i;
          --j;
          while (z[j] != pivot && less(pivot, z[j])) --j;
          if (j <= i) break;
          std::swap(z[i], z[j]);
        }
        std::swap(z[i], z[hi - 1]);
        if (hi - i < i - lo) {
          stack[depth++] = {lo, i - 1};
          lo = i + 1;
        } else {
          stack[depth++] = {i + 1, hi};
          hi = i - 1;
        }
      }
      insertionSort(lo, hi);
      if (depth == 0) return;
      --depth;
      lo = stack[depth].lo;
      hi = stack[depth].hi;
    }
  }

  void insertionSort(std::int32_t lo, std::int32_t hi) {
    for (std::int32_t k = lo + 1; k <= hi; ++k) {
      const std::int32_t v = index_[k];
      std::int32_t m = k;
      while (m > lo && less(v, index_[m - 1])) {
        index_[m] = index_[m - 1];
        --m;
      }
      index_[m] = v;
    }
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

namespace {

// Whether byte i equals byte i + period (cyclic) for every i; the top bytes
// are compared a chunk at a time, so a mismatch ends the scan early.
bool hasCyclicPeriod(const SortStorage& storage, std::int32_t period) {
  const std::int32_t n = storage.length();
  const std::uint32_t* words = storage.words();
  constexpr std::int32_t kChunk = 256;
  for (std::int32_t i = 0; i < n; i += kChunk) {
    const std::int32_t end = std::min(n, i + kChunk);
    std::uint32_t differ = 0;
    for (std::int32_t k = i; k < end; ++k) {
      const std::int32_t j = k + period < n ? k + period : k + period - n;
      differ |= (words[k] ^ words[j]) >> 24;
    }
    if (differ != 0) return false;
  }
  return true;
}

}  // namespace

bool repeatsShorterPattern(SortStorage& storage) {
  // A block is a shorter pattern repeated k >= 2 times exactly when, for a
  // prime q dividing its length, it has the period n / q (take q dividing k).
  const std::int32_t n = storage.length();
  std::int32_t rest = n;
  for (std::int32_t q = 2; q <= rest; ++q) {
    if (static_cast<std::int64_t>(q) * q > rest) q = rest;  // what is left is prime
    if (rest % q != 0) continue;
    while (rest % q == 0) rest /= q;
    if (hasCyclicPeriod(storage, n / q)) return true;
  }
  return false;
}

namespace {

// Prefix doubling over cyclic ranks: after the round with length h, rank[i]
// is the first row of the group of rotations that agree with rotation i in
// their first 2h bytes. Group heads are kept as bits in the bucket table.
class DoublingSorter {
 public:
  explicit DoublingSorter(SortStorage& storage)
      : storage_(storage),
        n_(storage.length()),
        rank_(storage.words()),
        index_(storage.index()),
        heads_(storage.buckets()) {}

  void run() {
    initialGroups();
    bool open = true;
    for (std::int32_t h = 4; open && h < n_; h *= 2) open = refine(h);
  }

 private:
  bool head(std::int32_t t) const { return (heads_[t >> 5] >> (t & 31)) & 1U; }
  void setHead(std::int32_t t) { heads_[t >> 5] |= 1U << (t & 31); }

  void initialGroups() {
    // Order by the first four bytes: buckets of two, then the full key.
    storage_.prepareKeyWords();
    distributeIntoBuckets(storage_);
    const std::uint32_t* start = heads_;
    for (std::uint32_t j = 0; j < kBucketCount; ++j) {
      std::sort(index_ + start[j], index_ + start[j + 1],
                [this](std::int32_t a, std::int32_t b) { return rank_[a] < rank_[b]; });
    }
    std::fill(heads_, heads_ + kBucketCount + 1, 0U);
    setHead(0);
    for (std::int32_t t = 1; t < n_; ++t) {
      if (rank_[index_[t]] != rank_[index_[t - 1]]) setHead(t);
    }
    assignRanks(0, n_);
  }

  // A rank keeps the rotation's first byte on top: ranks order like group
  // starts, and the byte stays for the move-to-front pass.
  void assignRanks(std::int32_t begin, std::int32_t end) {
    std::int32_t group = begin;
    for (std::int32_t t = begin; t < end; ++t) {
      if (head(t)) group = t;
      std::uint32_t& rank = rank_[index_[t]];
      rank = (rank & 0xFF000000U) | static_cast<std::uint32_t>(group);
    }
  }

  // Splits every open group by the rank h places on; false once none is left.
  bool refine(std::int32_t h) {
    bool open = false;
    std::int32_t t = 0;
    while (t < n_) {
      std::int32_t end = t + 1;
      while (end < n_ && !head(end)) ++end;
      if (end - t > 1) {
        auto key = [this, h](std::int32_t p) {
          std::int32_t q = p + h;
          if (q >= n_) q -= n_;
          return rank_[q];
        };
        std::sort(index_ + t, index_ + end,
                  [&key](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
        bool split = false;
        for (std::int32_t u = t + 1; u < end; ++u) {
          if (key(index_[u]) != key(index_[u - 1])) {
            setHead(u);
            split = true;
          }
        }
        for (std::int32_t u = t + 1; u < end && !open; ++u) open = !head(u);
        if (split) assignRanks(t, end);
      }
      t = end;
    }
    return open;
  }

  SortStorage& storage_;
  std::int32_t n_;
  std::uint32_t* rank_;
  std::int32_t* index_;
  std::uint32_t* heads_;
};

}  // namespace

void doublingSort(SortStorage& storage) { DoublingSorter(storage).run(); }

void sortRotations(SortStorage& storage) {
  const std::int32_t n = storage.length();
  if (n <= kShellSortLimit || repeatsShorterPattern(storage)) {
    gradedSort(storage);
    return;
  }
  // All rotations differ, so any correct sort gives the defining order. The
  // radix quicksort is quick on ordinary data; long repeats make it read
  // deep, and then doubling takes over.
  const std::uint64_t budget = 64ULL * static_cast<std::uint64_t>(n) + 1000000;
  if (multikeySort(storage, budget)) return;
  doublingSort(storage);
}

std::int32_t doReversibleTransformation(SortStorage& storage) {
  sortRotations(storage);
  const std::int32_t* index = storage.index();
  const std::int32_t n = storage.length();
  for (std::int32_t row = 0; row < n; ++row) {
    if (index[row] == 0) return row;
  }
  codecFault(__LINE__, "doReversibleTransformation");
}

std::int32_t doReversibleTransformation(std::span<const std::uint8_t> block,
                                        SortStorage& storage) {
  storage.load(block);
  storage.reserveIndex();
  return doReversibleTransformation(storage);
}

}  // namespace blocksort
