// The arithmetic encoder lets carries run into bytes it has already shifted
// out. These cases compare its streams with a plain encoder that counts
// pending bits one at a time, above all on symbol sequences that keep the
// interval around its midpoint for a long time, so that long runs of 0xFF
// bytes wait for a carry and are then settled either way.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/codec/blocksort_support.h"

namespace {

using bstest::Bytes;
using namespace blocksort;

// The coder as a bit-at-a-time state machine, with the same models.
class PendingBitEncoder {
 public:
  void send(int value) {
    auto [basis, rangeSymbol] = split(value);
    code(models_.basis(), basis);
    if (rangeSymbol > 0) code(models_.range(basis - 4), rangeSymbol);
  }
  void sendHeader(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
      code(models_.bogus(), static_cast<int>((bits >> shift) & 0xFFU) + 1);
    }
    models_.resetBlockModels();
  }
  // The move-to-front value whose coding keeps the midpoint inside the
  // interval, or the value coded at the bottom or top of it.
  enum class Aim { midpoint, bottom, top };
  int choose(Aim aim) {
    const int basis = pick(models_.basis(), aim);
    if (basis == 1) return kRunDigit2;
    if (basis == 2) return kRunDigit1;
    if (basis == 3) return 1;
    if (basis == 11) return kEndOfBlock;
    // Look one symbol ahead in the range model, as coding the basis would
    // leave the interval: approximate by aiming the same way again.
    Model copy = models_.range(basis - 4);
    return (1 << (basis - 3)) + pick(copy, aim) - 1;
  }
  Bytes finish() {
    for (int bit = kCoderBits - 1; bit >= 0; --bit) emit((low_ >> bit) & 1U);
    Bytes out((bits_.size() + 7) / 8, 0);
    if (out.empty()) out.push_back(0);
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80U >> (i % 8)));
    }
    return out;
  }
  std::uint32_t longestPending() const { return longestPending_; }

 private:
  static std::pair<int, int> split(int value) {
    if (value == kRunDigit2) return {1, 0};
    if (value == kRunDigit1) return {2, 0};
    if (value == 1) return {3, 0};
    if (value == kEndOfBlock) return {11, 0};
    const int r = 30 - __builtin_clz(static_cast<unsigned>(value));
    return {4 + r, value - (1 << (r + 1)) + 1};
  }
  int pick(const Model& model, Aim aim) const {
    if (aim == Aim::bottom) return 1;
    if (aim == Aim::top) return model.symbols;
    const std::uint32_t r = range_ / model.total;
    for (int s = 1; s < model.symbols; ++s) {
      if (low_ + r * model.cumulative(s) > kHalf) return s;
    }
    return model.symbols;
  }
  void code(Model& model, int s) {
    const std::uint32_t cum = model.cumulative(s - 1);
    const std::uint32_t f = model.frequency(s);
    const std::uint32_t r = range_ / model.total;
    low_ += r * cum;
    range_ = cum + f < model.total ? r * f : range_ - r * cum;
    while (range_ <= kQuarter) {
      if (low_ + range_ <= kHalf) {
        emit(0);
      } else if (low_ >= kHalf) {
        emit(1);
        low_ -= kHalf;
      } else {
        ++pending_;
        longestPending_ = std::max(longestPending_, pending_);
        low_ -= kQuarter;
      }
      low_ <<= 1;
      range_ <<= 1;
    }
    adaptModel(model, s);
  }
  void emit(unsigned bit) {
    bits_.push_back(bit != 0);
    for (; pending_ > 0; --pending_) bits_.push_back(bit == 0);
  }

  ModelSet models_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = kHalf;
  std::uint32_t pending_ = 0;
  std::uint32_t longestPending_ = 0;
  std::vector<bool> bits_;
};

struct Sequence {
  const char* name;
  std::uint32_t length;
  // Share of steps (out of 16) that aim for the midpoint; the others are
  // random values.
  int midpointShare;
  PendingBitEncoder::Aim finalAim;
  std::uint32_t seed;
};

Bytes encodeWithCoder(const std::vector<std::pair<bool, int>>& items) {
  Bytes out;
  TVectorSink sink(out);
  BitWriter writer(sink);
  SymbolEncoder encoder(writer);
  for (const auto& [header, value] : items) {
    if (header) {
      encoder.sendBlockHeader(value);
    } else {
      encoder.sendMTFVal(value);
    }
  }
  encoder.finish();
  writer.close();
  return out;
}

TEST(BlockSortCarries, StreamsEqualThoseOfAPendingBitCoder) {
  using Aim = PendingBitEncoder::Aim;
  const std::vector<Sequence> cases{
      {"nothing", 0, 0, Aim::midpoint, 1},
      {"random values", 20000, 0, Aim::midpoint, 2},
      {"mostly midpoint, settled low", 20000, 15, Aim::bottom, 3},
      {"mostly midpoint, settled high", 20000, 15, Aim::top, 4},
      {"only midpoint", 5000, 16, Aim::midpoint, 5},
      {"only midpoint, settled high", 5000, 16, Aim::top, 6},
      {"half midpoint", 50000, 8, Aim::top, 7},
  };
  for (const Sequence& c : cases) {
    PendingBitEncoder reference;
    std::mt19937 random(c.seed);
    std::vector<std::pair<bool, int>> items;
    auto send = [&](bool header, int value) {
      items.emplace_back(header, value);
      if (header) {
        reference.sendHeader(value);
      } else {
        reference.send(value);
      }
    };
    send(true, -1);
    for (std::uint32_t i = 0; i < c.length; ++i) {
      if (i % 4096 == 4095) {
        send(true, static_cast<std::int32_t>(random() % 900000));
        continue;
      }
      const bool aim = static_cast<int>(random() % 16) < c.midpointShare;
      int value = static_cast<int>(random() % 258) + 1;  // 1 to 255 and the three codes
      if (value >= 256) ++value;
      send(false, aim ? reference.choose(Aim::midpoint) : value);
    }
    for (int i = 0; i < 3; ++i) send(false, reference.choose(c.finalAim));
    const std::uint32_t longest = reference.longestPending();
    EXPECT_EQ(encodeWithCoder(items), reference.finish())
        << c.name << " (longest pending run " << longest << " bits)";
    if (c.midpointShare == 16) {
      EXPECT_GT(longest, 64U) << c.name << ": the case must wait on many bits";
    }
  }
}

}  // namespace
