// Rewrites the size recorded for one entry in the directory of an archive
// file (version 5, as the archive writes it), leaving its stored bytes and
// every other record as they are: the damage a flipped bit in a directory
// field does, for tests of what readers do with sizes their bytes cannot
// give.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/blocksort.h"

namespace testsupport {

// False when the file holds no version 5 archive or no such entry.
inline bool SetRecordedSize(const std::filesystem::path& path, const std::string& entry,
                            std::uint32_t size) {
  std::vector<std::uint8_t> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto get32 = [&file](std::size_t at) {
    return std::uint32_t{file[at]} | (std::uint32_t{file[at + 1]} << 8) |
           (std::uint32_t{file[at + 2]} << 16) | (std::uint32_t{file[at + 3]} << 24);
  };
  auto put32 = [](std::vector<std::uint8_t>& to, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) to.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  if (file.size() < 28) return false;
  const std::size_t trailer = file.size() - 16;
  const auto directoryOffset = static_cast<std::int32_t>(get32(trailer + 8));
  const auto start = static_cast<std::int64_t>(file.size()) + directoryOffset;
  if (get32(trailer) != 0x56425273 || start < 0 || start + 12 > static_cast<std::int64_t>(trailer))
    return false;
  const auto at = static_cast<std::size_t>(start);
  if (std::memcmp(file.data() + at, "ix50", 4) != 0) return false;
  const std::uint32_t rawSize = get32(at + 4);
  const std::uint32_t count = get32(at + 8);
  std::vector<std::uint8_t> raw(rawSize + 1);
  TMemorySource packed(file.data() + at + 12, trailer - at - 12);
  if (blockSortUncompress(packed, raw.data(), raw.size(), noProgress).written != rawSize) return false;
  raw.resize(rawSize);
  bool found = false;
  for (std::size_t p = 0, k = 0; k < count && p + 2 <= raw.size(); ++k) {
    const std::size_t n = raw[p] | (raw[p + 1] << 8);
    if (p + 2 + n + 24 > raw.size()) return false;
    if (std::string(reinterpret_cast<const char*>(raw.data() + p + 2), n) == entry) {
      for (int b = 0; b < 4; ++b) raw[p + 2 + n + 8 + b] = static_cast<std::uint8_t>(size >> (8 * b));
      found = true;
    }
    p += 2 + n + 24;
  }
  if (!found) return false;
  std::vector<std::uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), {'i', 'x', '5', '0'});
  put32(out, rawSize);
  put32(out, count);
  TMemorySource source(raw.data(), raw.size());
  TVectorSink sink(out);
  if (blockSortCompress(source, sink, noProgress) != nullptr) return false;
  const std::size_t end = out.size();
  put32(out, 0x56425273);
  put32(out, get32(trailer + 4));
  put32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(at) - static_cast<std::int64_t>(end) - 16));
  put32(out, get32(trailer + 12));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return true;
}

}  // namespace testsupport
