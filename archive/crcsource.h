// A source that passes another source's bytes on and keeps the archive
// CRC-32 and the count of every byte it took from it, so that an entry is
// checksummed in the same pass that stores or packs it.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/stream.h"

class TCrcSource final : public TByteSource {
 public:
  explicit TCrcSource(TByteSource& inner);

  std::size_t read(std::uint8_t* buffer, std::size_t count) override;
  int get() override {
    if (pos_ < filled_) return buffer_[pos_++];
    return getSlow();
  }
  void unget() override;
  bool eof() const override { return eof_; }
  bool failed() const override { return failed_; }
  bool bad() const override { return inner_.bad(); }
  void clear() override { eof_ = failed_ = false; }

  // Takes whatever the inner source still holds, so that crc() and size()
  // cover all of it.
  void drain();
  std::uint32_t crc() const;
  std::uint64_t size() const { return total_; }

 private:
  int getSlow();
  bool refill();
  void take(const std::uint8_t* bytes, std::size_t count);

  TByteSource& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::uint32_t state_;
  std::uint64_t total_ = 0;
  bool innerEnded_ = false;
  bool eof_ = false;
  bool failed_ = false;
};
