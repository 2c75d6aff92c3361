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

ParallelPacker::ParallelPacker(const std::vector<PackInput>& inputs, std::uint32_t flags, unsigned jobs)
    : inputs_(inputs), flags_(flags), results_(inputs.size()) {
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
    std::optional<TPackedEntry> packed;
    if (auto source = TFileStream::open(inputs_[k].path, TFileStream::Mode::kRead)) {
      packed = packEntry(*source, flags_, noProgress);
    }
    {
      std::lock_guard lock(mutex_);
      results_[k] = std::move(packed);
    }
    ready_.notify_all();
  }
}

}  // namespace orvel
