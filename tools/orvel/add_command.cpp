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
#include <thread>
#include <vector>

#include "archive/filestream.h"
#include "archive/resfile.h"
#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

struct AddOptions {
  std::string archive;
  std::vector<std::string> files;
  std::string method = "bs";
  std::string name;
  bool userFlag = false;
  unsigned jobs = 0;
  bool quiet = false;
};

struct Input {
  std::string path;
  std::string entryName;
  std::uint32_t time = 0;
  std::uint64_t size = 0;
};

std::uint32_t addFlagsFor(const AddOptions& o) {
  std::uint32_t flags = o.userFlag ? ADD_USERFLAG : 0;
  if (o.method == "lz") flags |= ADD_COMPRESS;
  if (o.method == "bs") flags |= ADD_COMPRESS | ADD_BLOCKSORT;
  return flags;
}

// SOURCE_DATE_EPOCH, when set, pins every time stamp (reproducible builds).
bool fixedTime(std::optional<std::uint32_t>& time) {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return true;
  char* end = nullptr;
  unsigned long long v = std::strtoull(value, &end, 10);
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  time = static_cast<std::uint32_t>(v);
  return true;
}

// Checks every file before the archive is touched.
bool collectInputs(const AddOptions& o, std::vector<Input>& inputs, int& status) {
  std::optional<std::uint32_t> epoch;
  if (!fixedTime(epoch)) {
    status = orvel::reportFailure("add", "SOURCE_DATE_EPOCH", "not a number of seconds", 2);
    return false;
  }
  for (const std::string& path : o.files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      status = orvel::reportFailure("add", path, "no such file", 2);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      status = orvel::reportFailure("add", path, "not a regular file", 2);
      return false;
    }
    if (!TFileStream::open(path, TFileStream::Mode::kRead)) {
      status = orvel::reportFailure("add", path, "cannot open for reading", 2);
      return false;
    }
    Input in;
    in.path = path;
    in.entryName = o.name.empty() ? path : o.name;
    in.time = epoch ? *epoch : static_cast<std::uint32_t>(st.st_mtime);
    in.size = static_cast<std::uint64_t>(st.st_size);
    inputs.push_back(in);
  }
  return true;
}

// How far workers may run ahead of the taker, in bytes of the files started
// and not yet taken, leaving out the file the taker waits for. Counted in
// bytes rather than files: while one large file is packed (and the taker
// waits for it), the other workers go on with as many of the files behind it
// as this allows, instead of stopping after a few. Memory holds at most
// about this much packed data besides the file in front.
constexpr std::uint64_t kAheadBytes = 32 << 20;

// Packs inputs on worker threads; take(k) hands out entry k once it is
// ready. A worker starts the next file when it is the one the taker needs,
// when no other file is ahead, or while the files ahead stay within
// kAheadBytes.
class ParallelPacker {
 public:
  ParallelPacker(const std::vector<Input>& inputs, std::uint32_t flags, unsigned jobs)
      : inputs_(inputs), flags_(flags), results_(inputs.size()) {
    for (unsigned k = 0; k < jobs; ++k) workers_.emplace_back([this] { work(); });
  }
  ~ParallelPacker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }

  // Empty when the file could not be read.
  std::optional<TPackedEntry> take(std::size_t k) {
    std::unique_lock lock(mutex_);
    while (!ready_.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return results_[k].has_value(); })) {
      orvel::ProgressBar::tick();
    }
    std::optional<TPackedEntry> result = std::move(*results_[k]);
    results_[k].reset();
    inFlight_ -= inputs_[k].size;
    head_ = k + 1;
    wake_.notify_all();
    return result;
  }

 private:
  bool mayStart(const Input& in) const {
    if (next_ == head_) return true;
    const std::uint64_t ahead = inFlight_ - inputs_[head_].size;  // the head has started
    return ahead == 0 || ahead + in.size <= kAheadBytes;
  }

  void work() {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || next_ >= inputs_.size() || mayStart(inputs_[next_]); });
        if (stop_ || next_ >= inputs_.size()) return;
        k = next_++;
        inFlight_ += inputs_[k].size;
      }
      std::optional<TPackedEntry> packed;
      if (auto source = TFileStream::open(inputs_[k].path, TFileStream::Mode::kRead)) {
        packed = packEntry(*source, flags_, noProgress);
      }
      {
        std::lock_guard lock(mutex_);
        results_[k] = std::move(packed);
      }
      ready_.notify_all();
    }
  }

  const std::vector<Input>& inputs_;
  std::uint32_t flags_;
  std::vector<std::optional<std::optional<TPackedEntry>>> results_;
  std::size_t next_ = 0;         // the next file to start
  std::size_t head_ = 0;         // the next file to take
  std::uint64_t inFlight_ = 0;  // input bytes of the files started and not yet taken
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
};

int runAdd(const AddOptions& o) {
  if (!o.name.empty() && o.files.size() != 1)
    return orvel::reportFailure("add", o.archive, "--name takes exactly one FILE", 2);
  std::vector<Input> inputs;
  int status = kExitOk;
  if (!collectInputs(o, inputs, status)) return status;
  orvel::reportCodecFaultsFor("add", o.archive);
  std::unique_ptr<TResFile> archive = orvel::openArchive("add", o.archive, orvel::Access::kCreate, status);
  if (!archive) return status;

  std::uint64_t total = 0;
  for (const Input& in : inputs) total += in.size;
  orvel::ProgressBar bar("adding to " + o.archive, total, o.quiet);
  const unsigned jobs = std::max(1u, std::min<unsigned>(o.jobs, static_cast<unsigned>(inputs.size())));
  ParallelPacker packer(inputs, addFlagsFor(o), jobs);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::optional<TPackedEntry> packed = packer.take(k);
    if (!packed) {
      status = orvel::reportFailure("add", inputs[k].path, "cannot read", 2);
      break;
    }
    if (!packed->ok) {
      status = orvel::reportFailure("add", inputs[k].path, "read error, or too large for an archive", 2);
      break;
    }
    TResEntry* entry = archive->AddPackedEntry(inputs[k].entryName, *packed);
    if (entry == nullptr) {
      status = orvel::reportFailure("add", o.archive,
                                    "cannot add " + inputs[k].entryName +
                                        " (write failed, bad name, or the archive would reach 2 GiB)",
                                    2);
      break;
    }
    entry->time = inputs[k].time;
    bar.advance(inputs[k].size);
  }
  // What was added so far is kept: the directory is written either way.
  archive->error = false;
  archive->Flush();
  if (archive->error && status == kExitOk)
    status = orvel::reportFailure("add", o.archive, "cannot write the directory", 2);
  return status;
}

void setupAdd(CLI::App& app) {
  auto options = std::make_shared<AddOptions>();
  CLI::App* cmd = app.add_subcommand("add", "Add files to an archive (created when missing)");
  cmd->add_option("ARCHIVE", options->archive, "Archive file; a file without an archive gets one behind its bytes")
      ->required();
  cmd->add_option("FILE", options->files, "Files to add, each under its path as given")->required();
  cmd->add_option("--method", options->method, "store, lz or bs (block-sorting)")
      ->check(CLI::IsMember({"store", "lz", "bs"}))
      ->capture_default_str();
  cmd->add_option("--name", options->name, "Entry name for a single FILE");
  cmd->add_flag("--user-flag", options->userFlag, "Mark the entries with the user flag");
  cmd->add_option("-j,--jobs", options->jobs, "Files packed at once (default: all cores)")
      ->check(CLI::Range(1u, 1024u));
  cmd->add_flag("-q,--quiet", options->quiet, "No progress bar");
  cmd->callback([options] {
    AddOptions o = *options;
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    commandExitStatus() = runAdd(o);
  });
}

const OrvelCommand registerAdd(setupAdd);

}  // namespace
