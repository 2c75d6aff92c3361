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

SortStorage::SortStorage(std::int32_t capacity) : capacity_(0) {
  buckets_.reset(new (std::nothrow) std::uint32_t[kBucketCount + 1]);
  if (!buckets_) codecFault(__LINE__, "compressOutOfMemory");
  reserve(capacity);
}

void SortStorage::reserve(std::int32_t capacity) {
  if (capacity <= capacity_ && words_) return;
  const auto size = static_cast<std::size_t>(std::max(capacity, 1));
  words_.reset();
  index_.reset();
  words_.reset(new (std::nothrow) std::uint32_t[size + kKeyCopies]);
  index_.reset(new (std::nothrow) std::int32_t[size]);
  if (!words_ || !index_) codecFault(__LINE__, "compressOutOfMemory");
  capacity_ = capacity;
}

void buildKeyWords(std::span<const std::uint8_t> block, SortStorage& storage) {
  const auto n = static_cast<std::int32_t>(block.size());
  std::uint32_t* words = storage.words();
  std::uint32_t w = 0;
  for (std::int32_t i = 0; i < 3; ++i) w = (w << 8) | block[static_cast<std::size_t>(i)];
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t ahead = i + 3;
    if (ahead >= n) ahead -= n;
    w = (w << 8) | block[static_cast<std::size_t>(ahead)];
    words[i] = w;
  }
  for (std::int32_t i = 0; i < kKeyCopies; ++i) words[n + i] = words[i];
}

void distributeIntoBuckets(std::int32_t n, SortStorage& storage) {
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
  ShellSorter(std::span<const std::uint8_t> block, std::int32_t* index)
      : block_(block), n_(static_cast<std::int32_t>(block.size())), index_(index) {}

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
      const std::uint8_t x = block_[static_cast<std::size_t>(a)];
      const std::uint8_t y = block_[static_cast<std::size_t>(b)];
      if (x != y) return x > y;
      if (++a == n_) a = 0;
      if (++b == n_) b = 0;
    }
    return false;
  }

  std::span<const std::uint8_t> block_;
  std::int32_t n_;
  std::int32_t* index_;
};

// The bucket path for blocks of more than 1024 bytes: key words of four
// bytes, buckets by the first two bytes, buckets sorted smallest grade first
// and then numbered so later comparisons stop at a sorted bucket.
class BucketSorter {
 public:
  BucketSorter(std::span<const std::uint8_t> block, SortStorage& storage, std::uint64_t budget)
      : block_(block),
        n_(static_cast<std::int32_t>(block.size())),
        storage_(storage),
        words_(storage.words()),
        index_(storage.index()),
        buckets_(storage.buckets()),
        budget_(budget) {}

  bool run() {
    buildKeys();
    distribute();
    static constexpr std::array<std::uint32_t, 6> kGrades{2, 16, 256, 4096, 65536,
                                                          std::numeric_limits<std::uint32_t>::max()};
    for (std::size_t g = 0; g + 1 < kGrades.size(); ++g) {
      if (static_cast<std::uint32_t>(n_) < kGrades[g]) break;
      for (std::uint32_t key = 0; key < kBucketCount; ++key) {
        const std::uint32_t size = buckets_[key + 1] - buckets_[key];
        if (size < kGrades[g] || size >= kGrades[g + 1]) continue;
        const auto lo = static_cast<std::int32_t>(buckets_[key]);
        quickSort(lo, lo + static_cast<std::int32_t>(size) - 1);
        if (work_ > budget_) return false;
        if (size < 65535) numberBucket(lo, static_cast<std::int32_t>(size));
      }
    }
    return true;
  }

 private:
  void buildKeys() { buildKeyWords(block_, storage_); }
  void distribute() { distributeIntoBuckets(n_, storage_); }

  void numberBucket(std::int32_t lo, std::int32_t size) {
    for (std::int32_t t = 0; t < size; ++t) {
      const std::int32_t p = index_[lo + t];
      words_[p] = (words_[p] & 0xFFFF0000U) | static_cast<std::uint32_t>(t);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  // Three-way result of comparing rotations a and b, 16 bytes per step.
  int compare(std::int32_t a, std::int32_t b) {
    if (work_ > budget_) return 0;  // given up: finish the passes cheaply
    const std::int32_t start = a;
    do {
      ++work_;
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
  bool less(std::int32_t a, std::int32_t b) { return compare(a, b) < 0; }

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

  std::span<const std::uint8_t> block_;
  std::int32_t n_;
  SortStorage& storage_;
  std::uint32_t* words_;
  std::int32_t* index_;
  std::uint32_t* buckets_;
  std::uint64_t budget_;
  std::uint64_t work_ = 0;
};

}  // namespace

bool gradedSortWithin(std::span<const std::uint8_t> block, SortStorage& storage,
                      std::uint64_t stepBudget) {
  if (static_cast<std::int32_t>(block.size()) <= kShellSortLimit) {
    ShellSorter(block, storage.index()).run();
    return true;
  }
  return BucketSorter(block, storage, stepBudget).run();
}

void gradedSort(std::span<const std::uint8_t> block, SortStorage& storage) {
  gradedSortWithin(block, storage, std::numeric_limits<std::uint64_t>::max());
}

bool repeatsShorterPattern(std::span<const std::uint8_t> block, SortStorage& storage) {
  // Prefix function: border[i] is the longest proper border of block[0, i].
  const auto n = static_cast<std::int32_t>(block.size());
  std::int32_t* border = storage.index();
  border[0] = 0;
  for (std::int32_t i = 1; i < n; ++i) {
    std::int32_t k = border[i - 1];
    while (k > 0 && block[static_cast<std::size_t>(i)] != block[static_cast<std::size_t>(k)]) {
      k = border[k - 1];
    }
    if (block[static_cast<std::size_t>(i)] == block[static_cast<std::size_t>(k)]) ++k;
    border[i] = k;
  }
  const std::int32_t period = n - border[n - 1];
  return period < n && n % period == 0;
}

namespace {

// Prefix doubling over cyclic ranks: after the round with length h, rank[i]
// is the first row of the group of rotations that agree with rotation i in
// their first 2h bytes. Group heads are kept as bits in the bucket table.
class DoublingSorter {
 public:
  DoublingSorter(std::span<const std::uint8_t> block, SortStorage& storage)
      : block_(block),
        n_(static_cast<std::int32_t>(block.size())),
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
    std::uint32_t w = 0;
    for (std::int32_t i = 0; i < 3; ++i) w = (w << 8) | byteAt(i);
    for (std::int32_t i = 0; i < n_; ++i) {
      w = (w << 8) | byteAt(i + 3 >= n_ ? i + 3 - n_ : i + 3);
      rank_[i] = w;
    }
    std::uint32_t* count = heads_;
    std::fill(count, count + kBucketCount + 1, 0U);
    for (std::int32_t i = 0; i < n_; ++i) ++count[rank_[i] >> 16];
    for (std::uint32_t j = 1; j <= kBucketCount; ++j) count[j] += count[j - 1];
    for (std::int32_t i = 0; i < n_; ++i) index_[--count[rank_[i] >> 16]] = i;
    for (std::uint32_t j = 0; j < kBucketCount; ++j) {
      std::sort(index_ + count[j], index_ + count[j + 1],
                [this](std::int32_t a, std::int32_t b) { return rank_[a] < rank_[b]; });
    }
    std::fill(heads_, heads_ + kBucketCount + 1, 0U);
    setHead(0);
    for (std::int32_t t = 1; t < n_; ++t) {
      if (rank_[index_[t]] != rank_[index_[t - 1]]) setHead(t);
    }
    assignRanks(0, n_);
  }

  std::uint8_t byteAt(std::int32_t i) const { return block_[static_cast<std::size_t>(i)]; }

  void assignRanks(std::int32_t begin, std::int32_t end) {
    std::int32_t group = begin;
    for (std::int32_t t = begin; t < end; ++t) {
      if (head(t)) group = t;
      rank_[index_[t]] = static_cast<std::uint32_t>(group);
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

  std::span<const std::uint8_t> block_;
  std::int32_t n_;
  std::uint32_t* rank_;
  std::int32_t* index_;
  std::uint32_t* heads_;
};

}  // namespace

void doublingSort(std::span<const std::uint8_t> block, SortStorage& storage) {
  DoublingSorter(block, storage).run();
}

void sortRotations(std::span<const std::uint8_t> block, SortStorage& storage) {
  const auto n = static_cast<std::int32_t>(block.size());
  if (n <= kShellSortLimit || repeatsShorterPattern(block, storage)) {
    gradedSort(block, storage);
    return;
  }
  // All rotations differ, so any correct sort gives the defining order. The
  // radix quicksort is quick on ordinary data; long repeats make it read
  // deep, and then doubling takes over.
  const std::uint64_t budget = 64ULL * static_cast<std::uint64_t>(n) + 1000000;
  if (multikeySort(block, storage, budget)) return;
  doublingSort(block, storage);
}

std::int32_t doReversibleTransformation(std::span<const std::uint8_t> block,
                                        SortStorage& storage) {
  sortRotations(block, storage);
  const std::int32_t* index = storage.index();
  const auto n = static_cast<std::int32_t>(block.size());
  for (std::int32_t row = 0; row < n; ++row) {
    if (index[row] == 0) return row;
  }
  codecFault(__LINE__, "doReversibleTransformation");
}

}  // namespace blocksort
