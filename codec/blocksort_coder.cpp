#include "codec/blocksort_coder.h"

#include "runtime/error.h"

namespace blocksort {

void codecFault(int line, const char* message) { runtimeError("compress", line, message); }

// ---------------------------------------------------------------- bit stream

BitWriter::BitWriter(TByteSink& sink) : sink_(sink) {}

void BitWriter::pushByte() {
  pending_[used_++] = static_cast<std::uint8_t>(current_);
  current_ = 0;
  count_ = 0;
  if (used_ == pending_.size()) drain();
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
  current_ <<= (8 - count_);
  count_ = 8;
  pushByte();
  drain();
  sink_.flush();
  if (sink_.failed()) codecFault(__LINE__, "EOF!");
}

void BitReader::refill() {
  if (source_.failed()) codecFault(__LINE__, "Compressed stream EOF");
  int c = source_.get();
  if (c < 0) {
    reachedEnd_ = true;
    c = 0xFF;
  }
  current_ = static_cast<unsigned>(c);
  left_ = 8;
}

void BitReader::close() {
  if (!open_) codecFault(__LINE__, "bsClose");
  open_ = false;
}

// ---------------------------------------------------------------- models

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit) {
  model.name = name;
  model.symbols = symbols;
  model.increment = increment;
  model.limit = limit;
  std::uint32_t start = increment == 0 ? 1 : increment;
  model.frequency.fill(0);
  for (int s = 1; s <= symbols; ++s) model.frequency[static_cast<std::size_t>(s)] = start;
  model.total = start * static_cast<std::uint32_t>(symbols);
}

void adaptModel(Model& model, int symbol) {
  model.frequency[static_cast<std::size_t>(symbol)] += model.increment;
  model.total += model.increment;
  if (model.total > model.limit) {
    model.total = 0;
    for (int s = 1; s <= model.symbols; ++s) {
      std::uint32_t& f = model.frequency[static_cast<std::size_t>(s)];
      f = (f + 1) >> 1;
      model.total += f;
    }
  }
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

void ArithEncoder::emit(unsigned bit) {
  out_.putBit(bit);
  for (; pendingBits_ > 0; --pendingBits_) out_.putBit(bit ^ 1U);
}

void ArithEncoder::arithCodeSymbol(Model& model, int symbol) {
  std::uint32_t cum = 0;
  for (int s = 1; s < symbol; ++s) cum += model.frequency[static_cast<std::size_t>(s)];
  std::uint32_t f = model.frequency[static_cast<std::size_t>(symbol)];
  std::uint32_t r = range_ / model.total;
  low_ += r * cum;
  range_ = cum + f < model.total ? r * f : range_ - r * cum;
  while (range_ <= kQuarter) {
    if (low_ + range_ <= kHalf) {
      emit(0);
    } else if (low_ >= kHalf) {
      emit(1);
      low_ -= kHalf;
    } else {
      ++pendingBits_;
      low_ -= kQuarter;
    }
    low_ <<= 1;
    range_ <<= 1;
  }
  if (pendingBits_ > 500000000U) codecFault(__LINE__, "arithCodeSymbol: too many bits outstanding");
  adaptModel(model, symbol);
}

void ArithEncoder::finish() {
  for (int bit = kCoderBits - 1; bit >= 0; --bit) emit((low_ >> bit) & 1U);
}

ArithDecoder::ArithDecoder(BitReader& in) : in_(in) {
  for (int i = 0; i < kCoderBits; ++i) value_ = (value_ << 1) | in_.getBit();
}

int ArithDecoder::arithDecode(Model& model) {
  std::uint32_t total = model.total;
  std::uint32_t r = range_ / total;
  std::uint32_t target = value_ / r;
  if (target > total - 1) target = total - 1;
  int s = 1;
  std::uint32_t cum = 0;
  std::uint32_t f = model.frequency[1];
  while (cum + f <= target) {
    cum += f;
    f = model.frequency[static_cast<std::size_t>(++s)];
  }
  value_ -= r * cum;
  range_ = cum + f < total ? r * f : range_ - r * cum;
  while (range_ <= kQuarter) {
    range_ <<= 1;
    value_ = (value_ << 1) | in_.getBit();
  }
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
