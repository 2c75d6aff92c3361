#include "codec/blocksort_coder.h"

#include <algorithm>

#include "runtime/error.h"

namespace blocksort {

void codecFault(int line, const char* message) { runtimeError("compress", line, message); }

// ---------------------------------------------------------------- bit stream

BitWriter::BitWriter(TByteSink& sink) : sink_(sink) {}

void BitWriter::spill(Cursor& c) {
  if (used_ + 8 > pending_.size()) drain();
  for (int shift = 56; shift >= 0; shift -= 8) {
    pending_[used_++] = static_cast<std::uint8_t>(c.word >> shift);
  }
  c.word = 0;
  c.bits = 0;
  anyBits_ = true;
}

void BitWriter::drain() {
  if (used_ == 0) return;
  sink_.write(pending_.data(), used_);
  used_ = 0;
  if (sink_.failed()) codecFault(__LINE__, "EOF!");
}

void BitWriter::close() {
  if (!open_) codecFault(__LINE__, "bsClose");
  open_ = false;
  // The byte being filled is written even when it is empty at the start.
  int bytes = (bits_ + 7) / 8;
  if (bytes == 0 && !anyBits_) bytes = 1;
  const std::uint64_t aligned = bits_ == 0 ? 0 : word_ << (64 - bits_);
  if (used_ + 8 > pending_.size()) drain();
  for (int i = 0; i < bytes; ++i) pending_[used_++] = static_cast<std::uint8_t>(aligned >> (56 - 8 * i));
  word_ = 0;
  bits_ = 0;
  drain();
  sink_.flush();
  if (sink_.failed()) codecFault(__LINE__, "EOF!");
}

void BitReader::takeByte() {
  if (source_.failed()) codecFault(__LINE__, "Compressed stream EOF");
  int c = source_.get();
  if (c < 0) {
    reachedEnd_ = true;
    c = 0xFF;
  }
  word_ = (word_ << 8) | static_cast<unsigned>(c);
  bits_ += 8;
}

void BitReader::close() {
  if (!open_) codecFault(__LINE__, "bsClose");
  open_ = false;
}

// ---------------------------------------------------------------- models

namespace {

void rebuildTree(Model& model) {
  const int n = model.symbols;
  model.tree.fill(0);
  std::fill(model.tree.begin() + n + 1, model.tree.end(), Model::kBeyond);
  for (int i = 1; i <= n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    model.tree[at] += model.frequency[at];
    const int parent = i + (i & -i);
    if (parent <= n) model.tree[static_cast<std::size_t>(parent)] += model.tree[at];
  }
}

}  // namespace

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit) {
  model.name = name;
  model.symbols = symbols;
  model.topStep = 1;
  while (model.topStep * 2 <= symbols) model.topStep *= 2;
  model.increment = increment;
  model.limit = limit;
  std::uint32_t start = increment == 0 ? 1 : increment;
  model.frequency.fill(0);
  for (int s = 1; s <= symbols; ++s) model.frequency[static_cast<std::size_t>(s)] = start;
  model.total = start * static_cast<std::uint32_t>(symbols);
  rebuildTree(model);
}

void halveModel(Model& model) {
  model.total = 0;
  for (int s = 1; s <= model.symbols; ++s) {
    std::uint32_t& f = model.frequency[static_cast<std::size_t>(s)];
    f = (f + 1) >> 1;
    model.total += f;
  }
  rebuildTree(model);
}

namespace {

struct RangeModelShape {
  const char* name;
  int symbols;
  std::uint32_t increment;
};
constexpr std::array<RangeModelShape, 7> kRangeModels{{{"2-3", 2, 4},
                                                       {"4-7", 4, 3},
                                                       {"8-15", 8, 3},
                                                       {"16-31", 16, 3},
                                                       {"32-63", 32, 3},
                                                       {"64-127", 64, 2},
                                                       {"128-255", 128, 1}}};
constexpr std::uint32_t kBlockModelLimit = 1000;
constexpr int kBasisSymbols = 11;
constexpr int kBasisRun2 = 1;
constexpr int kBasisRun1 = 2;
constexpr int kBasisOne = 3;
constexpr int kBasisFirstRange = 4;  // basis 4..10: range models 0..6
constexpr int kBasisEnd = 11;

// Range model index of a value from 2 to 255: 2-3 -> 0, 4-7 -> 1, ...
int rangeOf(int value) { return 30 - __builtin_clz(static_cast<unsigned>(value)); }

}  // namespace

ModelSet::ModelSet() {
  resetModel(bogus_, "bogus", 256, 0, 256);
  resetBlockModels();
}

void ModelSet::resetBlockModels() {
  resetModel(basis_, "basis", kBasisSymbols, 12, kBlockModelLimit);
  for (std::size_t r = 0; r < kRangeModels.size(); ++r) {
    resetModel(ranges_[r], kRangeModels[r].name, kRangeModels[r].symbols,
               kRangeModels[r].increment, kBlockModelLimit);
  }
}

// ---------------------------------------------------------------- coder

namespace {

// Writes bit, then each pending bit as its opposite.
inline void emitBit(BitWriter::Cursor& c, unsigned bit, std::uint32_t& pending, BitWriter& out) {
  BitWriter::put(c, bit, out);
  for (; pending > 0; --pending) BitWriter::put(c, bit ^ 1U, out);
}

}  // namespace

void ArithEncoder::emit(unsigned bit) {
  BitWriter::Cursor c = out_.cursor();
  emitBit(c, bit, pendingBits_, out_);
  out_.setCursor(c);
}

[[gnu::always_inline]] inline void ArithEncoder::arithCodeSymbol(Model& model, int symbol) {
  const std::uint32_t cum = model.cumulative(symbol - 1);
  const std::uint32_t f = model.frequency[static_cast<std::size_t>(symbol)];
  const std::uint32_t r = range_ / model.total;
  std::uint32_t low = low_ + r * cum;
  std::uint32_t range = cum + f < model.total ? r * f : range_ - r * cum;
  if (range <= kQuarter) {
    std::uint32_t pending = pendingBits_;
    BitWriter::Cursor c = out_.cursor();
    do {
      if (low + range <= kHalf) {
        emitBit(c, 0, pending, out_);
      } else if (low >= kHalf) {
        emitBit(c, 1, pending, out_);
        low -= kHalf;
      } else {
        ++pending;
        low -= kQuarter;
      }
      low <<= 1;
      range <<= 1;
    } while (range <= kQuarter);
    out_.setCursor(c);
    pendingBits_ = pending;
    if (pending > 500000000U) codecFault(__LINE__, "arithCodeSymbol: too many bits outstanding");
  }
  low_ = low;
  range_ = range;
  adaptModel(model, symbol);
}

void ArithEncoder::finish() {
  for (int bit = kCoderBits - 1; bit >= 0; --bit) emit((low_ >> bit) & 1U);
}

ArithDecoder::ArithDecoder(BitReader& in) : in_(in) { value_ = in_.getBits(kCoderBits); }

[[gnu::always_inline]] inline int ArithDecoder::arithDecode(Model& model) {
  const std::uint32_t total = model.total;
  const std::uint32_t r = range_ / total;
  // The symbol is the smallest s whose cumulative sum exceeds
  // min(total - 1, value / r). Fenwick descent; a sum c stays below that bound
  // exactly when c < total and r * c <= value, which saves the division.
  int at = 0;
  std::uint32_t cum = 0;
  // Without branches: the path through the tree is as good as random.
  for (int step = model.topStep; step > 0; step >>= 1) {
    const int next = at + step;
    const std::uint32_t sum = cum + model.tree[static_cast<std::size_t>(next)];
    const bool take = (sum < total) & (r * sum <= value_);
    at = take ? next : at;
    cum = take ? sum : cum;
  }
  const int s = at + 1;
  const std::uint32_t f = model.frequency[static_cast<std::size_t>(s)];
  value_ -= r * cum;
  std::uint32_t range = cum + f < total ? r * f : range_ - r * cum;
  if (range <= kQuarter) {
    int shift = 0;
    while ((range << shift) <= kQuarter) ++shift;
    range <<= shift;
    value_ = (value_ << shift) | in_.getBits(shift);
  }
  range_ = range;
  adaptModel(model, s);
  return s;
}

// ---------------------------------------------------------------- symbols

void SymbolEncoder::sendMTFVal(int value) {
  switch (value) {
    case kRunDigit2:
      coder_.arithCodeSymbol(models_.basis(), kBasisRun2);
      return;
    case kRunDigit1:
      coder_.arithCodeSymbol(models_.basis(), kBasisRun1);
      return;
    case kEndOfBlock:
      coder_.arithCodeSymbol(models_.basis(), kBasisEnd);
      return;
    case 1:
      coder_.arithCodeSymbol(models_.basis(), kBasisOne);
      return;
    default:
      break;
  }
  if (value < 2 || value > 255) codecFault(__LINE__, "sendMTFVal: bad value!");
  int r = rangeOf(value);
  coder_.arithCodeSymbol(models_.basis(), kBasisFirstRange + r);
  coder_.arithCodeSymbol(models_.range(r), value - (1 << (r + 1)) + 1);
}

void SymbolEncoder::sendZeroRun(std::uint32_t n) {
  if (n == 0) return;
  // At most 32 bijective base-2 digits for a 32-bit count.
  std::array<int, 40> digits{};
  int count = 0;
  while (true) {
    bool odd = (n & 1U) != 0;
    digits[static_cast<std::size_t>(count++)] = odd ? kRunDigit1 : kRunDigit2;
    if (n <= 2) break;
    n = (n - 1) >> 1;
  }
  while (count > 0) sendMTFVal(digits[static_cast<std::size_t>(--count)]);
}

void SymbolEncoder::sendBlockHeader(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) {
    coder_.arithCodeSymbol(models_.bogus(), static_cast<int>((bits >> shift) & 0xFFU) + 1);
  }
  models_.resetBlockModels();
}

int SymbolDecoder::receiveMTFVal() {
  int basis = coder_.arithDecode(models_.basis());
  switch (basis) {
    case kBasisRun2:
      return kRunDigit2;
    case kBasisRun1:
      return kRunDigit1;
    case kBasisOne:
      return 1;
    case kBasisEnd:
      return kEndOfBlock;
    default:
      break;
  }
  int r = basis - kBasisFirstRange;
  return coder_.arithDecode(models_.range(r)) + (1 << (r + 1)) - 1;
}

std::int32_t SymbolDecoder::receiveBlockHeader() {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits = (bits << 8) | static_cast<std::uint32_t>(coder_.arithDecode(models_.bogus()) - 1);
  }
  models_.resetBlockModels();
  return static_cast<std::int32_t>(bits);
}

}  // namespace blocksort
