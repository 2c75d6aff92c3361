// Induced sorting (SA-IS) of the rotations of a block whose rotations all
// differ: linear time whatever the block holds, for the blocks on which the
// radix quicksort reads too deep (long repeats, nearly periodic data).
//
// Rotations are not suffixes, but for a Lyndon word (a pattern that is
// smaller than each of its other rotations) both come in the same order. A
// block whose rotations all differ has exactly one smallest rotation, which
// is such a word; its suffixes, closed by a sentinel smaller than any byte,
// are sorted with SA-IS and mapped back to rotations of the block.
//
// Storage: the index array (one entry more than the block) holds the suffix
// array and, during the recursion, the reduced string; the recursion's
// bucket table lives in the low 24 bits of the key words (the bytes stay on
// top); type bits take n bits per level.
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "codec/blocksort_coder.h"
#include "codec/blocksort_sort.h"

namespace blocksort {
namespace {

constexpr std::uint32_t kTop = 0xFF000000U;
constexpr std::uint32_t kLow = 0x00FFFFFFU;

// The block read from its smallest rotation, the sentinel (0) at the end and
// every byte as byte + 1.
class RotatedText {
 public:
  RotatedText(const std::uint32_t* words, std::int32_t n, std::int32_t shift)
      : words_(words), n_(n), shift_(shift) {}
  std::int32_t operator()(std::int32_t i) const {
    if (i == n_) return 0;
    std::int32_t q = i + shift_;
    if (q >= n_) q -= n_;
    return static_cast<std::int32_t>(words_[q] >> 24) + 1;
  }

 private:
  const std::uint32_t* words_;
  std::int32_t n_;
  std::int32_t shift_;
};

class IntText {
 public:
  explicit IntText(const std::int32_t* s) : s_(s) {}
  std::int32_t operator()(std::int32_t i) const { return s_[i]; }

 private:
  const std::int32_t* s_;
};

class ByteBuckets {
 public:
  std::int32_t get(std::int32_t k) const { return b_[static_cast<std::size_t>(k)]; }
  void set(std::int32_t k, std::int32_t v) { b_[static_cast<std::size_t>(k)] = v; }

 private:
  std::array<std::int32_t, 257> b_{};
};

class LowBitsBuckets {
 public:
  explicit LowBitsBuckets(std::uint32_t* words) : w_(words) {}
  std::int32_t get(std::int32_t k) const { return static_cast<std::int32_t>(w_[k] & kLow); }
  void set(std::int32_t k, std::int32_t v) { w_[k] = (w_[k] & kTop) | static_cast<std::uint32_t>(v); }

 private:
  std::uint32_t* w_;
};

// S-type (1) or L-type (0) of each suffix.
class TypeBits {
 public:
  explicit TypeBits(std::int32_t n) {
    bits_.reset(new (std::nothrow) std::uint64_t[static_cast<std::size_t>(n) / 64 + 1]());
    if (!bits_) codecFault(__LINE__, "compressOutOfMemory");
  }
  bool s(std::int32_t i) const { return (bits_[static_cast<std::size_t>(i) / 64] >> (i % 64)) & 1U; }
  void setS(std::int32_t i) { bits_[static_cast<std::size_t>(i) / 64] |= 1ULL << (i % 64); }
  bool lms(std::int32_t i) const { return i > 0 && s(i) && !s(i - 1); }

 private:
  std::unique_ptr<std::uint64_t[]> bits_;
};

class InducedSorter {
 public:
  explicit InducedSorter(std::uint32_t* words) : words_(words) {}

  template <class Text, class Buckets>
  void sort(const Text& s, std::int32_t* sa, std::int32_t n, std::int32_t k, Buckets& bkt) {
    TypeBits t(n);
    t.setS(n - 1);
    for (std::int32_t i = n - 3; i >= 0; --i) {
      const std::int32_t a = s(i);
      const std::int32_t b = s(i + 1);
      if (a < b || (a == b && t.s(i + 1))) t.setS(i);
    }
    // Stage 1: sort the LMS substrings by inducing from their buckets' ends.
    bucketEdges(s, n, k, bkt, true);
    for (std::int32_t i = 0; i < n; ++i) sa[i] = -1;
    for (std::int32_t i = 1; i < n; ++i) {
      if (t.lms(i)) placeAtEnd(s, sa, bkt, i);
    }
    induce(s, t, sa, n, k, bkt);
    // Name them: equal substrings share a name, in sorted order.
    std::int32_t n1 = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (t.lms(sa[i])) sa[n1++] = sa[i];
    }
    for (std::int32_t i = n1; i < n; ++i) sa[i] = -1;
    std::int32_t names = 0;
    std::int32_t prev = -1;
    for (std::int32_t i = 0; i < n1; ++i) {
      const std::int32_t pos = sa[i];
      bool differ = false;
      for (std::int32_t d = 0; d < n; ++d) {
        if (prev == -1 || s(pos + d) != s(prev + d) || t.s(pos + d) != t.s(prev + d)) {
          differ = true;
          break;
        }
        if (d > 0 && (t.lms(pos + d) || t.lms(prev + d))) break;
      }
      if (differ) {
        ++names;
        prev = pos;
      }
      sa[n1 + pos / 2] = names - 1;
    }
    for (std::int32_t i = n - 1, j = n - 1; i >= n1; --i) {
      if (sa[i] >= 0) sa[j--] = sa[i];
    }
    // Stage 2: order the LMS suffixes through the reduced string.
    std::int32_t* s1 = sa + n - n1;
    if (names < n1) {
      LowBitsBuckets reduced(words_);
      sort(IntText(s1), sa, n1, names, reduced);
    } else {
      for (std::int32_t i = 0; i < n1; ++i) sa[s1[i]] = i;
    }
    // Stage 3: induce every suffix from the sorted LMS suffixes.
    for (std::int32_t i = 1, j = 0; i < n; ++i) {
      if (t.lms(i)) s1[j++] = i;
    }
    for (std::int32_t i = 0; i < n1; ++i) sa[i] = s1[sa[i]];
    for (std::int32_t i = n1; i < n; ++i) sa[i] = -1;
    bucketEdges(s, n, k, bkt, true);
    for (std::int32_t i = n1 - 1; i >= 0; --i) {
      const std::int32_t j = sa[i];
      sa[i] = -1;
      placeAtEnd(s, sa, bkt, j);
    }
    induce(s, t, sa, n, k, bkt);
  }

 private:
  template <class Text, class Buckets>
  static void bucketEdges(const Text& s, std::int32_t n, std::int32_t k, Buckets& bkt, bool ends) {
    for (std::int32_t c = 0; c < k; ++c) bkt.set(c, 0);
    for (std::int32_t i = 0; i < n; ++i) bkt.set(s(i), bkt.get(s(i)) + 1);
    std::int32_t sum = 0;
    for (std::int32_t c = 0; c < k; ++c) {
      const std::int32_t count = bkt.get(c);
      sum += count;
      bkt.set(c, ends ? sum : sum - count);
    }
  }

  template <class Text, class Buckets>
  static void placeAtEnd(const Text& s, std::int32_t* sa, Buckets& bkt, std::int32_t i) {
    const std::int32_t c = s(i);
    const std::int32_t at = bkt.get(c) - 1;
    bkt.set(c, at);
    sa[at] = i;
  }

  // L-type suffixes from the left, then S-type ones from the right.
  template <class Text, class Buckets>
  static void induce(const Text& s, const TypeBits& t, std::int32_t* sa, std::int32_t n,
                     std::int32_t k, Buckets& bkt) {
    bucketEdges(s, n, k, bkt, false);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t j = sa[i] - 1;
      if (j >= 0 && !t.s(j)) {
        const std::int32_t c = s(j);
        const std::int32_t at = bkt.get(c);
        bkt.set(c, at + 1);
        sa[at] = j;
      }
    }
    bucketEdges(s, n, k, bkt, true);
    for (std::int32_t i = n - 1; i >= 0; --i) {
      const std::int32_t j = sa[i] - 1;
      if (j >= 0 && t.s(j)) placeAtEnd(s, sa, bkt, j);
    }
  }

  std::uint32_t* words_;
};

// Where the smallest rotation starts (the classic two-candidate scan).
std::int32_t smallestRotation(const std::uint32_t* words, std::int32_t n) {
  auto at = [words, n](std::int32_t i) {
    return words[i >= n ? i - n : i] >> 24;
  };
  std::int32_t i = 0;
  std::int32_t j = 1;
  std::int32_t k = 0;
  while (i < n && j < n && k < n) {
    const std::uint32_t a = at(i + k);
    const std::uint32_t b = at(j + k);
    if (a == b) {
      ++k;
      continue;
    }
    if (a > b) {
      i += k + 1;
    } else {
      j += k + 1;
    }
    if (i == j) ++j;
    k = 0;
  }
  return i < j ? i : j;
}

}  // namespace

void inducedSort(SortStorage& storage) {
  const std::int32_t n = storage.length();
  storage.prepareKeyWords();
  std::uint32_t* words = storage.words();
  std::int32_t* sa = storage.index();
  const std::int32_t shift = smallestRotation(words, n);
  InducedSorter sorter(words);
  ByteBuckets buckets;
  sorter.sort(RotatedText(words, n, shift), sa, n + 1, 257, buckets);
  // sa[0] is the sentinel; the others are rotations of the Lyndon word.
  for (std::int32_t r = 0; r < n; ++r) {
    std::int32_t q = sa[r + 1] + shift;
    if (q >= n) q -= n;
    sa[r] = q;
  }
}

}  // namespace blocksort
