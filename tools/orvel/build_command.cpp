// orvel build DIR -o SETUP [--stub i686|x86_64|PATH] [--method bs|lz|store]
//                          [-j N] [--sign CERT KEY] [--quiet]
//
// Checks the product folder, then packs "Orvel.ini", the catalogues,
// "logo.bmp" and every file record's entry behind the setup stub (an entry
// whose packed form would not be smaller is stored as it is; files with
// equal bytes are stored once, every name with a record of its own). The same
// inputs give the same bytes: entries go in byte order of their names, all
// with one time stamp (SOURCE_DATE_EPOCH, else kDefaultTime), whatever the
// number of jobs. Everything is written to temporary files beside the output
// and renamed onto it only when complete.
//
// Layout: stub | zero padding | archive. The padding makes the length a
// multiple of 8, so that a signature's certificate table (which osslsigncode
// aligns to 8 bytes) follows the archive's trailer directly.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive/resfile.h"
#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"
#include "tools/orvel/equal_entries.h"
#include "tools/orvel/packing_options.h"
#include "tools/orvel/parallel_packer.h"
#include "tools/orvel/product_check.h"
#include "tools/orvel/setup_stub.h"
#include "tools/orvel/signer.h"
#include "tools/orvel/temp_file.h"

namespace fs = std::filesystem;

namespace {

// 2000-01-01 00:00:00 UTC: the entries' time without SOURCE_DATE_EPOCH.
constexpr std::uint32_t kDefaultTime = 946684800;
constexpr std::int64_t kAlignment = 8;
constexpr const char* kVerb = "build";

struct BuildOptions {
  std::string folder;
  std::string output;
  std::string stub = "i686";
  orvel::PackingOptions packing;
  std::vector<std::string> sign;
  bool quiet = false;
};

ExitStatus FailBuild(const std::string& file, const std::string& what, ExitStatus status = kExitUsageOrIo) {
  return orvel::diagnose(kVerb, file, what, status);
}

std::string OutputFolder(const std::string& output) {
  const fs::path parent = fs::path(output).parent_path();
  return parent.empty() ? "." : parent.string();
}

// Packs the plan into a payload archive of its own at path. An entry whose
// stored bytes equal an earlier one's gets a record naming those bytes
// instead of a second copy; shared counts such entries.
int WritePayload(const BuildOptions& o, const orvel::ProductPlan& plan, std::uint32_t time,
                 const std::string& path, std::size_t& shared) {
  std::vector<orvel::PackInput> inputs;
  std::uint64_t total = 0;
  for (const orvel::PayloadItem& item : plan.items) {
    inputs.push_back({item.sourcePath, item.entryName, time, item.size});
    total += item.size;
  }
  TResFile archive(path, true);
  if (archive.error) return FailBuild(path, "cannot write a temporary file beside the output");
  const bool lines = !o.quiet && isatty(STDERR_FILENO) != 1;
  orvel::ProgressBar bar("building " + o.output, total, o.quiet);
  orvel::ParallelPacker packer(inputs, o.packing.Flags(), o.packing.JobsFor(inputs.size()),
                               orvel::ParallelPacker::Fallback::kStoreUnlessSmaller);
  orvel::EqualEntries equal(archive);
  shared = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    std::optional<TPackedEntry> packed = packer.take(k);
    if (!packed || !packed->ok) return FailBuild(inputs[k].path, "cannot be read to the end");
    const std::string* same = equal.Find(*packed);
    TResEntry* entry = same ? archive.AddAlias(inputs[k].entryName, *same)
                            : archive.AddPackedEntry(inputs[k].entryName, *packed);
    if (entry == nullptr)
      return FailBuild(o.folder, "the payload would reach 2 GiB, more than a setup can carry (leave files out)");
    entry->time = time;
    bar.advance(inputs[k].size);
    if (same) {
      ++shared;
      if (lines)
        std::printf("packed %s: %u bytes, the same as %s (stored once)\n", inputs[k].entryName.c_str(),
                    entry->size, same->c_str());
    } else {
      equal.Remember(*entry);
      if (lines)
        std::printf("packed %s: %u -> %u bytes\n", inputs[k].entryName.c_str(), entry->size, entry->packedSize);
    }
  }
  archive.Flush();
  if (archive.error) return FailBuild(path, "cannot write the payload's directory (is the disk full?)");
  return kExitOk;
}

bool AppendFile(std::ofstream& out, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  out << in.rdbuf();
  return in.good() || in.eof();
}

// stub | padding | payload into path.
int JoinSetup(const std::string& stub, const std::string& payload, const std::string& path) {
  std::error_code ec;
  const auto stubSize = static_cast<std::int64_t>(fs::file_size(stub, ec));
  const auto payloadSize = static_cast<std::int64_t>(fs::file_size(payload, ec));
  if (ec) return FailBuild(payload, "cannot read back the payload");
  const std::int64_t padding = (kAlignment - (stubSize + payloadSize) % kAlignment) % kAlignment;
  if (stubSize + padding + payloadSize > kArchiveLimit)
    return FailBuild(stub, "stub and payload together would reach 2 GiB, more than a setup can be");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const bool ok = AppendFile(out, stub) && out.write(std::string(padding, '\0').data(), padding) &&
                  AppendFile(out, payload) && out.flush();
  if (!ok) return FailBuild(path, "cannot write the setup (is the disk full?)");
  return kExitOk;
}

int RunBuild(const BuildOptions& o) {
  std::optional<std::uint32_t> epoch;
  if (!orvel::sourceDateEpoch(epoch)) return FailBuild("SOURCE_DATE_EPOCH", "not a number of seconds (unset it or fix it)");
  const std::uint32_t time = epoch.value_or(kDefaultTime);

  std::unique_ptr<orvel::Product> product = orvel::OpenFolderProduct(o.folder);
  if (std::string problem = product->Problem(); !problem.empty()) return FailBuild(o.folder, problem);
  orvel::ProductPlan plan;
  const orvel::CheckReport report = orvel::CheckProduct(*product, plan);
  report.Print(kVerb);
  if (report.Errors() > 0)
    return FailBuild(o.folder, std::to_string(report.Errors()) + " error(s) above; nothing was built", kExitDamaged);

  const orvel::StubChoice stub = orvel::FindStub(o.stub);
  if (!stub.problem.empty()) return FailBuild(stub.path, stub.problem);
  std::error_code ec;
  const std::string folder = OutputFolder(o.output);
  if (!fs::is_directory(folder, ec))
    return FailBuild(o.output, "the folder " + folder + " does not exist (create it, or choose another -o)");
  if (fs::is_directory(o.output, ec)) return FailBuild(o.output, "is a folder (name the setup file to write)");
  orvel::SignRequest sign;
  if (!o.sign.empty()) {
    sign = {o.sign[0], o.sign[1], time};
    std::string file;
    if (std::string problem = orvel::SignInputsProblem(sign, file); !problem.empty()) return FailBuild(file, problem);
  }

  orvel::TempFile payload(folder), setup(folder);
  if (!payload.Ok() || !setup.Ok()) return FailBuild(folder, "cannot create a temporary file there (check permissions)");
  std::size_t shared = 0;
  if (int status = WritePayload(o, plan, time, payload.Path(), shared); status != kExitOk) return status;
  if (int status = JoinSetup(stub.path, payload.Path(), setup.Path()); status != kExitOk) return status;
  orvel::TempFile* result = &setup;
  std::optional<orvel::TempFile> signedSetup;
  if (!o.sign.empty()) {
    signedSetup.emplace(folder);
    if (!signedSetup->Ok()) return FailBuild(folder, "cannot create a temporary file there (check permissions)");
    if (std::string problem = orvel::SignSetup(sign, setup.Path(), signedSetup->Path()); !problem.empty())
      return FailBuild(o.sign[0], problem);
    result = &*signedSetup;
  }
  if (TResFile(result->Path(), false).error) return FailBuild(o.output, "the written setup does not read back (a bug: please report it)", kExitDamaged);
  if (!result->CommitTo(o.output)) return FailBuild(o.output, "cannot replace it (check permissions)");
  if (!o.quiet)
    std::printf("wrote %s: %zu entries%s, %ju bytes%s\n", o.output.c_str(), plan.items.size(),
                orvel::sharingText(shared).c_str(), static_cast<std::uintmax_t>(fs::file_size(o.output, ec)),
                o.sign.empty() ? "" : ", signed");
  return kExitOk;
}

void SetupBuild(CLI::App& app) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* cmd = app.add_subcommand("build", "Build a setup program from a product folder");
  cmd->add_option("DIR", options->folder, "Product folder with an Orvel.ini")->required();
  cmd->add_option("-o,--output", options->output, "The setup program to write")->required();
  cmd->add_option("--stub", options->stub, "i686, x86_64, or the path of a setup.exe")->capture_default_str();
  options->packing.Register(*cmd);
  cmd->add_option("--sign", options->sign, "Sign with this certificate and key (osslsigncode)")
      ->expected(2)
      ->type_name("CERT KEY");
  cmd->add_flag("-q,--quiet", options->quiet, "Print nothing but errors");
  cmd->callback([options] { commandExitStatus() = RunBuild(*options); });
}

const OrvelCommand registerBuild(SetupBuild);

}  // namespace
