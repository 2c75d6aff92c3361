/*
 * Holds the archive verbs' shared helpers. openArchive checks the path with the filesystem and a
 * stdio open before building the TResFile it returns, so each way a file can fail gets its own
 * diagnostic and exit status. Entry names become folder-relative paths, and stored sizes are
 * summed once per distinct run of bytes. One ProgressBar at a time is kept in a file-level pointer
 * and installed as the diagnostic prelude, so a diagnostic first erases a drawn bar; the static
 * tick lets code with no reference to the bar refresh it.
 */
#include "tools/orvel/archive_common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>


namespace orvel {

namespace {

// Points at the most recently constructed bar. Only that same bar's destructor resets it, so once
// a later bar ends, no bar is registered until another is built.
ProgressBar* runningBar = nullptr;

// A diagnostic goes on a line of its own, not behind a drawn bar.
void clearBarLine() {
  if (runningBar != nullptr) runningBar->clear();
}

}  // namespace

std::unique_ptr<TResFile> openArchive(const char* verb, const std::string& path, Access access,
                                      ExitStatus& status) {
  // With an error_code, a failed status query returns false instead of throwing, so a path that
  // cannot be examined counts as missing.
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (!exists && access != Access::kCreate) {
    status = diagnose(verb, path, "no such file", kExitUsageOrIo);
    return nullptr;
  }
  if (std::filesystem::is_directory(path, ec)) {
    status = diagnose(verb, path, "is a folder, not an archive", kExitUsageOrIo);
    return nullptr;
  }
  const bool writable = access != Access::kRead;
  // The probe asks for the same access the archive will need, so a permission failure is reported
  // with errno's text. A missing file under kCreate skips the probe.
  std::FILE* probe = exists ? std::fopen(path.c_str(), writable ? "r+b" : "rb") : nullptr;
  if (exists && probe == nullptr) {
    status = diagnose(verb, path, std::string("cannot open: ") + std::strerror(errno), kExitUsageOrIo);
    return nullptr;
  }
  if (probe != nullptr) std::fclose(probe);
  if (access == Access::kModify) {
    // Only an archive is modified; a writable open would start a new one.
    TResFile existing(path, false);
    if (existing.error) {
      status = diagnose(verb, path, "holds no readable archive", kExitDamaged);
      return nullptr;
    }
  }
  auto archive = std::make_unique<TResFile>(path, writable);
  if (!archive->error) return archive;
  // Once the real open fails, the cause is picked in order: a new file could not be created; an
  // existing file that opens read-only but not writable is taken as signed; otherwise the
  // directory is damaged (writable) or unreadable (read).
  if (!exists) {
    status = diagnose(verb, path, std::string("cannot create: ") + std::strerror(errno), kExitUsageOrIo);
  } else if (writable && !TResFile(path, false).error) {
    // Readable but not writable: a signed setup, whose signature follows
    // the archive.
    status = diagnose(verb, path, "is signed, so its payload cannot change (build it again, then sign it)",
                      kExitDamaged);
  } else {
    status = diagnose(verb, path, writable ? "the archive's directory is damaged" : "holds no readable archive",
                      kExitDamaged);
  }
  return nullptr;
}

std::string damagedEntryText(const TResFile& archive) {
  // Falls back to a fixed word when the archive recorded no fault text, giving "damaged
  // (unreadable)".
  return "damaged (" + (archive.Fault().empty() ? std::string("unreadable") : archive.Fault()) + ")";
}

std::string safeRelativePath(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
  // k runs one past the end so the last component is flushed as if a separator followed. Empty and
  // "." components are dropped, so "a//./b" becomes "a/b", while any ".." rejects the whole name:
  // "a/../b" gives empty.
  for (std::size_t k = 0; k <= name.size(); ++k) {
    if (k == name.size() || name[k] == '/' || name[k] == '\\') {
      if (part == "..") return {};
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += name[k];
    }
  }
  // A name that ends in a separator (or is only dots) names no file.
  if (parts.empty() || name.back() == '/' || name.back() == '\\') return {};
  std::string path;
  // Rejoins with "/" whatever separator the name used, so "dir\file" gives "dir/file".
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return path;
}

bool sourceDateEpoch(std::optional<std::uint32_t>& time) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  // Unset or empty leaves time untouched and still succeeds.
  if (value == nullptr || *value == '\0') return true;
  char* end = nullptr;
  unsigned long long v = std::strtoull(value, &end, 10);
  // The whole string must be digits that fit in 32 bits: "1700000000" passes, while "12abc" and
  // "4294967296" fail.
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  time = static_cast<std::uint32_t>(v);
  return true;
}

const char* methodName(std::uint32_t flags) {
  // RES_BLOCKSORT only matters together with RES_COMPRESSED.
  if (!(flags & RES_COMPRESSED)) return "store";
  return (flags & RES_BLOCKSORT) ? "bs" : "lz";
}

StoredBytes storedBytes(TResFile& archive) {
  StoredBytes stored;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;  // offset, packed size
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    // Records with the same offset and packed size are counted once. For example, three records at
    // offset 100 with 50 packed bytes give packed 50 and shared 2. A repeated record with 0 packed
    // bytes adds to neither.
    if (seen.insert({e->offset, e->packedSize}).second) {
      stored.packed += e->packedSize;
    } else if (e->packedSize > 0) {
      ++stored.shared;
    }
  }
  return stored;
}

std::string sharingText(std::size_t shared) {
  if (shared == 0) return {};
  return " (" + std::to_string(shared) + " sharing another entry's stored bytes)";
}

ProgressBar::ProgressBar(std::string label, std::uint64_t total, bool quiet)
    : label_(std::move(label)),
      total_(total),
      enabled_(!quiet && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {
  // Registering installs clearBarLine as the diagnostic prelude, so a message printed while this
  // bar is shown starts on a clean line.
  runningBar = this;
  setDiagnosticPrelude(clearBarLine);
}

ProgressBar::~ProgressBar() {
  // Only the registered bar unhooks the prelude; a bar already superseded by a later one leaves
  // the newer registration alone.
  if (runningBar == this) {
    runningBar = nullptr;
    setDiagnosticPrelude(nullptr);
  }
  clear();
}

void ProgressBar::clear() {
  if (!drawn_) return;
  // "\r" returns to column 0 and ESC[K erases to the end of the line.
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::advance(std::uint64_t amount) {
  done_ += amount;
  refresh();
}

void ProgressBar::refresh() {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // Nothing is drawn in the first second, then at most once per 100 ms. The throttle applies only
  // while a bar is on screen, so after clear() the next refresh redraws at once.
  if (now - start_ < std::chrono::seconds(1)) return;
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

void ProgressBar::tick() {
  if (runningBar != nullptr) runningBar->refresh();
}

namespace {

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

void ProgressBar::draw() {
  constexpr int kWidth = 30;
  // The fraction is capped at 1 and is 0 for an empty total. For example, 45 MB done of 100 MB
  // fills int(0.45*30)=13 of 30 cells.
  const double fraction = total_ == 0 ? 0.0 : std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double speed = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
  std::string left = "--:--";
  // The remaining time stays "--:--" without a speed, or when done exceeds total. For example, 60
  // MB left at 2 MB/s gives 30 s, printed "0:30".
  if (speed > 0 && total_ >= done_) {
    const auto rest = static_cast<long>(static_cast<double>(total_ - done_) / speed);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", rest / 60, rest % 60);
    left = text;
  }
  // The trailing ESC[K erases what a longer previous line left behind.
  std::fprintf(stderr, "\r[%s] %3d%% %s of %s, %s/s, %s left, %s\033[K", bar.c_str(),
               static_cast<int>(fraction * 100), Megabytes(static_cast<double>(done_)).c_str(),
               Megabytes(static_cast<double>(total_)).c_str(), Megabytes(speed).c_str(), left.c_str(),
               label_.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace orvel
