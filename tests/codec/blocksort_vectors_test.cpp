// Every reference stream: compressing its input gives exactly its bytes, and
// decoding it gives back the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codec/blocksort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Reference files live in the codec folder under ORVEL_TEST_DATA_DIR, which the build must define;
// each name listed in INDEX.tsv has an input NAME.bin and a stream NAME.bs.
const std::filesystem::path kVectors = std::filesystem::path(ORVEL_TEST_DATA_DIR) / "codec";

// A file that cannot be opened yields an empty vector, not an error, so a missing .bs file is
// caught by the non-empty check in the test below.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the first whitespace-separated field of each line, skipping blank lines and lines starting
// with '#'; a missing index yields no names and so no parameterized cases.
std::vector<std::string> vectorNames() {
  std::vector<std::string> names;
  std::ifstream index(kVectors / "INDEX.tsv");
  std::string line;
  while (std::getline(index, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    names.push_back(name);
  }
  return names;
}

Bytes compress(const Bytes& input) {
  Bytes out;
  TMemorySource source(input.data(), input.size());
  TVectorSink sink(out);
  // A null return from blockSortCompress counts as success; any other value fails the check, but
  // the bytes written so far are still returned for comparison.
  EXPECT_EQ(blockSortCompress(source, sink, noProgress), nullptr);
  return out;
}

class BlockSortVector : public testing::TestWithParam<std::string> {};

TEST_P(BlockSortVector, CompressesToTheReferenceStreamAndBack) {
  const Bytes input = readFile(kVectors / (GetParam() + ".bin"));
  const Bytes stream = readFile(kVectors / (GetParam() + ".bs"));
  ASSERT_FALSE(stream.empty());
  EXPECT_TRUE(compress(input) == stream) << "stream differs from the reference";

  // One byte of room beyond the input, so a decoder that produces too much shows up as a wrong
  // written count rather than stopping exactly at the input's size.
  Bytes decoded(input.size() + 1);
  TMemorySource source(stream.data(), stream.size());
  DecodeResult result = blockSortUncompress(source, decoded.data(), decoded.size(), noProgress);
  EXPECT_TRUE(result.ok());
  ASSERT_EQ(result.written, input.size());
  decoded.resize(result.written);
  EXPECT_TRUE(decoded == input);
  EXPECT_EQ(source.position(), stream.size()) << "decoder must consume exactly the stream";
}

// The name generator turns '-' into '_', since gtest parameter names may hold only letters, digits
// and underscores: "foo-bar" becomes "foo_bar".
INSTANTIATE_TEST_SUITE_P(Reference, BlockSortVector, testing::ValuesIn(vectorNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Without this floor, an empty or missing index would run zero cases and pass.
TEST(BlockSortVectors, IndexListsTheReferenceSet) { EXPECT_GE(vectorNames().size(), 20U); }

}  // namespace
