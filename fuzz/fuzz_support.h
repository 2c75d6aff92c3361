// What the fuzz targets share: a private working folder, and the rule that
// no input may reach the error service.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// Damaged input is reported through results; a report of the error service
// means a broken invariant, which is a finding.
inline void abortOnReport(const char* caption, const char* text) {
  std::fprintf(stderr, "%s\n%s\n", caption, text);
  std::abort();
}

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
