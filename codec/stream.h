// Byte streams between the codecs and whoever feeds them.
//
// The codecs read from a TByteSource and write to a TByteSink; the archive
// supplies both over its file, tools and tests over memory or standard files.
// The interfaces keep the states the codecs rely on: a source knows whether it
// has ended, failed or gone bad; a sink knows whether a write fell short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Called by the codecs now and then during long work; never null inside a codec
// call (callers pass noProgress when they have nothing to report).
using ProgressCallback = void (*)();
inline void noProgress() {}

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to count bytes into buffer and returns how many came: fewer at the
  // end of the data (which sets the end and failed states), none when failed.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;
  // The next byte, or -1 at the end (which sets the end and failed states).
  virtual int get() = 0;
  // Puts back the last byte that get() delivered.
  virtual void unget() = 0;
  virtual bool eof() const = 0;
  // A read came short (at the end) or the stream went bad.
  virtual bool failed() const = 0;
  // The underlying file or device reported an error.
  virtual bool bad() const = 0;
  // Clears the end, failed and bad states.
  virtual void clear() = 0;
  // The bytes the source already holds in memory from its position on, for
  // a reader that looks ahead and then takes what it used with skip(); empty
  // when the source keeps none. Valid until the next call on the source.
  virtual std::span<const std::uint8_t> buffered() const { return {}; }
  // Takes count bytes of those buffered() showed.
  virtual void skip(std::size_t count) { (void)count; }
  // Moves to the first byte when the source can be repositioned there (a
  // file) and says whether it did; any other source stays where it stands.
  virtual bool rewind() { return false; }
};

class TByteSink {
 public:
  virtual ~TByteSink() = default;
  // Writes count bytes; a short write sets the failed state.
  virtual void write(const std::uint8_t* buffer, std::size_t count) = 0;
  virtual void put(std::uint8_t byte) { write(&byte, 1); }
  virtual void flush() {}
  virtual bool failed() const = 0;
  virtual void clear() = 0;
};

// A source over bytes held in memory; it does not own them.
class TMemorySource final : public TByteSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(std::uint8_t* buffer, std::size_t count) override;
  int get() override;
  void unget() override;
  bool eof() const override { return eof_; }
  bool failed() const override { return failed_; }
  bool bad() const override { return false; }
  void clear() override { eof_ = failed_ = false; }
  std::span<const std::uint8_t> buffered() const override {
    return failed_ ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data_ + pos_, size_ - pos_);
  }
  void skip(std::size_t count) override { pos_ += count < size_ - pos_ ? count : size_ - pos_; }
  std::size_t position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// A sink that appends to a byte vector; it never fails.
class TVectorSink final : public TByteSink {
 public:
  explicit TVectorSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    out_.insert(out_.end(), buffer, buffer + count);
  }
  void put(std::uint8_t byte) override { out_.push_back(byte); }
  bool failed() const override { return false; }
  void clear() override {}

 private:
  std::vector<std::uint8_t>& out_;
};

// A sink that keeps nothing, for a reader that wants only what reading
// tells (an archive entry's size and CRC check); it never fails.
class TDiscardSink final : public TByteSink {
 public:
  void write(const std::uint8_t*, std::size_t) override {}
  void put(std::uint8_t) override {}
  bool failed() const override { return false; }
  void clear() override {}
};

// The texts of the faults the codecs report to their callers, who show them
// to the user as they are: a damaged stream is the user's damaged file, not a
// fault of the program.
namespace codecfault {
inline constexpr const char* kStreamEnd = "Compressed stream EOF";
inline constexpr const char* kBlockOverrun = "Block overrun during decompression";
inline constexpr const char* kUnblock = "Unblock error";
inline constexpr const char* kNotBlockSort = "Not a block-sorting stream";
inline constexpr const char* kBadBlock = "Damaged block";
inline constexpr const char* kMatchBeforeStart = "Match before the start of the data";
inline constexpr const char* kTooLong = "More data than expected";
inline constexpr const char* kTooShort = "Less data than expected";
inline constexpr const char* kWriteFailed = "EOF!";
inline constexpr const char* kSourceBad = "streamBad!";
}  // namespace codecfault

// How many threads one block-sorting decode may use. With two, a stream of
// more than one block has the entropy decoding of each next block done on a
// second thread (started and joined within the call) while the caller's
// thread restores and expands the block before it. The progress calls and
// every write stay on the caller's thread, in the same order as with one; so
// do the bytes and the result. A stream of one block decodes on the caller's
// thread alone.
enum class DecodeThreads { one, two };

// How many threads one block-sorting compression may use. With two, an
// input of more than one block has each next block read and sorted on a
// second thread (started and joined within the call) while the caller's
// thread sends the block before it: about twice the speed on two free cores,
// for the memory of two blocks. Callers that already keep every core busy
// (packing many entries at once) take one. The bytes and the result are
// those of one thread.
enum class CompressThreads { one, two };

// What a bounded decoder reports: how many bytes it wrote into the caller's
// buffer, and whether the stream wanted to write more than the buffer holds,
// ended before its end mark or is damaged otherwise, with the fault's text.
// Any problem leaves the bytes decoded so far.
struct DecodeResult {
  std::size_t written = 0;
  bool overflow = false;
  bool truncated = false;
  // The first fault seen, or null.
  const char* fault = nullptr;
  bool ok() const { return !overflow && !truncated && fault == nullptr; }
  // The fault's text for a result that is not ok(), null for one that is.
  const char* what() const {
    if (fault != nullptr) return fault;
    if (overflow) return codecfault::kTooLong;
    return truncated ? codecfault::kStreamEnd : nullptr;
  }
  // Records a fault unless an earlier one is already there.
  void fail(const char* text) {
    if (fault == nullptr) fault = text;
  }
};
