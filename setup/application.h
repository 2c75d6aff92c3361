// CSetupApp: the setup program's start-up.
//
// The process-wide objects come to life in a fixed order, which is the
// order of the members here: the payload archive (opened read-only), the
// language table, and the configuration with its records. InitInstance runs
// the setup dialog once; the process ends when it closes.
#pragma once

#include <string>

#include "archive/resfile.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "setup/command_line.h"
#include "setup/install_report.h"
#include "setup/langtable.h"
#include "setup/setup_dialog.h"
#include "setup/state.h"

namespace orvel::setup {

// The archive to read: the first argument when it is given and not empty,
// else the program's own file (argument 0). Later arguments are not looked at,
// nor argv at all when argc is 0.
std::string SelectArchivePath(int argc, const char* const* argv);

// The archive path for a program started with these arguments: as
// SelectArchivePath chooses it, except that a program started without an
// argument whose name as typed does not lead to a readable archive (a name
// without folder or extension) reads its own file as the system names it.
std::string ResolveArchivePath(int argc, const char* const* argv, platform::Platform& platform);

// The program's exit status.
inline constexpr int kExitInstalled = 0;  // the installation completed
inline constexpr int kExitFailed = 1;     // no payload, or the installation failed
inline constexpr int kExitLeft = 2;       // the user left without installing

// An unattended setup's command line was not understood (or asked for what
// the product does not offer); nothing was changed.
inline constexpr int kExitBadCommandLine = 2;

// Shown, followed by the path, when the archive cannot be read.
inline constexpr const char* kNoPayloadText = "The setup data cannot be read from ";

class CSetupApp {
 public:
  CSetupApp(platform::Platform& platform, platform::Windows& windows,
            const std::string& archivePath, FolderBrowser* browser = nullptr)
      : platform_(platform),
        windows_(windows),
        archivePath_(archivePath),
        archive_(archivePath, false),
        browser_(browser) {}

  // Runs the setup dialog modally and returns false, so that the process
  // ends. Without a readable payload it shows an error message instead.
  bool InitInstance();

  // Installs without the dialog, with the dialog's defaults except where the
  // command line chooses otherwise, and returns the exit status:
  // kExitInstalled, kExitFailed (nothing changed when the payload check
  // failed) or kExitBadCommandLine (nothing changed). Shows no message and
  // starts the main program or opens the readme only when the command line
  // ticks them. When report is given, its description of the run is filled
  // in (what was changed is noted by the ReportingPlatform the caller gave).
  int RunSilent(const SilentCommandLine& line, InstallReport* report = nullptr);

  TResFile& archive() { return archive_; }
  CLangTable& languages() { return languages_; }
  SetupData& data() { return data_; }
  int dialogResult() const { return dialogResult_; }
  // After InitInstance: kExitInstalled, kExitFailed or kExitLeft.
  int ExitStatus() const;

 private:
  platform::Platform& platform_;
  platform::Windows& windows_;
  std::string archivePath_;
  TResFile archive_;
  CLangTable languages_;
  SetupData data_;
  FolderBrowser* browser_;
  int dialogResult_ = 0;
  bool payloadReadable_ = false;
};

}  // namespace orvel::setup
