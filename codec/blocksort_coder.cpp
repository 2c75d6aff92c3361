#include "codec/blocksort_coder.h"

#include <algorithm>
#include <bit>

// With SSE2 the decoder searches and adapts eight sums at a time and keeps a
// copy of its arithmetic decoding for each model size, about 3 KB more code.
// Builds that put size first (ORVEL_CODEC_COMPACT: the Windows builds, where
// the codecs serve setup.exe) take the plain path of other processors.
#if defined(__SSE2__) && !defined(ORVEL_CODEC_COMPACT)
#define ORVEL_BLOCKSORT_SSE2 1
#include <emmintrin.h>
#endif

#include "runtime/error.h"

namespace blocksort {

void codecFault(int line, const char* message) { runtimeError("compress", line, message); }

// ---------------------------------------------------------------- bit stream

BitWriter::BitWriter(TByteSink& sink) : sink_(sink) {}

void BitWriter::drain() {
  if (used_ == 0) return;
  if (!failed_) sink_.write(pending_.data(), used_);
  used_ = 0;
  if (sink_.failed()) failed_ = true;
}

void BitWriter::close() {
  if (!open_) codecFault(__LINE__, "bsClose");
  open_ = false;
  // The byte being filled is written even when it is empty at the start.
  if (bits_ > 0) {
    putWholeByte(static_cast<std::uint8_t>(word_ << (8 - bits_)));
  } else if (!anyBytes_) {
    putWholeByte(0);
  }
  word_ = 0;
  bits_ = 0;
  drain();
  if (!failed_) sink_.flush();
  if (sink_.failed()) failed_ = true;
}

void BitReader::refill(int count) {
  // Whole bytes straight from the source's buffer when it shows enough;
  // only what the word can hold is taken, so nothing is read far ahead.
  const std::span<const std::uint8_t> ahead = source_.buffered();
  const auto room = static_cast<std::size_t>((64 - bits_) / 8);
  if (ahead.size() >= room) {
    for (std::size_t i = 0; i < room; ++i) word_ = (word_ << 8) | ahead[i];
    bits_ += static_cast<int>(8 * room);
    source_.skip(room);
  }
  while (bits_ < count) takeByte();
}

void BitReader::takeByte() {
  if (failed_ || source_.failed()) {
    failed_ = true;
    word_ = (word_ << 8) | 0xFFU;
    bits_ += 8;
    return;
  }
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

// Sets cum[1..symbols] from the frequencies and the lanes beyond to kBeyond.
void fillBeyond(Model& model) {
  std::fill(model.cum.begin() + model.symbols + 1, model.cum.end(), Model::kBeyond);
}

}  // namespace

// The decoder's fixed-size searches below stand in for this where SSE2 is at
// hand; this plain scan serves the others.
int Model::symbolAt(std::uint32_t target) const {
  int s = 1;
  while (cum[static_cast<std::size_t>(s)] <= target) ++s;
  return s;
}

#if defined(ORVEL_BLOCKSORT_SSE2)
void Model::addFrom(int s, std::uint32_t amount) {
  const int first = s / kLanes;
  const int chunks = symbols / kLanes + 1;
  const __m128i add = _mm_set1_epi16(static_cast<short>(amount));
  __m128i* lanes = reinterpret_cast<__m128i*>(cum.data());
  // Lanes of the first chunk below s keep their sums.
  const __m128i index = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(first * kLanes)),
                                      _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
  const __m128i from = _mm_cmpgt_epi16(index, _mm_set1_epi16(static_cast<short>(s - 1)));
  lanes[first] = _mm_add_epi16(lanes[first], _mm_and_si128(add, from));
  for (int c = first + 1; c < chunks; ++c) lanes[c] = _mm_add_epi16(lanes[c], add);
}
#else
void Model::addFrom(int s, std::uint32_t amount) {
  for (int k = s; k <= symbols; ++k) cum[static_cast<std::size_t>(k)] += static_cast<std::uint16_t>(amount);
}
#endif

void resetModel(Model& model, const char* name, int symbols, std::uint32_t increment,
                std::uint32_t limit) {
  model.name = name;
  model.symbols = symbols;
  model.increment = increment;
  model.limit = limit;
  const std::uint32_t start = increment == 0 ? 1 : increment;
  model.cum[0] = 0;
  for (int s = 1; s <= symbols; ++s) {
    model.cum[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(start * static_cast<std::uint32_t>(s));
  }
  model.total = start * static_cast<std::uint32_t>(symbols);
  fillBeyond(model);
}

void halveModel(Model& model) {
  std::uint32_t below = 0;  // the old cum[s - 1]
  std::uint32_t sum = 0;
  for (int s = 1; s <= model.symbols; ++s) {
    std::uint16_t& at = model.cum[static_cast<std::size_t>(s)];
    const std::uint32_t f = at - below;
    below = at;
    sum += (f + 1) >> 1;
    at = static_cast<std::uint16_t>(sum);
  }
  model.total = sum;
  fillBeyond(model);
}

// The decoder's search and adaptation for a table of N symbols known when
// compiling, so that their loops unroll and the small tables need none.
namespace {

#if defined(ORVEL_BLOCKSORT_SSE2)
template <int N>
[[gnu::always_inline]] inline int findSymbol(const Model& model, std::uint32_t target) {
  const __m128i bound = _mm_set1_epi16(static_cast<short>(target));
  const auto* lanes = reinterpret_cast<const __m128i*>(model.cum.data());
  auto above = [&](int c) { return _mm_cmpgt_epi16(_mm_load_si128(lanes + c), bound); };
  // The sums rise, so the lanes above the target form a tail and the symbol
  // is its first lane; a stop bit at lane N stands for cum[N], the total.
  if constexpr (N <= 8) {
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(above(0)));
    return std::countr_zero(mask | (1U << (2 * N))) >> 1;
  } else if constexpr (N <= 16) {
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above(0), above(1))));
    return std::countr_zero(mask | (1U << N));
  } else if constexpr (N <= 32) {
    const auto low = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(above(0), above(1))));
    const auto high = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(above(2), above(3))));
    return std::countr_zero(low | (high << 16) | (std::uint64_t{1} << N));
  } else {
    __m128i counts = _mm_setzero_si128();
    for (int c = 0; c < N / Model::kLanes; ++c) counts = _mm_sub_epi16(counts, above(c));
    __m128i pairs = _mm_madd_epi16(counts, _mm_set1_epi16(1));
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
    return N - _mm_cvtsi128_si32(pairs);
  }
}

// For the basis model, which every symbol passes: the symbol is the first
// k with r * cum[k] > value, found without dividing value by r. The products
// stay below 2^27, so a value clamped to 2^30 compares the same as signed.
template <int N>
[[gnu::always_inline]] inline int findSymbolByProducts(const Model& model, std::uint32_t r,
                                                       std::uint32_t value) {
  static_assert(N <= 16);
  const __m128i factor = _mm_set1_epi32(static_cast<int>(r));
  const __m128i bound = _mm_set1_epi32(static_cast<int>(std::min(value, 1U << 30)));
  const __m128i zero = _mm_setzero_si128();
  const auto* lanes = reinterpret_cast<const __m128i*>(model.cum.data());
  // cum[4c .. 4c+3] * r > value, as four 32-bit lane masks.
  auto above = [&](__m128i sums) {
    const __m128i even = _mm_mul_epu32(sums, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(sums, 32), factor);
    const __m128i products = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    return _mm_cmpgt_epi32(products, bound);
  };
  const __m128i first = _mm_load_si128(lanes);
  const __m128i low = _mm_packs_epi32(above(_mm_unpacklo_epi16(first, zero)),
                                      above(_mm_unpackhi_epi16(first, zero)));
  __m128i high = _mm_set1_epi16(-1);
  if constexpr (N > 8) {
    const __m128i second = _mm_load_si128(lanes + 1);
    high = _mm_packs_epi32(above(_mm_unpacklo_epi16(second, zero)),
                           above(_mm_unpackhi_epi16(second, zero)));
  }
  const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  return std::countr_zero(mask | (1U << N));
}

template <int N>
[[gnu::always_inline]] inline void addFromFixed(Model& model, int s, std::uint32_t amount) {
  constexpr int kChunks = N / Model::kLanes + 1;
  if constexpr (kChunks <= 2) {
    // Every chunk, with the lanes below s masked: no branch on s.
    const __m128i add = _mm_set1_epi16(static_cast<short>(amount));
    const __m128i from = _mm_set1_epi16(static_cast<short>(s - 1));
    auto* lanes = reinterpret_cast<__m128i*>(model.cum.data());
    for (int c = 0; c < kChunks; ++c) {
      const __m128i index = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(c * Model::kLanes)),
                                          _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
      lanes[c] = _mm_add_epi16(lanes[c], _mm_and_si128(add, _mm_cmpgt_epi16(index, from)));
    }
  } else {
    model.addFrom(s, amount);
  }
}
#else
template <int N>
inline int findSymbol(const Model& model, std::uint32_t target) {
  return model.symbolAt(target);
}
template <int N>
inline void addFromFixed(Model& model, int s, std::uint32_t amount) {
  model.addFrom(s, amount);
}
#endif

}  // namespace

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

// range / total by a multiplication: with m = ceil(2^36 / d), (n * m) >> 36
// equals n / d for every n < 2^26 and d < 2^10, which covers every range and
// every model total (totals are halved once they pass 1,000).
constexpr int kReciprocalShift = 36;
constexpr std::uint32_t kReciprocalLimit = 1024;
constexpr std::uint64_t reciprocal(std::uint64_t d) {
  return ((std::uint64_t{1} << kReciprocalShift) + d - 1) / d;
}
static_assert(reciprocal(1) == std::uint64_t{1} << kReciprocalShift && reciprocal(3) == 0x555555556u &&
              reciprocal(kReciprocalLimit - 1) == 0x4010041u);

// Filled when the first coder is made, not stored: as constant data the
// table would take 8 KB of every setup program. Every coder is made before
// it codes, and the guarded static in prepareReciprocals() fills the table
// once even when coders start on several threads at once, ordering the
// filling before every use; a coder handed to another thread is made before
// that thread starts. (Entry 0 is never used.) The storage is named
// zero-filled data: the Windows builds' one-section-per-datum would
// otherwise give it 8 KB of zeros in the file.
[[gnu::section(".bss")]] std::array<std::uint64_t, kReciprocalLimit> gReciprocals;

void prepareReciprocals() {
  static const bool filled = [] {
    for (std::uint32_t d = 1; d < kReciprocalLimit; ++d) gReciprocals[d] = reciprocal(d);
    return true;
  }();
  (void)filled;
}

inline std::uint32_t divideByTotal(std::uint32_t range, std::uint32_t total) {
  if (total >= kReciprocalLimit) return range / total;
  return static_cast<std::uint32_t>((range * gReciprocals[total]) >> kReciprocalShift);
}

// Doublings that take a range of at most a quarter above a quarter.
inline int renormShift(std::uint32_t range) {
  return std::countl_zero(range - 1U) - (32 - kCoderBits + 1);
}

}  // namespace

void ArithEncoder::shiftOut(unsigned byte, unsigned carry) {
  if (byte != 0xFFU || carry != 0) {
    if (cache_ >= 0) out_.putBits8(static_cast<unsigned>(cache_) + carry);
    for (; ones_ > 0; --ones_) out_.putBits8((0xFFU + carry) & 0xFFU);
    cache_ = static_cast<int>(byte);
    return;
  }
  // A run this long would mean the interval straddled the midpoint for
  // half a billion steps.
  if (++ones_ > 500000000U / 8) codecFault(__LINE__, "arithCodeSymbol: too many bits outstanding");
}

void ArithEncoder::shiftOutBytes() {
  while (spare_ >= 8) {
    const int top = kCoderBits + spare_;
    const auto carry = static_cast<unsigned>(low_ >> top);
    const auto byte = static_cast<unsigned>(low_ >> (top - 8)) & 0xFFU;
    low_ &= (std::uint64_t{1} << (top - 8)) - 1U;
    spare_ -= 8;
    shiftOut(byte, carry);
  }
}

[[gnu::always_inline]] inline void ArithEncoder::arithCodeSymbol(Model& model, int symbol) {
  const std::uint32_t cum = model.cumulative(symbol - 1);
  const std::uint32_t f = model.frequency(symbol);
  const std::uint32_t r = divideByTotal(range_, model.total);
  low_ += static_cast<std::uint64_t>(r) * cum;
  std::uint32_t range = cum + f < model.total ? r * f : range_ - r * cum;
  if (range <= kQuarter) {
    const int shift = renormShift(range);
    range <<= shift;
    low_ <<= shift;
    spare_ += shift;
    if (spare_ >= 8) shiftOutBytes();
  }
  range_ = range;
  adaptModel(model, symbol);
}

void ArithEncoder::finish() {
  // The register's 26 bits go out too: shift them up as if renormalising
  // and write every whole byte, then the few bits left behind them.
  low_ <<= kCoderBits;
  spare_ += kCoderBits;
  shiftOutBytes();
  const auto carry = static_cast<unsigned>(low_ >> (kCoderBits + spare_));
  if (cache_ >= 0) out_.putBits8(static_cast<unsigned>(cache_) + carry);
  for (; ones_ > 0; --ones_) out_.putBits8((0xFFU + carry) & 0xFFU);
  cache_ = -1;
  if (spare_ > 0) out_.putBits(static_cast<std::uint32_t>(low_ >> kCoderBits), spare_);
  low_ = 0;
  spare_ = 0;
}

ArithEncoder::ArithEncoder(BitWriter& out) : out_(out) { prepareReciprocals(); }

ArithDecoder::ArithDecoder(BitReader& in) : in_(in) {
  prepareReciprocals();
  value_ = in_.getBits(kCoderBits);
}

template <int N>
[[gnu::always_inline]] inline int ArithDecoder::arithDecode(Model& model) {
  const std::uint32_t total = model.total;
  const std::uint32_t r = divideByTotal(range_, total);
  // The symbol is the one whose cumulative range holds min(total - 1, value / r).
  int s = 0;
#if defined(ORVEL_BLOCKSORT_SSE2)
  if constexpr (N <= 16) {
    s = findSymbolByProducts<N>(model, r, value_);
  } else
#endif
  {
    s = findSymbol<N>(model, std::min(value_ / r, total - 1));
  }
  const std::uint32_t cum = model.cumulative(s - 1);
  const std::uint32_t f = model.frequency(s);
  value_ -= r * cum;
  std::uint32_t range = cum + f < total ? r * f : range_ - r * cum;
  if (range <= kQuarter) {
    const int shift = renormShift(range);
    range <<= shift;
    value_ = (value_ << shift) | in_.getBits(shift);
  }
  range_ = range;
  if (model.increment != 0) {
    addFromFixed<N>(model, s, model.increment);
    model.total += model.increment;
  }
  if (model.total > model.limit) halveModel(model);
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
  const int basis = coder_.arithDecode<kBasisSymbols>(models_.basis());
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
  // Range model r holds the values 2^(r+1) to 2^(r+2) - 1 as symbols 1 to 2^(r+1).
#if !defined(ORVEL_BLOCKSORT_SSE2)
  // The plain search and adaptation do not depend on the table's size, so
  // one copy of the decoding serves every range model.
  const int r = basis - kBasisFirstRange;
  return coder_.arithDecode<Model::kMaxSymbols>(models_.range(r)) + (1 << (r + 1)) - 1;
#else
  switch (basis - kBasisFirstRange) {
    case 0:
      return coder_.arithDecode<2>(models_.range(0)) + 1;
    case 1:
      return coder_.arithDecode<4>(models_.range(1)) + 3;
    case 2:
      return coder_.arithDecode<8>(models_.range(2)) + 7;
    case 3:
      return coder_.arithDecode<16>(models_.range(3)) + 15;
    case 4:
      return coder_.arithDecode<32>(models_.range(4)) + 31;
    case 5:
      return coder_.arithDecode<64>(models_.range(5)) + 63;
    default:
      return coder_.arithDecode<128>(models_.range(6)) + 127;
  }
#endif
}

std::int32_t SymbolDecoder::receiveBlockHeader() {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits = (bits << 8) | static_cast<std::uint32_t>(coder_.arithDecode<256>(models_.bogus()) - 1);
  }
  models_.resetBlockModels();
  return static_cast<std::int32_t>(bits);
}

}  // namespace blocksort
