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

// Bits go most significant first into bytes. Full bytes are gathered in a
// small buffer and handed to the sink in chunks; a failed sink is fatal.
class BitWriter {
 public:
  // bsOpenWriteStream.
  explicit BitWriter(TByteSink& sink);
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  void putBit(unsigned bit) {
    if (count_ == 8) pushByte();
    current_ = (current_ << 1) | (bit & 1U);
    ++count_;
  }
  void putBits8(unsigned byte) {
    for (int i = 7; i >= 0; --i) putBit((byte >> i) & 1U);
  }
  // bsClose: pads the partial byte with zero bits, writes it even when it is
  // complete, and flushes. Closing twice is a fatal fault ("bsClose").
  void close();

 private:
  void pushByte();
  void drain();

  TByteSink& sink_;
  unsigned current_ = 0;
  int count_ = 0;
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

  unsigned getBit() {
    if (left_ == 0) refill();
    --left_;
    return (current_ >> left_) & 1U;
  }
  unsigned getBits8() {
    unsigned value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 1) | getBit();
    return value;
  }
  // Whether the padding byte 0xFF had to stand in for a missing one.
  bool reachedEnd() const { return reachedEnd_; }
  // bsClose: closing twice is a fatal fault ("bsClose").
  void close();

 private:
  void refill();

  TByteSource& source_;
  unsigned current_ = 0;
  int left_ = 0;
  bool reachedEnd_ = false;
  bool open_ = true;
};

// An adaptive frequency table over the symbols 1 to N.
struct Model {
  static constexpr int kMaxSymbols = 256;
  const char* name = "";
  int symbols = 0;
  std::uint32_t increment = 0;
  std::uint32_t limit = 0;
  std::uint32_t total = 0;
  std::array<std::uint32_t, kMaxSymbols + 1> frequency{};  // index 0 unused
};

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit);
void adaptModel(Model& model, int symbol);

inline constexpr std::uint32_t kHalf = 0x2000000;
inline constexpr std::uint32_t kQuarter = 0x1000000;
inline constexpr int kCoderBits = 26;

class ArithEncoder {
 public:
  explicit ArithEncoder(BitWriter& out) : out_(out) {}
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

// Sends one block whose rotations are sorted in rows (rotation starts):
// its header value (origin + 1, or -origin - 1 for the last block), then the
// bytes before each row's start as move-to-front values with zero runs, then
// the end of block.
void sendBlock(SymbolEncoder& encoder, std::span<const std::uint8_t> block,
               const std::int32_t* rows, std::int32_t origin, bool last);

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
