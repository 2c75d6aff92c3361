// The choices that `add` and `build` share about packing files: the method
// and how many files are packed at once.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

struct PackingOptions {
  std::string method = "bs";  // store, lz or bs (block-sorting)
  unsigned jobs = 0;          // 0: one per core

  // Adds --method and -j/--jobs to a verb.
  void Register(CLI::App& command);
  // The archive's ADD_ flags for the method.
  std::uint32_t Flags() const;
  // The workers for this many files: at least one, no more than the files.
  unsigned JobsFor(std::size_t files) const;
};

}  // namespace orvel
