// The shared layer of the block-sorting codec: bit stream, arithmetic coder,
// frequency models and the coding of block symbols. The compressor and the
// decompressor each hold their own instances, so calls never share state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/stream.h"

namespace blocksort {

// The block size factor k of every stream this codec writes: blocks of up to
// k * 100,000 bytes.
inline constexpr int kWriteFactor = 9;
inline constexpr std::int32_t kFactorUnit = 100000;

// Reports a broken invariant of the codec through the error service (unit
// "compress"); damaged or failing streams never come here.
[[noreturn]] void codecFault(int line, const char* message);

// Bits go most significant first into bytes. Full bytes gather in a small
// buffer that goes to the sink in chunks; once the sink has failed, the
// writer drops what follows and says so through failed().
class BitWriter {
 public:
  // bsOpenWriteStream.
  explicit BitWriter(TByteSink& sink);
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // The low count bits of value (count 1 to 24), most significant first.
  void putBits(std::uint32_t value, int count) {
    word_ = (word_ << count) | (value & ((1U << count) - 1U));
    bits_ += count;
    while (bits_ >= 8) {
      bits_ -= 8;
      putWholeByte(static_cast<std::uint8_t>(word_ >> bits_));
    }
  }
  void putBit(unsigned bit) { putBits(bit & 1U, 1); }
  void putBits8(unsigned byte) { putBits(byte, 8); }
  // bsClose: pads the partial byte with zero bits, writes it even when it is
  // complete, and flushes. Closing twice is a broken invariant ("bsClose").
  void close();
  // A write fell short ("EOF!"): the stream is incomplete.
  bool failed() const { return failed_; }

 private:
  void putWholeByte(std::uint8_t byte) {
    if (used_ == pending_.size()) drain();
    pending_[used_++] = byte;
    anyBytes_ = true;
  }
  void drain();

  TByteSink& sink_;
  std::uint64_t word_ = 0;
  int bits_ = 0;  // below 8 between calls
  bool anyBytes_ = false;
  bool open_ = true;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::array<std::uint8_t, 4096> pending_{};
};

// Takes a byte from the source whenever no bit of the current one is left.
// The first read at the end of the source delivers 0xFF and marks the end; a
// read after that marks the stream failed ("Compressed stream EOF") and
// delivers 0xFF again, so decoding can run on until its caller looks.
class BitReader {
 public:
  // bsOpenReadStream.
  explicit BitReader(TByteSource& source) : source_(source) {}
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  unsigned getBit() { return getBits(1); }
  unsigned getBits8() { return getBits(8); }
  // The next count bits (0 to 25), first bit most significant.
  std::uint32_t getBits(int count) {
    if (bits_ < count) refill(count);
    bits_ -= count;
    return static_cast<std::uint32_t>(word_ >> bits_) & ((1U << count) - 1U);
  }
  // Whether the padding byte 0xFF had to stand in for a missing one.
  bool reachedEnd() const { return reachedEnd_; }
  // Bits were asked for after the source had failed: the stream is cut short.
  bool failed() const { return failed_; }
  // bsClose: closing twice is a broken invariant ("bsClose").
  void close();

 private:
  void refill(int count);
  void takeByte();

  TByteSource& source_;
  std::uint64_t word_ = 0;
  int bits_ = 0;
  bool reachedEnd_ = false;
  bool failed_ = false;
  bool open_ = true;
};

// An adaptive frequency table over the symbols 1 to N, kept as cumulative
// sums: cum[k] is the sum of the frequencies of symbols 1 to k (cum[0] = 0).
// Totals stay below 2^15, so the sums fit 16-bit lanes that the decoder's
// search and the adaptation handle eight at a time.
struct Model {
  static constexpr int kMaxSymbols = 256;
  static constexpr int kLanes = 8;
  // Lanes past the last symbol start here; adaptation between two halvings
  // adds less than 2^12 to them, so they stay above every target and below
  // the sign bit of a 16-bit lane.
  static constexpr std::uint16_t kBeyond = 0x7000;
  const char* name = "";
  int symbols = 0;
  std::uint32_t increment = 0;
  std::uint32_t limit = 0;
  std::uint32_t total = 0;
  alignas(16) std::array<std::uint16_t, kMaxSymbols + 2 * kLanes> cum{};

  std::uint32_t frequency(int s) const {
    return static_cast<std::uint32_t>(cum[static_cast<std::size_t>(s)] - cum[static_cast<std::size_t>(s) - 1]);
  }
  // Sum of the frequencies of symbols 1 to s.
  std::uint32_t cumulative(int s) const { return cum[static_cast<std::size_t>(s)]; }
  // The symbol s with cum[s - 1] <= target < cum[s]; target < total.
  int symbolAt(std::uint32_t target) const;
  // Adds amount to cum[s] ... cum[symbols].
  void addFrom(int s, std::uint32_t amount);
};

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit);
// Halves every frequency, rounding up (when the total passed the limit).
void halveModel(Model& model);

inline void adaptModel(Model& model, int symbol) {
  const std::uint32_t increment = model.increment;
  if (increment != 0) {  // the "bogus" model never changes
    model.addFrom(symbol, increment);
    model.total += increment;
  }
  if (model.total > model.limit) halveModel(model);
}

inline constexpr std::uint32_t kHalf = 0x2000000;
inline constexpr std::uint32_t kQuarter = 0x1000000;
inline constexpr int kCoderBits = 26;

// The coder keeps the low end of its interval with the bits already shifted
// out above it and lets carries run into them, instead of counting pending
// bits one at a time: the bits that reach the stream are the same.
class ArithEncoder {
 public:
  explicit ArithEncoder(BitWriter& out);
  // Inlined into the symbol coders of the same source file, its only callers.
  void arithCodeSymbol(Model& model, int symbol);
  // The final 26 bits of the low register.
  void finish();

 private:
  // Moves whole bytes from above the register into the stream.
  void shiftOutBytes();
  void shiftOut(unsigned byte, unsigned carry);

  BitWriter& out_;
  // Bits 0-25: the low register; above them `spare_` bits shifted out of it
  // but not yet written, and above those a carry into the written ones.
  std::uint64_t low_ = 0;
  std::uint32_t range_ = kHalf;
  int spare_ = 0;
  // The last byte that a carry may still change (-1: none yet), and the
  // 0xFF bytes behind it that a carry would turn into 0x00.
  int cache_ = -1;
  std::uint64_t ones_ = 0;
};

class ArithDecoder {
 public:
  // Starts the decoder: the next 26 bits of the stream go into the value.
  explicit ArithDecoder(BitReader& in);
  // For a model of N symbols; inlined into the symbol decoder of the same
  // source file, its only caller.
  template <int N>
  int arithDecode(Model& model);

 private:
  BitReader& in_;
  std::uint32_t range_ = kHalf;
  std::uint32_t value_ = 0;
};

// The internal codes beside the move-to-front values 1 to 255.
inline constexpr int kRunDigit2 = 257;  // R2, basis symbol 1
inline constexpr int kRunDigit1 = 258;  // R1, basis symbol 2
inline constexpr int kEndOfBlock = 259;

// The "basis" model, the seven range models and the "bogus" model.
class ModelSet {
 public:
  ModelSet();
  // The eight models that start afresh with every block.
  void resetBlockModels();
  Model& basis() { return basis_; }
  Model& bogus() { return bogus_; }
  // Range model r (0 for values 2-3 ... 6 for values 128-255).
  Model& range(int r) { return ranges_[static_cast<std::size_t>(r)]; }

 private:
  Model basis_;
  std::array<Model, 7> ranges_;
  Model bogus_;
};

// Codes the symbols of blocks; one per compressed stream.
class SymbolEncoder {
 public:
  explicit SymbolEncoder(BitWriter& out) : coder_(out) {}
  // One value 1 to 255 or one of the internal codes; anything else is the
  // fatal fault "sendMTFVal: bad value!".
  void sendMTFVal(int value);
  // The digits of a run of n zeros, most significant first; nothing for 0.
  void sendZeroRun(std::uint32_t n);
  // The block header value (four "bogus" symbols, most significant byte
  // first), followed by the reset of the block models.
  void sendBlockHeader(std::int32_t value);
  void finish() { coder_.finish(); }

 private:
  ArithEncoder coder_;
  ModelSet models_;
};

class SortStorage;

// Sends one block whose rotations are sorted (sorted.index() holds the
// rotation starts): its header value (origin + 1, or -origin - 1 for the last
// block), then the bytes before each row's start as move-to-front values with
// zero runs, then the end of block.
void sendBlock(SymbolEncoder& encoder, const SortStorage& sorted, std::int32_t origin, bool last);

class SymbolDecoder {
 public:
  explicit SymbolDecoder(BitReader& in) : coder_(in) {}
  int receiveMTFVal();
  // Reads a block header value and resets the block models.
  std::int32_t receiveBlockHeader();

 private:
  ArithDecoder coder_;
  ModelSet models_;
};

}  // namespace blocksort
