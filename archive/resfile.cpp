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

}  // namespace

// Decodes the entry into buffer (size + 1 bytes). Returns null, or why the
// stored bytes do not give exactly size bytes.
const char* TResFile::DecodeInto(const TResEntry& entry, std::uint8_t* buffer) {
  const std::size_t size = entry.size;
  std::size_t written = 0;
  const char* fault = nullptr;
  if (!file_->seek(std::int64_t{payloadStart_} + entry.offset)) {
    fault = kFaultOutsideFile;
  } else if (!(entry.flags & RES_COMPRESSED)) {
    written = file_->read(buffer, size);
    if (written != size) fault = file_->bad() ? kFaultReadError : kFaultCutShort;
  } else {
    DecodeResult r = (entry.flags & RES_BLOCKSORT)
                         ? blockSortUncompress(*file_, buffer, size + 1, progress_, decodeThreads_)
                         : lzUncompress(*file_, buffer, size + 1, progress_);
    written = r.written;
    // An empty entry packed by the old LZ encoder carries one stray literal.
    const bool strayByte = size == 0 && written == 1 && !(entry.flags & RES_BLOCKSORT);
    if (!r.ok()) {
      fault = r.what();
    } else if (written != size && !strayByte) {
      fault = written < size ? codecfault::kTooShort : codecfault::kTooLong;
    }
  }
  file_->clear();
  if (written < size) std::memset(buffer + written, 0, size - written);
  buffer[size] = 0;
  return fault;
}

std::unique_ptr<std::uint8_t[]> TResFile::ReadEntry(std::string_view name, bool verify,
                                                    std::uint32_t* sizeOut) {
  const TResEntry* entry = FindEntry(name);
  if (entry == nullptr) return readPlainFile(std::string(name), sizeOut);
  if (sizeOut) *sizeOut = entry->size;
  error = false;
  fault_.clear();
  std::unique_ptr<std::uint8_t[]> buffer;
  if (std::uint64_t{entry->size} + 1 <= std::numeric_limits<std::size_t>::max())
    buffer.reset(new (std::nothrow) std::uint8_t[std::size_t{entry->size} + 1]);
  if (!buffer) {
    error = true;
    fault_ = kFaultNoMemory;
    return nullptr;
  }
  // Damaged stored bytes fail the entry: what they gave is no content.
  if (const char* fault = DecodeInto(*entry, buffer.get())) {
    error = true;
    fault_ = fault;
    return nullptr;
  }
  if (verify && archiveCrc32({buffer.get(), entry->size}) != entry->crc) {
    error = true;
    fault_ = kFaultCrc;
  }
  return buffer;
}

// --- settings --------------------------------------------------------------

void TResFile::SetProgressCallback(ProgressCallback callback) {
  progress_ = callback ? callback : noProgress;
}

void TResFile::SetUserData(const std::uint8_t* bytes, std::int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  userData_.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}
