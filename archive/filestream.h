// TFileStream: a file that is both a byte source and a byte sink.
//
// The archive reads and writes its file through one stream with one position
// that it sets before every transfer; the codecs see it as a TByteSource or a
// TByteSink. Transfers go through the stream's own buffer (40,000 bytes by
// default) over an unbuffered C file, so single-byte get() and put() stay cheap.
// Positions are 64-bit here; the archive keeps its own 32-bit limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "codec/stream.h"

class TFileStream final : public TByteSource, public TByteSink {
 public:
  enum class Mode {
    kRead,             // existing file, reading only
    kReadWrite,        // reading and writing; created with permission bits 0644 when missing
    kCreateExclusive,  // a new file (0644); fails when the name exists
  };
  static constexpr std::size_t kDefaultBufferSize = 40000;

  // Null when the file cannot be opened in that mode. The path is UTF-8 on
  // every system (on Windows too, whatever its ANSI code page).
  static std::unique_ptr<TFileStream> open(const std::string& path, Mode mode,
                                           std::size_t bufferSize = kDefaultBufferSize);

  // Faults of the file system, for tests of what callers do when it fails
  // (archive/file_faults.cpp). Once writeAfter bytes have gone to the file,
  // the next failedWrites transfers to the file fail (the bytes before that
  // point are written, as on a disk that fills up). Once readAfter bytes
  // have come from the file, one read comes short (as on a file cut under
  // the reader); later reads see the whole file again. The next
  // failedTruncates calls of truncate fail. A negative count plants no such
  // fault.
  struct Faults {
    std::int64_t writeAfter = -1;
    int failedWrites = 1;
    std::int64_t readAfter = -1;
    int failedTruncates = 0;
  };
  using FaultPlan = Faults (*)(const std::string& path, Mode mode);
  // Streams opened from now on take the faults the plan gives for them; null
  // plants none. Not synchronised: set it while no other thread opens files.
  static void plantFaults(FaultPlan plan);

  // The file's transfers as a stream with planted faults makes them; the
  // implementation lives with plantFaults, so programs that plant none do
  // not carry it.
  class FaultyFile {
   public:
    virtual ~FaultyFile() = default;
    virtual std::size_t read(std::FILE* file, std::uint8_t* out, std::size_t count) = 0;
    virtual std::size_t write(std::FILE* file, const std::uint8_t* data, std::size_t count) = 0;
    virtual bool truncateRefused() = 0;
  };
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Moves the position (writes pending bytes first). False when the system
  // refuses; that also sets the failed state.
  bool seek(std::int64_t position);
  std::int64_t tell() const;
  // Current length of the file, including bytes not yet written out.
  std::int64_t length();
  // Cuts or extends the file to exactly length bytes.
  bool truncate(std::int64_t length);

  // TByteSource
  std::size_t read(std::uint8_t* buffer, std::size_t count) override;
  int get() override {
    if (mode_ == Transfer::kReading && pos_ < filled_) return buffer_[pos_++];
    return getSlow();
  }
  void unget() override;
  std::span<const std::uint8_t> buffered() const override {
    if (mode_ != Transfer::kReading || failed_) return {};
    return {buffer_.data() + pos_, filled_ - pos_};
  }
  void skip(std::size_t count) override { pos_ += std::min(count, filled_ - pos_); }
  bool eof() const override { return eof_; }
  bool bad() const override { return bad_; }
  bool rewind() override { return seek(0); }

  // TByteSink
  void write(const std::uint8_t* buffer, std::size_t count) override;
  void put(std::uint8_t byte) override {
    if (mode_ == Transfer::kWriting && pos_ < buffer_.size()) {
      buffer_[pos_++] = byte;
      return;
    }
    write(&byte, 1);
  }
  void flush() override;

  // Shared by both sides: a short read, a refused write or a failed seek.
  bool failed() const override { return failed_; }
  void clear() override { eof_ = failed_ = bad_ = false; }

 private:
  enum class Transfer { kNone, kReading, kWriting };
  TFileStream(std::FILE* file, std::size_t bufferSize);
  int getSlow();
  bool settle();  // ends the current transfer and puts the C file at tell()
  bool writeOut();
  std::size_t readFile(std::uint8_t* out, std::size_t count);

  std::FILE* file_;
  std::vector<std::uint8_t> buffer_;
  Transfer mode_ = Transfer::kNone;
  std::int64_t base_ = 0;  // file position of buffer_[0]
  std::size_t pos_ = 0;    // next byte within buffer_
  std::size_t filled_ = 0; // valid bytes in buffer_ while reading
  bool eof_ = false;
  bool failed_ = false;
  bool bad_ = false;
  FaultyFile* faults_ = nullptr;  // owned; null unless faults were planted
  // Set by plantFaults: the faulty transfers for a file being opened, or null.
  static FaultyFile* (*faultMaker_)(const std::string& path, Mode mode);
};
