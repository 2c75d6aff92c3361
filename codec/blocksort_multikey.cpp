// A radix quicksort over the rotations of a block whose rotations all differ.
//
// Rotations are split three ways by the key word (four bytes) at a depth that
// grows by four for the equal part. Once all rotations that start with one
// byte are in order, the order of the rotations one place before them follows
// by a scan, so only about half of the two-byte buckets are ever sorted. Each
// finished bucket carries its members' ranks in the low half of their key
// words: a later comparison that reaches such a word is decided there, since
// both words share their first two bytes; once a whole first-byte bucket is in
// order its words carry the row within it instead, which decides any
// comparison that reaches a word of that byte.
#include <algorithm>
#include <array>
#include <limits>

#include "codec/blocksort_sort.h"

namespace blocksort {
namespace {

constexpr std::uint32_t kBuckets = 65536;
constexpr std::int32_t kKeyCopies = 16;
constexpr std::int32_t kSmallGroup = 32;
constexpr std::uint32_t kMaxRanked = 65536;  // ranks must fit in 16 bits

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
    refreshKeyWords(storage_);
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
      const std::int32_t p = index_[k] == 0 ? n_ - 1 : index_[k] - 1;
      const std::uint8_t t = storage_.byteAt(p);
      if (!bigDone_[t]) index_[first[t]++] = p;
    }
    for (std::int32_t k = end - 1; k > last[b]; --k) {
      const std::int32_t p = index_[k] == 0 ? n_ - 1 : index_[k] - 1;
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
      const std::int32_t p = index_[k];
      words_[p] = (words_[p] & 0xFF000000U) | static_cast<std::uint32_t>(k - begin);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  std::uint32_t key(std::int32_t p, std::int32_t depth) const {
    std::int32_t q = p + depth;
    if (q >= n_) q -= n_;
    return words_[q];
  }

  void rankBucket(std::int32_t lo, std::int32_t size) {
    for (std::int32_t t = 0; t < size; ++t) {
      const std::int32_t p = index_[lo + t];
      words_[p] = (words_[p] & 0xFFFF0000U) | static_cast<std::uint32_t>(t);
      if (p < kKeyCopies) words_[p + n_] = words_[p];
    }
  }

  struct Group {
    std::int32_t lo, hi, depth;
  };

  bool sortGroup(std::int32_t lo, std::int32_t hi) {
    std::array<Group, 2048> stack;
    std::size_t top = 0;
    // Members share their first two bytes (the bucket): start right after
    // them, where a finished bucket's rank may decide at once.
    stack[top++] = {lo, hi, 2};
    while (top > 0) {
      const Group g = stack[--top];
      if (g.depth >= n_) continue;  // equal rotations: cannot happen here
      if (g.hi - g.lo < kSmallGroup) {
        insertionSort(g);
        if (work_ > budget_) return false;
        continue;
      }
      work_ += static_cast<std::uint64_t>(g.hi - g.lo + 1);
      if (work_ > budget_ || top + 3 > stack.size()) return false;
      std::int32_t lt = 0;
      std::int32_t gt = 0;
      partition(g, lt, gt);
      if (lt - 1 > g.lo) stack[top++] = {g.lo, lt - 1, g.depth};
      if (g.hi > gt + 1) stack[top++] = {gt + 1, g.hi, g.depth};
      if (gt > lt) stack[top++] = {lt, gt, g.depth + 4};
    }
    return true;
  }

  // Three-way split around the median of three key words: [lo, lt) below,
  // [lt, gt] equal, (gt, hi] above.
  void partition(const Group& g, std::int32_t& lt, std::int32_t& gt) {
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

  // Compares rotations a and b from the given depth on.
  bool lessFrom(std::int32_t a, std::int32_t b, std::int32_t depth) {
    std::int32_t ia = a + depth;
    std::int32_t ib = b + depth;
    if (ia >= n_) ia -= n_;
    if (ib >= n_) ib -= n_;
    for (std::int32_t d = depth; d < n_; d += 4) {
      ++work_;
      const std::uint32_t x = words_[ia];
      const std::uint32_t y = words_[ib];
      if (x != y) return x < y;
      ia += 4;
      ib += 4;
      if (ia >= n_) ia -= n_;
      if (ib >= n_) ib -= n_;
    }
    return false;
  }

  void insertionSort(const Group& g) {
    for (std::int32_t k = g.lo + 1; k <= g.hi; ++k) {
      const std::int32_t v = index_[k];
      std::int32_t m = k;
      while (m > g.lo && lessFrom(v, index_[m - 1], g.depth)) {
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
  std::uint64_t budget_;
  std::uint64_t work_ = 0;
  std::array<bool, 256> bigDone_{};
  std::array<bool, kBuckets> done_{};
};

}  // namespace

bool multikeySort(SortStorage& storage, std::uint64_t wordBudget) {
  return MultikeySorter(storage, wordBudget).run();
}

}  // namespace blocksort
