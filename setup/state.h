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
  // Files whose entry was missing or damaged or whose target could not be
  // written, as target paths.
  std::vector<std::string> failedFiles;
  // Entries found damaged by the check before the installation; when there
  // is any, nothing was installed.
  std::vector<std::string> damagedEntries;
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
