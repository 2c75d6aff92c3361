// blockSortUncompress: arithmetic decoding, move-to-front decoding with zero
// runs, the inverse transform from the origin row, the perturbation undone,
// and the run-length pre-pass expanded into the caller's memory or sink.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/blocksort.h"
#include "codec/blocksort_block.h"
#include "codec/blocksort_coder.h"

namespace blocksort {
namespace {

// The block size factor named by a stream header, or 0 for a foreign header.
int headerFactor(const std::array<unsigned, 4>& h) {
  if (h[0] == 0x52 && h[1] == 0x65 && h[2] == 0x73 && h[3] >= 'B' && h[3] <= 'J') {
    return static_cast<int>(h[3]) - 0x41;
  }
  if (h[0] == 0x42 && h[1] == 0x5A && h[2] == 0x30 && h[3] >= '1' && h[3] <= '9') {
    return static_cast<int>(h[3]) - 0x30;
  }
  return 0;
}

// Working storage for blocks of factor k: the decoded last column, reused for
// the restored block, the link table with the column's bytes packed into its
// top eight bits, and the inverse transform's scratch (a little over a byte
// per row). All grow with the blocks actually decoded.
class BlockBuffers {
 public:
  explicit BlockBuffers(int factor) : capacity_(factor * kFactorUnit) {}
  std::int32_t capacity() const { return capacity_; }
  std::size_t columnRoom() const { return column_.size(); }
  std::uint8_t* column() { return column_.data(); }
  std::uint8_t* columnFor(std::int64_t n) {
    column_.reserve(static_cast<std::size_t>(n), static_cast<std::size_t>(capacity_));
    return column_.data();
  }
  std::uint32_t* linksFor(std::int32_t n) {
    // Rebuilt for every block: the old table need not survive a growth.
    links_.reserveDiscarding(static_cast<std::size_t>(n), static_cast<std::size_t>(capacity_));
    return links_.data();
  }
  std::uint32_t* scratchFor(std::int32_t n) {
    scratch_.reserveDiscarding(inverseScratchWords(n), inverseScratchWords(capacity_));
    return scratch_.data();
  }

 private:
  std::int32_t capacity_;
  GrowingArray<std::uint8_t> column_{"uncompressOutOfMemory"};
  GrowingArray<std::uint32_t> links_{"uncompressOutOfMemory"};
  GrowingArray<std::uint32_t> scratch_{"uncompressOutOfMemory"};
};

struct BlockHeader {
  std::int64_t origin = 0;
  bool last = false;
};

BlockHeader decodeHeaderValue(std::int32_t value) {
  const std::int64_t v = value;
  if (v < 0) return {-v - 1, true};
  return {v - 1, false};
}

// Shifts list[0, j) one place up. Small distances, the common case, go byte
// by byte; larger ones in 16-byte pieces from the top down, each read before
// anything below it is written, and the first 16 bytes, read at the start,
// land last.
inline void moveToFront(std::array<std::uint8_t, 256>& list, std::size_t j) {
  if (j < 16) {
    for (; j > 0; --j) list[j] = list[j - 1];
    return;
  }
  std::array<std::uint8_t, 16> bottom;
  std::memcpy(bottom.data(), list.data(), bottom.size());
  for (std::size_t i = j; i > 16;) {
    i -= 16;
    std::array<std::uint8_t, 16> piece;
    std::memcpy(piece.data(), list.data() + i, piece.size());
    std::memcpy(list.data() + i + 1, piece.data(), piece.size());
  }
  std::memcpy(list.data() + 1, bottom.data(), bottom.size());
}

// Decodes the move-to-front values of one block into the column and stores
// its length. Returns the fault that stopped it, or null at the end of the
// block. A source that failed is looked at where decoding could otherwise go
// on without growing the block (in a run) and before an overrun is blamed,
// so a stream cut short is reported as such.
const char* receiveBlock(SymbolDecoder& decoder, const BitReader& in, BlockBuffers& buffers,
                         std::int32_t& length) {
  std::array<std::uint8_t, 256> list{};
  for (int i = 0; i < 256; ++i) list[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::uint8_t* column = buffers.column();
  std::size_t room = buffers.columnRoom();
  const std::int32_t capacity = buffers.capacity();
  auto overrun = [&in] { return in.failed() ? codecfault::kStreamEnd : codecfault::kBlockOverrun; };
  std::int32_t n = 0;
  length = 0;
  int value = decoder.receiveMTFVal();
  while (value != kEndOfBlock) {
    if (value == kRunDigit1 || value == kRunDigit2) {
      std::int64_t count = 0;
      do {
        // Saturate: anything beyond the capacity overruns either way.
        count = std::min<std::int64_t>(2 * count + (value == kRunDigit1 ? 1 : 2),
                                       std::int64_t{capacity} + 1);
        if (in.failed()) return codecfault::kStreamEnd;
        value = decoder.receiveMTFVal();
      } while (value == kRunDigit1 || value == kRunDigit2);
      if (count > capacity - n) return overrun();
      if (static_cast<std::size_t>(n + count) > room) {
        column = buffers.columnFor(n + count);
        room = buffers.columnRoom();
      }
      if (count > 0) std::memset(column + n, list[0], static_cast<std::size_t>(count));
      n += static_cast<std::int32_t>(count);
      length = n;
      continue;
    }
    if (n >= capacity) return overrun();
    if (static_cast<std::size_t>(n) == room) {
      column = buffers.columnFor(n + 1);
      room = buffers.columnRoom();
    }
    const auto j = static_cast<std::size_t>(value);
    const std::uint8_t c = list[j];
    moveToFront(list, j);
    list[0] = c;
    column[n++] = c;
    value = decoder.receiveMTFVal();
  }
  length = n;
  return in.failed() ? codecfault::kStreamEnd : nullptr;
}

void restoreBlock(BlockBuffers& buffers, std::int32_t n, std::int32_t origin) {
  if (n == 0) return;
  inverseTransform(buffers.column(), buffers.linksFor(n), buffers.scratchFor(n), n, origin);
}

// Decodes a whole stream into target. Returns the outcome flags and the
// fault's text; written is filled in by the caller's target.
DecodeResult decodeStream(TByteSource& source, ExpandTarget& target, ProgressCallback progress) {
  DecodeResult result;
  BitReader in(source);
  std::array<unsigned, 4> header{};
  for (unsigned& byte : header) byte = in.getBits8();
  const int factor = headerFactor(header);
  if (factor == 0) {
    result.truncated = true;
    result.fail(in.failed() ? codecfault::kStreamEnd : codecfault::kNotBlockSort);
    return result;
  }
  BlockBuffers buffers(factor);
  SymbolDecoder decoder(in);
  bool last = false;
  while (!last) {
    progress();
    const BlockHeader block = decodeHeaderValue(decoder.receiveBlockHeader());
    last = block.last;
    std::int32_t n = 0;
    if (const char* fault = receiveBlock(decoder, in, buffers, n)) {
      result.truncated = fault == codecfault::kStreamEnd;
      result.fail(fault);
      return result;
    }
    if (n > 0 && (block.origin < 0 || block.origin >= n)) {
      result.truncated = true;  // the origin row lies outside the block
      result.fail(codecfault::kBadBlock);
      return result;
    }
    restoreBlock(buffers, n, static_cast<std::int32_t>(block.origin));
    std::span<std::uint8_t> restored(buffers.column(), static_cast<std::size_t>(n));
    spotBlock(restored, SpotMode::decompress);
    switch (expandBlock(restored, last, target)) {
      case ExpandStatus::ok:
        break;
      case ExpandStatus::full:
        result.overflow = true;
        result.fail(codecfault::kTooLong);
        return result;
      case ExpandStatus::missingLength:
        result.truncated = true;
        result.fail(codecfault::kBadBlock);
        return result;
      case ExpandStatus::noTerminator:
        result.fail(codecfault::kUnblock);
        return result;
    }
  }
  in.close();
  result.truncated = in.reachedEnd();
  if (result.truncated) result.fail(codecfault::kStreamEnd);
  return result;
}

// Expansion into the caller's buffer.
class BufferTarget final : public ExpandTarget {
 public:
  BufferTarget(std::uint8_t* dest, std::size_t capacity) : dest_(dest), capacity_(capacity) {}
  std::span<std::uint8_t> room() override {
    return {dest_ + written_, capacity_ - written_};
  }
  void commit(std::size_t count) override { written_ += count; }
  std::size_t written() const { return written_; }

 private:
  std::uint8_t* dest_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

// Expansion into a sink through a staging buffer.
class SinkTarget final : public ExpandTarget {
 public:
  explicit SinkTarget(TByteSink& sink) : sink_(sink) {}
  std::span<std::uint8_t> room() override {
    if (used_ == staging_.size()) drain();
    if (sink_.failed()) return {};
    return {staging_.data() + used_, staging_.size() - used_};
  }
  void commit(std::size_t count) override {
    used_ += count;
    written_ += count;
  }
  void drain() {
    if (used_ > 0 && !sink_.failed()) sink_.write(staging_.data(), used_);
    used_ = 0;
  }
  std::size_t written() const { return written_; }

 private:
  TByteSink& sink_;
  std::array<std::uint8_t, 65536> staging_{};
  std::size_t used_ = 0;
  std::size_t written_ = 0;
};

}  // namespace
}  // namespace blocksort

DecodeResult blockSortUncompress(TByteSource& source, std::uint8_t* dest, std::size_t capacity,
                                 ProgressCallback progress) {
  using namespace blocksort;
  BufferTarget target(dest, dest == nullptr ? 0 : capacity);
  DecodeResult result = decodeStream(source, target, progress == nullptr ? noProgress : progress);
  result.written = target.written();
  source.clear();
  return result;
}

DecodeResult blockSortUncompressTo(TByteSource& source, TByteSink& destination,
                                   ProgressCallback progress) {
  using namespace blocksort;
  auto target = std::make_unique<SinkTarget>(destination);
  DecodeResult result = decodeStream(source, *target, progress == nullptr ? noProgress : progress);
  target->drain();
  destination.flush();
  // Only a failed sink stops the expansion early.
  if (result.overflow) {
    result.overflow = false;
    result.fault = nullptr;
  }
  if (destination.failed()) result.fail(codecfault::kWriteFailed);
  result.written = target->written();
  source.clear();
  return result;
}
