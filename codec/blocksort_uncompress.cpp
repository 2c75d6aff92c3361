// blockSortUncompress: arithmetic decoding, move-to-front decoding with zero
// runs, the inverse transform from the origin row, the perturbation undone,
// and the run-length pre-pass expanded into the caller's memory or sink.
//
// With two threads, the serial part (the arithmetic decoding of the next
// block's move-to-front values) runs on a thread of its own while the
// caller's thread applies the list, restores and expands the block before
// it. Memory: each block in
// flight holds its column (0.9 MB for a full block); the block being
// restored also the link table (3.6 MB) and the scratch (1.0 MB): 5.5 MB for
// that one, 6.4 MB in all.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "codec/blocksort.h"
#include "codec/blocksort_block.h"
#include "codec/blocksort_coder.h"
#include "codec/threads.h"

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

// The decoded last column of one block, grown with the blocks actually
// decoded (at most k x 100,000 bytes); the inverse transform restores the
// block into the same bytes.
class ColumnBuffer {
 public:
  explicit ColumnBuffer(std::int32_t capacity) : capacity_(capacity) {}
  std::int32_t capacity() const { return capacity_; }
  std::size_t room() const { return column_.size(); }
  std::uint8_t* data() { return column_.data(); }
  std::uint8_t* grow(std::int64_t n) {
    column_.reserve(static_cast<std::size_t>(n), static_cast<std::size_t>(capacity_));
    return column_.data();
  }

 private:
  std::int32_t capacity_;
  GrowingArray<std::uint8_t> column_{"uncompressOutOfMemory"};
};

// Working storage of the inverse transform: the link table with the column's
// bytes packed into its top eight bits, and the scratch (a little over a byte
// per row). Both grow with the blocks actually restored.
class InverseBuffers {
 public:
  explicit InverseBuffers(std::int32_t capacity) : capacity_(capacity) {}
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

// Decodes the move-to-front values of one block into the column, as bytes
// through the list, or without applyList as the values themselves (a run as
// zeros; frontToBytes applies the list later, on another thread), and stores
// its length. Returns the fault that stopped it, or null at the end of the
// block. A source that failed is looked at where decoding could otherwise go
// on without growing the block (in a run) and before an overrun is blamed,
// so a stream cut short is reported as such.
template <bool applyList>
const char* receiveBlock(SymbolDecoder& decoder, const BitReader& in, ColumnBuffer& buffer,
                         std::int32_t& length) {
  std::array<std::uint8_t, 256> list{};
  for (int i = 0; i < 256; ++i) list[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::uint8_t* column = buffer.data();
  std::size_t room = buffer.room();
  const std::int32_t capacity = buffer.capacity();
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
        column = buffer.grow(n + count);
        room = buffer.room();
      }
      if (count > 0) std::memset(column + n, applyList ? list[0] : 0, static_cast<std::size_t>(count));
      n += static_cast<std::int32_t>(count);
      length = n;
      continue;
    }
    if (n >= capacity) return overrun();
    if (static_cast<std::size_t>(n) == room) {
      column = buffer.grow(n + 1);
      room = buffer.room();
    }
    if constexpr (applyList) {
      const auto j = static_cast<std::size_t>(value);
      const std::uint8_t c = list[j];
      moveToFront(list, j);
      list[0] = c;
      column[n++] = c;
    } else {
      column[n++] = static_cast<std::uint8_t>(value);
    }
    value = decoder.receiveMTFVal();
  }
  length = n;
  return in.failed() ? codecfault::kStreamEnd : nullptr;
}

// Turns the move-to-front values of a column into its bytes, in place: a
// zero repeats the front byte (at first 0), any other value j takes the byte
// at list position j to the front.
void frontToBytes(std::uint8_t* column, std::int32_t n) {
  std::array<std::uint8_t, 256> list{};
  for (int i = 0; i < 256; ++i) list[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t j = column[i];
    if (j != 0) {
      const std::uint8_t c = list[j];
      moveToFront(list, j);
      list[0] = c;
    }
    column[i] = list[0];
  }
}

// One block as the entropy stage leaves it: its header value, the length of
// its column and the fault that stopped it, if any.
struct ReceivedBlock {
  BlockHeader header;
  std::int32_t length = 0;
  const char* fault = nullptr;
  bool listApplied = false;  // the column holds bytes, not move-to-front values
  bool ends() const { return fault != nullptr || header.last; }
};

// The entropy stage of one block: the header value and the move-to-front
// values, into the column. A decode on one thread applies the list at once
// (the fastest order there); the receiving thread of a two-thread decode
// leaves it to the caller's thread, to take that share off the serial path.
void receive(SymbolDecoder& decoder, const BitReader& in, ColumnBuffer& column, ReceivedBlock& block,
             bool applyList) {
  block.header = decodeHeaderValue(decoder.receiveBlockHeader());
  block.length = 0;
  block.listApplied = applyList;
  block.fault = applyList ? receiveBlock<true>(decoder, in, column, block.length)
                          : receiveBlock<false>(decoder, in, column, block.length);
}

// The rest of a block's work: the move-to-front list, the inverse transform,
// the perturbation undone, the expansion into the target. Returns false when
// the stream stops here with a fault in the result.
bool finishBlock(const ReceivedBlock& block, ColumnBuffer& column, InverseBuffers& inverse,
                 ExpandTarget& target, DecodeResult& result) {
  if (block.fault != nullptr) {
    result.truncated = block.fault == codecfault::kStreamEnd;
    result.fail(block.fault);
    return false;
  }
  const std::int32_t n = block.length;
  if (n > 0 && (block.header.origin < 0 || block.header.origin >= n)) {
    result.truncated = true;  // the origin row lies outside the block
    result.fail(codecfault::kBadBlock);
    return false;
  }
  if (!block.listApplied) frontToBytes(column.data(), n);
  if (n > 0) {
    inverseTransform(column.data(), inverse.linksFor(n), inverse.scratchFor(n), n,
                     static_cast<std::int32_t>(block.header.origin));
  }
  std::span<std::uint8_t> restored(column.data(), static_cast<std::size_t>(n));
  spotBlock(restored, SpotMode::decompress);
  switch (expandBlock(restored, block.header.last, target)) {
    case ExpandStatus::ok:
      return true;
    case ExpandStatus::full:
      result.overflow = true;
      result.fail(codecfault::kTooLong);
      return false;
    case ExpandStatus::missingLength:
      result.truncated = true;
      result.fail(codecfault::kBadBlock);
      return false;
    case ExpandStatus::noTerminator:
      result.fail(codecfault::kUnblock);
      return false;
  }
  return false;
}

// The hand-over between the entropy stage, on a thread of its own, and the
// caller's thread, which restores and expands: two columns, one being filled
// while the other is restored, so at most two blocks are in flight. Blocks
// come out in stream order; the caller's thread alone calls progress and
// writes, so both keep the order of a one-thread decode.
class BlockHandOver {
 public:
  explicit BlockHandOver(std::int32_t capacity) : columns_{ColumnBuffer(capacity), ColumnBuffer(capacity)} {}

  // Caller's thread: the first block, received before the thread starts.
  ColumnBuffer& firstColumn() { return columns_[0]; }
  ReceivedBlock& firstBlock() { return blocks_[0]; }
  void firstReceived() { received_ = 1; }

  // Receiving thread: fills columns until a block ends the stream or the
  // caller stops.
  void receiveAll(SymbolDecoder& decoder, const BitReader& in) {
    while (true) {
      std::size_t slot = 0;
      {
        codecthread::Monitor::Hold hold(monitor_);
        hold.waitUntil([this] { return stop_ || received_ - finished_ < kSlots; });
        if (stop_) return;
        slot = received_ % kSlots;
      }
      receive(decoder, in, columns_[slot], blocks_[slot], false);
      const bool ends = blocks_[slot].ends();
      {
        codecthread::Monitor::Hold hold(monitor_);
        ++received_;
      }
      monitor_.wakeAll();
      if (ends) return;
    }
  }

  // Caller's thread: waits for the next block in order; finished() gives
  // its column back.
  std::size_t next() {
    codecthread::Monitor::Hold hold(monitor_);
    hold.waitUntil([this] { return received_ > finished_; });
    return finished_ % kSlots;
  }
  ColumnBuffer& column(std::size_t slot) { return columns_[slot]; }
  const ReceivedBlock& block(std::size_t slot) const { return blocks_[slot]; }
  void finished() {
    {
      codecthread::Monitor::Hold hold(monitor_);
      ++finished_;
    }
    monitor_.wakeAll();
  }
  // Caller's thread, when it stops early: the receiving thread ends after
  // the block it is on.
  void stop() {
    {
      codecthread::Monitor::Hold hold(monitor_);
      stop_ = true;
    }
    monitor_.wakeAll();
  }

 private:
  static constexpr std::size_t kSlots = 2;
  std::array<ColumnBuffer, kSlots> columns_;
  std::array<ReceivedBlock, kSlots> blocks_{};
  codecthread::Monitor monitor_;
  std::size_t received_ = 0;
  std::size_t finished_ = 0;
  bool stop_ = false;
};

// One thread: each block received, restored and expanded in turn. `first`
// is a block already received into the column, or null.
bool decodeInTurn(SymbolDecoder& decoder, const BitReader& in, ColumnBuffer& column,
                  InverseBuffers& inverse, ExpandTarget& target, ProgressCallback progress,
                  DecodeResult& result, const ReceivedBlock* first) {
  ReceivedBlock block;
  if (first != nullptr) {
    block = *first;
  } else {
    progress();
    receive(decoder, in, column, block, true);
  }
  while (finishBlock(block, column, inverse, target, result)) {
    if (block.header.last) return true;
    progress();
    receive(decoder, in, column, block, true);
  }
  return false;
}

// Two threads from the second block on: a stream of one block (or one that
// stops in its first) decodes in turn on the caller's thread alone.
bool decodeOnTwoThreads(SymbolDecoder& decoder, const BitReader& in, std::int32_t capacity,
                        ExpandTarget& target, ProgressCallback progress, DecodeResult& result) {
  BlockHandOver handOver(capacity);
  InverseBuffers inverse(capacity);
  progress();
  ReceivedBlock& first = handOver.firstBlock();
  receive(decoder, in, handOver.firstColumn(), first, true);
  const auto inTurn = [&] {
    return decodeInTurn(decoder, in, handOver.firstColumn(), inverse, target, progress, result, &first);
  };
  if (first.ends()) return inTurn();
  handOver.firstReceived();
  auto receiveAll = [&handOver, &decoder, &in] { handOver.receiveAll(decoder, in); };
  codecthread::Thread receiver;
  if (!receiver.start(receiveAll)) return inTurn();  // no second thread to be had
  bool ok = true;
  while (true) {
    const std::size_t slot = handOver.next();
    const ReceivedBlock& block = handOver.block(slot);
    ok = finishBlock(block, handOver.column(slot), inverse, target, result);
    const bool last = block.header.last;
    handOver.finished();
    if (!ok || last) break;
    progress();
  }
  handOver.stop();
  receiver.join();
  return ok;
}

// Decodes a whole stream into target. Returns the outcome flags and the
// fault's text; written is filled in by the caller's target.
DecodeResult decodeStream(TByteSource& source, ExpandTarget& target, ProgressCallback progress,
                          DecodeThreads threads) {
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
  const std::int32_t capacity = factor * kFactorUnit;
  SymbolDecoder decoder(in);
  bool ok = false;
  if (threads == DecodeThreads::two) {
    ok = decodeOnTwoThreads(decoder, in, capacity, target, progress, result);
  } else {
    ColumnBuffer column(capacity);
    InverseBuffers inverse(capacity);
    ok = decodeInTurn(decoder, in, column, inverse, target, progress, result, nullptr);
  }
  if (!ok) return result;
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
                                 ProgressCallback progress, DecodeThreads threads) {
  using namespace blocksort;
  BufferTarget target(dest, dest == nullptr ? 0 : capacity);
  DecodeResult result = decodeStream(source, target, progress == nullptr ? noProgress : progress, threads);
  result.written = target.written();
  source.clear();
  return result;
}

DecodeResult blockSortUncompressTo(TByteSource& source, TByteSink& destination,
                                   ProgressCallback progress, DecodeThreads threads) {
  using namespace blocksort;
  auto target = std::make_unique<SinkTarget>(destination);
  DecodeResult result = decodeStream(source, *target, progress == nullptr ? noProgress : progress, threads);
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
