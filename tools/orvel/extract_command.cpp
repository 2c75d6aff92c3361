// orvel extract ARCHIVE [NAME...] [-C DIR]
//
// Writes the named entries (all when none are named) below DIR. "/" and "\"
// in a name make sub-folders. A name that would leave DIR (an absolute path,
// a drive letter, a ".." component) is refused with a message and the rest
// is extracted; so is an entry whose data is damaged (nothing is written for
// it, and its reason is named). Exit kExitDamaged when an entry was refused
// or damaged, kExitUsageOrIo for a name that is not in the archive or a file that
// cannot be written.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"
#include "tools/orvel/temp_file.h"

namespace {

namespace fs = std::filesystem;

struct ExtractOptions {
  std::string archive;
  std::vector<std::string> names;
  std::string directory = ".";
  bool quiet = false;
};

// Extracts one entry; returns the exit status it earns. The bytes go to a
// temporary file in the destination folder as they are decoded, in bounded
// memory, and replace the target only once the entry proved intact.
ExitStatus extractOne(TResFile& archive, const ExtractOptions& o, const TResEntry& entry) {
  const std::string relative = orvel::safeRelativePath(entry.name);
  if (relative.empty())
    return orvel::diagnose("extract", o.archive,
                           "refusing entry \"" + entry.name + "\": its name leaves the destination folder",
                           kExitDamaged);
  const fs::path target = fs::path(o.directory) / relative;
  std::error_code ec;
  fs::create_directories(o.directory, ec);
  orvel::TempFile temp(o.directory);
  std::unique_ptr<TFileStream> out =
      temp.Ok() ? TFileStream::open(temp.Path(), TFileStream::Mode::kReadWrite) : nullptr;
  if (!out) return orvel::diagnose("extract", target.string(), "cannot write", kExitUsageOrIo);
  archive.error = false;
  const bool intact = archive.ReadEntryTo(entry, *out);
  out->flush();
  const bool written = !out->failed();
  out.reset();
  if (!intact && archive.Fault() != kFaultDestination)
    return orvel::diagnose("extract", o.archive,
                           entry.name + ": " + orvel::damagedEntryText(archive) + ", not written",
                           kExitDamaged);
  fs::create_directories(target.parent_path(), ec);
  if (!intact || !written || !temp.CommitTo(target.string()))
    return orvel::diagnose("extract", target.string(), "cannot write", kExitUsageOrIo);
  return kExitOk;
}

ExitStatus runExtract(const ExtractOptions& o) {
  ExitStatus status = kExitOk;
  auto archive = orvel::openArchive("extract", o.archive, orvel::Access::kRead, status);
  if (!archive) return status;
  std::vector<const TResEntry*> entries;
  if (o.names.empty()) {
    for (TResEntry* e = archive->FirstEntry(); e != nullptr; e = archive->NextEntry()) entries.push_back(e);
  } else {
    for (const std::string& name : o.names) {
      if (const TResEntry* e = archive->FindEntry(name)) {
        entries.push_back(e);
      } else {
        status = orvel::worse(status, orvel::diagnose("extract", o.archive, name + ": no such entry", kExitUsageOrIo));
      }
    }
  }
  std::uint64_t total = 0;
  for (const TResEntry* e : entries) total += e->size;
  orvel::ProgressBar bar("extracting " + o.archive, total, o.quiet);
  archive->SetProgressCallback(orvel::ProgressBar::tick);
  for (const TResEntry* e : entries) {
    status = orvel::worse(status, extractOne(*archive, o, *e));
    bar.advance(e->size);
  }
  return status;
}

void setupExtract(CLI::App& app) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* cmd = app.add_subcommand("extract", "Write entries of an archive to files");
  cmd->add_option("ARCHIVE", options->archive, "Archive file (or a file with an archive behind it)")
      ->required();
  cmd->add_option("NAME", options->names, "Entries to extract (default: all)");
  cmd->add_option("-C,--directory", options->directory, "Destination folder")->capture_default_str();
  cmd->add_flag("-q,--quiet", options->quiet, "No progress bar");
  cmd->callback([options] { commandExitStatus() = runExtract(*options); });
}

const OrvelCommand registerExtract(setupExtract);

}  // namespace
