// What the fuzz targets share: a private working folder, and a way to go on
// after a fault that the codec formats make fatal.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <system_error>

// The error service's report, turned into an exception so the harness can
// go on with the next input.
struct CodecFault {};
inline void throwCodecFault(const char*, const char*) { throw CodecFault{}; }

// Moves into a fresh folder below /tmp whose "error.lst" goes to /dev/null,
// so the error service's log leaves nothing behind. Stays where it is when
// no folder can be made.
inline void enterScratchFolder() {
  char pattern[] = "/tmp/orvel-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  std::filesystem::current_path(pattern);
  std::error_code ignored;
  std::filesystem::create_symlink("/dev/null", "error.lst", ignored);
}
