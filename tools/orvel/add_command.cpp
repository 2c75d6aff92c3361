// orvel add ARCHIVE FILE... [--method store|lz|bs] [--name NAME] [--user-flag] [-j N]
//
// Adds each file under its path as given (or under NAME, for one file),
// packing the files on N threads and appending them in the order given, so
// that the archive comes out byte for byte the same whatever N is. The
// directory is written once at the end. Every record's time is
// SOURCE_DATE_EPOCH when that is set, else the file's modification time.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "archive/filestream.h"
#include "archive/resfile.h"
#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"
#include "tools/orvel/packing_options.h"
#include "tools/orvel/parallel_packer.h"

namespace {

struct AddOptions {
  std::string archive;
  std::vector<std::string> files;
  orvel::PackingOptions packing;
  std::string name;
  bool userFlag = false;
  bool quiet = false;
};


std::uint32_t addFlagsFor(const AddOptions& o) {
  return o.packing.Flags() | (o.userFlag ? ADD_USERFLAG : 0);
}

// Checks every file before the archive is touched.
bool collectInputs(const AddOptions& o, std::vector<orvel::PackInput>& inputs, ExitStatus& status) {
  std::optional<std::uint32_t> epoch;
  if (!orvel::sourceDateEpoch(epoch)) {
    status = orvel::diagnose("add", "SOURCE_DATE_EPOCH", "not a number of seconds", kExitUsageOrIo);
    return false;
  }
  for (const std::string& path : o.files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      status = orvel::diagnose("add", path, "no such file", kExitUsageOrIo);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      status = orvel::diagnose("add", path, "not a regular file", kExitUsageOrIo);
      return false;
    }
    if (!TFileStream::open(path, TFileStream::Mode::kRead)) {
      status = orvel::diagnose("add", path, "cannot open for reading", kExitUsageOrIo);
      return false;
    }
    orvel::PackInput in;
    in.path = path;
    in.entryName = o.name.empty() ? path : o.name;
    in.time = epoch ? *epoch : static_cast<std::uint32_t>(st.st_mtime);
    in.size = static_cast<std::uint64_t>(st.st_size);
    inputs.push_back(in);
  }
  return true;
}

ExitStatus runAdd(const AddOptions& o) {
  if (!o.name.empty() && o.files.size() != 1)
    return orvel::diagnose("add", o.archive, "--name takes exactly one FILE", kExitUsageOrIo);
  std::vector<orvel::PackInput> inputs;
  ExitStatus status = kExitOk;
  if (!collectInputs(o, inputs, status)) return status;
    std::unique_ptr<TResFile> archive = orvel::openArchive("add", o.archive, orvel::Access::kCreate, status);
  if (!archive) return status;

  std::uint64_t total = 0;
  for (const orvel::PackInput& in : inputs) total += in.size;
  orvel::ProgressBar bar("adding to " + o.archive, total, o.quiet);
  orvel::ParallelPacker packer(inputs, addFlagsFor(o), o.packing.JobsFor(inputs.size()));
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::optional<TPackedEntry> packed = packer.take(k);
    if (!packed) {
      status = orvel::diagnose("add", inputs[k].path, "cannot read", kExitUsageOrIo);
      break;
    }
    if (!packed->ok) {
      status = orvel::diagnose("add", inputs[k].path,
                               packed->fault == kFaultTooLarge ? "too large for an archive" : "read error",
                               kExitUsageOrIo);
      break;
    }
    TResEntry* entry = archive->AddPackedEntry(inputs[k].entryName, *packed);
    if (entry == nullptr) {
      status = orvel::diagnose("add", o.archive,
                                    "cannot add " + inputs[k].entryName +
                                        " (write failed, bad name, or the archive would reach 2 GiB)", kExitUsageOrIo);
      break;
    }
    entry->time = inputs[k].time;
    bar.advance(inputs[k].size);
  }
  // What was added so far is kept: the directory is written either way.
  archive->error = false;
  archive->Flush();
  if (archive->error && status == kExitOk)
    status = orvel::diagnose("add", o.archive, "cannot write the directory", kExitUsageOrIo);
  return status;
}

void setupAdd(CLI::App& app) {
  auto options = std::make_shared<AddOptions>();
  CLI::App* cmd = app.add_subcommand("add", "Add files to an archive (created when missing)");
  cmd->add_option("ARCHIVE", options->archive, "Archive file; a file without an archive gets one behind its bytes")
      ->required();
  cmd->add_option("FILE", options->files, "Files to add, each under its path as given")->required();
  cmd->add_option("--name", options->name, "Entry name for a single FILE");
  cmd->add_flag("--user-flag", options->userFlag, "Mark the entries with the user flag");
  options->packing.Register(*cmd);
  cmd->add_flag("-q,--quiet", options->quiet, "No progress bar");
  cmd->callback([options] { commandExitStatus() = runAdd(*options); });
}

const OrvelCommand registerAdd(setupAdd);

}  // namespace
