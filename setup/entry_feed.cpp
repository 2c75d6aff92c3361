#include "setup/entry_feed.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/resfile.h"

namespace orvel::setup {

// The decoder's sink while decoding ahead: the ring. It fails once the
// installer has cancelled, which stops the decoder.
class EntryFeed::RingSink final : public TByteSink {
 public:
  explicit RingSink(EntryFeed& feed) : feed_(feed) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (!failed_ && !feed_.Put(bytes, count)) failed_ = true;
  }
  bool failed() const override { return failed_; }
  void clear() override {}

 private:
  EntryFeed& feed_;
  bool failed_ = false;
};

EntryFeed::EntryFeed(TResFile& archive, std::vector<const TResEntry*> entries, unsigned processors,
                     std::size_t ringBytes)
    : archive_(archive), entries_(std::move(entries)) {
  if (processors < 2 || entries_.size() < 2) return;
  ring_.reset(new (std::nothrow) std::uint8_t[ringBytes]);
  ends_.reset(new (std::nothrow) End[entries_.size()]);
  if (!ring_ || !ends_) return;
  ringBytes_ = ringBytes;
  if (processors < 3) archive_.SetDecodeThreads(DecodeThreads::one);
  ahead_ = thread_.start([](void* feed) { static_cast<EntryFeed*>(feed)->DecodeAhead(); }, this);
  if (!ahead_) {
    archive_.SetDecodeThreads(DecodeThreads::two);
    ring_.reset();
  }
}

EntryFeed::~EntryFeed() {
  if (!ahead_) return;
  Cancel();
  thread_.join();
  archive_.SetDecodeThreads(DecodeThreads::two);
}

EntryFeed::Result EntryFeed::DecodeHere(const TResEntry* entry, TByteSink& sink) {
  if (entry == nullptr) return Result::kMissing;
  if (archive_.ReadEntryTo(*entry, sink)) return Result::kIntact;
  return sink.failed() ? Result::kNotWritten : Result::kDamaged;
}

// The decoding thread: the archive is its own while the feed decodes ahead.
void EntryFeed::DecodeAhead() {
  for (const TResEntry* entry : entries_) {
    Result result = Result::kMissing;
    if (entry != nullptr) {
      RingSink sink(*this);
      result = archive_.ReadEntryTo(*entry, sink) ? Result::kIntact : Result::kDamaged;
      if (sink.failed()) return;  // cancelled
    }
    PutEnd(result);
  }
}

bool EntryFeed::Put(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::uint64_t at = 0;
    std::size_t n = 0;
    {
      codecthread::Monitor::Hold hold(monitor_);
      hold.waitUntil([this] { return cancelled_ || produced_ - consumed_ < ringBytes_; });
      if (cancelled_) return false;
      at = produced_;
      const std::size_t room = ringBytes_ - static_cast<std::size_t>(produced_ - consumed_);
      n = std::min(std::min(count, room), ringBytes_ - static_cast<std::size_t>(at % ringBytes_));
    }
    // The installer reads only below produced_, so this part is ours.
    std::memcpy(ring_.get() + at % ringBytes_, bytes, n);
    {
      codecthread::Monitor::Hold hold(monitor_);
      produced_ += n;
    }
    monitor_.wakeAll();
    bytes += n;
    count -= n;
  }
  return true;
}

void EntryFeed::PutEnd(Result result) {
  {
    codecthread::Monitor::Hold hold(monitor_);
    ends_[endsPut_++] = {produced_, result};
  }
  monitor_.wakeAll();
}

void EntryFeed::Cancel() {
  {
    codecthread::Monitor::Hold hold(monitor_);
    cancelled_ = true;
  }
  monitor_.wakeAll();
}

EntryFeed::Result EntryFeed::Next(TByteSink& sink) {
  if (next_ >= entries_.size()) return Result::kMissing;
  const TResEntry* entry = entries_[next_++];
  if (!ahead_) return DecodeHere(entry, sink);
  // Only this thread sets cancelled_: after a failed sink nothing more comes.
  if (cancelled_) return Result::kNotWritten;
  for (;;) {
    std::uint64_t from = 0;
    std::size_t n = 0;
    const End* end = nullptr;
    {
      codecthread::Monitor::Hold hold(monitor_);
      hold.waitUntil([this] { return produced_ > consumed_ || endsPut_ > endsTaken_; });
      // The entry's bytes end where its end says; what lies beyond is the next one's.
      std::uint64_t until = produced_;
      if (endsPut_ > endsTaken_) {
        until = ends_[endsTaken_].at;
        if (consumed_ == until) end = &ends_[endsTaken_++];
      }
      from = consumed_;
      n = static_cast<std::size_t>(
          std::min<std::uint64_t>(until - from, ringBytes_ - from % ringBytes_));
    }
    if (end) {
      // A taken end is not written again.
      sink.flush();
      return end->result;
    }
    // The decoder writes only at and above produced_, beyond this part.
    sink.write(ring_.get() + from % ringBytes_, n);
    {
      codecthread::Monitor::Hold hold(monitor_);
      consumed_ += n;
    }
    monitor_.wakeAll();
    if (sink.failed()) {
      Cancel();
      return Result::kNotWritten;
    }
  }
}

}  // namespace orvel::setup
