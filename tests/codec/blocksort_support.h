// Helpers shared by the block-sorting codec's tests: whole-buffer compress and
// decode, reference files, streams made of hand-picked blocks, and a check
// that a call ends in a fatal codec fault.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "codec/blocksort.h"
#include "codec/blocksort_block.h"
#include "codec/blocksort_coder.h"
#include "codec/blocksort_sort.h"
#include "runtime/error.h"

namespace bstest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes readVector(const std::string& name) {
  std::ifstream in(std::filesystem::path(ORVEL_TEST_DATA_DIR) / "codec" / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes compress(const Bytes& input) {
  Bytes out;
  TMemorySource source(input.data(), input.size());
  TVectorSink sink(out);
  EXPECT_EQ(blockSortCompress(source, sink, noProgress), nullptr);
  return out;
}

struct Decoded {
  DecodeResult result;
  Bytes bytes;  // the first result.written bytes of the buffer
};

inline Decoded decode(const Bytes& stream, std::size_t capacity) {
  Decoded d;
  Bytes buffer(capacity);
  TMemorySource source(stream.data(), stream.size());
  d.result = blockSortUncompress(source, buffer.data(), buffer.size(), noProgress);
  d.bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(d.result.written));
  return d;
}

// One block of a hand-made stream: the bytes the decoder should restore
// (before expansion), whether it is the last, and optionally a wrong origin.
struct CraftedBlock {
  Bytes restored;
  bool last = false;
  std::optional<std::int32_t> origin;
};

// Writes a stream whose blocks hold exactly the given contents, bypassing
// the pre-pass; lets tests reach decoder paths no compressor output takes.
inline Bytes craftStream(const std::vector<CraftedBlock>& blocks, const char* header = "ResJ") {
  Bytes out;
  TVectorSink sink(out);
  blocksort::BitWriter writer(sink);
  for (int i = 0; i < 4; ++i) writer.putBits8(static_cast<std::uint8_t>(header[i]));
  blocksort::SymbolEncoder encoder(writer);
  for (const CraftedBlock& block : blocks) {
    Bytes content = block.restored;
    blocksort::spotBlock(content, blocksort::SpotMode::compress);
    blocksort::SortStorage storage;
    std::int32_t origin = 0;
    if (content.empty()) {
      storage.load(content);
      storage.reserveIndex();
    } else {
      origin = blocksort::doReversibleTransformation(content, storage);
    }
    blocksort::sendBlock(encoder, storage, block.origin.value_or(origin), block.last);
  }
  encoder.finish();
  writer.close();
  return out;
}

// Death tests write the error service's log into the temporary folder and
// show the report on standard error.
inline void prepareFatalChild() {
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  setRuntimeErrorPresenter(presentRuntimeErrorOnStderr);
}

}  // namespace bstest

#define EXPECT_CODEC_FAULT(statement, message)                                       \
  EXPECT_EXIT(                                                                       \
      {                                                                              \
        bstest::prepareFatalChild();                                                 \
        statement;                                                                   \
      },                                                                             \
      testing::ExitedWithCode(1), message)
