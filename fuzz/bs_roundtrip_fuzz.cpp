// Compresses arbitrary bytes, decodes the stream and compares. Also checks
// that the fast rotation sort gives the defining order on the block.
//
// Input: byte 0 selects a shape; bit 0 set repeats the rest until the block
// is long (periodic blocks, where equal rotations exist), bits 1-7 give the
// length in steps of 32 bytes.
//
// The defining sort is slow on blocks that repeat a pattern: comparing two
// equal rotations walks the whole block, so such a block of n bytes costs
// about n * n * log(n) / 16 word reads, seconds under the sanitizers at a few
// thousand bytes. Inputs stay at 4096 bytes, and the comparison of the sort
// paths leaves out repeating blocks over 2048 bytes (the unit tests compare
// larger shapes). Blocks whose rotations all differ are also sorted by
// induced sorting alone, which the fast sort reaches only on long repeats.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "codec/blocksort.h"
#include "codec/blocksort_sort.h"
#include "fuzz/fuzz_support.h"
#include "runtime/error.h"

namespace {

std::vector<std::uint8_t> shape(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::vector<std::uint8_t> out(data + 1, data + size);
  if ((data[0] & 1) == 0 || out.empty()) return out;
  const std::size_t target = static_cast<std::size_t>(data[0] >> 1) * 32 + 1;
  const std::size_t period = out.size();
  while (out.size() < target) out.push_back(out[out.size() - period]);
  return out;
}

void expectSameRows(const blocksort::SortStorage& a, const blocksort::SortStorage& b, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (a.index()[i] != b.index()[i]) std::abort();
  }
}

void checkSortPaths(const std::vector<std::uint8_t>& block) {
  if (block.empty() || block.size() > 4096) return;
  const auto n = static_cast<std::int32_t>(block.size());
  blocksort::SortStorage probe;
  probe.load(block);
  probe.reserveIndex();
  const bool repeats = blocksort::repeatsShorterPattern(probe);
  if (repeats && n > 2048) return;
  blocksort::SortStorage graded;
  blocksort::SortStorage fast;
  blocksort::gradedSort(block, graded);
  fast.load(block);
  fast.reserveIndex();
  blocksort::sortRotations(fast);
  expectSameRows(graded, fast, n);
  if (!repeats) {
    blocksort::inducedSort(probe);
    expectSameRows(graded, probe, n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchFolder();
  setRuntimeErrorPresenter(presentRuntimeErrorOnStderr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::uint8_t> input = shape(data, size);
  std::vector<std::uint8_t> stream;
  TMemorySource source(input.data(), input.size());
  TVectorSink sink(stream);
  if (blockSortCompress(source, sink, noProgress) != nullptr) std::abort();

  std::vector<std::uint8_t> output(input.size() + 1);
  TMemorySource encoded(stream.data(), stream.size());
  DecodeResult result = blockSortUncompress(encoded, output.data(), output.size(), noProgress);
  if (!result.ok() || result.written != input.size()) std::abort();
  if (!std::equal(input.begin(), input.end(), output.begin())) std::abort();
  if (encoded.position() != stream.size()) std::abort();

  checkSortPaths(input);
  return 0;
}
