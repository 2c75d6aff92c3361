// The LZ codec: exact streams, decoding of every item form, bounds on bad
// input, progress calls, and a comparison against a plain transcription of
// the encoder's rules on many inputs.
#include "codec/lz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that lzCompress's return equals the number of bytes it sent to the sink.
Bytes pack(const Bytes& input, ProgressCallback progress = noProgress) {
  Bytes out;
  TMemorySource source(input.data(), input.size());
  TVectorSink sink(out);
  std::int32_t total = lzCompress(source, sink, progress);
  EXPECT_EQ(total, static_cast<std::int32_t>(out.size()));
  return out;
}

struct Unpacked {
  Bytes bytes;
  DecodeResult result;
};

// The buffer is prefilled with 0xEE and trimmed to the written count, clamped to capacity so a
// count beyond the buffer cannot grow the vector with filler.
Unpacked unpack(const Bytes& stream, std::size_t capacity, ProgressCallback progress = noProgress) {
  Unpacked u;
  u.bytes.assign(capacity, 0xEE);
  TMemorySource source(stream.data(), stream.size());
  u.result = lzUncompress(source, u.bytes.data(), capacity, progress);
  u.bytes.resize(std::min(u.result.written, capacity));
  return u;
}

// The streaming decoder into a vector, for comparison with the bounded one.
Unpacked unpackTo(TByteSource& source, ProgressCallback progress = noProgress) {
  // The streaming decoder has no fixed buffer, so it must never report overflow, and its written
  // count must match what reached the sink.
  Unpacked u;
  TVectorSink sink(u.bytes);
  u.result = lzUncompressTo(source, sink, progress);
  EXPECT_FALSE(u.result.overflow);
  EXPECT_EQ(u.result.written, u.bytes.size());
  return u;
}

Unpacked unpackTo(const Bytes& stream, ProgressCallback progress = noProgress) {
  TMemorySource source(stream.data(), stream.size());
  return unpackTo(source, progress);
}

// A file that cannot be opened yields an empty vector.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The terminating zero is left out.
Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// The encoder's rules written down as plainly as possible: 256 chains keyed
// by the byte value, an unbounded walk, nearest candidate on ties, the slide
// of the 17,664-byte buffer by 8192 once the position passes 16,384.
class ReferenceEncoder {
 public:
  // Loads up to 17,664 bytes, writes the first as a literal, then for each later position links it
  // into its byte chain and walks that chain for the longest match within 8192 bytes back and 256
  // long.
  Bytes run(const Bytes& input) {
    std::size_t read = 0;
    // Copies up to count input bytes into buf at `at`, advancing `read`, and returns how many were
    // copied, which is zero once the input is used up.
    auto fill = [&](int at, int count) {
      int n = static_cast<int>(std::min<std::size_t>(count, input.size() - read));
      std::copy_n(input.begin() + static_cast<long>(read), n, buf.begin() + at);
      read += static_cast<std::size_t>(n);
      return n;
    };
    int len = fill(0, 17664);
    head.assign(256, -1);
    // Empty input skips the loop too, so only the end item is written: bits 0 and 1 leave word
    // 0x8000 with two bits pending, and 0x8000 >> 14 gives the stream 02 00 01 00 00.
    if (len > 0) {
      link[0] = -1;
      head[buf[0]] = 0;
      literal(buf[0]);
    }
    for (int i = 1; i < len; ++i) {
      // Inserting first makes link[i] the previous position holding the same byte, so every
      // candidate already matches one byte and n starts at 1.
      insert(i);
      int maxlen = std::min(len - i, 256);
      // Chains run from newest to oldest, so the walk can stop at the first candidate older than
      // 8192 bytes.
      int lowest = i > 8192 ? i - 8192 : 0;
      int bestLen = 0, bestOff = 0;
      for (int c = link[i]; c >= lowest; c = link[c]) {
        int n = 1;
        while (n < maxlen && buf[i + n] == buf[c + n]) ++n;
        // Strict > keeps the nearest candidate among equal lengths, since nearer ones are walked
        // first.
        if (n > bestLen) {
          bestLen = n;
          bestOff = c - i;
          if (n >= maxlen) break;
        }
      }
      // Offsets of -256 or beyond need the long form, so a 2-byte match there stays two literals:
      // distance 256, length 2 gives "L", "L".
      int needed = bestOff <= -256 ? 3 : 2;
      if (bestLen < needed) {
        literal(buf[i]);
      } else {
        bit(0);
        // Positions inside the match are chained too, so later searches can find them.
        for (int p = i + 1; p < i + bestLen; ++p) insert(p);
        i += bestLen - 1;
        // Short form: bits 0 and 0, then two bits holding length-2 (2 to 5), then the offset's low
        // byte; length 5 at offset -255 writes bits 0,0,1,1 and byte 0x01.
        if (bestLen <= 5 && bestOff >= -255) {
          bit(0);
          bit(((bestLen - 2) >> 1) & 1);
          bit((bestLen - 2) & 1);
          data.push_back(static_cast<std::uint8_t>(bestOff));
        } else {
          // Long form: the offset's low byte, then bits 8 to 12 of the offset in the top five bits
          // of the next byte; length-2 (1 to 7) fills its low three bits, or they stay zero and a
          // byte of length-1 follows. Offset -256, length 3 gives 00 F9.
          bit(1);
          data.push_back(static_cast<std::uint8_t>(bestOff));
          if (bestLen <= 9) {
            data.push_back(static_cast<std::uint8_t>(((bestOff >> 5) & 0xF8) | (bestLen - 2)));
          } else {
            data.push_back(static_cast<std::uint8_t>((bestOff >> 5) & 0xF8));
            data.push_back(static_cast<std::uint8_t>(bestLen - 1));
          }
        }
      }
      // Slide: the first 8192 bytes are dropped, chain entries shift down by 8192 or become -1 if
      // they pointed into the dropped part, and the buffer is refilled. At i = 16,385 with a full
      // buffer, 9,472 bytes stay and i becomes 8,193.
      if (i > 16384) {
        for (int& h : head) h = h >= 8192 ? h - 8192 : -1;
        for (int j = 8192; j < len; ++j) {
          buf[j - 8192] = buf[j];
          link[j - 8192] = link[j] >= 8192 ? link[j] - 8192 : -1;
        }
        int kept = len - 8192;
        len = kept + fill(kept, 17664 - kept);
        i -= 8192;
      }
    }
    // The end item is a long form whose bytes 01 00 00 decode to length 1.
    bit(0);
    bit(1);
    data.insert(data.end(), {0x01, 0x00, 0x00});
    // Pending bits sit in the top of the word, so shifting right by 16-bits puts the first one at
    // bit 0; when none are pending a zero word still precedes the end bytes, as the "14 bytes"
    // case shows.
    std::uint16_t last = bits == 0 ? 0 : static_cast<std::uint16_t>(word >> (16 - bits));
    emit(last);
    return out;
  }

 private:
  // Puts p at the front of its byte value's chain.
  void insert(int p) {
    link[p] = head[buf[p]];
    head[buf[p]] = p;
  }
  void literal(std::uint8_t v) {
    bit(1);
    data.push_back(v);
  }
  // New bits enter at bit 15 and move down, so after 16 bits the first one is bit 0, the one the
  // reader takes first.
  void bit(int b) {
    word = static_cast<std::uint16_t>((b << 15) | (word >> 1));
    if (++bits == 16) emit(word);
  }
  // Writes the word little-endian, then the data bytes of the items whose flags it holds.
  void emit(std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.insert(out.end(), data.begin(), data.end());
    data.clear();
    bits = 0;
  }
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(17664);
  // link[p] is the previous position holding the same byte, or -1.
  std::vector<int> link = std::vector<int>(17664, -1);
  // One entry per byte value, holding its newest position or -1.
  std::vector<int> head;
  Bytes out, data;
  std::uint16_t word = 0;
  int bits = 0;
};

// --- exact streams ---------------------------------------------------------

struct StreamCase {
  const char* name;
  Bytes input;
  Bytes stream;
};

// Values wrap modulo 256 past 256 bytes.
Bytes seq(int n) {
  Bytes b(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(LzStream, SmallInputsPackToTheirExactStreams) {
  // Ten a: a literal, then a long match of 9 at offset -1 (FF FF), then the end bits; the flags
  // 1,0,1,0,1 read from bit 0 give the word 0x0015.
  const std::vector<StreamCase> cases = {
      {"one byte", {0x41}, {0x05, 0x00, 0x41, 0x01, 0x00, 0x00}},
      {"ten a", Bytes(10, 0x61), {0x15, 0x00, 0x61, 0xFF, 0xFF, 0x01, 0x00, 0x00}},
      {"ababab", text("ababab"), {0x93, 0x00, 0x61, 0x62, 0xFE, 0x01, 0x00, 0x00}},
      {"300 zeros", Bytes(300, 0),
       {0x55, 0x00, 0x00, 0xFF, 0xF8, 0xFF, 0xFF, 0xF8, 0x2A, 0x01, 0x00, 0x00}},
      {"14 bytes", seq(14), cat({{0xFF, 0xBF}, seq(14), {0x00, 0x00, 0x01, 0x00, 0x00}})},
      {"15 bytes", seq(15), cat({{0xFF, 0x7F}, seq(15), {0x01, 0x00, 0x01, 0x00, 0x00}})},
      {"empty", {}, {0x02, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pack(c.input), c.stream);
    // The capacity is exactly the input's size, with no slack.
    Unpacked u = unpack(c.stream, c.input.size());
    EXPECT_TRUE(u.result.ok());
    EXPECT_EQ(u.bytes, c.input);
  }
}

// Names the items of a stream: "L" literal, "S<len>@<offset>" short match,
// "M<len>@<offset>" long match, "E" end.
std::vector<std::string> items(const Bytes& stream) {
  std::vector<std::string> names;
  std::size_t at = 0;
  unsigned word = 0;
  int bits = 0;
  // The next word is loaded as soon as the 16th bit is taken, before that item's data bytes,
  // matching the order in which the encoder writes words and data.
  auto next = [&]() { word = stream[at] | (stream[at + 1] << 8); at += 2; bits = 16; };
  auto bit = [&]() {
    unsigned b = word & 1;
    if (--bits == 0) next(); else word >>= 1;
    return b;
  };
  next();
  for (;;) {
    if (bit()) {
      names.push_back("L");
      // A literal's byte is skipped, not recorded.
      ++at;
    } else if (!bit()) {
      unsigned h = bit(), l = bit();
      // The short form's offset byte minus 256: 0x01 reads -255, 0x00 reads -256.
      names.push_back("S" + std::to_string(2 * h + l + 2) + "@" + std::to_string(int{stream[at++]} - 256));
    } else {
      int b1 = stream[at++], b2 = stream[at++];
      // The top five bits of the second byte give bits 8 to 12 of the offset; 00 F9 gives 0 + 256
      // * 31 - 8192 = -256.
      int offset = b1 + 256 * (b2 >> 3) - 8192;
      int length = (b2 & 7) ? (b2 & 7) + 2 : stream[at++] + 1;
      // Length 1 marks the end item.
      if (length == 1) break;
      names.push_back("M" + std::to_string(length) + "@" + std::to_string(offset));
    }
  }
  names.push_back("E");
  return names;
}

// A run of bytes from 253 up seen once before at a distance. The filler
// between uses the bytes 0 to 252 so that no pair of neighbours repeats:
// a, a+1, a, a+2, ..., a, 252, then the same for a+1.
Bytes repeatAt(int distance, int length) {
  Bytes b;
  // Run values end at 255.
  for (int k = 0; k < length; ++k) b.push_back(static_cast<std::uint8_t>(256 - length + k));
  Bytes filler;
  // Pairs are made until the filler holds at least distance bytes, more than the distance-length
  // taken.
  for (int a = 0; a < 252 && filler.size() < static_cast<std::size_t>(distance); ++a) {
    for (int next = a + 1; next <= 252; ++next) {
      filler.push_back(static_cast<std::uint8_t>(a));
      filler.push_back(static_cast<std::uint8_t>(next));
    }
  }
  // The first run plus distance-length filler bytes puts the second run exactly distance bytes
  // after the first: for distance 255 and length 2, bytes 254 and 255, 253 filler bytes, then 254
  // and 255 again.
  b.insert(b.end(), filler.begin(), filler.begin() + (distance - length));
  for (int k = 0; k < length; ++k) b.push_back(static_cast<std::uint8_t>(256 - length + k));
  return b;
}

// The short form reaches 255 bytes back; beyond, a pair stays two literals
// and three bytes or more take the long form.
TEST(LzStream, DistanceDecidesBetweenShortLongAndLiteral) {
  struct Case {
    int distance, length;
    std::vector<std::string> tail;
  };
  const std::vector<Case> cases = {
      {255, 2, {"L", "S2@-255", "E"}},
      {256, 2, {"L", "L", "L", "E"}},
      {255, 3, {"L", "S3@-255", "E"}},
      {256, 3, {"L", "M3@-256", "E"}},
      {256, 5, {"L", "M5@-256", "E"}},
      {8192, 3, {"L", "M3@-8192", "E"}},
      {8193, 3, {"L", "L", "L", "L", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + "/" + std::to_string(c.length));
    Bytes input = repeatAt(c.distance, c.length);
    Bytes stream = pack(input);
    std::vector<std::string> names = items(stream);
    // Only the tail is compared, since the filler's items vary with the distance.
    ASSERT_GE(names.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(c.tail.size()), names.end()), c.tail);
    EXPECT_EQ(stream, ReferenceEncoder().run(input));
    EXPECT_EQ(unpack(stream, input.size()).bytes, input);
  }
}

// Shows at most `window` of its bytes through buffered() (none for 0), so
// that the decoder switches between reading held bytes and get() often.
class NarrowSource final : public TByteSource {
 public:
  // Reads and position go straight to the inner memory source; only what buffered() shows is
  // narrowed.
  NarrowSource(const Bytes& data, std::size_t window) : inner_(data.data(), data.size()), window_(window) {}
  std::size_t read(std::uint8_t* b, std::size_t n) override { return inner_.read(b, n); }
  int get() override { return inner_.get(); }
  void unget() override { inner_.unget(); }
  bool eof() const override { return inner_.eof(); }
  bool failed() const override { return inner_.failed(); }
  bool bad() const override { return false; }
  void clear() override { inner_.clear(); }
  std::span<const std::uint8_t> buffered() const override {
    auto all = inner_.buffered();
    return all.first(std::min(all.size(), window_));
  }
  void skip(std::size_t n) override { inner_.skip(n); }
  std::size_t position() const { return inner_.position(); }

 private:
  TMemorySource inner_;
  std::size_t window_;
};

TEST(LzStream, ReferenceVectorsPackAndUnpackExactly) {
  const std::string dir = std::string(ORVEL_TEST_DATA_DIR) + "/codec/";
  std::ifstream index(dir + "INDEX.tsv");
  ASSERT_TRUE(index) << "missing " << dir << "INDEX.tsv";
  std::string line;
  int checked = 0;
  while (std::getline(index, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, size, sha, lzSize;
    // The sha field is read but not compared; a "-" in the lz size column means the vector has no
    // .lz stream.
    fields >> name >> size >> sha >> lzSize;
    if (lzSize == "-") continue;
    SCOPED_TRACE(name);
    Bytes input = readFile(dir + name + ".bin");
    Bytes stream = readFile(dir + name + ".lz");
    ASSERT_EQ(input.size(), std::stoul(size));
    ASSERT_EQ(stream.size(), std::stoul(lzSize));
    EXPECT_TRUE(pack(input) == stream) << "packed stream differs";
    Unpacked u = unpack(stream, input.size());
    EXPECT_TRUE(u.result.ok());
    EXPECT_TRUE(u.bytes == input) << "unpacked bytes differ";
    // The decoder reads the stream up to its end item and not a byte more,
    // whether it sees the source's bytes in memory or takes them one by one.
    Bytes followed = stream;
    // Bytes after the stream, so reading past the end item would show in the position.
    followed.insert(followed.end(), {'T', 'A', 'I', 'L', 0, 0, 0, 0});
    // Window 0 forces every byte through get or read; 9 and 40 split items across the boundary;
    // the full size shows everything.
    for (std::size_t window : {std::size_t{0}, std::size_t{9}, std::size_t{40}, followed.size()}) {
      NarrowSource source(followed, window);
      Bytes out(input.size());
      DecodeResult r = lzUncompress(source, out.data(), out.size(), noProgress);
      EXPECT_TRUE(r.ok() && out == input) << "window " << window;
      EXPECT_EQ(source.position(), stream.size()) << "window " << window;
      NarrowSource again(followed, window);
      Unpacked streamed = unpackTo(again);
      EXPECT_TRUE(streamed.result.ok() && streamed.bytes == input) << "streaming, window " << window;
      EXPECT_EQ(again.position(), stream.size()) << "streaming, window " << window;
    }
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

// --- agreement with the plain transcription --------------------------------

Bytes randomBytes(std::size_t n, unsigned seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(alphabet));
  return b;
}

Bytes englishLike(std::size_t n, unsigned seed) {
  static const char* words[] = {"the ", "archive ", "setup ", "of ", "and ", "window ", "match ",
                                "stream ", "a ", "to ", "entry ", "is ", "\n", "compress ", "data "};
  std::mt19937 rng(seed);
  Bytes b;
  // Whole words are added, then the result is cut to n, so the last word may be partial.
  while (b.size() < n) {
    const char* w = words[rng() % std::size(words)];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}

// Looks like machine code: short opcodes, little-endian addresses that
// change slowly, padding runs.
Bytes codeLike(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  std::uint32_t address = 0x401000;
  while (b.size() < n) {
    switch (rng() % 5) {
      case 0: b.insert(b.end(), {0x55, 0x8B, 0xEC}); break;
      case 1:
        b.push_back(0xE8);
        // The address grows by less than 64 each call, so its high bytes repeat across calls.
        address += rng() % 64;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(address >> (8 * k)));
        break;
      case 2: b.insert(b.end(), rng() % 24, 0xCC); break;
      case 3: b.push_back(static_cast<std::uint8_t>(rng())); break;
      default: b.insert(b.end(), {0x8B, 0x45, static_cast<std::uint8_t>(rng() % 16 * 4)}); break;
    }
  }
  b.resize(n);
  return b;
}

TEST(LzStream, AgreesWithPlainTranscriptionOnManyInputs) {
  struct Input {
    std::string name;
    Bytes bytes;
  };
  std::vector<Input> inputs;
  // Sizes around the buffer's limits: first slide, full buffer, later slides.
  for (std::size_t n : {2u, 3u, 255u, 256u, 257u, 8191u, 8192u, 8193u, 16383u, 16384u, 16385u,
                        16386u, 16640u, 17663u, 17664u, 17665u, 25856u, 25857u, 34048u, 60000u}) {
    inputs.push_back({"random " + std::to_string(n), randomBytes(n, static_cast<unsigned>(n))});
    inputs.push_back({"text " + std::to_string(n), englishLike(n, static_cast<unsigned>(n))});
  }
  inputs.push_back({"four letters", randomBytes(70000, 7, 4)});
  inputs.push_back({"two letters", randomBytes(40000, 8, 2)});
  inputs.push_back({"code", codeLike(90000, 9)});
  // A real executable: the start of this test program.
  Bytes program = readFile(testing::internal::GetArgvs()[0]);
  if (program.empty()) program = readFile(testing::internal::GetArgvs()[0] + ".exe");
  EXPECT_FALSE(program.empty()) << "cannot read the test program";
  program.resize(std::min<std::size_t>(program.size(), 120000));
  inputs.push_back({"this program", program});
  inputs.push_back({"zeros", Bytes(50000, 0)});
  Bytes runs;
  std::mt19937 rng(10);
  while (runs.size() < 80000) runs.insert(runs.end(), rng() % 700 + 1, static_cast<std::uint8_t>(rng() % 3));
  inputs.push_back({"runs", runs});
  Bytes periodic;
  // Repeats every 8191 bytes, just inside the 8192-byte reach.
  for (int k = 0; k < 60000; ++k) periodic.push_back(static_cast<std::uint8_t>((k % 8191) * 7));
  inputs.push_back({"period 8191", periodic});
  Bytes farRepeat = randomBytes(8300, 11);
  // The first 700 bytes are copied again 8300 bytes later, beyond the reach of any match.
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 9000 - 8300);
  inputs.push_back({"repeat beyond the window", farRepeat});

  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    Bytes stream = pack(in.bytes);
    ASSERT_TRUE(stream == ReferenceEncoder().run(in.bytes));
    Unpacked u = unpack(stream, in.bytes.size());
    ASSERT_TRUE(u.result.ok());
    ASSERT_TRUE(u.bytes == in.bytes);
    Unpacked streamed = unpackTo(stream);
    ASSERT_TRUE(streamed.result.ok());
    ASSERT_TRUE(streamed.bytes == in.bytes);
  }
}

// Every call has its own state, so packing on several threads at once gives
// the same streams as packing one after the other.
TEST(LzStream, ConcurrentCallsGiveTheSameStreams) {
  std::vector<Bytes> inputs;
  for (unsigned k = 0; k < 4; ++k) inputs.push_back(englishLike(100000 + k * 777, k));
  std::vector<Bytes> alone;
  for (const Bytes& in : inputs) alone.push_back(pack(in));
  // Pre-sized so each thread writes only its own slot and the vector never reallocates while
  // threads run.
  std::vector<Bytes> together(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    threads.emplace_back([&, k] {
      TMemorySource source(inputs[k].data(), inputs[k].size());
      TVectorSink sink(together[k]);
      lzCompress(source, sink, noProgress);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

// --- decoder ---------------------------------------------------------------

// Builds streams item by item, for forms the encoder never writes.
struct StreamWriter {
  Bytes out, data;
  std::uint16_t word = 0;
  int bits = 0;
  // Same bit packing and flush order as the reference encoder.
  void bit(int b) {
    word = static_cast<std::uint16_t>((b << 15) | (word >> 1));
    if (++bits == 16) flush(word);
  }
  void flush(std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.insert(out.end(), data.begin(), data.end());
    data.clear();
    bits = 0;
  }
  void literal(std::uint8_t v) {
    bit(1);
    data.push_back(v);
  }
  // A long match whose offset is -distance (1 to 8192).
  void longMatch(int distance, int length) {
    bit(0), bit(1);
    const int offset = -distance;
    data.push_back(static_cast<std::uint8_t>(offset));
    // Bits 8 to 12 of the offset go into the top five bits, as in the reference encoder's long
    // form.
    const auto high = static_cast<std::uint8_t>((offset >> 5) & 0xF8);
    if (length <= 9) {
      data.push_back(static_cast<std::uint8_t>(high | (length - 2)));
    } else {
      data.push_back(high);
      data.push_back(static_cast<std::uint8_t>(length - 1));
    }
  }
  void end() {
    bit(0), bit(1);
    data.insert(data.end(), {1, 0, 0});
    // Pending bits are shifted down so the first one lands at bit 0; a zero word is written if
    // none are pending.
    flush(bits == 0 ? 0 : static_cast<std::uint16_t>(word >> (16 - bits)));
  }
};

TEST(LzDecode, AcceptsNoOpItemsAndTheFarthestShortOffset) {
  // 256 literals, a no-op (long form, b3 = 1), a short match with d = 0
  // (offset -256), built by hand.
  StreamWriter w;
  Bytes expected;
  for (int k = 0; k < 256; ++k) {
    w.bit(1);
    w.data.push_back(static_cast<std::uint8_t>(k));
    expected.push_back(static_cast<std::uint8_t>(k));
  }
  w.bit(0), w.bit(1);
  // A long form holding 00 00 01 adds no bytes to the output.
  w.data.insert(w.data.end(), {0x00, 0x00, 0x01});  // no-op
  // Flags 0,0 pick the short form; bits 1,1 give length 2*1+1+2 = 5, and byte 0x00 gives offset
  // -256, which reaches back to byte 0 since the output holds 256 bytes.
  w.bit(0), w.bit(0), w.bit(1), w.bit(1);
  w.data.push_back(0x00);  // short match, offset -256, length 5
  expected.insert(expected.end(), {0, 1, 2, 3, 4});
  w.end();
  Unpacked u = unpack(w.out, expected.size());
  EXPECT_TRUE(u.result.ok());
  EXPECT_EQ(u.bytes, expected);
}

TEST(LzDecode, StopsAtTheBufferEndAndReportsOverflow) {
  Bytes input = englishLike(5000, 3);
  Bytes stream = pack(input);
  for (std::size_t capacity : {0u, 1u, 100u, 4999u}) {
    SCOPED_TRACE(capacity);
    // 64 guard bytes past the capacity show any write beyond the bound.
    Bytes guarded(capacity + 64, 0xA5);
    TMemorySource source(stream.data(), stream.size());
    DecodeResult r = lzUncompress(source, guarded.data(), capacity, noProgress);
    EXPECT_TRUE(r.overflow);
    EXPECT_STREQ(r.what(), "More data than expected");
    EXPECT_EQ(r.written, capacity);
    // The bytes written before stopping must be the input's first capacity bytes.
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + static_cast<long>(capacity), guarded.begin()));
    EXPECT_TRUE(std::all_of(guarded.begin() + static_cast<long>(capacity), guarded.end(),
                            [](std::uint8_t v) { return v == 0xA5; }));
  }
}

TEST(LzDecode, ReportsStreamsThatEndEarlyOrReachBeforeTheStart) {
  Bytes input = englishLike(3000, 4);
  Bytes stream = pack(input);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, stream.size() / 2,
                          stream.size() - 1}) {
    SCOPED_TRACE(cut);
    Bytes part(stream.begin(), stream.begin() + static_cast<long>(cut));
    Unpacked u = unpack(part, input.size());
    EXPECT_TRUE(u.result.truncated);
    EXPECT_STREQ(u.result.what(), "Compressed stream EOF");
    EXPECT_LE(u.result.written, input.size());
    // Whatever was written before the stream ran out must be a prefix of the input.
    EXPECT_TRUE(std::equal(u.bytes.begin(), u.bytes.end(), input.begin()));
    Unpacked streamed = unpackTo(part);
    EXPECT_TRUE(streamed.result.truncated);
    EXPECT_EQ(streamed.bytes, u.bytes) << "streaming";
  }
  // A long match of offset -1 as the very first item.
  const Bytes early = {0x02, 0x00, 0xFF, 0xFF};
  Unpacked u = unpack(early, 100);
  EXPECT_TRUE(u.result.truncated);
  EXPECT_STREQ(u.result.what(), "Match before the start of the data");
  EXPECT_EQ(u.result.written, 0u);
  Unpacked streamed = unpackTo(early);
  EXPECT_TRUE(streamed.result.truncated);
  EXPECT_EQ(streamed.result.written, 0u);
}

// The streaming decoder keeps only a window of its own, yet must stop exactly
// where the bounded decoder does: a match one byte too far back is refused
// and the bytes before it are kept; the farthest offset works once 8192
// bytes exist, also long after the window was first handed on.
TEST(LzDecodeTo, RefusesMatchesBeforeTheStartAndAcceptsTheWholeWindow) {
  struct Case {
    const char* name;
    int literals;  // before the match, then a repeat of the whole input
    int distance;
    bool truncated;
  };
  const Case cases[] = {
      {"one back from 100", 100, 101, true},
      {"all of 100", 100, 100, false},
      {"8192 back from 8191", 8191, 8192, true},
      {"8192 back from 8192", 8192, 8192, false},
      {"8192 back from 100000", 100000, 8192, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamWriter w;
    Bytes expected = randomBytes(static_cast<std::size_t>(c.literals), 21);
    for (std::uint8_t v : expected) w.literal(v);
    // Length 200 exceeds a distance of 100, so the copy overlaps what it is producing.
    w.longMatch(c.distance, 200);
    w.literal('z');
    w.end();
    if (!c.truncated) {
      const std::size_t from = expected.size() - static_cast<std::size_t>(c.distance);
      // k modulo distance repeats the source span when the match overlaps itself; a refused match
      // adds nothing, so expected then holds only the literals.
      for (std::size_t k = 0; k < 200; ++k) expected.push_back(expected[from + k % static_cast<std::size_t>(c.distance)]);
      expected.push_back('z');
    }
    // 1000 bytes of slack so the bounded decoder never stops for lack of room.
    Unpacked bounded = unpack(w.out, expected.size() + 1000);
    Unpacked streamed = unpackTo(w.out);
    EXPECT_EQ(bounded.result.truncated, c.truncated);
    EXPECT_EQ(streamed.result.truncated, c.truncated);
    EXPECT_TRUE(bounded.bytes == expected);
    EXPECT_TRUE(streamed.bytes == expected);
  }
}

// Damaged streams: cut, with bytes flipped, or random. Given room enough, the
// bounded decoder never overflows on them, so both must report the same.
TEST(LzDecodeTo, AgreesWithTheBoundedDecoderOnDamagedStreams) {
  const Bytes input = cat({englishLike(60000, 12), codeLike(60000, 13), randomBytes(20000, 14)});
  const Bytes stream = pack(input);
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (std::size_t cut : {std::size_t{3}, stream.size() / 3, stream.size() / 2, stream.size() - 4}) {
    damaged.push_back({"cut at " + std::to_string(cut), Bytes(stream.begin(), stream.begin() + static_cast<long>(cut))});
  }
  std::mt19937 rng(15);
  for (int k = 0; k < 30; ++k) {
    Bytes flipped = stream;
    const std::size_t at = rng() % stream.size();
    // XOR with 1 to 255 always changes the byte.
    flipped[at] ^= static_cast<std::uint8_t>(rng() % 255 + 1);
    damaged.push_back({"flip at " + std::to_string(at), flipped});
  }
  for (unsigned seed = 0; seed < 30; ++seed) {
    damaged.push_back({"random " + std::to_string(seed), randomBytes(50 + seed * 997, 100 + seed)});
  }
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    // An item stands for at most 256 bytes and takes more than two.
    Unpacked bounded = unpack(bytes, bytes.size() * 128 + 1024);
    ASSERT_FALSE(bounded.result.overflow);
    Unpacked streamed = unpackTo(bytes);
    EXPECT_EQ(streamed.result.truncated, bounded.result.truncated);
    EXPECT_EQ(streamed.result.written, bounded.result.written);
    EXPECT_TRUE(streamed.bytes == bounded.bytes);
  }
}

// --- progress --------------------------------------------------------------

int progressCalls = 0;
// A global counter, reset before each measured run.
void countProgress() { ++progressCalls; }

TEST(LzProgress, EncoderCallsOncePerSlideAndDecoderOncePerDeliveredBlock) {
  struct Case {
    std::size_t size;
    int encoderCalls;
    int decoderCalls;
  };
  // Incompressible input (all literals): the encoder slides each time the
  // position passes 16,384; the decoder hands on a block whenever more than
  // 16,384 bytes wait before an item, the end item included.
  for (const Case& c : {Case{16384, 0, 0}, Case{16385, 0, 1}, Case{16386, 1, 1},
                        Case{24577, 1, 2}, Case{24578, 2, 2}, Case{60000, 6, 6},
                        Case{200000, 23, 23}}) {
    SCOPED_TRACE(c.size);
    Bytes input = randomBytes(c.size, 99);
    progressCalls = 0;
    Bytes stream = pack(input, countProgress);
    EXPECT_EQ(progressCalls, c.encoderCalls);
    progressCalls = 0;
    Unpacked u = unpack(stream, input.size(), countProgress);
    EXPECT_EQ(progressCalls, c.decoderCalls);
    EXPECT_EQ(u.bytes, input);
    progressCalls = 0;
    Unpacked streamed = unpackTo(stream, countProgress);
    EXPECT_EQ(progressCalls, c.decoderCalls) << "streaming";
    EXPECT_EQ(streamed.bytes, input);
  }
}

// --- destination failure ---------------------------------------------------

class FailingSink final : public TByteSink {
 public:
  // Accepts writes until their total would pass room; the write that does not fit fails and
  // empties the room, so every later non-empty write fails too.
  explicit FailingSink(std::size_t room) : room_(room) {}
  void write(const std::uint8_t*, std::size_t count) override {
    if (count > room_) {
      room_ = 0;
      failed_ = true;
    } else {
      room_ -= count;
    }
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }

 private:
  std::size_t room_;
  bool failed_ = false;
};

// Takes room bytes, then fails; keeps what it took.
class ShortSink final : public TByteSink {
 public:
  explicit ShortSink(std::size_t room) : room_(room) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    ++writes;
    // A write that does not fit is cut to the room left, and the part taken is kept.
    const std::size_t n = std::min(count, room_);
    taken.insert(taken.end(), buffer, buffer + n);
    room_ -= n;
    if (n < count) failed_ = true;
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }
  Bytes taken;
  int writes = 0;

 private:
  std::size_t room_;
  bool failed_ = false;
};

// A failed sink stops the streaming decoder at once: the source is left where
// decoding stopped, long before the end of a large stream.
TEST(LzDecodeTo, FailedSinkStopsDecoding) {
  const Bytes input = englishLike(400000, 16);
  const Bytes stream = pack(input);
  for (std::size_t room : {std::size_t{0}, std::size_t{10}, std::size_t{70000}}) {
    SCOPED_TRACE(room);
    ShortSink sink(room);
    TMemorySource source(stream.data(), stream.size());
    lzUncompressTo(source, sink, noProgress);
    EXPECT_TRUE(sink.failed());
    EXPECT_EQ(sink.taken.size(), room);
    EXPECT_TRUE(std::equal(sink.taken.begin(), sink.taken.end(), input.begin()));
    // Less than half the stream read shows decoding stopped early rather than running on to the
    // end.
    EXPECT_LT(source.position(), stream.size() / 2);
    // At most one write per 32,768 bytes taken, plus one.
    EXPECT_LE(sink.writes, 1 + static_cast<int>(room / 32768)) << "hands on large blocks";
  }
  ShortSink roomy(input.size());
  TMemorySource source(stream.data(), stream.size());
  EXPECT_TRUE(lzUncompressTo(source, roomy, noProgress).ok());
  EXPECT_FALSE(roomy.failed());
  EXPECT_TRUE(roomy.taken == input);
  EXPECT_LE(roomy.writes, static_cast<int>(input.size() / 32768 + 1)) << "hands on large blocks";
}

TEST(LzStream, FailedDestinationEndsWithMinusOne) {
  Bytes input = randomBytes(30000, 5);
  for (std::size_t room : {0u, 10u, 20000u}) {
    TMemorySource source(input.data(), input.size());
    FailingSink sink(room);
    // Each room is smaller than the 30,000-byte input, and lzCompress must report the sink's
    // failure as -1 rather than a byte count.
    EXPECT_EQ(lzCompress(source, sink, noProgress), -1);
  }
}

}  // namespace
