// TResFile: the payload archive.
//
// An archive is a run of entries (stored, LZ or block-sorting), a directory
// and a 16-byte trailer, found from the end of its file so that it may sit
// behind any host bytes (the setup program carries it behind its own image).
// When the file is a signed PE image whose certificate table ends the file,
// the archive ends where that table starts; such an archive is only read:
//
//   host bytes | data area (entries) | directory | trailer
//   trailer: "sRBV", u32 data length, i32 directory start - file length,
//            u32 format word (0x305 when written: version 5, bits 8 and 9)
//
// Version 5 directories are "ix50", u32 raw size, i32 count and the records
// (i16 name length, name, offset, packed size, size, crc, time, flags) packed
// as one block-sorting stream. Versions 0 to 4 use fixed 48- or 64-byte
// records, optionally packed; they are read, never written.
//
// Positions are signed 32-bit, so an archive stays below 2 GiB. Failures are
// reported through the public `error` flag and empty results; nothing throws.
// One thread at a time may use an object; codec calls carry their own state,
// so different objects may work on different threads.
//
// The writing operations (AddEntry, AddPackedEntry, AddAlias, RemoveEntry,
// Flush, Compact, packEntry) live in resfile_write.cpp and are not virtual: nothing
// that a program which only reads links (the object's table of virtual
// functions, its destructor, Open) refers to them, so such a program, the
// setup stub, carries neither the writing code nor the compressors. A change
// to the directory leaves behind how to write it back when the object is
// closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/filestream.h"
#include "archive/object.h"
#include "archive/resfile_directory.h"
#include "codec/stream.h"

// Entry flags as stored in the directory.
inline constexpr std::uint32_t RES_COMPRESSED = 0x1;  // stored bytes are a packed stream
inline constexpr std::uint32_t RES_USERFLAG = 0x2;    // caller's mark, not interpreted
inline constexpr std::uint32_t RES_BLOCKSORT = 0x4;   // with RES_COMPRESSED: block-sorting, else LZ

// Flags taken by AddEntry.
inline constexpr std::uint32_t ADD_COMPRESS = 0x1;
inline constexpr std::uint32_t ADD_BLOCKSORT = 0x2;
inline constexpr std::uint32_t ADD_USERFLAG = 0x4;

// What TResFile::Fault() names besides the codecs' own texts (codec/stream.h).
inline constexpr const char* kFaultCrc = "CRC mismatch";
inline constexpr const char* kFaultCutShort = "Stored data cut short";
inline constexpr const char* kFaultReadError = "Read error";
inline constexpr const char* kFaultOutsideFile = "Entry outside the file";
inline constexpr const char* kFaultNoMemory = "Not enough memory";
inline constexpr const char* kFaultNotWritable = "Archive not open for writing";
inline constexpr const char* kFaultWrite = "Cannot write the archive";
inline constexpr const char* kFaultTooLarge = "Too large for an archive";
inline constexpr const char* kFaultNoTemporary = "Cannot write a temporary file";
inline constexpr const char* kFaultNoSuchEntry = "No such entry";
inline constexpr const char* kFaultSizeBeyondStored = "Size beyond what the stored bytes can hold";
inline constexpr const char* kFaultDestination = "Cannot write the entry's bytes";

// The most bytes that packedSize stored bytes can decode to with these RES_*
// flags: the stored bytes themselves for a stored entry; for the codecs, the
// best ratio their formats allow (an LZ match of 256 bytes costs 3 data bytes
// and 2 flag bits; a block-sorting block of at most 46,620,000 bytes, 900,000
// run-coded bytes of which five give 259, costs at least its 32-bit header).
// A recorded size above it cannot be the stored bytes' content.
std::uint64_t largestDecodedSize(std::uint32_t packedSize, std::uint32_t flags);

// An entry packed in memory, ready to be appended by AddPackedEntry. Packing
// needs no archive, so several entries can be packed at once on several
// threads and then appended in a fixed order.
struct TPackedEntry {
  std::vector<std::uint8_t> bytes;  // the stored bytes
  std::uint32_t size = 0;           // unpacked length
  std::uint32_t crc = 0;            // archive CRC-32 of the unpacked bytes
  std::uint32_t flags = 0;          // RES_* flags to record
  bool ok = false;                  // false after a read error, or when the source was longer than an archive can hold
  const char* fault = nullptr;      // why not ok
};

// Reads the whole source (from its first byte when it can be repositioned,
// else from where it stands) and packs it as AddEntry would with these
// ADD_* flags.
TPackedEntry packEntry(TByteSource& source, std::uint32_t addFlags, ProgressCallback progress);

class TResFile : public TObject {
 public:
  // Opens the archive at path (see Open).
  TResFile(std::string_view path, bool writable);
  // Writes a changed directory (Flush), then closes the file.
  ~TResFile() override;

  const char* ClassName() const override;  // "TResFile"
  TObject* IsA(const char* name) override;

  // Opens path read-only or for reading and writing. Read-only: a missing
  // file, a file without an archive or a damaged directory leaves the error
  // flag set and no entries. Writable: a missing file is created (0644); a
  // file without an archive gets a new, empty one behind its bytes.
  virtual void Open(std::string_view path, bool writable);
  virtual std::int32_t Count() const;
  // A new buffer of the entry's size plus a terminating zero; the caller owns
  // it. Stored bytes that cannot give the entry (a damaged stream, a stream
  // that decodes to more or fewer bytes than the entry's size, a short read)
  // fail it: error flag set, no buffer, Fault() says why. With verify a CRC
  // mismatch sets the error flag too, but the bytes are still returned.
  // Without such an entry (or without a directory) the plain file of that
  // name is read from disk instead, leaving the error flag alone.
  // The buffer grows with the bytes decoded, so a recorded size that the
  // stored bytes do not back costs no more memory than they give.
  virtual std::unique_ptr<std::uint8_t[]> ReadEntry(std::string_view name, bool verify,
                                                    std::uint32_t* sizeOut);
  // Decodes the entry into sink as a stream and returns true when it gave
  // exactly its recorded size and CRC; for entries of any size, the way to
  // install or check the product's files.
  //
  // Memory: independent of the entry's size. The decoder reads only the
  // entry's own stored bytes (from the file's buffer) and works in its own
  // bounded storage: the LZ decoder a 48 KiB window, the block-sorting
  // decoder one block (two with two decode threads), a few MiB at most.
  // The sink gets the bytes in order, in pieces, as they are decoded.
  //
  // Damage: a recorded size larger than the stored bytes can hold
  // (largestDecodedSize) fails the entry before anything is decoded. Beyond
  // its recorded size nothing goes to the sink; a stream that wants to give
  // more, or gives fewer, or is damaged, fails the entry after the bytes
  // decoded so far went to the sink: the caller must discard what the sink
  // holds whenever the result is false. A CRC mismatch fails it after every
  // byte went to the sink. Each failure sets the error flag and Fault()
  // (kFaultDestination when the sink itself failed; the decoder then stops).
  // On success the error flag and Fault() are left alone.
  //
  // Threads: as every call, on one thread at a time per object; the
  // sink and the progress callback are called on the calling thread only
  // (a block-sorting entry may decode its next block on a second thread,
  // see SetDecodeThreads).
  bool ReadEntryTo(const TResEntry& entry, TByteSink& sink);
  // Stores the source's whole content under name with the ADD_* flags and
  // returns the record, or null with the error flag set (read-only archive,
  // a read error of the source, write failure, a name that cannot be stored,
  // or an archive that would reach 2 GiB; the archive is then left as it was
  // and Fault() says why).
  TResEntry* AddEntry(TByteSource& source, std::string_view name, std::uint32_t flags);
  // Forgets the entry; its bytes stay in the file as a gap until Compact.
  void RemoveEntry(std::string_view name);
  // Iteration in ascending byte order of names. The cursor stays one entry
  // ahead, so the entry just returned may be removed.
  virtual TResEntry* FirstEntry();
  virtual TResEntry* NextEntry();
  virtual TResEntry* FindEntry(std::string_view name);
  // Writes directory and trailer behind the data when entries were added;
  // the file then ends with that trailer.
  void Flush();
  // Rewrites the data area gap-free in name order, then the directory.
  // Every entry gets a copy of its own, also where several records named
  // the same stored bytes (AddAlias); what would then reach 2 GiB is
  // refused. On failure the error flag is set, Fault() says why, and the
  // file is byte for byte what it was: a failure in the rewriting is undone
  // from a copy. Should undoing fail too, Backup() names the file that
  // keeps the copy.
  void Compact();
  // Null stands for "no progress to report".
  virtual void SetProgressCallback(ProgressCallback callback);
  virtual void SetUserData(const std::uint8_t* bytes, std::int32_t length);

  // Appends an entry packed by packEntry; the same result as AddEntry with
  // the source and flags it was packed from.
  TResEntry* AddPackedEntry(std::string_view name, const TPackedEntry& packed);
  // Enters a record under name that names the stored bytes of the entry
  // existing (its offset, packed size, size, CRC and flags) instead of
  // storing them again: one copy in the file for entries whose bytes are
  // equal. The file keeps no link between the two records: removing or
  // replacing either leaves the other's stored bytes where they are. Null
  // with the error flag set when there is no entry existing, or when the
  // entry could not be added (as for AddEntry).
  TResEntry* AddAlias(std::string_view name, std::string_view existing);
  // True when the entry's stored bytes in the file are exactly bytes; false
  // also when they cannot be read.
  bool StoredBytesEqual(const TResEntry& entry, std::span<const std::uint8_t> bytes);
  // Why the last ReadEntry, AddEntry, AddAlias or Compact failed, in words
  // for the user; empty after one that succeeded.
  const std::string& Fault() const { return fault_; }
  // After a Compact that failed and could not undo its rewriting: the file
  // that holds the archive's former bytes from the payload start to the end
  // (the host bytes in front were never touched). Empty otherwise: the
  // archive file is as it was.
  const std::string& Backup() const { return backup_; }
  // Threads a block-sorting entry may decode on in ReadEntry and
  // ReadEntryTo (two unless set): with two, an entry of several blocks
  // decodes its next block on a second thread while this one restores the
  // block before; progress calls stay on the calling thread, in the same
  // order.
  void SetDecodeThreads(DecodeThreads threads) { decodeThreads_ = threads; }
  // The directory changed and has not been written yet.
  bool Changed() const { return changed_; }
  const std::string& UserData() const { return userData_; }
  // Absolute file positions of the data area.
  std::int32_t PayloadStart() const { return payloadStart_; }
  std::int32_t DataEnd() const { return dataEnd_; }

  // True after a failed operation; callers read and reset it directly.
  bool error = true;

 private:
  // What writing an entry's stored bytes gave.
  struct Produced {
    bool ok = false;
    const char* fault = nullptr;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t flags = 0;
  };
  using Producer = std::function<Produced(TByteSink&)>;

  void Close();
  // Writes a changed directory back before the file is closed.
  void FlushBeforeClose();
  // Marks the directory changed and makes closing write it back.
  void NoteChange();
  bool ReadTrailerAndDirectory();
  // Reads the 16 bytes in front of end; true when they are a trailer.
  bool ReadTrailerEndingAt(std::int64_t end, std::uint8_t* trailer);
  bool ReadVersion5Directory(std::int64_t directoryStart, std::int64_t directoryEnd);
  bool ReadFixedDirectory(std::int64_t directoryStart, std::int64_t directoryEnd,
                          std::uint32_t formatWord);
  bool DirectoryFitsDataArea() const;
  // Decodes into sink; returns null or why the stored bytes do not give
  // exactly the entry's size. crcOut: the CRC of the bytes given.
  const char* DecodeTo(const TResEntry& entry, TByteSink& sink, std::uint32_t& crcOut);
  bool Appendable(std::string_view name) const;
  std::int64_t RoomForEntry(std::string_view name) const;
  TResEntry* AppendEntry(std::string_view name, const Producer& produce);
  // gapFree: each entry's offset as compaction lays the entries out (one
  // behind the other in name order), not its present one.
  std::vector<std::uint8_t> SerializeDirectory(bool gapFree = false);
  bool WriteDirectoryAndTrailer(bool gapFree = false);
  static const char* CopyRegion(TFileStream& from, std::int64_t fromPos, TFileStream& to,
                                std::int64_t toPos, std::uint32_t count,
                                std::vector<std::uint8_t>& buffer);

  std::string path_;
  std::unique_ptr<TFileStream> file_;
  bool writable_ = false;
  bool changed_ = false;
  // How closing writes a changed directory back: set together with changed_
  // by the writing side, null while nothing was written.
  void (*writeBack_)(TResFile&) = nullptr;
  // The file holds an archive whose directory could not be read; nothing is
  // written to it.
  bool damaged_ = false;
  std::int32_t payloadStart_ = 0;
  std::int32_t dataEnd_ = 0;
  std::unique_ptr<TResDirectory> directory_;
  ProgressCallback progress_ = noProgress;
  DecodeThreads decodeThreads_ = DecodeThreads::two;
  std::string userData_;
  std::string fault_;
  std::string backup_;
  // The file still holds the directory and trailer that belong behind the
  // data end (the first addition overwrites them).
  bool tailOnDisk_ = false;
};

// Highest file length an archive may reach (positions are signed 32-bit).
inline constexpr std::int64_t kArchiveLimit = 0x7FFFFFFF;
