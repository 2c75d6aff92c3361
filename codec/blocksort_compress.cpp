// blockSortCompress: fills blocks through the run-length pre-pass, perturbs
// and sorts each, and sends its last column as move-to-front values.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/blocksort.h"
#include "codec/blocksort_block.h"
#include "codec/blocksort_coder.h"
#include "codec/blocksort_sort.h"
#include "codec/threads.h"

namespace blocksort {

namespace {

// The move-to-front list of the 256 byte values. A byte far down the list
// (common in binary data) moves up with a few 16-byte steps that find it and
// shift the bytes before it in the same pass.
class MoveToFrontList {
 public:
  MoveToFrontList() {
    for (int i = 0; i < 256; ++i) bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
  std::uint8_t front() const { return bytes_[0]; }

  // Moves c to the front; returns the position it had (1 to 255 unless c was
  // already in front).
  int moveToFront(std::uint8_t c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    // The byte that enters each chunk at its bottom: c for the first.
    __m128i carry = _mm_cvtsi32_si128(c);
    auto* chunk = reinterpret_cast<__m128i*>(bytes_.data());
    for (int k = 0;; ++k) {
      const __m128i old = _mm_load_si128(chunk + k);
      const __m128i shifted = _mm_or_si128(_mm_slli_si128(old, 1), carry);
      const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(old, needle));
      if (hits != 0) {
        const int at = std::countr_zero(static_cast<unsigned>(hits));
        // Bytes up to c's place take the shifted list, the rest stay.
        const __m128i moved = _mm_cmplt_epi8(kLanes(), _mm_set1_epi8(static_cast<char>(at + 1)));
        _mm_store_si128(chunk + k, _mm_or_si128(_mm_and_si128(moved, shifted),
                                                _mm_andnot_si128(moved, old)));
        return 16 * k + at;
      }
      _mm_store_si128(chunk + k, shifted);
      carry = _mm_srli_si128(old, 15);
    }
#else
    const auto* at = static_cast<const std::uint8_t*>(std::memchr(bytes_.data(), c, bytes_.size()));
    const auto position = static_cast<std::size_t>(at - bytes_.data());
    std::memmove(bytes_.data() + 1, bytes_.data(), position);
    bytes_[0] = c;
    return static_cast<int>(position);
#endif
  }

 private:
#if defined(__SSE2__)
  static __m128i kLanes() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
#endif
  alignas(16) std::array<std::uint8_t, 256> bytes_{};
};

// Rows visit the block in a random order: the bytes before the rows' starts
// are gathered a batch at a time, a loop of independent loads whose cache
// misses overlap, before the move-to-front pass over them.
constexpr std::int32_t kGatherBatch = 4096;

void gatherLastColumn(const SortStorage& sorted, std::int32_t from, std::int32_t count,
                      std::uint8_t* out) {
  const std::int32_t n = sorted.length();
  const std::int32_t* rows = sorted.index() + from;
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t start = rows[r];
    out[r] = sorted.byteAt(start == 0 ? n - 1 : start - 1);
  }
}

// A value is zero exactly when a byte repeats the one before it (then in
// front of the list), so the column is scanned for changes sixteen bytes at
// a time and only the changed bytes go through the list. Bit k: column[k]
// differs from column[k - 1].
unsigned changesAt(const std::uint8_t* column) {
#if defined(__SSE2__)
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column));
  const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column - 1));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))) & 0xFFFFU;
#else
  unsigned changes = 0;
  for (int k = 0; k < 16; ++k) changes |= static_cast<unsigned>(column[k] != column[k - 1]) << k;
  return changes;
#endif
}

}  // namespace

// Sends one sorted block: header value, move-to-front values with zero runs,
// end of block.
void sendBlock(SymbolEncoder& encoder, const SortStorage& sorted, std::int32_t origin, bool last) {
  encoder.sendBlockHeader(last ? -origin - 1 : origin + 1);
  MoveToFrontList list;
  const std::int32_t n = sorted.length();
  std::uint32_t zeros = 0;
  // The batch starts at buffer[1]; buffer[0] holds the byte before it (the
  // front of the list), and the slack after it lets the scan read whole
  // steps of sixteen.
  std::array<std::uint8_t, 1 + kGatherBatch + 16> buffer{};
  buffer[0] = list.front();
  std::uint8_t* column = buffer.data() + 1;
  for (std::int32_t from = 0; from < n; from += kGatherBatch) {
    const std::int32_t count = std::min(kGatherBatch, n - from);
    gatherLastColumn(sorted, from, count, column);
    std::int32_t next = 0;  // the first row of the batch not yet counted
    for (std::int32_t r = 0; r < count; r += 16) {
      unsigned changes = changesAt(column + r);
      if (count - r < 16) changes &= (1U << (count - r)) - 1U;
      for (; changes != 0; changes &= changes - 1U) {
        const std::int32_t row = r + std::countr_zero(changes);
        zeros += static_cast<std::uint32_t>(row - next);
        next = row + 1;
        const int position = list.moveToFront(column[row]);
        if (zeros != 0) {
          encoder.sendZeroRun(zeros);
          zeros = 0;
        }
        encoder.sendMTFVal(position);
      }
    }
    zeros += static_cast<std::uint32_t>(count - next);
    buffer[0] = column[count - 1];
  }
  encoder.sendZeroRun(zeros);
  encoder.sendMTFVal(kEndOfBlock);
}

}  // namespace blocksort

namespace blocksort {
namespace {

// One block on its way from the source to the stream: filled through the
// run-length pre-pass, perturbed and sorted.
struct SortedBlock {
  SortStorage storage;
  std::int32_t origin = 0;
  bool last = false;
};

void fillAndSort(PairReader& pairs, SortedBlock& block, ProgressCallback progress) {
  std::int32_t length = 0;
  block.last = getRLEpair(pairs, block.storage.wordBuffer(), length, progress, kBlockCapacity + 16);
  spotBlock(std::span<std::uint32_t>(block.storage.words(), static_cast<std::size_t>(length)),
            SpotMode::compress);
  block.storage.loadFilled(length);
  block.storage.reserveIndex();
  block.origin = doReversibleTransformation(block.storage);
}

// Sends the blocks in turn on the caller's thread, starting with `block`,
// which is already sorted. A failed write leaves nothing worth finishing: the
// rest of the source is not packed.
void compressInTurn(PairReader& pairs, SortedBlock& block, SymbolEncoder& encoder,
                    const BitWriter& out, ProgressCallback progress) {
  while (true) {
    sendBlock(encoder, block.storage, block.origin, block.last);
    if (block.last || out.failed()) return;
    fillAndSort(pairs, block, progress);
  }
}

// Two blocks in flight: a second thread reads and sorts block k+1 (the
// sort is most of the work) while the caller's thread sends block k. The
// blocks reach the encoder in source order, and only one thread at a time
// reads the source and calls progress, so the stream is byte for byte that
// of one thread.
class SortAhead {
 public:
  SortAhead(PairReader& pairs, ProgressCallback progress, std::unique_ptr<SortedBlock> first)
      : pairs_(pairs), progress_(progress) {
    slots_[0] = std::move(first);
    sorted_ = 1;
  }

  // Starts the sorting thread on the blocks after the first. False when no
  // thread can be had; nothing has changed then.
  bool start() {
    slots_[1].reset(new (std::nothrow) SortedBlock);
    if (!slots_[1]) return false;
    return sorter_.start([](void* self) { static_cast<SortAhead*>(self)->sortAll(); }, this);
  }

  // Caller's thread: every block in order until the last or a failed write.
  void sendAll(SymbolEncoder& encoder, const BitWriter& out) {
    while (true) {
      const std::size_t slot = next();
      const SortedBlock& block = *slots_[slot];
      sendBlock(encoder, block.storage, block.origin, block.last);
      const bool done = block.last || out.failed();
      sent(done);
      if (done) break;
    }
    sorter_.join();
  }

  // After start() failed: the first block, to go on with in turn.
  SortedBlock& first() { return *slots_[0]; }

 private:
  static constexpr std::size_t kSlots = 2;

  void sortAll() {
    while (true) {
      std::size_t slot = 0;
      {
        codecthread::Monitor::Hold hold(monitor_);
        hold.waitUntil([this] { return stop_ || sorted_ - sent_ < kSlots; });
        if (stop_) return;
        slot = sorted_ % kSlots;
      }
      fillAndSort(pairs_, *slots_[slot], progress_);
      const bool last = slots_[slot]->last;
      {
        codecthread::Monitor::Hold hold(monitor_);
        ++sorted_;
      }
      monitor_.wakeAll();
      if (last) return;
    }
  }

  std::size_t next() {
    codecthread::Monitor::Hold hold(monitor_);
    hold.waitUntil([this] { return sorted_ > sent_; });
    return sent_ % kSlots;
  }

  // The slot is free again; `stop` ends the sorting thread after the block
  // it is on.
  void sent(bool stop) {
    {
      codecthread::Monitor::Hold hold(monitor_);
      ++sent_;
      stop_ = stop_ || stop;
    }
    monitor_.wakeAll();
  }

  PairReader& pairs_;
  ProgressCallback progress_;
  std::array<std::unique_ptr<SortedBlock>, kSlots> slots_;
  codecthread::Monitor monitor_;
  std::size_t sorted_ = 0;
  std::size_t sent_ = 0;
  bool stop_ = false;
  // Last, so that it is joined before the rest goes.
  codecthread::Thread sorter_;
};

}  // namespace
}  // namespace blocksort

const char* blockSortCompress(TByteSource& source, TByteSink& destination, ProgressCallback progress,
                              CompressThreads threads) {
  using namespace blocksort;
  if (progress == nullptr) progress = noProgress;
  // The block is filled straight into the key words, which grow with the
  // first block, so a small input costs little: at most 3.6 MB of key words,
  // 3.6 MB of indices and 256 KB of counters per block in flight, and while
  // a block is sorted under 512 KB more.
  std::unique_ptr<SortedBlock> first(new (std::nothrow) SortedBlock);
  if (!first) codecFault(__LINE__, "compressOutOfMemory");

  BitWriter out(destination);
  for (unsigned byte : {0x52U, 0x65U, 0x73U, 0x41U + kWriteFactor}) out.putBits8(byte);
  SymbolEncoder encoder(out);
  PairReader pairs(source);
  fillAndSort(pairs, *first, progress);
  if (threads == CompressThreads::two && !first->last) {
    SortAhead ahead(pairs, progress, std::move(first));
    if (ahead.start()) {
      ahead.sendAll(encoder, out);
    } else {
      compressInTurn(pairs, ahead.first(), encoder, out, progress);
    }
  } else {
    compressInTurn(pairs, *first, encoder, out, progress);
  }
  encoder.finish();
  out.close();
  const char* fault = out.failed() ? codecfault::kWriteFailed
                      : source.bad() ? codecfault::kSourceBad
                                     : nullptr;
  source.clear();
  destination.clear();
  return fault;
}
