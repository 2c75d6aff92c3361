// TResFile: reading the payload archive, and what opening and closing need
// of either side. The writing side is resfile_write.cpp.
//
// Everything is found from the end of the file: the trailer gives the
// directory's place and the data length, so the archive may follow any host
// bytes. Directories are checked as they are read: a record stream that
// decodes to another length than announced, a record that runs past its
// stream, fewer records than counted, or an entry whose bytes would lie
// outside the data area makes the archive unreadable instead of letting a
// later read wander through the file.
#include "archive/resfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "archive/crc32.h"
#include "archive/pe_image.h"
#include "archive/resfile_layout.h"
#include "codec/blocksort.h"
#include "codec/lz.h"

using namespace reslayout;

namespace {

// A directory this large is a damaged one; the bound keeps a forged raw size
// or count from asking for absurd memory.
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::uint32_t nowAsUnixTime() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace

// --- construction and opening ---------------------------------------------

TResFile::TResFile(std::string_view path, bool writable) { Open(path, writable); }

TResFile::~TResFile() {
  FlushBeforeClose();
  Close();
}

const char* TResFile::ClassName() const { return "TResFile"; }

TObject* TResFile::IsA(const char* name) {
  return NameIs(name, "TResFile") ? this : TObject::IsA(name);
}

void TResFile::FlushBeforeClose() {
  if (changed_ && writeBack_ != nullptr) writeBack_(*this);
}

void TResFile::Close() {
  file_.reset();
  directory_.reset();
  damaged_ = false;
  tailOnDisk_ = false;
}

void TResFile::Open(std::string_view path, bool writable) {
  if (file_) {  // a second Open first finishes with the archive open now
    FlushBeforeClose();
    Close();
  }
  SetProgressCallback(nullptr);
  error = true;
  changed_ = false;
  path_.assign(path);
  writable_ = writable;
  file_ = TFileStream::open(path_, writable ? TFileStream::Mode::kReadWrite
                                            : TFileStream::Mode::kRead);
  if (!file_) return;
  if (ReadTrailerAndDirectory()) error = false;
}

bool TResFile::ReadTrailerEndingAt(std::int64_t end, std::uint8_t* trailer) {
  const bool found = end >= static_cast<std::int64_t>(kTrailerSize) &&
                     file_->seek(end - static_cast<std::int64_t>(kTrailerSize)) &&
                     file_->read(trailer, kTrailerSize) == kTrailerSize &&
                     get32(trailer) == kTrailerMagic && (get32(trailer + 12) & 0xF) <= 5;
  file_->clear();
  return found;
}

// Returns false when the archive cannot be used; a read-only object then has
// no directory, a writable one an empty directory.
bool TResFile::ReadTrailerAndDirectory() {
  std::int64_t length = file_->length();  // where the archive ends
  std::uint8_t trailer[kTrailerSize];
  bool found = ReadTrailerEndingAt(length, trailer);
  bool beforeCertificates = false;
  if (!found) {
    // A signed setup program: the signature's certificate table follows the
    // archive, so the trailer stands in front of the table.
    if (auto end = ArchiveEndBeforeCertificates(*file_, length); end && ReadTrailerEndingAt(*end, trailer)) {
      length = *end;
      found = beforeCertificates = true;
    }
  }
  if (found && beforeCertificates && writable_) {
    // Writing would cut the signature off or leave the archive behind it;
    // such a file is read, never changed.
    directory_ = std::make_unique<TResDirectory>();
    damaged_ = true;
    return false;
  }
  if (!found) {
    if (!writable_ || length < 0 || length > kArchiveLimit) {
      if (writable_) file_.reset();
      return false;
    }
    // A new archive behind whatever the file holds.
    payloadStart_ = dataEnd_ = static_cast<std::int32_t>(length);
    directory_ = std::make_unique<TResDirectory>();
    tailOnDisk_ = true;
    return true;
  }
  directory_ = std::make_unique<TResDirectory>();
  const std::uint32_t dataLength = get32(trailer + 4);
  const auto directoryOffset = static_cast<std::int32_t>(get32(trailer + 8));
  const std::uint32_t formatWord = get32(trailer + 12);
  const std::int64_t directoryStart = length + directoryOffset;
  const std::int64_t directoryEnd = length - static_cast<std::int64_t>(kTrailerSize);
  const std::int64_t payloadStart = directoryStart - static_cast<std::int64_t>(dataLength);
  bool ok = length <= kArchiveLimit && directoryOffset < 0 && directoryStart <= directoryEnd &&
            payloadStart >= 0;
  if (ok) {
    payloadStart_ = static_cast<std::int32_t>(payloadStart);
    dataEnd_ = static_cast<std::int32_t>(directoryStart);
    ok = (formatWord & 0xF) >= 5 ? ReadVersion5Directory(directoryStart, directoryEnd)
                                 : ReadFixedDirectory(directoryStart, directoryEnd, formatWord);
    directory_->Order();
    ok = ok && DirectoryFitsDataArea();
  }
  file_->clear();
  if (!ok) {
    directory_ = std::make_unique<TResDirectory>();
    damaged_ = true;
    return false;
  }
  tailOnDisk_ = true;
  return true;
}

bool TResFile::ReadVersion5Directory(std::int64_t directoryStart, std::int64_t directoryEnd) {
  std::uint8_t header[12];
  if (directoryEnd - directoryStart < 12 || !file_->seek(directoryStart) ||
      file_->read(header, sizeof header) != sizeof header ||
      std::memcmp(header, kDirectoryMagic, 4) != 0) {
    return false;
  }
  const std::uint32_t rawSize = get32(header + 4);
  const auto count = static_cast<std::int32_t>(get32(header + 8));
  if (rawSize > kMaxDirectoryBytes) return false;
  // One spare byte tells a stream that decodes to more than announced.
  std::vector<std::uint8_t> raw(rawSize + 1);
  DecodeResult decoded = blockSortUncompress(*file_, raw.data(), raw.size(), noProgress);
  file_->clear();
  if (!decoded.ok() || decoded.written != rawSize) return false;

  std::size_t at = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (rawSize - at < 2) return false;
    const auto nameLength = static_cast<std::int16_t>(raw[at] | (raw[at + 1] << 8));
    if (nameLength < 0) return false;
    const std::size_t n = static_cast<std::size_t>(nameLength);
    if (rawSize - at < kRecordFixedPart + n) return false;
    const std::uint8_t* p = raw.data() + at + 2;
    TResEntry& entry = directory_->Append();
    entry.name.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    entry.offset = get32(p);
    entry.packedSize = get32(p + 4);
    entry.size = get32(p + 8);
    entry.crc = get32(p + 12);
    entry.time = get32(p + 16);
    entry.flags = get32(p + 20);
    at += kRecordFixedPart + n;
  }
  return at == rawSize;  // records fill the stream exactly
}

bool TResFile::ReadFixedDirectory(std::int64_t directoryStart, std::int64_t directoryEnd,
                                  std::uint32_t formatWord) {
  std::uint8_t countBytes[4];
  if (directoryEnd - directoryStart < 4 || !file_->seek(directoryStart) ||
      file_->read(countBytes, 4) != 4) {
    return false;
  }
  const auto count = static_cast<std::int32_t>(get32(countBytes));
  if (count <= 0) return true;
  const bool packed = (formatWord & kFormatPackedTable) != 0;
  const std::size_t width = packed || (formatWord & kFormatWideRecords) ? 64 : 48;
  const std::uint64_t tableSize = static_cast<std::uint64_t>(count) * width;
  if (tableSize > kMaxDirectoryBytes) return false;
  std::vector<std::uint8_t> table(tableSize + 1);
  if (packed) {
    DecodeResult decoded = blockSortUncompress(*file_, table.data(), table.size(), noProgress);
    file_->clear();
    if (!decoded.ok() || decoded.written != tableSize) return false;
  } else if (directoryEnd - directoryStart - 4 < static_cast<std::int64_t>(tableSize) ||
             file_->read(table.data(), tableSize) != tableSize) {
    return false;
  }
  const std::size_t nameField = width == 64 ? 40 : 24;
  const std::size_t fields = nameField;  // offset, packed size, size, crc, unused, flags
  const std::uint32_t now = nowAsUnixTime();
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* record = table.data() + static_cast<std::size_t>(k) * width;
    const void* end = std::memchr(record, 0, nameField);
    if (end == nullptr) return false;  // the name must end inside its field
    TResEntry& entry = directory_->Append();
    entry.name.assign(reinterpret_cast<const char*>(record),
                      static_cast<const std::uint8_t*>(end) - record);
    entry.offset = get32(record + fields);
    entry.packedSize = get32(record + fields + 4);
    entry.size = get32(record + fields + 8);
    entry.crc = get32(record + fields + 12);
    entry.flags = get32(record + fields + 20);
    entry.time = now;
  }
  return true;
}

// Every entry's stored bytes, and a stored entry's content, lie inside the
// data area.
bool TResFile::DirectoryFitsDataArea() const {
  const std::uint64_t dataLength = static_cast<std::uint64_t>(dataEnd_ - payloadStart_);
  for (std::size_t k = 0; k < directory_->Count(); ++k) {
    const TResEntry& entry = directory_->At(k);
    if (std::uint64_t{entry.offset} + entry.packedSize > dataLength) return false;
    if (!(entry.flags & RES_COMPRESSED) && std::uint64_t{entry.offset} + entry.size > dataLength)
      return false;
  }
  return true;
}

// --- lookups ---------------------------------------------------------------

std::int32_t TResFile::Count() const {
  return directory_ ? static_cast<std::int32_t>(directory_->Count()) : 0;
}

TResEntry* TResFile::FindEntry(std::string_view name) {
  return directory_ ? directory_->Find(name) : nullptr;
}

TResEntry* TResFile::FirstEntry() {
  return directory_ ? directory_->First() : nullptr;
}

TResEntry* TResFile::NextEntry() {
  return directory_ ? directory_->Next() : nullptr;
}

// --- reading ---------------------------------------------------------------

namespace {

std::unique_ptr<std::uint8_t[]> readPlainFile(const std::string& path, std::uint32_t* sizeOut) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  std::unique_ptr<std::uint8_t[]> buffer;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length >= 0 && length < kArchiveLimit && std::fseek(f, 0, SEEK_SET) == 0) {
    buffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length) + 1]);
    if (buffer) {
      std::size_t got = std::fread(buffer.get(), 1, static_cast<std::size_t>(length), f);
      std::memset(buffer.get() + got, 0, static_cast<std::size_t>(length) + 1 - got);
      if (sizeOut) *sizeOut = static_cast<std::uint32_t>(length);
    }
  }
  std::fclose(f);
  return buffer;
}

// The stored bytes of one entry as the decoder's source: reads stop at the
// entry's packed size, so a damaged stream cannot run on into the next
// entry's bytes or the directory.
class EntrySource final : public TByteSource {
 public:
  EntrySource(TByteSource& file, std::uint32_t packedSize) : file_(file), left_(packedSize) {}
  std::size_t read(std::uint8_t* buffer, std::size_t count) override {
    if (failed_) return 0;
    const std::size_t want = std::min<std::size_t>(count, left_);
    const std::size_t got = want > 0 ? file_.read(buffer, want) : 0;
    left_ -= got;
    if (got < count) eof_ = failed_ = true;
    return got;
  }
  int get() override {
    lastGot_ = false;
    if (failed_ || left_ == 0) {
      eof_ = failed_ = true;
      return -1;
    }
    const int c = file_.get();
    if (c < 0) {
      eof_ = failed_ = true;
      return -1;
    }
    --left_;
    lastGot_ = true;
    return c;
  }
  void unget() override {
    if (lastGot_) {
      file_.unget();
      ++left_;
      lastGot_ = false;
    }
    eof_ = failed_ = false;
  }
  bool eof() const override { return eof_; }
  bool failed() const override { return failed_ || file_.failed(); }
  bool bad() const override { return file_.bad(); }
  void clear() override {
    eof_ = failed_ = false;
    file_.clear();
  }
  std::span<const std::uint8_t> buffered() const override {
    if (failed_) return {};
    const std::span<const std::uint8_t> held = file_.buffered();
    return held.first(std::min<std::size_t>(held.size(), left_));
  }
  void skip(std::size_t count) override {
    const std::size_t n = std::min<std::size_t>(count, left_);
    file_.skip(n);
    left_ -= static_cast<std::uint32_t>(n);
    lastGot_ = false;
  }

 private:
  TByteSource& file_;
  std::uint32_t left_;
  bool lastGot_ = false;
  bool eof_ = false;
  bool failed_ = false;
};

// Passes at most the entry's size on to the caller's sink and keeps the CRC
// of what it passed. A byte beyond the size fails it, which stops the
// decoder; `spare` bytes beyond are dropped quietly first (the stray byte of
// the old LZ encoder).
class EntrySink final : public TByteSink {
 public:
  EntrySink(TByteSink& out, std::uint32_t size, std::uint32_t spare)
      : out_(out), left_(size), spare_(spare) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    if (count == 0 || failed()) return;
    const std::size_t n = std::min<std::size_t>(count, left_);
    if (n > 0) {
      out_.write(buffer, n);
      crc_ = archiveCrc32Update(crc_, {buffer, n});
      left_ -= static_cast<std::uint32_t>(n);
      given_ += n;
    }
    const std::size_t beyond = count - n;
    if (beyond <= spare_) {
      spare_ -= static_cast<std::uint32_t>(beyond);
    } else {
      tooLong_ = true;
    }
  }
  void flush() override { out_.flush(); }
  bool failed() const override { return tooLong_ || out_.failed(); }
  void clear() override {}

  bool tooLong() const { return tooLong_; }
  bool destinationFailed() const { return out_.failed(); }
  std::uint64_t given() const { return given_; }
  std::uint32_t crc() const { return archiveCrc32Final(crc_); }

 private:
  TByteSink& out_;
  std::uint32_t left_;
  std::uint32_t spare_;
  std::uint64_t given_ = 0;
  std::uint32_t crc_ = kArchiveCrcInit;
  bool tooLong_ = false;
};

// ReadEntry's buffer: starts at `first` bytes and grows with the bytes that
// arrive, up to the entry's size plus the terminating zero, so memory
// follows the stored bytes rather than a recorded size.
class GrowingBuffer final : public TByteSink {
 public:
  GrowingBuffer(std::size_t first, std::size_t limit) : limit_(limit) {
    if (!Grow(first)) failed_ = true;
  }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (failed_ || count == 0) return;
    if (count > capacity_ - used_ && !Grow(used_ + count)) {
      failed_ = true;
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes, count);
    used_ += count;
  }
  bool failed() const override { return failed_; }
  void clear() override {}
  // The bytes with a zero behind them; null when memory ran out.
  std::unique_ptr<std::uint8_t[]> Finish() {
    if (failed_ || !Grow(used_ + 1)) return nullptr;
    buffer_[used_] = 0;
    return std::move(buffer_);
  }

 private:
  static constexpr std::size_t kFirst = 1 << 16;
  bool Grow(std::size_t needed) {
    if (needed <= capacity_) return true;
    if (needed > limit_) return false;
    std::size_t next = std::max({needed, kFirst, capacity_ * 2});
    next = std::min(next, limit_);
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[next]);
    if (!bigger) return false;
    if (used_ > 0) std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    capacity_ = next;
    return true;
  }

  std::size_t limit_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace

std::uint64_t largestDecodedSize(std::uint32_t packedSize, std::uint32_t flags) {
  if (!(flags & RES_COMPRESSED)) return packedSize;
  if (flags & RES_BLOCKSORT) return std::uint64_t{packedSize / 4} * 46620000u;
  return std::uint64_t{packedSize} * 79u;
}

const char* TResFile::DecodeTo(const TResEntry& entry, TByteSink& out, std::uint32_t& crcOut) {
  if (entry.size > largestDecodedSize(entry.packedSize, entry.flags)) return kFaultSizeBeyondStored;
  const bool lz = (entry.flags & RES_COMPRESSED) && !(entry.flags & RES_BLOCKSORT);
  // An empty entry packed by the old LZ encoder carries one stray literal.
  EntrySink sink(out, entry.size, lz && entry.size == 0 ? 1 : 0);
  const char* fault = nullptr;
  if (!file_->seek(std::int64_t{payloadStart_} + entry.offset)) {
    fault = kFaultOutsideFile;
  } else if (!(entry.flags & RES_COMPRESSED)) {
    std::uint8_t chunk[kCopyBufferSize / 4];
    for (std::uint32_t left = entry.size; left > 0 && !sink.failed();) {
      const std::size_t want = std::min<std::size_t>(left, sizeof chunk);
      const std::size_t got = file_->read(chunk, want);
      sink.write(chunk, got);
      left -= static_cast<std::uint32_t>(got);
      if (got < want) {
        fault = file_->bad() ? kFaultReadError : kFaultCutShort;
        break;
      }
    }
  } else {
    EntrySource source(*file_, entry.packedSize);
    const DecodeResult r = (entry.flags & RES_BLOCKSORT)
                               ? blockSortUncompressTo(source, sink, progress_, decodeThreads_)
                               : lzUncompressTo(source, sink, progress_);
    sink.flush();
    if (sink.tooLong()) {
      fault = codecfault::kTooLong;
    } else if (sink.destinationFailed()) {
      fault = kFaultDestination;
    } else if (!r.ok()) {
      fault = r.what();
    } else if (sink.given() != entry.size) {
      fault = codecfault::kTooShort;
    }
  }
  if (fault == nullptr && sink.destinationFailed()) fault = kFaultDestination;
  file_->clear();
  crcOut = sink.crc();
  return fault;
}

bool TResFile::ReadEntryTo(const TResEntry& entry, TByteSink& sink) {
  std::uint32_t crc = 0;
  const char* fault = file_ ? DecodeTo(entry, sink, crc) : kFaultOutsideFile;
  if (fault == nullptr && crc != entry.crc) fault = kFaultCrc;
  if (fault == nullptr) return true;
  error = true;
  fault_ = fault;
  return false;
}

std::unique_ptr<std::uint8_t[]> TResFile::ReadEntry(std::string_view name, bool verify,
                                                    std::uint32_t* sizeOut) {
  const TResEntry* entry = FindEntry(name);
  if (entry == nullptr) return readPlainFile(std::string(name), sizeOut);
  if (sizeOut) *sizeOut = entry->size;
  error = false;
  fault_.clear();
  if (std::uint64_t{entry->size} + 1 > std::numeric_limits<std::size_t>::max()) {
    error = true;
    fault_ = kFaultNoMemory;
    return nullptr;
  }
  // A size within ordinary ratios of the stored bytes is taken at once; a
  // larger one (which the stored bytes may still give: long runs) only as
  // the bytes arrive, so that a size they do not back costs no memory.
  const std::size_t limit = std::size_t{entry->size} + 1;
  const std::uint64_t ordinary = std::max<std::uint64_t>(std::uint64_t{entry->packedSize} * 16, 1u << 20);
  GrowingBuffer buffer(limit <= ordinary ? limit : static_cast<std::size_t>(ordinary), limit);
  std::uint32_t crc = 0;
  const char* fault = DecodeTo(*entry, buffer, crc);
  // Damaged stored bytes fail the entry: what they gave is no content.
  if (fault == kFaultDestination) fault = kFaultNoMemory;
  std::unique_ptr<std::uint8_t[]> bytes = fault ? nullptr : buffer.Finish();
  if (fault == nullptr && !bytes) fault = kFaultNoMemory;
  if (fault != nullptr) {
    error = true;
    fault_ = fault;
    return nullptr;
  }
  if (verify && crc != entry->crc) {
    error = true;
    fault_ = kFaultCrc;
  }
  return bytes;
}

// --- settings --------------------------------------------------------------

void TResFile::SetProgressCallback(ProgressCallback callback) {
  progress_ = callback ? callback : noProgress;
}

void TResFile::SetUserData(const std::uint8_t* bytes, std::int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  userData_.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}
