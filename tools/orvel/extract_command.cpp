// orvel extract ARCHIVE [NAME...] [-C DIR]
//
// Writes the named entries (all when none are named) below DIR. "/" and "\"
// in a name make sub-folders. A name that would leave DIR (an absolute path,
// a drive letter, a ".." component) is refused with a message and the rest
// is extracted; so is an entry whose data is damaged (nothing is written for
// it, and its reason is named). Exit kExitDamaged when an entry was refused
// or damaged, kExitUsageOrIo for a name that is not in the archive or a file that
// cannot be written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

namespace fs = std::filesystem;

struct ExtractOptions {
  std::string archive;
  std::vector<std::string> names;
  std::string directory = ".";
  bool quiet = false;
};

bool writeWhole(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// Extracts one entry; returns the exit status it earns.
ExitStatus extractOne(TResFile& archive, const ExtractOptions& o, const TResEntry& entry) {
  const std::string relative = orvel::safeRelativePath(entry.name);
  if (relative.empty())
    return orvel::diagnose("extract", o.archive,
                           "refusing entry \"" + entry.name + "\": its name leaves the destination folder",
                           kExitDamaged);
  archive.error = false;
  std::uint32_t size = 0;
  auto bytes = archive.ReadEntry(entry.name, true, &size);
  if (!bytes || archive.error)
    return orvel::diagnose("extract", o.archive,
                           entry.name + ": " + orvel::damagedEntryText(archive) + ", not written",
                           kExitDamaged);
  const fs::path target = fs::path(o.directory) / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!writeWhole(target, bytes.get(), size))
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
