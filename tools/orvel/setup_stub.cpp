// The project builds setup.exe into build-win32/bin (i686) and
// build-win64/bin (x86_64) beside build/bin, where orvel itself lands; an
// installed orvel finds them in ../share/orvel/<target>/.
#include "tools/orvel/setup_stub.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "archive/filestream.h"
#include "archive/pe_image.h"
#include "archive/resfile.h"

namespace fs = std::filesystem;

namespace orvel {
namespace {

// Reads the /proc/self/exe link; when it cannot be read the result is empty, and the candidate
// paths below become relative to the current folder.
fs::path OwnFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace

StubChoice FindStub(const std::string& stub) {
  StubChoice choice;
  // Any value other than the two target names is taken as a path and only checked, never searched
  // for.
  if (stub != "i686" && stub != "x86_64") {
    choice.path = stub;
    choice.problem = StubProblem(stub);
    return choice;
  }
  const fs::path bin = OwnFolder();
  const std::string build = stub == "i686" ? "build-win32" : "build-win64";
  // From build/bin, "../.." reaches the folder holding build, so the build tree is tried first,
  // then the installed share/orvel/<target> layout.
  const std::vector<fs::path> candidates = {bin / ".." / ".." / build / "bin" / "setup.exe",
                                            bin / ".." / "share" / "orvel" / stub / "setup.exe"};
  std::error_code ec;
  for (const fs::path& c : candidates) {
    // The first candidate that exists is chosen even when StubProblem rejects it; later candidates
    // are not tried.
    if (fs::is_regular_file(c, ec)) {
      choice.path = fs::weakly_canonical(c, ec).string();
      choice.problem = StubProblem(choice.path);
      return choice;
    }
  }
  choice.path = "setup.exe (" + stub + ")";
  // The message names the build-tree folder, the first candidate's.
  choice.problem = "not found in " + fs::weakly_canonical(candidates[0].parent_path(), ec).string() +
                   " (build it: cmake --build " + build + " --target orvel_setup_exe; or pass --stub PATH)";
  return choice;
}

std::string StubProblem(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return "no such file (pass --stub a setup.exe built for Windows)";
  if (!fs::is_regular_file(path, ec)) return "not a regular file (pass --stub a setup.exe built for Windows)";
  auto file = TFileStream::open(path, TFileStream::Mode::kRead);
  if (!file) return "cannot be read (check its permissions)";
  const std::int64_t length = file->length();
  const auto layout = ReadPeLayout(*file, length);
  // The stream is closed before TResFile opens the same path.
  file.reset();
  if (!layout) return "not a Windows executable (pass --stub a setup.exe built for Windows)";
  if (layout->certificateOffset != 0)
    return "is signed; a setup is signed after its payload is added (pass the unsigned setup.exe, and --sign)";
  // A TResFile that opens without error means a payload is already attached.
  if (!TResFile(path, false).error) return "already carries a payload (pass the plain setup.exe)";
  return {};
}

}  // namespace orvel
