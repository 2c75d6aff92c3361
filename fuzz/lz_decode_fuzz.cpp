// Arbitrary bytes as an LZ stream. The bounded decoder must stay inside its
// buffer and never copy from before the start, for any capacity. The
// streaming decoder must give the same bytes and report the same damage, and
// stop once its sink fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/lz.h"

namespace {

// Garbage expands at most about a hundredfold; inputs beyond this are cut so
// that the streaming decoder's unbounded output stays small.
constexpr std::size_t kLargestInput = 64 * 1024;

// Takes room bytes, then fails.
class ShortSink final : public TByteSink {
 public:
  explicit ShortSink(std::size_t room) : room_(room) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    if (failed_) __builtin_trap();  // the decoder must have stopped
    const std::size_t n = std::min(count, room_);
    taken.insert(taken.end(), buffer, buffer + n);
    room_ -= n;
    failed_ = n < count;
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }
  std::vector<std::uint8_t> taken;

 private:
  std::size_t room_;
  bool failed_ = false;
};

bool samePrefix(const std::vector<std::uint8_t>& a, const std::uint8_t* b, std::size_t n) {
  return a.size() >= n && (n == 0 || std::memcmp(a.data(), b, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  size = std::min(size, kLargestInput);
  // The first two bytes choose the capacity, so small buffers get hit too.
  const std::size_t capacity = (std::size_t{data[0]} | (std::size_t{data[1]} << 8)) * 4;
  std::vector<std::uint8_t> out(capacity);
  TMemorySource source(data + 2, size - 2);
  const DecodeResult r = lzUncompress(source, out.data(), out.size(), noProgress);
  if (r.written > capacity) __builtin_trap();

  std::vector<std::uint8_t> all;
  TVectorSink sink(all);
  TMemorySource again(data + 2, size - 2);
  const DecodeResult s = lzUncompressTo(again, sink, noProgress);
  if (s.overflow || s.written != all.size()) __builtin_trap();
  if (r.overflow) {
    // The stream wanted more than the capacity; the streaming decoder went on.
    if (s.written <= capacity || !samePrefix(all, out.data(), capacity)) __builtin_trap();
  } else {
    if (s.truncated != r.truncated || s.written != r.written) __builtin_trap();
    if (!samePrefix(all, out.data(), r.written)) __builtin_trap();
    if (again.position() != source.position()) __builtin_trap();
  }

  // A sink with room for capacity bytes fails exactly when more come.
  ShortSink shortSink(capacity);
  TMemorySource third(data + 2, size - 2);
  lzUncompressTo(third, shortSink, noProgress);
  if (shortSink.failed() != (all.size() > capacity)) __builtin_trap();
  if (!samePrefix(all, shortSink.taken.data(), shortSink.taken.size())) __builtin_trap();
  if (shortSink.taken.size() != std::min(all.size(), capacity)) __builtin_trap();
  return 0;
}
