// The setup's process-wide state: the configuration model, the records and
// what the dialog hands to the installation.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "setup/config.h"

namespace orvel::setup {

// The dialog writes the choices before the worker starts; the worker
// completes installPath and programGroup and fills failedFiles, which the
// dialog reads only after it has seen the worker's end.
struct InstallState {
  std::string installPath;
  std::string programGroup;
  int createDesktopShortcut = 0;
  int createStartupShortcut = 0;
  // Written by the worker, read by the dialog's timer at any moment.
  std::atomic<int> progress = 0;
  // Called by the worker with every value it gives progress (may be empty).
  std::function<void(int)> progressObserver;
  // Empty, or the step that failed the installation (a file whose entry was
  // missing or damaged or whose target could not be written, a shortcut, a
  // registry key that could not be written) followed by a line for each of
  // its changes that the undo could not take back ("PATH (not undone)").
  std::vector<std::string> failedFiles;
  // The entry found damaged while it was installed; the installation then
  // failed and was undone.
  std::vector<std::string> damagedEntries;
  // The cores the installation plans its decoding for; 0 asks the system.
  // Tests set it to compare decoding ahead with decoding on one thread.
  unsigned processors = 0;
};

struct SetupData {
  SetupConfig config;
  std::vector<FileRecord> files;
  std::vector<FileTypeRecord> fileTypes;
  InstallState state;
  // Numbers the "%d.folder" records; one counter for the whole process.
  int folderNumber = 0;
};

}  // namespace orvel::setup
