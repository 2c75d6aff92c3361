/*
 * Wraps an inner source and reads from it in 32 KB chunks. Every byte taken from the inner source
 * passes through take, which updates the CRC state and the byte total, whether the byte lands in
 * the buffer or goes straight to the caller. The checksum therefore covers what was taken from the
 * inner source, which can be more than what was handed on.
 */
#include "archive/crcsource.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archive/crc32.h"

namespace {
constexpr std::size_t kChunk = 32768;
}

TCrcSource::TCrcSource(TByteSource& inner)
    : inner_(inner), buffer_(kChunk), state_(kArchiveCrcInit) {}

void TCrcSource::take(const std::uint8_t* bytes, std::size_t count) {
  state_ = archiveCrc32Update(state_, std::span<const std::uint8_t>(bytes, count));
  total_ += count;
}

bool TCrcSource::refill() {
  pos_ = filled_ = 0;
  if (innerEnded_) return false;
  filled_ = inner_.read(buffer_.data(), buffer_.size());
  // A short chunk marks the inner source as ended, so it is never read again.
  if (filled_ < buffer_.size()) innerEnded_ = true;
  take(buffer_.data(), filled_);
  return filled_ > 0;
}

std::size_t TCrcSource::read(std::uint8_t* out, std::size_t count) {
  // After a short read every later read returns 0 until clear().
  if (failed_) return 0;
  std::size_t done = 0;
  while (done < count) {
    if (pos_ < filled_) {
      std::size_t n = std::min(count - done, filled_ - pos_);
      std::memcpy(out + done, buffer_.data() + pos_, n);
      pos_ += n;
      done += n;
    } else if (count - done >= buffer_.size() && !innerEnded_) {
      // Large reads bypass the buffer.
      std::size_t want = count - done;
      std::size_t n = inner_.read(out + done, want);
      if (n < want) innerEnded_ = true;
      take(out + done, n);
      done += n;
      pos_ = filled_ = 0;
      // A short direct read ends the loop, and the shortfall then sets the eof and failed flags
      // below.
      if (n < want) break;
    } else if (!refill()) {
      break;
    }
  }
  if (done < count) eof_ = failed_ = true;
  return done;
}

int TCrcSource::getSlow() {
  if (!failed_ && refill()) return buffer_[pos_++];
  eof_ = failed_ = true;
  return -1;
}

void TCrcSource::unget() {
  // Steps back only within the current buffer; after a direct read pos_ is 0, so only the flags
  // are cleared.
  if (pos_ > 0) --pos_;
  eof_ = failed_ = false;
}

void TCrcSource::drain() {
  while (refill()) {
  }
}

// Complements a copy of the state, so it can be called mid-stream without disturbing later
// updates.
std::uint32_t TCrcSource::crc() const { return archiveCrc32Final(state_); }
