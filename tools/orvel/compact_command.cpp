// orvel compact ARCHIVE
//
// Rewrites the archive's data area without gaps, entries in name order, and
// cuts the file behind the new trailer. Host bytes in front of the archive
// stay as they are.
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
  if (archive->error)
    return orvel::diagnose("compact", o.archive,
                           "compaction failed (short data, no temporary file, or a write error)", kExitUsage);
  return kExitOk;
}

void setupCompact(CLI::App& app) {
  auto options = std::make_shared<CompactOptions>();
  CLI::App* cmd = app.add_subcommand("compact", "Remove the gaps left by replaced and removed entries");
  cmd->add_option("ARCHIVE", options->archive, "Archive file")->required();
  cmd->callback([options] { commandExitStatus() = runCompact(*options); });
}

const OrvelCommand registerCompact(setupCompact);

}  // namespace
