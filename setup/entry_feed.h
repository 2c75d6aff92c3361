// The decoded bytes of the files to install, handed to the installer one
// entry after the other, in the order of the file records.
//
// On a machine with a core to spare the entries are decoded ahead: a thread
// of the feed's own decodes entry after entry into a ring of bounded size
// while the installer writes the entry before, so that decoding and writing
// overlap. The installer sees the same bytes, results and order as when it
// decodes each entry itself; only the timing differs. With a single core, or
// when no thread can be started, every entry is decoded on the caller's
// thread as it is asked for.
//
// Threads never outnumber cores: while the feed decodes ahead on a machine
// of two cores, a block-sorting entry decodes on the feed's thread alone
// instead of on two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/stream.h"
#include "codec/threads.h"

class TResFile;
struct TResEntry;

namespace orvel::setup {

class EntryFeed {
 public:
  enum class Result {
    kIntact,      // every byte went to the sink, with the recorded size and CRC
    kMissing,     // the payload holds no such entry; nothing went to the sink
    kDamaged,     // the stored bytes do not give the entry (sink holds a part)
    kNotWritten,  // the sink failed
  };

  // Bytes decoded ahead but not yet taken, at most: with the decoder's own
  // blocks well under the installation's memory budget.
  static constexpr std::size_t kRingBytes = std::size_t{16} << 20;

  // entries: in the order Next will give them, null for an entry the
  // payload does not hold (as FindEntry gives them). processors: the
  // machine's cores (decoding ahead needs two). ringBytes: for tests, which
  // make the ring small to see it wrap.
  EntryFeed(TResFile& archive, std::vector<const TResEntry*> entries, unsigned processors,
            std::size_t ringBytes = kRingBytes);
  // Stops decoding ahead and waits for the thread.
  ~EntryFeed();
  EntryFeed(const EntryFeed&) = delete;
  EntryFeed& operator=(const EntryFeed&) = delete;

  // True while a thread decodes ahead.
  bool DecodingAhead() const { return ahead_; }
  // The payload holds no entry for the next Next: the caller can fail it
  // without touching the file it would have written.
  bool NextIsMissing() const { return next_ < entries_.size() && entries_[next_] == nullptr; }
  // Gives the next entry's bytes to sink. After a result other than kIntact
  // and kMissing the caller may go on or stop; destroying the feed is enough.
  Result Next(TByteSink& sink);

 private:
  class RingSink;
  // One entry's end in the stream of decoded bytes.
  struct End {
    std::uint64_t at = 0;
    Result result = Result::kIntact;
  };

  Result DecodeHere(const TResEntry* entry, TByteSink& sink);
  void DecodeAhead();
  // Decoder side: waits for room, copies bytes in; false once cancelled.
  bool Put(const std::uint8_t* bytes, std::size_t count);
  void PutEnd(Result result);
  // Installer side: stops the decoder (the bytes it still makes are wanted by nobody).
  void Cancel();

  TResFile& archive_;
  // Looked up before the decoding thread starts, so that only it reads the
  // archive afterwards.
  std::vector<const TResEntry*> entries_;
  std::size_t next_ = 0;  // the entry Next gives (installer side only)
  bool ahead_ = false;

  // Shared between the two threads, under monitor_.
  codecthread::Monitor monitor_;
  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t ringBytes_ = 0;
  std::uint64_t produced_ = 0;  // bytes put into the ring so far
  std::uint64_t consumed_ = 0;  // bytes taken out of it so far
  // One end per entry, in order: those put so far, of which the first
  // endsTaken_ the installer has had.
  std::unique_ptr<End[]> ends_;
  std::size_t endsPut_ = 0;
  std::size_t endsTaken_ = 0;
  bool cancelled_ = false;
  bool finished_ = false;  // the decoder has put every entry's end
  codecthread::Thread thread_;
};

}  // namespace orvel::setup
