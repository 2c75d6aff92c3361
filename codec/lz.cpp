// The LZ codec.
//
// The encoder's choices are fixed by the format's reference behaviour: at
// every position it takes the longest match (up to 256 bytes) among all
// earlier positions of its 8192-byte window that start with the same byte,
// the nearest one when several are equally long; a match of 2 bytes counts
// only within 255 bytes. The buffer holds 17,664 bytes and slides by 8192
// once the position passes 16,384, so a match never runs into the buffer's end
// before the input's.
//
// The search here gives exactly those matches faster: candidates of 3 bytes
// or more are found through chains of positions that share a hash of their
// first three bytes (every such candidate is on the chain, walked nearest
// first). A 2-byte match only counts within 255 bytes; the latest position
// whose byte pair has the same hash settles most cases at once (no pair in
// reach, or the nearest one found), and a short scan the rest. Working
// storage: 17,664 bytes of buffer, 35,328 of chain links, 4096 of chain
// heads and 8192 of pair positions, below 64 KiB.
//
// The decoder writes into the caller's buffer, or, streaming, into a 48 KiB
// window of its own that it hands to a sink in large blocks, keeping the last
// 8192 bytes as history. Either way it checks every match against the start
// of the data and never writes past the buffer.
#include "codec/lz.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>

namespace {

constexpr int kBufferSize = 0x4500;  // 17,664
constexpr int kSlideAfter = 0x4000;  // slide once the position passes 16,384
constexpr int kWindow = 8192;        // farthest match offset, and the slide step
constexpr int kMaxMatch = 256;
constexpr int kShortReach = 255;     // farthest offset of a short (1-byte) match
constexpr int kHashBits = 11;          // chains of 3-byte prefixes
constexpr int kHashSize = 1 << kHashBits;
constexpr int kPairBits = 12;          // latest position per hashed byte pair
constexpr int kPairSize = 1 << kPairBits;
constexpr int kPad = 8;              // lets the matcher load 8 bytes at a time

// Collects flag bits and data bytes into groups: a 16-bit flag word and the
// data bytes gathered while it filled, written together when its sixteenth
// bit is set.
class GroupWriter {
 public:
  explicit GroupWriter(TByteSink& sink) : sink_(sink) {}

  bool putBit(unsigned bit) {
    word_ = static_cast<std::uint16_t>((bit << 15) | (word_ >> 1));
    if (++bits_ < 16) return true;
    return emit(word_);
  }
  void putData(std::uint8_t byte) { group_[2 + dataCount_++] = byte; }
  // Writes the last, partly filled word (its first bit moved to bit 0) with
  // the data bytes left; a zero word when the last bit completed a word.
  bool finish() {
    std::uint16_t word = bits_ == 0 ? 0 : static_cast<std::uint16_t>(word_ >> (16 - bits_));
    return emit(word);
  }
  std::uint32_t total() const { return total_; }

 private:
  bool emit(std::uint16_t word) {
    group_[0] = static_cast<std::uint8_t>(word);
    group_[1] = static_cast<std::uint8_t>(word >> 8);
    std::size_t size = 2 + dataCount_;
    sink_.write(group_, size);
    if (sink_.failed()) return false;
    total_ += static_cast<std::uint32_t>(size);
    bits_ = 0;
    dataCount_ = 0;
    return true;
  }

  TByteSink& sink_;
  std::uint16_t word_ = 0;
  int bits_ = 0;
  std::size_t dataCount_ = 0;
  std::uint32_t total_ = 0;
  std::uint8_t group_[2 + 32] = {};
};

// Reads until count bytes came or the source delivers nothing more.
int fill(TByteSource& source, std::uint8_t* to, int count) {
  int got = 0;
  while (got < count) {
    std::size_t n = source.read(to + got, static_cast<std::size_t>(count - got));
    if (n == 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal bytes at a and b, at most limit. Both ranges lie inside
// the padded buffer.
int matchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    std::uint64_t diff = load64(a + n) ^ load64(b + n);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return n + (std::countr_zero(diff) >> 3);
      break;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

struct Match {
  int length = 0;
  int offset = 0;  // negative
};

class Encoder {
 public:
  Encoder(TByteSource& source, TByteSink& sink, ProgressCallback progress)
      : source_(source), out_(sink), progress_(progress) {}

  std::int32_t run();

 private:
  static int hashAt(const std::uint8_t* p) {
    std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
  }
  static int pairHashAt(const std::uint8_t* p) {
    std::uint32_t v = (std::uint32_t{p[0]} << 8) | p[1];
    return static_cast<int>((v * 2654435761u) >> (32 - kPairBits));
  }
  // A position whose three bytes are not all there yet can start no match
  // of 3 or more; it is left out of the chains (only at the input's end).
  void insertChain(int p) {
    if (p + 2 >= len_) return;
    int h = hashAt(buf_ + p);
    link_[p] = head_[h];
    head_[h] = static_cast<std::int16_t>(p);
  }
  void insertPair(int p) {
    if (p + 1 < len_) pair_[pairHashAt(buf_ + p)] = static_cast<std::int16_t>(p);
  }
  void insert(int p) {
    insertChain(p);
    insertPair(p);
  }
  int nearestPair(int i, int stop) const;
  Match find(int i) const;
  bool sendLiteral(std::uint8_t byte) {
    if (!out_.putBit(1)) return false;
    out_.putData(byte);
    return true;
  }
  bool sendMatch(const Match& m);
  bool sendEnd();
  void slide();

  TByteSource& source_;
  GroupWriter out_;
  ProgressCallback progress_;
  int len_ = 0;
  std::uint8_t buf_[kBufferSize + kPad] = {};
  std::int16_t link_[kBufferSize];
  std::int16_t head_[kHashSize];
  std::int16_t pair_[kPairSize];
};

// One call's whole working storage.
static_assert(sizeof(Encoder) <= 64 * 1024);

// The nearest position c in [stop, i) with the same two bytes as i, or -1.
// Every earlier position's pair is entered in pair_, so when the latest
// position under this pair's hash lies below stop there is none, and when it
// holds the same two bytes it is the nearest.
int Encoder::nearestPair(int i, int stop) const {
  const int latest = pair_[pairHashAt(buf_ + i)];
  if (latest < stop) return -1;
  if (buf_[latest] == buf_[i] && buf_[latest + 1] == buf_[i + 1]) return latest;
  for (int c = latest - 1; c >= stop; --c) {
    if (buf_[c] == buf_[i] && buf_[c + 1] == buf_[i + 1]) return c;
  }
  return -1;
}

Match Encoder::find(int i) const {
  const int maxLength = std::min(len_ - i, kMaxMatch);
  const int lowest = i > kWindow ? i - kWindow : 0;
  Match best;
  if (maxLength >= 3) {
    const std::uint8_t* here = buf_ + i;
    for (int c = link_[i]; c >= lowest; c = link_[c]) {
      const std::uint8_t* there = buf_ + c;
      // A candidate can only win if it also agrees at the current best length.
      if (best.length > 0 && there[best.length] != here[best.length]) continue;
      int n = matchLength(here, there, maxLength);
      if (n > best.length && n >= 3) {
        best = {n, c - i};
        if (n == maxLength) break;
      }
    }
    if (best.length >= 3) return best;
  }
  if (maxLength >= 2) {
    const int c = nearestPair(i, std::max(lowest, i - kShortReach));
    if (c >= 0) return {2, c - i};
  }
  return {};
}

bool Encoder::sendMatch(const Match& m) {
  const int offset = m.offset;
  const int length = m.length;
  if (!out_.putBit(0)) return false;
  if (length <= 5 && offset >= -kShortReach) {
    const unsigned code = static_cast<unsigned>(length - 2);
    if (!out_.putBit(0) || !out_.putBit((code >> 1) & 1) || !out_.putBit(code & 1)) return false;
    out_.putData(static_cast<std::uint8_t>(offset));
    return true;
  }
  if (!out_.putBit(1)) return false;
  out_.putData(static_cast<std::uint8_t>(offset));
  const auto high = static_cast<std::uint8_t>((offset >> 5) & 0xF8);
  if (length <= 9) {
    out_.putData(static_cast<std::uint8_t>(high | (length - 2)));
  } else {
    out_.putData(high);
    out_.putData(static_cast<std::uint8_t>(length - 1));
  }
  return true;
}

bool Encoder::sendEnd() {
  if (!out_.putBit(0) || !out_.putBit(1)) return false;
  out_.putData(0x01);
  out_.putData(0x00);
  out_.putData(0x00);
  return out_.finish();
}

void Encoder::slide() {
  progress_();
  for (std::int16_t& h : head_) h = h >= kWindow ? static_cast<std::int16_t>(h - kWindow) : -1;
  for (std::int16_t& h : pair_) h = h >= kWindow ? static_cast<std::int16_t>(h - kWindow) : -1;
  const int kept = len_ - kWindow;
  std::memmove(buf_, buf_ + kWindow, static_cast<std::size_t>(kept));
  for (int j = 0; j < kept; ++j) {
    std::int16_t l = link_[j + kWindow];
    link_[j] = l >= kWindow ? static_cast<std::int16_t>(l - kWindow) : -1;
  }
  len_ = kept + fill(source_, buf_ + kept, kBufferSize - kept);
}

std::int32_t Encoder::run() {
  len_ = fill(source_, buf_, kBufferSize);
  std::fill(std::begin(head_), std::end(head_), std::int16_t{-1});
  std::fill(std::begin(pair_), std::end(pair_), std::int16_t{-1});
  std::fill(std::begin(link_), std::end(link_), std::int16_t{-1});
  if (len_ > 0) {
    link_[0] = -1;
    insert(0);
    if (!sendLiteral(buf_[0])) return -1;
  }
  for (int i = 1; i < len_; ++i) {
    insertChain(i);
    const Match m = find(i);  // looks at the pairs of earlier positions only
    insertPair(i);
    if (m.length >= 2) {
      for (int p = i + 1; p < i + m.length; ++p) insert(p);
      if (!sendMatch(m)) return -1;
      i += m.length - 1;
    } else if (!sendLiteral(buf_[i])) {
      return -1;
    }
    if (i > kSlideAfter) {
      slide();
      i -= kWindow;
    }
  }
  if (!sendEnd()) return -1;
  return static_cast<std::int32_t>(out_.total());
}

// Byte readers for the decoder. Items are decoded straight from the bytes a
// source holds in memory while enough of them are left for any item (at most
// a flag word and three data bytes), and through get() otherwise, so the
// stream is read exactly up to its end item either way.
struct SourceBytes {
  TByteSource& source;
  int next() { return source.get(); }
};

struct MemoryBytes {
  const std::uint8_t* p;
  int next() { return *p++; }
};

constexpr std::ptrdiff_t kItemMargin = 8;

// Matches are copied in whole steps of this many bytes when they reach at
// least that far back; the steps may write up to kStep - 1 bytes past the
// match, which the bytes that follow overwrite.
constexpr std::size_t kStep = 16;

// The streaming decoder's own buffer: the 8192 bytes of history a match may
// reach into, then the bytes decoded since the last hand-over to the sink.
// It is handed over once fewer than kItemRoom bytes are left, so any item
// (and the copy's steps past its end) fits.
constexpr std::size_t kStreamBuffer = 48 * 1024;
constexpr std::size_t kItemRoom = kMaxMatch + kStep;

// The decoder's running state. Decoding works on a local copy whose address
// never leaves the loop, so the compiler keeps it in registers: were it in
// the decoder object, every decoded byte stored through the output pointer
// might alias it and force reloads.
struct Cursor {
  std::uint8_t* dest;
  std::size_t capacity;
  std::size_t roomy;       // below this write position any item fits
  std::size_t out;         // write position in dest
  std::size_t checkpoint;  // at most roomy: from here an item needs Decoder::checkpoint()
  // Flag bits not yet taken, above them a marker bit: the word is used up
  // when only the marker is left.
  unsigned word;
};

// Decodes into a buffer: the caller's, bounded by its capacity, or its own
// window, whose bytes go to a sink whenever it fills. Both share the item
// decoding; they differ only at checkpoints, which come before an item once
// the write position reaches the cursor's checkpoint: a progress call is
// due, the window must be handed on, or the caller's buffer is nearly full
// (then items are decoded with bounds checks).
class Decoder {
 public:
  Decoder(TByteSource& source, std::uint8_t* dest, std::size_t capacity, TByteSink* sink,
          ProgressCallback progress)
      : source_(source), dest_(dest), capacity_(capacity), sink_(sink), progress_(progress) {}

  DecodeResult run();

 private:
  // Flag bits come from 16-bit words; the next word is read as soon as the
  // last bit of the current one is taken. A word that cannot be read whole
  // reads as all ones (which then asks for literals that are not there).
  template <class Bytes>
  static void nextWord(Bytes& in, Cursor& c) {
    int lo = in.next();
    int hi = lo < 0 ? -1 : in.next();
    c.word = 0x10000u | ((lo < 0 || hi < 0) ? 0xFFFFu : static_cast<unsigned>(lo | (hi << 8)));
  }
  template <class Bytes>
  static unsigned bit(Bytes& in, Cursor& c) {
    unsigned b = c.word & 1u;
    c.word >>= 1;
    if (c.word == 1) nextWord(in, c);
    return b;
  }
  // Decodes one item; false when decoding ends (end item or a fault).
  template <class Bytes>
  bool item(Bytes& in, Cursor& c);
  // Without kChecked, the item is known to fit in the buffer.
  template <bool kChecked, class Bytes>
  bool decodeItem(Bytes& in, Cursor& c);
  bool fastMatch(MemoryBytes& in, Cursor& c);
  template <bool kChecked>
  bool copy(Cursor& c, std::size_t distance, std::size_t length);
  bool fault(const char* text) {
    result_.truncated = true;
    result_.fail(text);
    return false;
  }
  bool overflow() {
    result_.overflow = true;
    result_.fail(codecfault::kTooLong);
    return false;
  }
  // Decodes items from the source's buffered bytes while enough are left.
  bool fastItems(Cursor& c);
  // What checkpoint() leaves: the write position (moved when the window was
  // handed on) and the next checkpoint; stop when the sink failed.
  struct Checkpoint {
    std::size_t out;
    std::size_t next;
    bool stop;
  };
  Checkpoint checkpoint(std::size_t out);
  std::size_t nextCheckpoint() const;
  std::size_t roomy() const { return capacity_ > kItemRoom ? capacity_ - kItemRoom : 0; }
  bool deliver(std::size_t out);

  TByteSource& source_;
  std::uint8_t* dest_;
  std::size_t capacity_;
  TByteSink* sink_;  // null when decoding into the caller's buffer
  ProgressCallback progress_;
  DecodeResult result_;
  // Counted over the whole output (modulo the size type, differences only):
  std::size_t base_ = 0;       // bytes moved out of the window before dest_[0]
  std::size_t delivered_ = 0;  // what the windowed decoder would have handed on
  // The position in dest_ up to which the sink has the bytes.
  std::size_t handed_ = 0;
};

std::size_t Decoder::nextCheckpoint() const {
  // Progress is due once more than 16,384 bytes wait beyond delivered_.
  return std::min(delivered_ + kSlideAfter + 1 - base_, roomy());
}

Decoder::Checkpoint Decoder::checkpoint(std::size_t out) {
  if (sink_ != nullptr && out >= roomy()) {
    // Hand the window on and keep its last 8192 bytes as history.
    if (!deliver(out)) return {out, 0, true};
    std::memmove(dest_, dest_ + out - kWindow, kWindow);
    base_ += out - kWindow;
    out = handed_ = kWindow;
  }
  if (base_ + out - delivered_ > kSlideAfter) {
    delivered_ += kWindow;
    progress_();
  }
  return {out, nextCheckpoint(), false};
}

bool Decoder::deliver(std::size_t out) {
  if (out > handed_) {
    sink_->write(dest_ + handed_, out - handed_);
    handed_ = out;
  }
  return !sink_->failed();
}

template <bool kChecked>
inline bool Decoder::copy(Cursor& c, std::size_t distance, std::size_t length) {
  if (distance > c.out) return fault(codecfault::kMatchBeforeStart);
  bool cut = false;
  if (kChecked && length > c.capacity - c.out) {
    length = c.capacity - c.out;
    cut = true;
  }
  // Whole steps may write past the match (never past the buffer), where
  // the bytes that follow overwrite them.
  const bool stepsFit = !kChecked || c.capacity - c.out >= length + kStep;
  std::uint8_t* to = c.dest + c.out;
  const std::uint8_t* from = to - distance;
  c.out += length;
  if (distance >= kStep && stepsFit) {
    for (std::size_t k = 0; k < length; k += kStep) std::memcpy(to + k, from + k, kStep);
  } else if (distance >= 8 && stepsFit) {
    for (std::size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
  } else if (distance == 1) {
    std::memset(to, *from, length);
  } else {
    for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
  }
  return cut ? overflow() : true;
}

inline bool Decoder::fastMatch(MemoryBytes& in, Cursor& c) {
  std::size_t length;
  std::size_t distance;
  if ((c.word & 2) == 0) {  // short: 0 0 h l
    length = 2 + ((c.word >> 1) & 2) + ((c.word >> 3) & 1);
    distance = 256 - std::size_t{*in.p++};
    c.word >>= 4;
  } else {
    c.word >>= 2;
    const std::size_t b1 = in.p[0];
    const std::size_t b2 = in.p[1];
    in.p += 2;
    distance = 8192 - (b1 + 256 * (b2 >> 3));
    if ((b2 & 7) != 0) {
      length = (b2 & 7) + 2;
    } else {
      const std::size_t b3 = *in.p++;
      if (b3 == 0) return false;  // end of stream
      if (b3 == 1) return true;   // no-op
      length = b3 + 1;
    }
  }
  return copy<false>(c, distance, length);
}

template <class Bytes>
inline bool Decoder::item(Bytes& in, Cursor& c) {
  if (c.out >= c.checkpoint) [[unlikely]] {
    const Checkpoint at = checkpoint(c.out);
    if (at.stop) return false;
    c.out = at.out;
    c.checkpoint = at.next;
    if (c.out >= c.roomy) return decodeItem<true>(in, c);  // near the end of the caller's buffer
  }
  // The few items read through get(), at the end of what the source holds,
  // share the checked form rather than have an unchecked copy of their own.
  if constexpr (std::is_same_v<Bytes, SourceBytes>) return decodeItem<true>(in, c);
  return decodeItem<false>(in, c);
}

template <bool kChecked, class Bytes>
inline bool Decoder::decodeItem(Bytes& in, Cursor& c) {
  if constexpr (!kChecked && std::is_same_v<Bytes, MemoryBytes>) {
    // Literals whose flag bits come before the word's last bit have their
    // bytes one after another in the stream: up to 8 go in one step, which
    // saves a hard-to-predict branch per literal. (At least 8 stream bytes
    // and room for 8 output bytes are there.)
    const auto ones = static_cast<unsigned>(std::countr_one(c.word));
    const auto beforeLast = static_cast<unsigned>(std::bit_width(c.word)) - 2;
    const unsigned n = std::min(std::min(ones, beforeLast), 8u);
    if (n > 0) {
      std::memcpy(c.dest + c.out, in.p, 8);
      in.p += n;
      c.out += n;
      c.word >>= n;
      return true;
    }
    // A match whose flag bits (at most four) come before the word's last
    // bit: take them at once, no new word can be due.
    if (c.word >= 0x20 && (c.word & 1) == 0) return fastMatch(in, c);
  }
  if (bit(in, c) == 1) {
    const int v = in.next();
    if (v < 0) return fault(codecfault::kStreamEnd);
    if (kChecked && c.out >= c.capacity) return overflow();
    c.dest[c.out++] = static_cast<std::uint8_t>(v);
    return true;
  }
  std::size_t length;
  std::size_t distance;
  if (bit(in, c) == 0) {
    const unsigned h = bit(in, c);
    const unsigned l = bit(in, c);
    const int d = in.next();
    if (d < 0) return fault(codecfault::kStreamEnd);
    length = 2 * h + l + 2;
    distance = 256 - static_cast<std::size_t>(d);
  } else {
    const int b1 = in.next();
    const int b2 = b1 < 0 ? -1 : in.next();
    if (b2 < 0) return fault(codecfault::kStreamEnd);
    distance = 8192 - (static_cast<std::size_t>(b1) + 256 * static_cast<std::size_t>(b2 >> 3));
    if ((b2 & 7) != 0) {
      length = static_cast<std::size_t>(b2 & 7) + 2;
    } else {
      const int b3 = in.next();
      if (b3 < 0) return fault(codecfault::kStreamEnd);
      if (b3 == 0) return false;  // end of stream
      if (b3 == 1) return true;   // no-op
      length = static_cast<std::size_t>(b3) + 1;
    }
  }
  return copy<kChecked>(c, distance, length);
}

bool Decoder::fastItems(Cursor& c) {
  const std::span<const std::uint8_t> held = source_.buffered();
  MemoryBytes in{held.data()};
  const std::uint8_t* end = held.data() + held.size();
  Cursor k = c;
  bool goOn = true;
  while (end - in.p >= kItemMargin) {
    if (!item(in, k)) {
      goOn = false;
      break;
    }
  }
  c = k;
  source_.skip(static_cast<std::size_t>(in.p - held.data()));
  return goOn;
}

DecodeResult Decoder::run() {
  Cursor c{dest_, capacity_, roomy(), 0, nextCheckpoint(), 0};
  SourceBytes slow{source_};
  nextWord(slow, c);
  for (;;) {
    if (!fastItems(c)) break;
    if (!item(slow, c)) break;  // near the end of what the source holds
  }
  // What was decoded before a fault goes out too, as the bounded decoder
  // leaves it in the caller's buffer.
  if (sink_ != nullptr && !sink_->failed()) deliver(c.out);
  result_.written = base_ + (sink_ != nullptr ? handed_ : c.out);
  return result_;
}

}  // namespace

std::int32_t lzCompress(TByteSource& source, TByteSink& destination, ProgressCallback progress) {
  auto encoder = std::make_unique<Encoder>(source, destination, progress ? progress : noProgress);
  return encoder->run();
}

DecodeResult lzUncompress(TByteSource& source, std::uint8_t* dest, std::size_t capacity,
                          ProgressCallback progress) {
  Decoder decoder(source, dest, capacity, nullptr, progress ? progress : noProgress);
  return decoder.run();
}

DecodeResult lzUncompressTo(TByteSource& source, TByteSink& destination, ProgressCallback progress) {
  auto window = std::make_unique_for_overwrite<std::uint8_t[]>(kStreamBuffer);
  Decoder decoder(source, window.get(), kStreamBuffer, &destination, progress ? progress : noProgress);
  return decoder.run();
}
