/*
 * Reads from a borrowed byte range, marking end and failed together when a read or get() runs out;
 * unget() steps back one byte and clears both states.
 */
#include "codec/stream.h"

#include <algorithm>
#include <cstring>

std::size_t TMemorySource::read(std::uint8_t* buffer, std::size_t count) {
  if (failed_) return 0;
  std::size_t n = std::min(count, size_ - pos_);
  if (n > 0) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  // A short read sets failed, so every later read returns nothing until clear().
  if (n < count) eof_ = failed_ = true;
  return n;
}

int TMemorySource::get() {
  if (failed_ || pos_ >= size_) {
    eof_ = failed_ = true;
    return -1;
  }
  return data_[pos_++];
}

void TMemorySource::unget() {
  if (pos_ > 0) --pos_;
  eof_ = failed_ = false;
}
