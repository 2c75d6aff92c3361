// orvel test ARCHIVE
//
// Reads every entry and checks its CRC-32. Each damaged entry is reported on
// its own line; the exit status is 1 when there was any.
#include <cstdio>
#include <string>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

struct TestOptions {
  std::string archive;
  bool quiet = false;
};

ExitStatus runTest(const TestOptions& o) {
  ExitStatus status = kExitOk;
  auto archive = orvel::openArchive("test", o.archive, orvel::Access::kRead, status);
  if (!archive) return status;
  std::uint64_t total = 0;
  for (TResEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry()) total += e->size;
  orvel::ProgressBar bar("testing " + o.archive, total, o.quiet);
  archive->SetProgressCallback(orvel::ProgressBar::tick);
  for (TResEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry()) {
    archive->error = false;
    TDiscardSink checked;  // only the size and CRC check counts
    if (!archive->ReadEntryTo(*e, checked))
      status = orvel::diagnose("test", o.archive, e->name + ": " + orvel::damagedEntryText(*archive),
                               kExitDamaged);
    bar.advance(e->size);
  }
  if (status != kExitOk) return status;
  if (!o.quiet) std::printf("%s: %d %s intact\n", o.archive.c_str(), archive->Count(),
                            archive->Count() == 1 ? "entry" : "entries");
  return kExitOk;
}

void setupTest(CLI::App& app) {
  auto options = std::make_shared<TestOptions>();
  CLI::App* cmd = app.add_subcommand("test", "Read every entry of an archive and check its CRC");
  cmd->add_option("ARCHIVE", options->archive, "Archive file (or a file with an archive behind it)")
      ->required();
  cmd->add_flag("-q,--quiet", options->quiet, "Report damaged entries only");
  cmd->callback([options] { commandExitStatus() = runTest(*options); });
}

const OrvelCommand registerTest(setupTest);

}  // namespace
