// A radix quicksort over the rotations of a block whose rotations all differ.
//
// Rotations are ordered by the key word (four bytes) at a depth that grows by
// four for each run of equal keys. Once all rotations that start with one
// byte are in order, the order of the rotations one place before them follows
// by a scan, so only about half of the two-byte buckets are ever sorted. Each
// finished bucket carries its members' ranks in the low half of their key
// words: a later comparison that reaches such a word is decided there, since
// both words share their first two bytes; once a whole first-byte bucket is in
// order its words carry the row within it instead, which decides any
// comparison that reaches a word of that byte.
//
// Key words are read at scattered places of the block, so a group reads its
// members' words at the current depth once, into a cache of (key word, start)
// pairs that are then sorted in place; only runs of equal keys read again,
// four bytes deeper. Groups too large for the cache are first split three
// ways around a pivot key, reading the block's words directly.
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>

#include "codec/blocksort_coder.h"
#include "codec/blocksort_sort.h"

namespace blocksort {
namespace {

constexpr std::uint32_t kBuckets = 65536;
constexpr std::int32_t kKeyCopies = 16;
constexpr std::uint32_t kMaxRanked = 65536;  // ranks must fit in 16 bits
// Groups up to this size are sorted on cached pairs (128 KB of cache and as
// much scratch for the radix passes); larger ones are split by reading the
// block's words directly until their parts fit.
constexpr std::int32_t kCachedGroup = 16384;
// Cached groups up to this size are put in order by insertion, larger ones
// by radix passes over their keys.
constexpr std::int32_t kSmallGroup = 16;
// Open groups and nested levels; beyond this the sort gives up (and the
// caller falls back to induced sorting).
constexpr std::size_t kStackSize = 4096;
// How far ahead the scans over scattered words fetch.
constexpr std::int32_t kAhead = 16;

// A cache entry: the key word in the high half, the rotation start below, so
// entries order like their key words.
std::uint32_t keyOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
std::int32_t startOf(std::uint64_t entry) { return static_cast<std::int32_t>(entry & 0xFFFFFFFFU); }

class MultikeySorter {
 public:
  MultikeySorter(SortStorage& storage, std::uint64_t budget)
      : n_(storage.length()),
        storage_(storage),
        words_(storage.words()),
        index_(storage.index()),
        buckets_(storage.buckets()),
        budget_(budget) {}

  bool run() {
    const auto cacheSize = static_cast<std::size_t>(std::min(n_, kCachedGroup));
    cache_.reset(new (std::nothrow) std::uint64_t[cacheSize]);
    scratch_.reset(new (std::nothrow) std::uint64_t[cacheSize]);
    if (!cache_ || !scratch_) codecFault(__LINE__, "compressOutOfMemory");
    storage_.prepareKeyWords();
    distributeIntoBuckets(storage_);
    // Big buckets (by first byte), smallest first: sort the two-byte buckets
    // of each that are still open, then derive from its order the buckets of
    // every rotation one place earlier.
    std::array<int, 256> order{};
    for (int c = 0; c < 256; ++c) order[static_cast<std::size_t>(c)] = c;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return bigSize(a) < bigSize(b); });
    for (int big : order) {
      for (int second = 0; second < 256; ++second) {
        const int key = (big << 8) | second;
        if (second == big || done_[static_cast<std::size_t>(key)]) continue;
        const auto lo = static_cast<std::int32_t>(buckets_[key]);
        const auto hi = static_cast<std::int32_t>(buckets_[key + 1]) - 1;
        if (hi > lo && !sortGroup(lo, hi)) return false;
        finishBucket(key);
      }
      deriveFromBig(big);
    }
    return true;
  }

 private:
  std::uint32_t bigSize(int c) const {
    return buckets_[static_cast<std::uint32_t>(c + 1) << 8] - buckets_[static_cast<std::uint32_t>(c) << 8];
  }

  std::int32_t before(std::int32_t p) const { return p == 0 ? n_ - 1 : p - 1; }

  void finishBucket(int key) {
    done_[static_cast<std::size_t>(key)] = true;
    const std::uint32_t size = buckets_[key + 1] - buckets_[key];
    if (size >= 2 && size <= kMaxRanked) {
      rankBucket(static_cast<std::int32_t>(buckets_[key]), static_cast<std::int32_t>(size));
    }
  }

  // Once every rotation that starts with byte `big` is in order, the
  // rotations one place earlier that start with an open byte t come in the
  // same order: fills every bucket [t, big] (including [big, big]) by one
  // scan from both ends of the big bucket.
  void deriveFromBig(int big) {
    std::array<std::int32_t, 256> first{};
    std::array<std::int32_t, 256> last{};
    for (int t = 0; t < 256; ++t) {
      const int key = (t << 8) | big;
      first[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(buckets_[key]);
      last[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(buckets_[key + 1]) - 1;
    }
    const auto b = static_cast<std::size_t>(big);
    const auto begin = static_cast<std::int32_t>(buckets_[static_cast<std::uint32_t>(big) << 8]);
    const auto end = static_cast<std::int32_t>(buckets_[static_cast<std::uint32_t>(big + 1) << 8]);
    for (std::int32_t k = begin; k < first[b]; ++k) {
      if (k + kAhead < first[b]) __builtin_prefetch(words_ + before(index_[k + kAhead]));
      const std::int32_t p = before(index_[k]);
      const std::uint8_t t = storage_.byteAt(p);
      if (!bigDone_[t]) index_[first[t]++] = p;
    }
    for (std::int32_t k = end - 1; k > last[b]; --k) {
      if (k - kAhead > last[b]) __builtin_prefetch(words_ + before(index_[k - kAhead]));
      const std::int32_t p = before(index_[k]);
      const std::uint8_t t = storage_.byteAt(p);
      if (!bigDone_[t]) index_[last[t]--] = p;
    }
    bigDone_[b] = true;
    for (int t = 0; t < 256; ++t) {
      const int key = (t << 8) | big;
      if (!done_[static_cast<std::size_t>(key)]) finishBucket(key);
    }
    rankBigBucket(begin, end);
  }

  // Every rotation that starts with this byte is now in order: its key word
  // keeps the byte and takes its row within the big bucket below it. All
  // words with that top byte change at once, so comparisons never meet a
  // mixture of forms.
  void rankBigBucket(std::int32_t begin, std::int32_t end) {
    for (std::int32_t k = begin; k < end; ++k) {
      if (k + kAhead < end) __builtin_prefetch(words_ + index_[k + kAhead], 1);
      const std::int32_t p = index_[k];
      words_[p] = (words_[p] & 0xFF000000U) | static_cast<std::uint32_t>(k - begin);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  void rankBucket(std::int32_t lo, std::int32_t size) {
    for (std::int32_t t = 0; t < size; ++t) {
      if (t + kAhead < size) __builtin_prefetch(words_ + index_[lo + t + kAhead], 1);
      const std::int32_t p = index_[lo + t];
      words_[p] = (words_[p] & 0xFFFF0000U) | static_cast<std::uint32_t>(t);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  const std::uint32_t* wordAt(std::int32_t p, std::int32_t depth) const {
    std::int32_t q = p + depth;
    if (q >= n_) q -= n_;
    return words_ + q;
  }
  std::uint32_t key(std::int32_t p, std::int32_t depth) const { return *wordAt(p, depth); }

  struct Group {
    std::int32_t lo, hi, depth;
  };

  bool sortGroup(std::int32_t lo, std::int32_t hi) {
    // Members share their first two bytes (the bucket): start right after
    // them, where a finished bucket's rank may decide at once.
    std::size_t top = 0;
    pending_[top++] = {lo, hi, 2};
    while (top > 0) {
      const Group g = pending_[--top];
      if (g.depth >= n_) continue;  // equal rotations: cannot happen here
      const std::int32_t size = g.hi - g.lo + 1;
      work_ += static_cast<std::uint64_t>(size);
      if (work_ > budget_) return false;
      if (size <= kCachedGroup) {
        if (!sortCached(g)) return false;
        continue;
      }
      std::int32_t lt = 0;
      std::int32_t gt = 0;
      splitUncached(g, lt, gt);
      const Group parts[3] = {{g.lo, lt - 1, g.depth}, {gt + 1, g.hi, g.depth}, {lt, gt, g.depth + 4}};
      for (const Group& part : parts) {
        if (part.hi <= part.lo) continue;
        if (top == pending_.size()) return false;
        pending_[top++] = part;
      }
    }
    return true;
  }

  // Three-way split of a group too large for the cache, around the median
  // of three key words read from the block: [lo, lt) below, [lt, gt] equal,
  // (gt, hi] above.
  void splitUncached(const Group& g, std::int32_t& lt, std::int32_t& gt) {
    std::int32_t* z = index_;
    const std::int32_t d = g.depth;
    std::uint32_t a = key(z[g.lo], d);
    std::uint32_t b = key(z[(g.lo + g.hi) / 2], d);
    std::uint32_t c = key(z[g.hi], d);
    if (a > b) std::swap(a, b);
    if (b > c) b = std::max(a, c);
    const std::uint32_t pivot = b;
    lt = g.lo;
    gt = g.hi;
    std::int32_t i = g.lo;
    while (i <= gt) {
      const std::uint32_t k = key(z[i], d);
      if (k < pivot) {
        std::swap(z[lt++], z[i++]);
      } else if (k > pivot) {
        std::swap(z[i], z[gt--]);
      } else {
        ++i;
      }
    }
  }

  // A level of the cached sort: rows [lo, hi] are in order by their key
  // words at this depth; the run of equal keys that starts at row `next`
  // (hi + 1 when none is left) and those after it still need the next four
  // bytes.
  struct Level {
    std::int32_t lo, hi, depth, next;
  };

  // Sorts a group that fits the cache: entry r - g.lo stands for row r.
  // Each level orders its rows by one key word; each run of equal keys
  // becomes a level four bytes deeper, which only rewrites its own entries,
  // so the levels above keep theirs for the runs that follow.
  bool sortCached(const Group& g) {
    base_ = g.lo;
    const std::int32_t* z = index_;
    for (std::int32_t r = g.lo; r <= g.hi; ++r) {
      if (r + kAhead <= g.hi) __builtin_prefetch(wordAt(z[r + kAhead], g.depth));
      entry(r) = makeEntry(z[r], g.depth);
    }
    std::size_t top = 0;
    levels_[top] = {g.lo, g.hi, g.depth, 0};
    orderLevel(levels_[top++]);
    while (top > 0) {
      Level& level = levels_[top - 1];
      const std::int32_t a = level.next;
      if (a > level.hi) {
        --top;
        continue;
      }
      const std::int32_t b = runEnd(a, level.hi);
      level.next = runStart(b + 1, level.hi);
      const std::int32_t depth = level.depth + 4;
      if (b - a == 1) {
        orderPair(a, depth);
        continue;
      }
      // The last run of a level takes the level's place.
      if (level.next > level.hi) {
        --top;
      } else if (top == levels_.size()) {
        return false;
      }
      work_ += static_cast<std::uint64_t>(b - a + 1);
      if (work_ > budget_ || depth >= n_) return false;
      for (std::int32_t r = a; r <= b; ++r) {
        if (r + kAhead <= b) __builtin_prefetch(wordAt(startOf(entry(r + kAhead)), depth));
        entry(r) = makeEntry(startOf(entry(r)), depth);
      }
      levels_[top] = {a, b, depth, 0};
      orderLevel(levels_[top++]);
    }
    return true;
  }

  // The cache entry of row r of the group being sorted.
  std::uint64_t& entry(std::int32_t r) { return cache_[static_cast<std::size_t>(r - base_)]; }

  std::uint64_t makeEntry(std::int32_t p, std::int32_t depth) const {
    return static_cast<std::uint64_t>(key(p, depth)) << 32 | static_cast<std::uint32_t>(p);
  }

  // The first row r in [from, hi) whose key equals the next row's; hi + 1
  // when there is none.
  std::int32_t runStart(std::int32_t from, std::int32_t hi) {
    for (std::int32_t r = from; r < hi; ++r) {
      if (keyOf(entry(r)) == keyOf(entry(r + 1))) return r;
    }
    return hi + 1;
  }

  // The last row of the run of equal keys that starts at row a.
  std::int32_t runEnd(std::int32_t a, std::int32_t hi) {
    std::int32_t b = a + 1;
    while (b < hi && keyOf(entry(b + 1)) == keyOf(entry(a))) ++b;
    return b;
  }

  // Puts a level's entries in order of their keys and their starts in that
  // order into the index array; finds its first run.
  void orderLevel(Level& level) {
    std::uint64_t* c = &entry(level.lo);
    const std::int32_t size = level.hi - level.lo + 1;
    if (size <= kSmallGroup) {
      insertionSort(c, size);
    } else {
      radixSort(c, size);
    }
    for (std::int32_t k = 0; k < size; ++k) index_[level.lo + k] = startOf(c[k]);
    level.next = runStart(level.lo, level.hi);
  }

  static void insertionSort(std::uint64_t* c, std::int32_t size) {
    for (std::int32_t k = 1; k < size; ++k) {
      const std::uint64_t v = c[k];
      std::int32_t m = k;
      for (; m > 0 && c[m - 1] > v; --m) c[m] = c[m - 1];
      c[m] = v;
    }
  }

  // Least significant byte first over the key word; a byte that is the same
  // in every entry needs no pass.
  void radixSort(std::uint64_t* c, std::int32_t size) {
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (std::int32_t k = 0; k < size; ++k) {
      const std::uint32_t key = keyOf(c[k]);
      ++counts[0][key & 0xFF];
      ++counts[1][key >> 8 & 0xFF];
      ++counts[2][key >> 16 & 0xFF];
      ++counts[3][key >> 24];
    }
    std::uint64_t* from = c;
    std::uint64_t* to = scratch_.get();
    for (int pass = 0; pass < 4; ++pass) {
      auto& count = counts[static_cast<std::size_t>(pass)];
      const int shift = 32 + 8 * pass;
      if (count[from[0] >> shift & 0xFF] == static_cast<std::uint32_t>(size)) continue;
      std::uint32_t sum = 0;
      for (std::uint32_t& slot : count) {
        const std::uint32_t here = slot;
        slot = sum;
        sum += here;
      }
      for (std::int32_t k = 0; k < size; ++k) to[count[from[k] >> shift & 0xFF]++] = from[k];
      std::swap(from, to);
    }
    if (from != c) std::copy(from, from + size, c);
  }

  // Two rotations that agree up to the depth: compared word by word, four
  // words per step (the copies past the end cover the step).
  void orderPair(std::int32_t row, std::int32_t depth) {
    const std::int32_t a = index_[row];
    const std::int32_t b = index_[row + 1];
    if (lessFrom(b, a, depth)) {
      index_[row] = b;
      index_[row + 1] = a;
    }
  }

  bool lessFrom(std::int32_t a, std::int32_t b, std::int32_t depth) {
    std::int32_t ia = a + depth;
    std::int32_t ib = b + depth;
    if (ia >= n_) ia -= n_;
    if (ib >= n_) ib -= n_;
    for (std::int32_t d = depth; d < n_ + 16; d += 16) {
      work_ += 4;
      const std::uint32_t* x = words_ + ia;
      const std::uint32_t* y = words_ + ib;
      if (x[0] != y[0]) return x[0] < y[0];
      if (x[4] != y[4]) return x[4] < y[4];
      if (x[8] != y[8]) return x[8] < y[8];
      if (x[12] != y[12]) return x[12] < y[12];
      ia += 16;
      ib += 16;
      if (ia >= n_) ia -= n_;
      if (ib >= n_) ib -= n_;
    }
    return false;
  }

  std::int32_t n_;
  SortStorage& storage_;
  std::uint32_t* words_;
  std::int32_t* index_;
  std::uint32_t* buckets_;
  std::uint64_t budget_;
  std::uint64_t work_ = 0;
  std::unique_ptr<std::uint64_t[]> cache_;
  std::unique_ptr<std::uint64_t[]> scratch_;
  std::int32_t base_ = 0;  // the first row of the cached group
  std::array<Group, kStackSize> pending_;
  std::array<Level, kStackSize> levels_;
  std::array<bool, 256> bigDone_{};
  std::array<bool, kBuckets> done_{};
};

}  // namespace

bool multikeySort(SortStorage& storage, std::uint64_t wordBudget) {
  // The sorter's tables (stack, bucket marks) are too large for a thread's stack.
  std::unique_ptr<MultikeySorter> sorter(new (std::nothrow) MultikeySorter(storage, wordBudget));
  if (!sorter) codecFault(__LINE__, "compressOutOfMemory");
  return sorter->run();
}

}  // namespace blocksort
