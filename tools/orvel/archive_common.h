// Shared by the archive verbs (add, list, extract, test, rm, compact):
// opening an archive with a one-line diagnostic, entry-name safety, and the
// terminal progress bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/resfile.h"
#include "tools/orvel/diagnostic.h"

namespace orvel {

enum class Access {
  kRead,    // an existing archive, read-only
  kModify,  // an existing archive, for writing
  kCreate,  // for writing; a missing file is created, a file without an
            // archive gets one behind its bytes
};

// Opens path as an archive. On failure prints why and stores the exit
// status: kExitUsageOrIo when the file cannot be opened at all, kExitDamaged when
// it holds no readable archive (or a damaged one).
std::unique_ptr<TResFile> openArchive(const char* verb, const std::string& path, Access access,
                                      ExitStatus& status);

// "damaged (REASON)" for an entry the archive could not read intact.
std::string damagedEntryText(const TResFile& archive);

// Where an entry goes below the destination folder: "/" and "\" both
// separate folders. Empty when the name would leave the folder (an absolute
// path, a drive letter, a ".." component) or has no file name.
std::string safeRelativePath(std::string_view name);

// SOURCE_DATE_EPOCH, when set, pins every time stamp (reproducible builds):
// stores it in time. False when it is set but not a number of seconds.
bool sourceDateEpoch(std::optional<std::uint32_t>& time);

// "store", "lz" or "bs" for an entry's flags.
const char* methodName(std::uint32_t flags);

// What the directory's records take in the data area: each run of stored
// bytes once, however many records name it, and how many records name
// stored bytes that a record before them (in name order) names already.
struct StoredBytes {
  std::uint64_t packed = 0;
  std::size_t shared = 0;
};
StoredBytes storedBytes(TResFile& archive);

// " (N sharing another entry's stored bytes)", or empty when N is 0.
std::string sharingText(std::size_t shared);

// A one-line bar on standard error, drawn only when standard error is a
// terminal, not quiet, and the work has taken longer than a second.
class ProgressBar {
 public:
  ProgressBar(std::string label, std::uint64_t total, bool quiet);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void advance(std::uint64_t amount);
  // Redraws if due; safe as a codec progress callback through current().
  void refresh();
  // Takes a drawn bar off its line; the next refresh draws it again.
  void clear();
  static void tick();  // refreshes the bar of the running verb, if any

 private:
  void draw();
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace orvel
