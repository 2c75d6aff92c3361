#include "tools/orvel/parallel_packer.h"

#include <chrono>

#include "archive/filestream.h"
#include "tools/orvel/archive_common.h"

namespace orvel {
namespace {

// How far workers may run ahead of the taker, in bytes of the files started
// and not yet taken, leaving out the file the taker waits for. Counted in
// bytes rather than files: while one large file is packed (and the taker
// waits for it), the other workers go on with as many of the files behind it
// as this allows, instead of stopping after a few. Memory holds at most
// about this much packed data besides the file in front.
constexpr std::uint64_t kAheadBytes = 32 << 20;

}  // namespace

ParallelPacker::ParallelPacker(const std::vector<PackInput>& inputs, std::uint32_t flags, unsigned jobs,
                               Fallback fallback)
    : inputs_(inputs), flags_(flags), fallback_(fallback), results_(inputs.size()) {
  for (unsigned k = 0; k < jobs; ++k) workers_.emplace_back([this] { work(); });
}

ParallelPacker::~ParallelPacker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_) w.join();
}

std::optional<TPackedEntry> ParallelPacker::take(std::size_t k) {
  std::unique_lock lock(mutex_);
  while (!ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return results_[k].has_value(); })) {
    ProgressBar::tick();
  }
  std::optional<TPackedEntry> result = std::move(*results_[k]);
  results_[k].reset();
  inFlight_ -= inputs_[k].size;
  head_ = k + 1;
  wake_.notify_all();
  return result;
}

bool ParallelPacker::mayStart(const PackInput& in) const {
  if (next_ == head_) return true;
  const std::uint64_t ahead = inFlight_ - inputs_[head_].size;  // the head has started
  return ahead == 0 || ahead + in.size <= kAheadBytes;
}

std::optional<TPackedEntry> ParallelPacker::pack(const PackInput& in) const {
  auto source = TFileStream::open(in.path, TFileStream::Mode::kRead);
  if (!source) return std::nullopt;
  TPackedEntry packed = packEntry(*source, flags_, noProgress);
  const bool compressed = (flags_ & ADD_COMPRESS) != 0;
  if (fallback_ == Fallback::kStoreUnlessSmaller && compressed && packed.ok && packed.bytes.size() >= packed.size) {
    TPackedEntry stored = packEntry(*source, flags_ & ~(ADD_COMPRESS | ADD_BLOCKSORT), noProgress);
    // The file changed between the two readings: keep the packed form, which
    // is as sound as it was.
    if (stored.ok && stored.size == packed.size && stored.crc == packed.crc) return stored;
  }
  return packed;
}

void ParallelPacker::work() {
  for (;;) {
    std::size_t k;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || next_ >= inputs_.size() || mayStart(inputs_[next_]); });
      if (stop_ || next_ >= inputs_.size()) return;
      k = next_++;
      inFlight_ += inputs_[k].size;
    }
    std::optional<TPackedEntry> packed = pack(inputs_[k]);
    {
      std::lock_guard lock(mutex_);
      results_[k] = std::move(packed);
    }
    ready_.notify_all();
  }
}

}  // namespace orvel
