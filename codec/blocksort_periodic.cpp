// The graded sort's order of a block that repeats a shorter pattern, reached
// without comparing equal rotations.
//
// Let the block be m copies of a pattern of p bytes that does not itself
// repeat. Rotations i and j are equal exactly when i = j (mod p): the block
// falls into p classes of m equal rotations, and the classes come in the
// order of the pattern's own rotations, which all differ. Only the order
// within a class is the graded sort's own, and it follows from what that
// sort compares at the time a bucket is sorted:
//
// - Two members a and b of class c read the same bytes, so their key words
//   are equal until, at some offset d (0, 4, 8, ... in the order the
//   comparison reads them), the word at a + d belongs to a bucket already
//   sorted and numbered. There the sequence numbers of a + d and b + d decide.
//   Both lie in class c' = (c + d) mod p, so the order of class c is that of
//   class c' read d places on: a member's rank is the rank of the member d
//   places later.
// - When no offset the comparison reads reaches a numbered bucket, all
//   members of the class compare equal, and their order is what the
//   quicksort leaves of the bucket's starting order. For such buckets the
//   quicksort is run as it is, on integer keys that compare exactly as the
//   rotations would: class rank first, then the deciding rank.
//
// The bucket's rows are the graded sort's rows; once a bucket is done, each
// member's key word carries its row in the low 24 bits (the byte stays on
// top for the move-to-front pass), which is all later buckets read.
#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "codec/blocksort_coder.h"
#include "codec/blocksort_quicksort.h"
#include "codec/blocksort_sort.h"

namespace blocksort {
namespace {

constexpr std::uint32_t kTop = 0xFF000000U;
constexpr std::uint32_t kLow = 0x00FFFFFFU;
constexpr std::uint32_t kBucketCount = 65536;
// Buckets smaller than this are numbered after they are sorted.
constexpr std::uint32_t kNumberedBelow = 65535;

// The classes whose buckets are numbered, searched along the walk that a
// rotation comparison makes: from class c it reads classes c + 4, c + 8, ...
// (mod p). Bit z (0 <= z < 5p) stands for class z mod p; the bits of one
// residue of z mod 4 form one set, so the walk from c is the run of bits
// after c in the set of c mod 4. A summary bit per 64-bit word keeps the
// search short when few classes are marked.
class WalkMarks {
 public:
  explicit WalkMarks(std::int32_t period) : period_(period) {
    const std::size_t span = static_cast<std::size_t>(5) * static_cast<std::size_t>(period);
    perSet_ = (span + 3) / 4;
    words_ = (perSet_ + 63) / 64;
    summaryWords_ = (words_ + 63) / 64;
    bits_.reset(new (std::nothrow) std::uint64_t[4 * words_]());
    summary_.reset(new (std::nothrow) std::uint64_t[4 * summaryWords_]());
    if (!bits_ || !summary_) codecFault(__LINE__, "compressOutOfMemory");
  }

  void mark(std::int32_t cls) {
    for (std::int64_t z = cls; z < static_cast<std::int64_t>(5) * period_; z += period_) {
      const auto set = static_cast<std::size_t>(z & 3);
      const auto at = static_cast<std::size_t>(z >> 2);
      const std::size_t word = set * words_ + at / 64;
      bits_[word] |= 1ULL << (at % 64);
      const std::size_t local = at / 64;
      summary_[set * summaryWords_ + local / 64] |= 1ULL << (local % 64);
    }
  }

  // The first z > c with z = c (mod 4) whose class is marked; -1 if none.
  std::int64_t next(std::int32_t c) const {
    const auto set = static_cast<std::size_t>(c & 3);
    std::size_t at = static_cast<std::size_t>(c >> 2) + 1;
    if (at >= perSet_) return -1;
    const std::uint64_t* bits = bits_.get() + set * words_;
    const std::uint64_t* summary = summary_.get() + set * summaryWords_;
    std::size_t word = at / 64;
    std::uint64_t here = bits[word] & (~0ULL << (at % 64));
    if (here == 0) {
      // Find the next non-empty word through the summary.
      std::size_t s = (word + 1) / 64;
      if (s >= summaryWords_) return -1;
      std::uint64_t sum = summary[s] & ((word + 1) % 64 == 0 ? ~0ULL : ~0ULL << ((word + 1) % 64));
      while (sum == 0) {
        if (++s >= summaryWords_) return -1;
        sum = summary[s];
      }
      word = s * 64 + static_cast<std::size_t>(std::countr_zero(sum));
      here = bits[word];
    }
    const std::size_t found = word * 64 + static_cast<std::size_t>(std::countr_zero(here));
    if (found >= perSet_) return -1;
    return static_cast<std::int64_t>(found) * 4 + (c & 3);
  }

 private:
  std::int32_t period_;
  std::size_t perSet_ = 0;
  std::size_t words_ = 0;
  std::size_t summaryWords_ = 0;
  std::unique_ptr<std::uint64_t[]> bits_;
  std::unique_ptr<std::uint64_t[]> summary_;
};

class PeriodicSorter {
 public:
  PeriodicSorter(SortStorage& storage, std::int32_t period)
      : storage_(storage),
        n_(storage.length()),
        p_(period),
        m_(n_ / period),
        words_(storage.words()),
        index_(storage.index()),
        buckets_(storage.buckets()),
        marks_(period) {
    // The comparison reads 4 * n / gcd(n, 16) key words before it finds
    // its start again.
    const std::int64_t g = std::gcd(static_cast<std::int64_t>(n_), static_cast<std::int64_t>(16));
    readWords_ = 4 * static_cast<std::int64_t>(n_) / g;
  }

  void run() {
    rankClasses();
    distribute();
    static constexpr std::uint32_t kGrades[] = {2, 16, 256, 4096, 65536, 0xFFFFFFFFU};
    for (std::size_t g = 0; g + 1 < std::size(kGrades); ++g) {
      if (static_cast<std::uint32_t>(n_) < kGrades[g]) break;
      for (std::uint32_t key = 0; key < kBucketCount; ++key) {
        const std::uint32_t size = buckets_[key + 1] - buckets_[key];
        if (size < kGrades[g] || size >= kGrades[g + 1]) continue;
        sortBucket(static_cast<std::int32_t>(buckets_[key]), static_cast<std::int32_t>(size));
      }
    }
  }

 private:
  std::uint8_t byteAt(std::int32_t q) const { return static_cast<std::uint8_t>(words_[q] >> 24); }
  std::uint32_t low(std::int32_t q) const { return words_[q] & kLow; }
  void setLow(std::int32_t q, std::uint32_t value) { words_[q] = (words_[q] & kTop) | value; }

  // The classes in the order of the pattern's rotations: the pattern is
  // sorted on its own (its rotations all differ), and each class's rank is
  // kept in the low bits of its first member's key word until its bucket is
  // sorted.
  void rankClasses() {
    storage_.loadFilled(p_);
    sortRotations(storage_);
    for (std::int32_t r = 0; r < p_; ++r) setLow(index_[r], static_cast<std::uint32_t>(r));
    storage_.restoreLength(n_);
  }

  // Positions into two-byte buckets, in descending order within each, as the
  // graded sort starts.
  void distribute() {
    std::fill(buckets_, buckets_ + kBucketCount + 1, 0U);
    auto key = [this](std::int32_t q) {
      return static_cast<std::uint32_t>(byteAt(q)) << 8 | byteAt(q + 1 == n_ ? 0 : q + 1);
    };
    for (std::int32_t q = 0; q < n_; ++q) ++buckets_[key(q)];
    for (std::uint32_t j = 1; j <= kBucketCount; ++j) buckets_[j] += buckets_[j - 1];
    for (std::int32_t q = 0; q < n_; ++q) index_[--buckets_[key(q)]] = q;
  }

  // The class whose last copy stands at row lo + i of a bucket not yet
  // sorted (its first k rows hold the last copies, classes descending), and
  // the offset at which a comparison of its members is decided: -1 when it
  // is not decided at all (the members are tied).
  std::int32_t classAt(std::int32_t lo, std::int32_t i) const { return index_[lo + i] - (m_ - 1) * p_; }
  std::int64_t decidingOffset(std::int32_t c) const {
    const std::int64_t z = marks_.next(c);
    return (z >= 0 && (z - c) / 4 < readWords_) ? z - c : -1;
  }
  std::int32_t later(std::int32_t q, std::int64_t offset) const {
    return static_cast<std::int32_t>((q + offset) % n_);
  }

  void sortBucket(std::int32_t lo, std::int32_t size) {
    const std::int32_t k = size / m_;
    bool tied = false;
    for (std::int32_t i = 0; i < k && !tied; ++i) tied = decidingOffset(classAt(lo, i)) < 0;
    if (tied) {
      sortTied(lo, size);
    } else {
      copyOrders(lo, size);
    }
    for (std::int32_t r = lo; r < lo + size; ++r) setLow(index_[r], static_cast<std::uint32_t>(r));
    if (static_cast<std::uint32_t>(size) < kNumberedBelow) {
      for (std::int32_t r = lo; r < lo + size; r += m_) marks_.mark(index_[r] % p_);
    }
  }

  // Every class of the bucket takes the order of a class sorted before: row
  // x of class c' (rows rank(c') * m onward), d places back, is row x of
  // class c. The rows go to the members' low bits first, while the bucket's
  // first rows still name its classes, and then the bucket is permuted in
  // place.
  void copyOrders(std::int32_t lo, std::int32_t size) {
    const std::int32_t k = size / m_;
    for (std::int32_t i = 0; i < k; ++i) {
      const std::int32_t c = classAt(lo, i);
      const auto d = static_cast<std::int32_t>(decidingOffset(c) % n_);
      const std::int32_t from = static_cast<std::int32_t>(low(later(c, d))) / m_ * m_;
      const auto to = low(c) * static_cast<std::uint32_t>(m_);
      for (std::int32_t x = 0; x < m_; ++x) {
        std::int32_t q = index_[from + x] - d;
        if (q < 0) q += n_;
        setLow(q, to + static_cast<std::uint32_t>(x));
      }
    }
    for (std::int32_t r = lo; r < lo + size; ++r) {
      while (true) {
        const auto row = static_cast<std::int32_t>(low(index_[r]));
        if (row == r) break;
        std::swap(index_[r], index_[row]);
      }
    }
  }

  // Runs the graded quicksort on the bucket with keys in the members' low
  // bits: the class's place in the bucket times m, plus the deciding rank
  // for classes that have one (0 for tied classes, whose members then
  // compare equal, as their rotations do). The bucket's classes hold the
  // ranks lo / m onward; a class's members stand at rows i, i + k, ...
  void sortTied(std::int32_t lo, std::int32_t size) {
    const std::int32_t k = size / m_;
    const auto firstRank = static_cast<std::uint32_t>(lo / m_);
    for (std::int32_t i = 0; i < k; ++i) {
      const std::int32_t c = classAt(lo, i);
      const std::int64_t offset = decidingOffset(c);
      const std::uint32_t base = (low(c) - firstRank) * static_cast<std::uint32_t>(m_);
      for (std::int32_t r = lo + i; r < lo + size; r += k) {
        const std::int32_t q = index_[r];
        std::uint32_t key = base;
        if (offset >= 0) key += low(later(q, offset)) % static_cast<std::uint32_t>(m_);
        setLow(q, key);
      }
    }
    gradedQuickSort(index_, lo, lo + size - 1,
                    [this](std::int32_t a, std::int32_t b) { return low(a) < low(b); });
  }

  SortStorage& storage_;
  std::int32_t n_;
  std::int32_t p_;
  std::int32_t m_;
  std::uint32_t* words_;
  std::int32_t* index_;
  std::uint32_t* buckets_;
  WalkMarks marks_;
  std::int64_t readWords_ = 0;
};

}  // namespace

std::int32_t shortestPeriod(SortStorage& storage) {
  // The periods of a cyclic block that divide its length are the multiples
  // of the shortest one, so each prime factor can be divided out on its own
  // while what is left is still a period.
  const std::int32_t n = storage.length();
  std::int32_t period = n;
  std::int32_t rest = n;
  for (std::int32_t q = 2; q <= rest; ++q) {
    if (static_cast<std::int64_t>(q) * q > rest) q = rest;  // what is left is prime
    if (rest % q != 0) continue;
    while (rest % q == 0) rest /= q;
    while (period % q == 0 && hasCyclicPeriod(storage, period / q)) period /= q;
  }
  return period;
}

void periodicSort(SortStorage& storage, std::int32_t period) {
  std::unique_ptr<PeriodicSorter> sorter(new (std::nothrow) PeriodicSorter(storage, period));
  if (!sorter) codecFault(__LINE__, "compressOutOfMemory");
  sorter->run();
}

}  // namespace blocksort
