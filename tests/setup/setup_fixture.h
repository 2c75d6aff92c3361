// Helpers for the setup tests: payload archives built in the test, and runs
// of the real setup program on a simulated machine.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/dialogs.h"
#include "platform/sim/machine.h"
#include "setup/application.h"

namespace orvel::setup::testing {

// Builds a payload archive in a temporary file that lives as long as the
// object. Entries are stored, LZ-packed or block-sorted as asked.
class Payload {
 public:
  Payload();
  ~Payload();
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;

  // flags: ADD_* flags of the archive.
  Payload& Add(const std::string& name, const std::string& bytes, std::uint32_t flags = 0);
  // Writes the archive (again) and returns its path.
  const std::string& Build();
  // Flips bits of one stored byte of an entry (by default the first byte, so
  // that a stored entry fails its CRC check). Call after Build.
  void Damage(const std::string& name, std::uint32_t at = 0, std::uint8_t bits = 0x20);
  const std::string& path() const { return path_; }

 private:
  struct Entry {
    std::string name, bytes;
    std::uint32_t flags;
  };
  std::vector<Entry> entries_;
  std::filesystem::path folder_;
  std::string path_;
};

// A configuration text from lines.
std::string Lines(std::initializer_list<std::string> lines);

// A complete catalogue in English, with optional extra lines.
std::string Catalogue(const std::string& prefix, std::initializer_list<std::string> extra = {});

// One run of the setup program: the machine, the dialog driven by a user
// function, and what it left behind.
struct SetupRun {
  explicit SetupRun(const std::string& archivePath, sim::MachineDescription machine = {});
  // Runs the program; user drives the dialog (nothing: the user closes it).
  int Run(const std::function<void(sim::SimDialog&)>& user);
  // Runs the program and presses Install without changing anything.
  int Install();

  sim::SimMachine machine;
  sim::SimWindows windows{machine};
  CSetupApp app;
  std::vector<int> progressValues;
};

// The values written below the record key, as "name=data" lines, in order.
std::vector<std::string> RecordValues(const sim::MachineRecord& record, const std::string& key);

}  // namespace orvel::setup::testing
