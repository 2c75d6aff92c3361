/*
 * Opens files through the platform's calls, switches the C library's own buffering off, and wraps
 * each file in a TFileStream whose buffer serves one direction at a time. tell() is base_ + pos_.
 * settle ends a transfer: it writes out pending bytes at base_ or drops unread read-ahead, then
 * advances base_. Each refill and each write-out seeks to base_ first, so the C file position
 * never has to be tracked. When faults are planted, transfers go through the FaultyFile made by
 * faultMaker_.
 */
#include "archive/filestream.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool seekFile(std::FILE* f, std::int64_t pos) {
#ifdef _WIN32
  return _fseeki64(f, pos, SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

// Leaves the C file at its end, which is harmless because every transfer seeks before it runs.
std::int64_t fileEnd(std::FILE* f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  return _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(f));
#endif
}

#ifdef _WIN32
// File names are UTF-8 here as everywhere else, so that a name the ANSI code
// page cannot spell (a Cyrillic folder on an English system) still opens:
// the wide functions take it whole.
std::unique_ptr<wchar_t[]> wideName(const std::string& path) {
  // Never more UTF-16 units than bytes; zero-filled, so terminated.
  auto wide = std::make_unique<wchar_t[]>(path.size() + 1);
  const int n = static_cast<int>(path.size());
  // Writes at most n wide units; the extra zero-filled element stays as the terminator.
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.data(), n, wide.get(), n);
  return wide;
}
#endif

std::FILE* openReading(const std::string& path) {
#ifdef _WIN32
  return _wfopen(wideName(path).get(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Opens with the permission bits 0644 for a file created here; exclusive
// creation fails when the name exists (no check-then-create race).
std::FILE* openCreating(const std::string& path, bool exclusive) {
#ifdef _WIN32
  int flags = _O_RDWR | _O_CREAT | _O_BINARY | (exclusive ? _O_EXCL : 0);
  int fd = _wopen(wideName(path).get(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  // On failure the descriptor is closed here; on success the FILE owns it.
  std::FILE* f = _fdopen(fd, "r+b");
  if (f == nullptr) _close(fd);
#else
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "r+b");
  if (f == nullptr) ::close(fd);
#endif
  return f;
}

}  // namespace

TFileStream::FaultyFile* (*TFileStream::faultMaker_)(const std::string&, Mode) = nullptr;

std::unique_ptr<TFileStream> TFileStream::open(const std::string& path, Mode mode,
                                               std::size_t bufferSize) {
  std::FILE* f = nullptr;
  switch (mode) {
    case Mode::kRead: f = openReading(path); break;
    case Mode::kReadWrite: f = openCreating(path, false); break;
    case Mode::kCreateExclusive: f = openCreating(path, true); break;
  }
  if (f == nullptr) return nullptr;
  // Must come before any other operation on f; the stream's own buffer makes the C library's
  // buffer redundant.
  std::setvbuf(f, nullptr, _IONBF, 0);
  // A buffer of at least 16 bytes: with size 0, write's loop would copy nothing and never end.
  std::unique_ptr<TFileStream> stream(new TFileStream(f, std::max<std::size_t>(bufferSize, 16)));
  if (faultMaker_ != nullptr) stream->faults_ = faultMaker_(path, mode);
  return stream;
}

std::size_t TFileStream::readFile(std::uint8_t* out, std::size_t count) {
  return faults_ ? faults_->read(file_, out, count) : std::fread(out, 1, count, file_);
}

TFileStream::TFileStream(std::FILE* file, std::size_t bufferSize)
    : file_(file), buffer_(bufferSize) {}

TFileStream::~TFileStream() {
  // Pending bytes are written out, but a failure here goes unreported; flush first to see it.
  settle();
  std::fclose(file_);
  delete faults_;
}

std::int64_t TFileStream::tell() const { return base_ + static_cast<std::int64_t>(pos_); }

bool TFileStream::writeOut() {
  if (pos_ == 0) return true;
  // Writes the whole buffered span at base_; base_ is advanced by the caller, not here.
  if (!seekFile(file_, base_) ||
      (faults_ ? faults_->write(file_, buffer_.data(), pos_) : std::fwrite(buffer_.data(), 1, pos_, file_)) !=
          pos_) {
    failed_ = bad_ = true;
    return false;
  }
  return true;
}

bool TFileStream::settle() {
  bool ok = true;
  if (mode_ == Transfer::kWriting) ok = writeOut();
  // While reading, this drops the read-ahead: with base_ 0, filled_ 40000 and pos_ 100, base_
  // becomes 100.
  base_ += static_cast<std::int64_t>(pos_);
  pos_ = filled_ = 0;
  mode_ = Transfer::kNone;
  return ok;
}

bool TFileStream::seek(std::int64_t position) {
  bool ok = settle();
  if (position < 0) {
    failed_ = true;
    return false;
  }
  // Only records the position; the actual seek happens with the next transfer.
  base_ = position;
  return ok;
}

std::int64_t TFileStream::length() {
  if (!settle()) return -1;
  return fileEnd(file_);
}

std::size_t TFileStream::read(std::uint8_t* out, std::size_t count) {
  if (failed_) return 0;
  if (mode_ != Transfer::kReading) {
    settle();
    mode_ = Transfer::kReading;
  }
  std::size_t done = 0;
  while (done < count) {
    if (pos_ < filled_) {
      std::size_t n = std::min(count - done, filled_ - pos_);
      std::memcpy(out + done, buffer_.data() + pos_, n);
      pos_ += n;
      done += n;
      continue;
    }
    // Advances past the consumed buffer before refilling, so base_ stays the file position of
    // buffer_[0].
    base_ += static_cast<std::int64_t>(pos_);
    pos_ = filled_ = 0;
    if (!seekFile(file_, base_)) {
      failed_ = bad_ = true;
      break;
    }
    std::size_t want = count - done;
    // With a 40000-byte buffer holding 100 unread bytes, a 50000-byte read copies those 100 bytes
    // and then reads the remaining 49900 directly.
    if (want >= buffer_.size()) {  // large reads go straight to the caller
      std::size_t n = readFile(out + done, want);
      base_ += static_cast<std::int64_t>(n);
      done += n;
      if (n < want) break;
      continue;
    }
    filled_ = readFile(buffer_.data(), buffer_.size());
    if (filled_ == 0) break;
  }
  if (done < count) {
    eof_ = failed_ = true;
    // ferror separates a device error (bad) from a plain end of file; clearerr keeps the C file
    // usable for the next transfer.
    if (std::ferror(file_)) bad_ = true;
    std::clearerr(file_);
  }
  return done;
}

int TFileStream::getSlow() {
  std::uint8_t byte;
  return read(&byte, 1) == 1 ? byte : -1;
}

void TFileStream::unget() {
  // Only the bytes of the current read buffer can be stepped back over.
  if (mode_ == Transfer::kReading && pos_ > 0) --pos_;
  eof_ = failed_ = false;
}

void TFileStream::write(const std::uint8_t* data, std::size_t count) {
  if (mode_ != Transfer::kWriting) {
    settle();
    mode_ = Transfer::kWriting;
  }
  while (count > 0) {
    if (pos_ == buffer_.size()) {
      // A failed write-out leaves the remaining bytes unwritten and the stream failed; write
      // itself does not check failed_ on entry.
      if (!writeOut()) return;
      base_ += static_cast<std::int64_t>(pos_);
      pos_ = 0;
    }
    std::size_t n = std::min(count, buffer_.size() - pos_);
    std::memcpy(buffer_.data() + pos_, data, n);
    pos_ += n;
    data += n;
    count -= n;
  }
}

void TFileStream::flush() {
  settle();
  // With buffering off, fflush mainly passes on errors from the file.
  if (std::fflush(file_) != 0) failed_ = bad_ = true;
}
