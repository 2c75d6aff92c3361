// Planted faults of the file system (TFileStream::plantFaults), for tests of
// what callers do when the disk fills up, a file is cut under its reader or a
// cut is refused. A unit of its own: only a program that plants faults links
// it, so the setup program carries none of it.
#include <algorithm>

#include "archive/filestream.h"

namespace {

TFileStream::FaultPlan plan = nullptr;

class Faulty final : public TFileStream::FaultyFile {
 public:
  explicit Faulty(const TFileStream::Faults& faults) : faults_(faults) {}

  std::size_t read(std::FILE* file, std::uint8_t* out, std::size_t count) override {
    if (shortReadDue_) {  // the cut seen by the call after the one it shortened
      shortReadDue_ = false;
      return 0;
    }
    if (faults_.readAfter >= 0 && read_ + static_cast<std::int64_t>(count) > faults_.readAfter) {
      count = static_cast<std::size_t>(std::max<std::int64_t>(0, faults_.readAfter - read_));
      faults_.readAfter = -1;
      shortReadDue_ = count > 0;
      // No zero-length read reaches the C library: some leave the file in a
      // state in which the next read fails.
      if (count == 0) return 0;
    }
    const std::size_t n = std::fread(out, 1, count, file);
    read_ += static_cast<std::int64_t>(n);
    return n;
  }

  std::size_t write(std::FILE* file, const std::uint8_t* data, std::size_t count) override {
    std::size_t allowed = count;
    if (faults_.writeAfter >= 0 && faults_.failedWrites > 0 &&
        written_ + static_cast<std::int64_t>(count) > faults_.writeAfter) {
      allowed = static_cast<std::size_t>(std::max<std::int64_t>(0, faults_.writeAfter - written_));
      faults_.writeAfter = written_ + static_cast<std::int64_t>(allowed);
      --faults_.failedWrites;
    }
    // Less than count tells the stream that the transfer failed.
    const std::size_t n = allowed > 0 ? std::fwrite(data, 1, allowed, file) : 0;
    written_ += static_cast<std::int64_t>(n);
    return n;
  }

  bool truncateRefused() override {
    if (faults_.failedTruncates <= 0) return false;
    --faults_.failedTruncates;
    return true;
  }

 private:
  TFileStream::Faults faults_;
  bool shortReadDue_ = false;
  std::int64_t read_ = 0;
  std::int64_t written_ = 0;
};

TFileStream::FaultyFile* makeFaulty(const std::string& path, TFileStream::Mode mode) {
  return plan != nullptr ? new Faulty(plan(path, mode)) : nullptr;
}

}  // namespace

void TFileStream::plantFaults(FaultPlan newPlan) {
  plan = newPlan;
  faultMaker_ = newPlan != nullptr ? makeFaulty : nullptr;
}
