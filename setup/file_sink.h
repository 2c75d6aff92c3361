// The decoded bytes of an entry, going to the file being installed as they
// come, so that a file of any size is installed in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/stream.h"
#include "platform/platform.h"

namespace orvel::setup {

class FileSink final : public TByteSink {
 public:
  explicit FileSink(platform::OutputFile& file) : file_(file) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Once a write failed the file takes no more (its own contract), and the
  // failed state tells the decoder to stop.
  void write(const std::uint8_t* buffer, std::size_t count) override {
    failed_ = failed_ || !file_.Write({buffer, count});
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }

 private:
  platform::OutputFile& file_;
  bool failed_ = false;
};

}  // namespace orvel::setup
