// TResFile: the writing side of the payload archive (adding, removing,
// writing the directory, compaction), with the compressors it needs. Kept
// apart from the reading side so that a program that only reads links none
// of it.
#include "archive/resfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

#include "archive/crcsource.h"
#include "archive/resfile_layout.h"
#include "codec/blocksort.h"
#include "codec/lz.h"

using namespace reslayout;

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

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
  source.rewind();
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

// --- writing ---------------------------------------------------------------

void TResFile::NoteChange() {
  changed_ = true;
  writeBack_ = [](TResFile& archive) { archive.Flush(); };
}

bool TResFile::Appendable(std::string_view name) const {
  return file_ && directory_ && writable_ && !damaged_ && validName(name);
}

// Room left for an entry's stored bytes so that the directory, with the new
// record, and the trailer still end below 2 GiB.
std::int64_t TResFile::RoomForEntry(std::string_view name) const {
  std::uint64_t raw = 0;
  for (std::size_t k = 0; k < directory_->Count(); ++k)
    raw += kRecordFixedPart + directory_->At(k).name.size();
  if (directory_->Find(name) == nullptr) raw += kRecordFixedPart + name.size();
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
  TResEntry& entry = directory_->Enter(name);
  entry.offset = static_cast<std::uint32_t>(dataEnd_ - payloadStart_);
  entry.packedSize = static_cast<std::uint32_t>(end - dataEnd_);
  entry.size = produced.size;
  entry.crc = produced.crc;
  entry.flags = produced.flags;
  dataEnd_ = static_cast<std::int32_t>(end);
  NoteChange();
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

TResEntry* TResFile::AddAlias(std::string_view name, std::string_view existing) {
  fault_.clear();
  const TResEntry* of = FindEntry(existing);
  const char* fault = !Appendable(name)         ? kFaultNotWritable
                      : of == nullptr            ? kFaultNoSuchEntry
                      : RoomForEntry(name) < 0   ? kFaultTooLarge
                                                 : nullptr;
  if (fault != nullptr) {
    error = true;
    fault_ = fault;
    return nullptr;
  }
  const TResEntry stored = *of;  // the record under name may be this one
  TResEntry& entry = directory_->Enter(name);
  entry.offset = stored.offset;
  entry.packedSize = stored.packedSize;
  entry.size = stored.size;
  entry.crc = stored.crc;
  entry.flags = stored.flags;
  changed_ = true;
  return &entry;
}

bool TResFile::StoredBytesEqual(const TResEntry& entry, std::span<const std::uint8_t> bytes) {
  if (!file_ || entry.packedSize != bytes.size()) return false;
  file_->clear();
  bool equal = file_->seek(std::int64_t{payloadStart_} + entry.offset);
  std::vector<std::uint8_t> chunk(std::min(bytes.size(), kCopyBufferSize));
  for (std::size_t at = 0; equal && at < bytes.size(); at += chunk.size()) {
    const std::size_t n = std::min(chunk.size(), bytes.size() - at);
    equal = file_->read(chunk.data(), n) == n && std::memcmp(chunk.data(), bytes.data() + at, n) == 0;
  }
  file_->clear();
  return equal;
}

void TResFile::RemoveEntry(std::string_view name) {
  if (!directory_) return;
  if (!directory_->Remove(name)) return;
  // A removal is written by the next Flush; on a read-only archive it only
  // changes the view in memory.
  if (writable_ && !damaged_) NoteChange();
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
  put32(header, static_cast<std::uint32_t>(directory_->Count()));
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
  // Each entry gets its own copy, also of stored bytes that several records
  // share (AddAlias), so the data can come out longer than it was.
  std::int64_t compacted = payloadStart_;
  for (TResEntry* e = FirstEntry(); !fault && e != nullptr; e = NextEntry()) {
    if (std::int64_t{e->offset} + e->packedSize > tailLength) fault = kFaultCutShort;
    compacted += e->packedSize;
  }
  if (!fault && compacted > kArchiveLimit) fault = kFaultTooLarge;
  if (!fault)
    fault = CopyRegion(*file_, payloadStart_, *temp, 0, static_cast<std::uint32_t>(tailLength),
                       buffer);
  temp->flush();
  if (fault == kFaultWrite || (!fault && temp->failed())) fault = kFaultNoTemporary;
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
