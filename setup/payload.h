// Reading the setup's own entries from the payload archive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class TResFile;

namespace orvel::setup {

struct EntryBytes {
  std::unique_ptr<std::uint8_t[]> data;  // size bytes and a terminating zero
  std::uint32_t size = 0;
  bool verified = false;  // the bytes decoded to the recorded size and CRC
};

// The entry's bytes, read with the CRC check, or nothing when the archive has
// no such entry. Unlike a bare ReadEntry it never falls back to a file of the
// same name in the current folder: a setup takes its entries from its payload
// only.
std::optional<EntryBytes> ReadPayloadEntry(TResFile& archive, std::string_view name);

}  // namespace orvel::setup
