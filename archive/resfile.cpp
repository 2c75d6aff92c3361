// TResFile: reading and writing the payload archive.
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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "archive/crc32.h"
#include "archive/crcsource.h"
#include "archive/pe_image.h"
#include "codec/blocksort.h"
#include "codec/lz.h"

namespace {

constexpr std::uint32_t kTrailerMagic = 0x56425273;  // "sRBV"
constexpr std::size_t kTrailerSize = 16;
constexpr std::uint32_t kFormatWord = 0x305;
constexpr std::uint32_t kFormatPackedTable = 0x100;
constexpr std::uint32_t kFormatWideRecords = 0x200;
constexpr std::uint8_t kDirectoryMagic[4] = {'i', 'x', '5', '0'};
constexpr std::size_t kRecordFixedPart = 26;
constexpr std::size_t kMaxNameLength = 32767;
// A directory this large is a damaged one; the bound keeps a forged raw size
// or count from asking for absurd memory.
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;
constexpr std::size_t kCopyBufferSize = 40000;

std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::uint32_t nowAsUnixTime() { return static_cast<std::uint32_t>(std::time(nullptr)); }

std::uint32_t storedFlags(std::uint32_t addFlags) {
  std::uint32_t flags = 0;
  if (addFlags & ADD_COMPRESS) flags |= RES_COMPRESSED;
  if (addFlags & ADD_BLOCKSORT) flags |= RES_BLOCKSORT;
  if (addFlags & ADD_USERFLAG) flags |= RES_USERFLAG;
  return flags;
}

// Generous upper bound of a packed directory of raw bytes, so that an entry
// is refused while there is still room for the directory behind it.
std::int64_t directoryBound(std::uint64_t raw) {
  return static_cast<std::int64_t>(12 + raw + raw / 4 + 4096 + kTrailerSize);
}

// A sink over the archive file that refuses to grow the file past a limit:
// bytes beyond the limit, or after the file refused a write, are dropped, and
// the sink shows itself failed so that a compressor stops early.
class TLimitedSink final : public TByteSink {
 public:
  TLimitedSink(TByteSink& inner, std::int64_t room) : inner_(inner), room_(room) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    if (refused_) return;
    if (static_cast<std::int64_t>(count) > room_) {
      refused_ = true;
      return;
    }
    room_ -= static_cast<std::int64_t>(count);
    inner_.write(buffer, count);
    if (inner_.failed()) refused_ = true;
  }
  bool failed() const override { return refused_; }
  void clear() override {}
  bool refused() const { return refused_; }

 private:
  TByteSink& inner_;
  std::int64_t room_;
  bool refused_ = false;
};

// Stores or packs the whole source into sink as the ADD_* flags ask.
// Returns null, or what went wrong: a read error of the source or a failed
// write.
const char* produceEntry(TCrcSource& source, TByteSink& sink, std::uint32_t addFlags,
                         ProgressCallback progress) {
  const char* fault = nullptr;
  if (!(addFlags & ADD_COMPRESS)) {
    std::vector<std::uint8_t> chunk(kCopyBufferSize);
    for (;;) {
      std::size_t n = source.read(chunk.data(), chunk.size());
      if (n > 0) sink.write(chunk.data(), n);
      if (n < chunk.size() || sink.failed()) break;
    }
    if (sink.failed()) fault = codecfault::kWriteFailed;
  } else if (addFlags & ADD_BLOCKSORT) {
    fault = blockSortCompress(source, sink, progress);
  } else if (lzCompress(source, sink, progress) < 0) {
    fault = codecfault::kWriteFailed;
  }
  source.drain();
  if (fault == nullptr && source.bad()) fault = codecfault::kSourceBad;
  return fault;
}

// Entries are read from their first byte when the source can be moved there.
void rewind(TByteSource& source) {
  source.clear();
  if (auto* file = dynamic_cast<TFileStream*>(&source)) file->seek(0);
}

bool validName(std::string_view name) {
  return name.size() <= kMaxNameLength && name.find('\0') == std::string_view::npos;
}

}  // namespace

TPackedEntry packEntry(TByteSource& source, std::uint32_t addFlags, ProgressCallback progress) {
  TPackedEntry packed;
  rewind(source);
  TCrcSource counted(source);
  TVectorSink sink(packed.bytes);
  const char* fault = produceEntry(counted, sink, addFlags, progress ? progress : noProgress);
  packed.size = static_cast<std::uint32_t>(counted.size());
  packed.crc = counted.crc();
  packed.flags = storedFlags(addFlags);
  // A source that went bad (a read error, not its end) gave an incomplete entry.
  if (fault == nullptr && source.bad()) fault = codecfault::kSourceBad;
  if (fault == nullptr && (counted.size() > std::numeric_limits<std::uint32_t>::max() ||
                           packed.bytes.size() >= static_cast<std::size_t>(kArchiveLimit)))
    fault = kFaultTooLarge;
  packed.ok = fault == nullptr;
  packed.fault = fault;
  source.clear();
  return packed;
}

// --- construction and opening ---------------------------------------------

TResFile::TResFile(std::string_view path, bool writable) { Open(path, writable); }

TResFile::~TResFile() {
  Flush();
  Close();
}

const char* TResFile::ClassName() const { return "TResFile"; }

TObject* TResFile::IsA(const char* name) {
  return NameIs(name, "TResFile") ? this : TObject::IsA(name);
}

void TResFile::Close() {
  file_.reset();
  directory_.reset();
  cursor_ = {};
  damaged_ = false;
  tailOnDisk_ = false;
}

void TResFile::Open(std::string_view path, bool writable) {
  if (file_) {  // a second Open first finishes with the archive open now
    Flush();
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
    directory_ = std::make_unique<Directory>();
    cursor_ = directory_->end();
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
    directory_ = std::make_unique<Directory>();
    cursor_ = directory_->end();
    tailOnDisk_ = true;
    return true;
  }
  directory_ = std::make_unique<Directory>();
  cursor_ = directory_->end();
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
    ok = ok && DirectoryFitsDataArea();
  }
  file_->clear();
  cursor_ = directory_->end();
  if (!ok) {
    directory_->clear();
    cursor_ = directory_->end();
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
    TResEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    entry.offset = get32(p);
    entry.packedSize = get32(p + 4);
    entry.size = get32(p + 8);
    entry.crc = get32(p + 12);
    entry.time = get32(p + 16);
    entry.flags = get32(p + 20);
    (*directory_)[entry.name] = entry;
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
    TResEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(record),
                      static_cast<const std::uint8_t*>(end) - record);
    entry.offset = get32(record + fields);
    entry.packedSize = get32(record + fields + 4);
    entry.size = get32(record + fields + 8);
    entry.crc = get32(record + fields + 12);
    entry.flags = get32(record + fields + 20);
    entry.time = now;
    (*directory_)[entry.name] = entry;
  }
  return true;
}

// Every entry's stored bytes, and a stored entry's content, lie inside the
// data area.
bool TResFile::DirectoryFitsDataArea() const {
  const std::uint64_t dataLength = static_cast<std::uint64_t>(dataEnd_ - payloadStart_);
  for (const auto& [name, entry] : *directory_) {
    if (std::uint64_t{entry.offset} + entry.packedSize > dataLength) return false;
    if (!(entry.flags & RES_COMPRESSED) && std::uint64_t{entry.offset} + entry.size > dataLength)
      return false;
  }
  return true;
}

// --- lookups ---------------------------------------------------------------

std::int32_t TResFile::Count() const {
  return directory_ ? static_cast<std::int32_t>(directory_->size()) : 0;
}

TResEntry* TResFile::FindEntry(std::string_view name) {
  if (!directory_) return nullptr;
  auto it = directory_->find(name);
  return it == directory_->end() ? nullptr : &it->second;
}

TResEntry* TResFile::FirstEntry() {
  if (!directory_) return nullptr;
  cursor_ = directory_->begin();
  return NextEntry();
}

TResEntry* TResFile::NextEntry() {
  if (!directory_ || cursor_ == directory_->end()) return nullptr;
  TResEntry* entry = &cursor_->second;
  ++cursor_;
  return entry;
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

// --- writing ---------------------------------------------------------------

bool TResFile::Appendable(std::string_view name) const {
  return file_ && directory_ && writable_ && !damaged_ && validName(name);
}

// Room left for an entry's stored bytes so that the directory, with the new
// record, and the trailer still end below 2 GiB.
std::int64_t TResFile::RoomForEntry(std::string_view name) const {
  std::uint64_t raw = 0;
  for (const auto& [n, e] : *directory_) raw += kRecordFixedPart + n.size();
  if (directory_->find(name) == directory_->end()) raw += kRecordFixedPart + name.size();
  return kArchiveLimit - std::int64_t{dataEnd_} - directoryBound(raw);
}

TResEntry* TResFile::AppendEntry(std::string_view name, const Producer& produce) {
  fault_.clear();
  if (!Appendable(name)) {
    error = true;
    fault_ = kFaultNotWritable;
    return nullptr;
  }
  // The first addition overwrites the directory and trailer on disk; keep
  // them so that a refused addition can put the file back as it was.
  const bool hadTail = tailOnDisk_;
  std::vector<std::uint8_t> tail;
  if (hadTail) {
    std::int64_t length = file_->length();
    tail.resize(static_cast<std::size_t>(std::max<std::int64_t>(length - dataEnd_, 0)));
    if (!file_->seek(dataEnd_) || file_->read(tail.data(), tail.size()) != tail.size()) {
      file_->clear();
      error = true;
      fault_ = kFaultReadError;
      return nullptr;
    }
  }
  tailOnDisk_ = false;
  file_->clear();
  file_->seek(dataEnd_);
  TLimitedSink sink(*file_, RoomForEntry(name));
  Produced produced = produce(sink);
  const std::int64_t end = file_->tell();
  if (!produced.ok || sink.refused() || file_->failed()) {
    file_->clear();
    if (hadTail) {
      file_->seek(dataEnd_);
      file_->write(tail.data(), tail.size());
      file_->flush();
      tailOnDisk_ = !file_->failed();
    }
    file_->truncate(std::int64_t{dataEnd_} + static_cast<std::int64_t>(tail.size()));
    file_->clear();
    error = true;
    fault_ = produced.fault != nullptr && !sink.refused() ? produced.fault : kFaultWrite;
    return nullptr;
  }
  TResEntry& entry = (*directory_)[std::string(name)];
  entry.name.assign(name);
  entry.offset = static_cast<std::uint32_t>(dataEnd_ - payloadStart_);
  entry.packedSize = static_cast<std::uint32_t>(end - dataEnd_);
  entry.size = produced.size;
  entry.crc = produced.crc;
  entry.flags = produced.flags;
  dataEnd_ = static_cast<std::int32_t>(end);
  changed_ = true;
  return &entry;
}

TResEntry* TResFile::AddEntry(TByteSource& source, std::string_view name, std::uint32_t flags) {
  return AppendEntry(name, [&](TByteSink& sink) {
    rewind(source);
    TCrcSource counted(source);
    const char* fault = produceEntry(counted, sink, flags, progress_);
    const bool readError = source.bad();
    source.clear();
    Produced p;
    if (fault == nullptr && readError) fault = codecfault::kSourceBad;
    if (fault == nullptr && counted.size() > std::numeric_limits<std::uint32_t>::max())
      fault = kFaultTooLarge;
    p.ok = fault == nullptr;
    p.fault = fault;
    p.size = static_cast<std::uint32_t>(counted.size());
    p.crc = counted.crc();
    p.flags = storedFlags(flags);
    return p;
  });
}

TResEntry* TResFile::AddPackedEntry(std::string_view name, const TPackedEntry& packed) {
  return AppendEntry(name, [&](TByteSink& sink) {
    sink.write(packed.bytes.data(), packed.bytes.size());
    Produced p;
    p.ok = packed.ok;
    p.fault = packed.fault;
    p.size = packed.size;
    p.crc = packed.crc;
    p.flags = packed.flags & (RES_COMPRESSED | RES_USERFLAG | RES_BLOCKSORT);
    return p;
  });
}

void TResFile::RemoveEntry(std::string_view name) {
  if (!directory_) return;
  auto it = directory_->find(name);
  if (it == directory_->end()) return;
  if (cursor_ == it) ++cursor_;
  directory_->erase(it);
  // A removal is written by the next Flush; on a read-only archive it only
  // changes the view in memory.
  if (writable_ && !damaged_) changed_ = true;
}

std::vector<std::uint8_t> TResFile::SerializeDirectory(bool gapFree) {
  std::vector<std::uint8_t> records;
  std::uint32_t gapFreeOffset = 0;
  for (TResEntry* e = FirstEntry(); e != nullptr; e = NextEntry()) {
    put16(records, static_cast<std::uint16_t>(e->name.size()));
    records.insert(records.end(), e->name.begin(), e->name.end());
    put32(records, gapFree ? gapFreeOffset : e->offset);
    gapFreeOffset += e->packedSize;
    put32(records, e->packedSize);
    put32(records, e->size);
    put32(records, e->crc);
    put32(records, e->time);
    put32(records, e->flags);
  }
  return records;
}

// Writes directory and trailer at the data end and cuts the file behind
// the trailer, so that the file ends with what was just written.
bool TResFile::WriteDirectoryAndTrailer(bool gapFree) {
  std::vector<std::uint8_t> records = SerializeDirectory(gapFree);
  std::vector<std::uint8_t> header(kDirectoryMagic, kDirectoryMagic + 4);
  put32(header, static_cast<std::uint32_t>(records.size()));
  put32(header, static_cast<std::uint32_t>(directory_->size()));
  file_->clear();
  if (!file_->seek(dataEnd_)) return false;
  file_->write(header.data(), header.size());
  TMemorySource recordSource(records.data(), records.size());
  TLimitedSink sink(*file_, kArchiveLimit - kTrailerSize - file_->tell());
  // A failed write shows in sink.refused() or the file's state below.
  (void)blockSortCompress(recordSource, sink, noProgress);
  const std::int64_t directoryEnd = file_->tell();
  std::vector<std::uint8_t> trailer;
  put32(trailer, kTrailerMagic);
  put32(trailer, static_cast<std::uint32_t>(dataEnd_ - payloadStart_));
  put32(trailer, static_cast<std::uint32_t>(std::int64_t{dataEnd_} - directoryEnd -
                                            static_cast<std::int64_t>(kTrailerSize)));
  put32(trailer, kFormatWord);
  file_->write(trailer.data(), trailer.size());
  file_->flush();
  bool ok = !sink.refused() && !file_->failed() &&
            file_->truncate(directoryEnd + static_cast<std::int64_t>(kTrailerSize));
  file_->clear();
  tailOnDisk_ = ok;
  return ok;
}

void TResFile::Flush() {
  if (!changed_ || !file_ || !directory_) return;
  if (WriteDirectoryAndTrailer()) {
    changed_ = false;
  } else {
    error = true;
  }
}

// --- compaction ------------------------------------------------------------

namespace {

// A new file in the temporary folder under a random name, created
// exclusively so that nobody can slip a file or link in under that name.
// The temporary folder as the environment names it, with a trailing
// separator; the current folder when none is named. Plain C library calls:
// the setup program links this unit, and std::filesystem would bring the
// whole stream and locale library into it.
std::string temporaryFolder() {
  for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string dir = value;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
  }
  return "./";
}

std::unique_ptr<TFileStream> createTemporary(std::string& path) {
  const std::string dir = temporaryFolder();
  std::random_device device;
  // The C library's clocks: std::chrono's would bring a threads layer into
  // the setup program.
  std::mt19937_64 rng((std::uint64_t{device()} << 32) ^ device() ^
                      (static_cast<std::uint64_t>(std::time(nullptr)) << 20) ^
                      static_cast<std::uint64_t>(std::clock()));
  for (int attempt = 0; attempt < 32; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "orvel-%016llx.tmp",
                  static_cast<unsigned long long>(rng()));
    path = dir + name;
    auto stream = TFileStream::open(path, TFileStream::Mode::kCreateExclusive, kCopyBufferSize);
    if (stream) return stream;
  }
  return nullptr;
}

}  // namespace

// Copies count bytes; the fault that stopped it (a short read, a refused
// write), or null.
const char* TResFile::CopyRegion(TFileStream& from, std::int64_t fromPos, TFileStream& to,
                                 std::int64_t toPos, std::uint32_t count,
                                 std::vector<std::uint8_t>& buffer) {
  if (!from.seek(fromPos)) return kFaultReadError;
  if (!to.seek(toPos)) return kFaultWrite;
  while (count > 0) {
    std::size_t want = std::min<std::size_t>(count, buffer.size());
    std::size_t got = from.read(buffer.data(), want);
    from.clear();
    if (got > 0) to.write(buffer.data(), got);
    if (to.failed()) return kFaultWrite;
    if (got < want) return kFaultReadError;  // the copy must not go on short
    count -= static_cast<std::uint32_t>(got);
  }
  return nullptr;
}

// Compaction never leaves a half-rewritten archive: the first pass copies
// the file from the payload start to its end, as it is, into a temporary
// file; the second pass writes the entries from that copy back in name order
// without gaps, then the directory and trailer. When the second pass fails
// (a full disk, a short read of the copy, a refused cut), the copy is
// written back and the file cut to its former length, so that it is byte
// for byte what it was. Only when that fails too does the copy stay, named
// by Backup().
void TResFile::Compact() {
  error = true;
  backup_.clear();
  fault_ = kFaultNotWritable;
  if (!file_ || !directory_ || !writable_ || damaged_) return;
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  std::string tempPath;
  std::unique_ptr<TFileStream> temp = createTemporary(tempPath);
  fault_ = kFaultNoTemporary;
  if (!temp) return;

  // First pass: the archive's bytes, untouched, into the temporary file.
  file_->clear();
  const std::int64_t oldLength = file_->length();
  const std::int64_t tailLength = oldLength - payloadStart_;
  const char* fault = oldLength < 0 || tailLength < 0 ? kFaultReadError
                      : tailLength > kArchiveLimit  ? kFaultTooLarge
                                                    : nullptr;
  if (!fault)
    fault = CopyRegion(*file_, payloadStart_, *temp, 0, static_cast<std::uint32_t>(tailLength),
                       buffer);
  temp->flush();
  if (fault == kFaultWrite || (!fault && temp->failed())) fault = kFaultNoTemporary;
  for (TResEntry* e = FirstEntry(); !fault && e != nullptr; e = NextEntry())
    if (std::int64_t{e->offset} + e->packedSize > tailLength) fault = kFaultCutShort;
  file_->clear();

  // Second pass: from the copy back into the archive, in name order. The
  // entries keep their old offsets until the new directory is written.
  const bool rewriting = fault == nullptr;
  const std::int32_t oldDataEnd = dataEnd_;
  const bool oldTailOnDisk = tailOnDisk_;
  std::int64_t offset = 0;
  for (TResEntry* e = FirstEntry(); !fault && e != nullptr; e = NextEntry()) {
    fault = CopyRegion(*temp, e->offset, *file_, payloadStart_ + offset, e->packedSize, buffer);
    offset += e->packedSize;
  }
  if (!fault) {
    dataEnd_ = static_cast<std::int32_t>(payloadStart_ + offset);
    if (!WriteDirectoryAndTrailer(true)) fault = kFaultWrite;
  }
  if (!fault) {
    offset = 0;
    for (TResEntry* e = FirstEntry(); e != nullptr; e = NextEntry()) {
      e->offset = static_cast<std::uint32_t>(offset);
      offset += e->packedSize;
    }
  } else if (rewriting) {
    // Undo: the copy back over the archive, the file cut to its old length.
    dataEnd_ = oldDataEnd;
    tailOnDisk_ = oldTailOnDisk;
    file_->clear();
    temp->clear();
    bool restored = CopyRegion(*temp, 0, *file_, payloadStart_,
                               static_cast<std::uint32_t>(tailLength), buffer) == nullptr;
    file_->flush();
    restored = restored && !file_->failed() && file_->truncate(oldLength);
    file_->clear();
    if (!restored) backup_ = tempPath;
  }
  temp.reset();
  if (backup_.empty()) std::remove(tempPath.c_str());
  fault_ = fault ? fault : "";
  error = fault != nullptr;
}

// --- settings --------------------------------------------------------------

void TResFile::SetProgressCallback(ProgressCallback callback) {
  progress_ = callback ? callback : noProgress;
}

void TResFile::SetUserData(const std::uint8_t* bytes, std::int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  userData_.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}
