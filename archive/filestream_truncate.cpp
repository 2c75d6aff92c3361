// TFileStream::truncate in a unit of its own: only the archive's writing side
// cuts files, and a program that only reads (setup.exe) then does not carry
// the C library's file-cutting code (on Windows, MinGW's stand-in for
// _chsize_s, which the linker keeps whole once it is pulled in).
#include "archive/filestream.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool cutFile(std::FILE* f, std::int64_t length) {
#ifdef _WIN32
  return _chsize_s(_fileno(f), length) == 0;
#else
  return ftruncate(fileno(f), static_cast<off_t>(length)) == 0;
#endif
}

}  // namespace

bool TFileStream::truncate(std::int64_t length) {
  if (!settle() || (faults_ && faults_->truncateRefused())) return false;
  std::fflush(file_);
  return cutFile(file_, length);
}
