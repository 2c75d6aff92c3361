// setup.exe: the setup program on the real system. The composition root:
// the Win32 backends, the application object, its modal dialog and the
// folder browser that the dialog's Browse opens.
//
// Started with no argument it reads the payload appended to its own file;
// with one argument, the archive file named there. Both are named in UTF-8
// (taken from the system's wide strings), so a setup downloaded into a
// folder the ANSI code page cannot spell still finds its payload. Exit
// status: 0 after a completed installation, 1 when there was no payload or
// the installation failed, 2 when the user left with Exit. With /S it
// installs unattended (setup/command_line.h): no window, exit status 2 for
// a command line it does not understand.
#include <windows.h>

#include <string>

#include "platform/win32/application.h"
#include "platform/win32/com.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_windows.h"
#include "setup/application.h"
#include "setup/win32/folder_browser.h"
#include "setup/win32/setup_log.h"
#include "setup/win32/setup_widgets.h"
#include "setup/win32/startup.h"

namespace orvel::setup {
namespace {

class SetupProgram final : public win32::Application {
 public:
  SetupProgram(platform::Platform& platform, platform::Windows& windows,
               const std::string& archivePath)
      : browser_(windows), app_(platform, windows, archivePath, &browser_) {
    browser_.SetLanguages(&app_.languages());
  }

 private:
  bool InitInstance() override { return app_.InitInstance(); }
  int ExitInstance() override { return app_.ExitStatus(); }

  DialogFolderBrowser browser_;
  CSetupApp app_;
};

// The unattended setup: the log, when asked for, gets each change as it is
// made and at the end the whole report, the lines `orvel simulate --silent`
// prints for the same choices.
int RunSilentSetup(const SilentCommandLine& line) {
  win32::ComApartment com;
  win32::Win32Platform platform;
  win32::Win32Windows windows;
  SetupLog log(line.logFile);
  if (!log.usable()) return kExitBadCommandLine;
  ReportingPlatform reporting(platform, &log);
  // The unattended command line stays in the code page (its folder and group
  // are the installation's ANSI paths); only its archive is named in UTF-8.
  CSetupApp app(reporting, windows,
                line.archive.empty() ? platform.ProgramPath() : win32::Utf8FromAnsi(line.archive));
  const int status = app.RunSilent(line, &reporting.report());
  log.Replace(InstallReportText(reporting.report()));
  return status;
}

}  // namespace

int RunSetupProgram(int argc, wchar_t** argv) {
  const SilentCommandLine line = ParseSilentCommandLine(ArgumentsAfterProgramName(GetCommandLineA()));
  if (line.silent) return RunSilentSetup(line);
  // The logo view decodes pictures through the component model's picture
  // loader, on this (the dialog's) thread.
  win32::ComApartment com;
  setup::ConfigureButtonClass();
  win32::Win32Platform platform;
  win32::Win32Windows windows(setup::AttachSetupWidgets);
  // Only the program's name and the one argument are read: in UTF-8, which
  // the archive opens whatever the code page.
  const int read = argc < 2 ? argc : 2;
  std::string names[2];
  const char* utf8Argv[2] = {};
  for (int i = 0; i < read; ++i) utf8Argv[i] = (names[i] = win32::Utf8(argv[i])).c_str();
  const std::string archivePath = setup::ResolveArchivePath(read, utf8Argv, platform);
  setup::SetupProgram program(platform, windows, archivePath);
  return program.Run();
}

}  // namespace orvel::setup
