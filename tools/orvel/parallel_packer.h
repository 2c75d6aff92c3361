// Packs files on several threads and hands them out in their given order,
// so that what is appended comes out byte for byte the same whatever the
// number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/resfile.h"

namespace orvel {

struct PackInput {
  std::string path;
  std::string entryName;
  std::uint32_t time = 0;
  std::uint64_t size = 0;
};

// Packs inputs on worker threads; take(k) hands out entry k once it is
// ready. A worker starts the next file when it is the one the taker needs,
// when no other file is ahead, or while the files ahead stay within
// a bounded number of bytes.
//
// With kStoreUnlessSmaller, a file whose packed form is not smaller than the
// file itself is stored as it is instead (flags without ADD_COMPRESS): its
// bytes read back the same and take less room. The choice depends on the
// file alone, so the output stays the same whatever the number of jobs.
class ParallelPacker {
 public:
  enum class Fallback { kNone, kStoreUnlessSmaller };
  ParallelPacker(const std::vector<PackInput>& inputs, std::uint32_t flags, unsigned jobs,
                 Fallback fallback = Fallback::kNone);
  ~ParallelPacker();
  ParallelPacker(const ParallelPacker&) = delete;
  ParallelPacker& operator=(const ParallelPacker&) = delete;

  // Empty when the file could not be read. Keeps the running progress bar
  // moving while it waits.
  std::optional<TPackedEntry> take(std::size_t k);

 private:
  bool mayStart(const PackInput& in) const;
  void work();

  std::optional<TPackedEntry> pack(const PackInput& in) const;

  const std::vector<PackInput>& inputs_;
  std::uint32_t flags_;
  Fallback fallback_;
  std::vector<std::optional<std::optional<TPackedEntry>>> results_;
  std::size_t next_ = 0;         // the next file to start
  std::size_t head_ = 0;         // the next file to take
  std::uint64_t inFlight_ = 0;  // input bytes of the files started and not yet taken
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
};

}  // namespace orvel
