// orvel compact ARCHIVE
//
// Rewrites the archive's data area without gaps, entries in name order, and
// cuts the file behind the new trailer. Each entry gets its own copy of its
// stored bytes, also where a built setup stored equal files once, so such
// an archive can grow. Host bytes in front of the archive
// stay as they are. A compaction that fails leaves the archive as it was and
// says so; should even that fail, it names the file that keeps the former
// bytes.
#include <string>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

struct CompactOptions {
  std::string archive;
};

ExitStatus runCompact(const CompactOptions& o) {
  ExitStatus status = kExitOk;
  auto archive = orvel::openArchive("compact", o.archive, orvel::Access::kModify, status);
  if (!archive) return status;
  archive->Compact();
  if (!archive->error) return kExitOk;
  // The files around the work failed: the temporary file, a refused write,
  // or a file cut while it was being read.
  const std::string what = "compaction failed (" + archive->Fault() + "); ";
  if (archive->Backup().empty())
    return orvel::diagnose("compact", o.archive, what + "the archive is unchanged", kExitUsageOrIo);
  return orvel::diagnose("compact", o.archive,
                         what + "the archive could not be restored: its bytes from the payload start "
                                "on are kept in " + archive->Backup(),
                         kExitUsageOrIo);
}

void setupCompact(CLI::App& app) {
  auto options = std::make_shared<CompactOptions>();
  CLI::App* cmd = app.add_subcommand("compact", "Remove the gaps left by replaced and removed entries");
  cmd->add_option("ARCHIVE", options->archive, "Archive file")->required();
  cmd->callback([options] { commandExitStatus() = runCompact(*options); });
}

const OrvelCommand registerCompact(setupCompact);

}  // namespace
