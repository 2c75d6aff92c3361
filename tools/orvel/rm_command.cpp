// orvel rm ARCHIVE NAME...
//
// Removes the named entries and writes the directory. Their bytes stay in
// the file as gaps until `orvel compact`. Nothing is removed when one of the
// names is not in the archive.
#include <string>
#include <vector>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

struct RmOptions {
  std::string archive;
  std::vector<std::string> names;
};

ExitStatus runRm(const RmOptions& o) {
  ExitStatus status = kExitOk;
  auto archive = orvel::openArchive("rm", o.archive, orvel::Access::kModify, status);
  if (!archive) return status;
  for (const std::string& name : o.names) {
    if (archive->FindEntry(name) == nullptr)
      status = orvel::diagnose("rm", o.archive, name + ": no such entry", kExitUsageOrIo);
  }
  if (status != kExitOk) return status;
  for (const std::string& name : o.names) archive->RemoveEntry(name);
  archive->Flush();
  if (archive->error) return orvel::diagnose("rm", o.archive, "cannot write the directory", kExitUsageOrIo);
  return kExitOk;
}

void setupRm(CLI::App& app) {
  auto options = std::make_shared<RmOptions>();
  CLI::App* cmd = app.add_subcommand("rm", "Remove entries from an archive (their bytes stay until compact)");
  cmd->add_option("ARCHIVE", options->archive, "Archive file")->required();
  cmd->add_option("NAME", options->names, "Entries to remove")->required();
  cmd->callback([options] { commandExitStatus() = runRm(*options); });
}

const OrvelCommand registerRm(setupRm);

}  // namespace
