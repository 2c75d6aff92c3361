/*
 * Turns the --method and -j/--jobs choices, which Register binds to the two fields, into archive
 * add flags and a worker count.
 */
#include "tools/orvel/packing_options.h"

#include <algorithm>
#include <thread>

#include "archive/resfile.h"

namespace orvel {

void PackingOptions::Register(CLI::App& command) {
  command.add_option("--method", method, "store, lz or bs (block-sorting)")
      ->check(CLI::IsMember({"store", "lz", "bs"}))
      ->capture_default_str();
  command.add_option("-j,--jobs", jobs, "Files packed at once (default: all cores)")
      ->check(CLI::Range(1u, 1024u));
}

std::uint32_t PackingOptions::Flags() const {
  if (method == "lz") return ADD_COMPRESS;
  if (method == "bs") return ADD_COMPRESS | ADD_BLOCKSORT;
  return 0;
}

unsigned PackingOptions::JobsFor(std::size_t files) const {
  // A jobs of 0 takes the core count, which may itself be 0, so it is raised to at least 1. The
  // result is then capped by the file count: 8 cores and 3 files give 3, and 0 files still give 1.
  const unsigned wanted = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, files)));
}

}  // namespace orvel
