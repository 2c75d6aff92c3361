// The quicksort of the graded sort, apart from what it compares.
//
// Where rotations are equal, their order is whatever this procedure leaves,
// so every sort that must reproduce that order runs this very procedure: the
// graded sort with its rotation comparison, the periodic sort with integer
// keys that compare exactly as the rotations would at that point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace blocksort {

// Sorts z[lo..hi] (inclusive) by `less`: median of three, the pivot parked
// at hi - 1, scans that stop at an equal entry, the larger part pushed;
// ranges of 11 entries or fewer by insertion that stops at an equal entry.
template <class Less>
void gradedQuickSort(std::int32_t* z, std::int32_t lo, std::int32_t hi, Less less) {
  struct Range {
    std::int32_t lo, hi;
  };
  // The larger part is pushed and the smaller one sorted on, so the depth
  // stays below log2 of the range size.
  std::array<Range, 64> stack{};
  std::size_t depth = 0;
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
    for (std::int32_t k = lo + 1; k <= hi; ++k) {
      const std::int32_t v = z[k];
      std::int32_t m = k;
      while (m > lo && less(v, z[m - 1])) {
        z[m] = z[m - 1];
        --m;
      }
      z[m] = v;
    }
    if (depth == 0) return;
    --depth;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
}

}  // namespace blocksort
