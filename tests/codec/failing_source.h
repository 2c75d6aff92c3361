// A source whose device fails after some bytes (a read error, not its end),
// and a sink whose every write fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/stream.h"

// Read bytes take the value of their position modulo 256 up to good bytes, after which every read
// and get fails; eof, failed and bad all report the same flag.
class FailingDeviceSource final : public TByteSource {
 public:
  explicit FailingDeviceSource(std::size_t good) : good_(good) {}
  std::size_t read(std::uint8_t* buffer, std::size_t count) override {
    // pos_ never passes good_, so good_ - pos_ cannot wrap; with good 10, pos 8 and count 5, two
    // bytes are given and the flag is set.
    const std::size_t n = std::min(count, good_ - pos_);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>(pos_ + i);
    pos_ += n;
    if (n < count) bad_ = true;
    return n;
  }
  int get() override {
    // At the limit pos_ stays at good_, so each later get fails again.
    if (pos_ == good_) {
      bad_ = true;
      return -1;
    }
    return static_cast<std::uint8_t>(pos_++);
  }
  // Nothing is pushed back, so the position only moves forward.
  void unget() override {}
  bool eof() const override { return bad_; }
  bool failed() const override { return bad_; }
  bool bad() const override { return bad_; }
  // Only the flag is reset; at the limit, the next read or get sets it again.
  void clear() override { bad_ = false; }

 private:
  std::size_t good_;
  std::size_t pos_ = 0;
  bool bad_ = false;
};

class FailingSink final : public TByteSink {
 public:
  // Every write is dropped and marks failure, from the first write on.
  void write(const std::uint8_t*, std::size_t) override { failed_ = true; }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }

 private:
  bool failed_ = false;
};
