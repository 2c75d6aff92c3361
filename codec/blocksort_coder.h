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

// Reports a fatal codec fault through the error service (unit "compress").
[[noreturn]] void codecFault(int line, const char* message);

// Bits go most significant first into bytes. Bits gather in a 64-bit word
// and full bytes in a small buffer that goes to the sink in chunks; a failed
// sink is fatal.
class BitWriter {
 public:
  // bsOpenWriteStream.
  explicit BitWriter(TByteSink& sink);
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // The bit word by value, so the coder's loop keeps it in registers.
  struct Cursor {
    std::uint64_t word;
    int bits;
  };
  Cursor cursor() const { return {word_, bits_}; }
  void setCursor(const Cursor& c) { word_ = c.word; bits_ = c.bits; }
  static void put(Cursor& c, unsigned bit, BitWriter& owner) {
    c.word = (c.word << 1) | bit;
    if (++c.bits == 64) owner.spill(c);
  }

  void putBit(unsigned bit) {
    Cursor c = cursor();
    put(c, bit & 1U, *this);
    setCursor(c);
  }
  void putBits8(unsigned byte) {
    for (int i = 7; i >= 0; --i) putBit((byte >> i) & 1U);
  }
  // Moves a full bit word to the byte buffer.
  void spill(Cursor& c);
  // bsClose: pads the partial byte with zero bits, writes it even when it is
  // complete, and flushes. Closing twice is a fatal fault ("bsClose").
  void close();

 private:
  void drain();

  TByteSink& sink_;
  std::uint64_t word_ = 0;
  int bits_ = 0;
  bool anyBits_ = false;
  bool open_ = true;
  std::size_t used_ = 0;
  std::array<std::uint8_t, 4096> pending_{};
};

// Takes a byte from the source whenever no bit of the current one is left.
// The first read at the end of the source delivers 0xFF and marks the end;
// a read after that is the fatal fault "Compressed stream EOF".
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
    while (bits_ < count) takeByte();
    bits_ -= count;
    return static_cast<std::uint32_t>(word_ >> bits_) & ((1U << count) - 1U);
  }
  // Whether the padding byte 0xFF had to stand in for a missing one.
  bool reachedEnd() const { return reachedEnd_; }
  // bsClose: closing twice is a fatal fault ("bsClose").
  void close();

 private:
  void takeByte();

  TByteSource& source_;
  std::uint64_t word_ = 0;
  int bits_ = 0;
  bool reachedEnd_ = false;
  bool open_ = true;
};

// An adaptive frequency table over the symbols 1 to N.
// The frequencies are mirrored in a Fenwick tree so that cumulative sums and
// the decoder's symbol search take a few steps instead of a pass.
struct Model {
  static constexpr int kMaxSymbols = 256;
  const char* name = "";
  int symbols = 0;
  int topStep = 0;  // the highest power of two not above symbols
  std::uint32_t increment = 0;
  std::uint32_t limit = 0;
  std::uint32_t total = 0;
  std::array<std::uint32_t, kMaxSymbols + 1> frequency{};  // index 0 unused
  // Entries past the last symbol hold kBeyond, which no search takes.
  static constexpr std::uint32_t kBeyond = 0x40000000;
  std::array<std::uint32_t, 2 * kMaxSymbols> tree{};

  // Sum of the frequencies of symbols 1 to s.
  std::uint32_t cumulative(int s) const {
    std::uint32_t sum = 0;
    for (; s > 0; s &= s - 1) sum += tree[static_cast<std::size_t>(s)];
    return sum;
  }
};

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit);
// Halves every frequency, rounding up (when the total passed the limit).
void halveModel(Model& model);

inline void adaptModel(Model& model, int symbol) {
  const std::uint32_t increment = model.increment;
  model.frequency[static_cast<std::size_t>(symbol)] += increment;
  model.total += increment;
  if (model.total > model.limit) {
    halveModel(model);
    return;
  }
  if (increment == 0) return;  // "bogus"
  for (int i = symbol; i <= model.symbols; i += i & -i) {
    model.tree[static_cast<std::size_t>(i)] += increment;
  }
}

inline constexpr std::uint32_t kHalf = 0x2000000;
inline constexpr std::uint32_t kQuarter = 0x1000000;
inline constexpr int kCoderBits = 26;

class ArithEncoder {
 public:
  explicit ArithEncoder(BitWriter& out) : out_(out) {}
  // Inlined into the symbol coders of the same source file, its only callers.
  void arithCodeSymbol(Model& model, int symbol);
  // The final 26 bits of the low register.
  void finish();

 private:
  void emit(unsigned bit);

  BitWriter& out_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = kHalf;
  std::uint32_t pendingBits_ = 0;
};

class ArithDecoder {
 public:
  // Starts the decoder: the next 26 bits of the stream go into the value.
  explicit ArithDecoder(BitReader& in);
  // Inlined into the symbol decoder of the same source file, its only caller.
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
