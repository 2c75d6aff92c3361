/*
 * Creates a uniquely named empty file with mkstemp and records its path in one of eight fixed
 * slots. A signal handler, installed on first use, reads those slots on SIGINT, SIGTERM or SIGHUP,
 * unlinks each recorded file, then lets the signal end the process. The destructor unlinks the
 * file unless CommitTo renamed it first; both paths clear the slot.
 */
#include "tools/orvel/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvel {
namespace {

// Paths the signal handler removes; a fixed table, since a handler may not
// allocate.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char pending[kSlots][kPathMax];
// A path is copied into its row before the flag is set, so the handler reads only complete paths.
volatile std::sig_atomic_t used[kSlots];

void RemovePendingAndDie(int signal) {
  for (int k = 0; k < kSlots; ++k) {
    if (used[k]) ::unlink(pending[k]);
  }
  static const char kMessage[] = "orvel: interrupted; the unfinished output was removed\n";
  if (::write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // nothing more can be said
  }
  std::signal(signal, SIG_DFL);
  // Restoring the default action and raising again ends the process by the same signal.
  std::raise(signal);
}

void InstallHandlerOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, RemovePendingAndDie);
}

}  // namespace

TempFile::TempFile(const std::string& folder) {
  InstallHandlerOnce();
  std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.orvel-build-XXXXXX";
  // The pattern plus its terminator must fit one row of pending.
  if (pattern.size() >= kPathMax) return;
  for (int k = 0; k < kSlots; ++k) {
    if (!used[k]) {
      slot_ = k;
      break;
    }
  }
  // With all slots taken, no file is made and Ok() stays false.
  if (slot_ < 0) return;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    slot_ = -1;
    return;
  }
  ::close(fd);
  path_ = name.data();
  std::memcpy(pending[slot_], path_.c_str(), path_.size() + 1);
  used[slot_] = 1;
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  used[slot_] = 0;
}

bool TempFile::CommitTo(const std::string& target) {
  // umask can only be read by setting it, so the old mask goes straight back; a mask of 022 gives
  // mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(path_.c_str(), 0666 & ~mask);
  if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
  used[slot_] = 0;
  path_.clear();
  return true;
}

}  // namespace orvel
