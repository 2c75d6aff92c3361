// Verbs of the orvel tool register themselves: each verb's file defines one
// static OrvelCommand that adds its subcommand to the application.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

#include "tools/orvel/diagnostic.h"

struct OrvelCommand {
  using Setup = void (*)(CLI::App& app);
  explicit OrvelCommand(Setup setup) { registry().push_back(setup); }
  static std::vector<Setup>& registry() {
    static std::vector<Setup> setups;
    return setups;
  }
};

// A verb's callback stores its exit status here; main returns it.
int& commandExitStatus();
