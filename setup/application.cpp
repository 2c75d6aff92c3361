/*
 * Chooses the archive a setup run reads, then runs either the modal setup dialog or an unattended
 * installation over the same archive, language table and setup data, and turns the outcome into
 * the exit status. The unattended path copies the dialog's defaults and checks the command line
 * against what the archive offers before changing anything. It then installs, runs the product's
 * install step and starts the chosen follow-ups.
 */
#include "setup/application.h"

#include <cstdio>

#include "setup/config.h"
#include "setup/follow_up.h"
#include "setup/install.h"
#include "setup/join.h"

namespace orvel::setup {

std::string SelectArchivePath(int argc, const char* const* argv) {
  if (argc > 1 && argv[1] && argv[1][0] != '\0') return argv[1];
  return argc > 0 && argv[0] ? argv[0] : "";
}

std::string ResolveArchivePath(int argc, const char* const* argv, platform::Platform& platform) {
  std::string path = SelectArchivePath(argc, argv);
  const bool argumentGiven = argc > 1 && argv[1] && argv[1][0] != '\0';
  if (argumentGiven) return path;
  // Argument 0 as typed is kept only when it opens as an archive with entries; otherwise the
  // system's program path is used, unless that comes back empty.
  if (TResFile(path, false).Count() > 0) return path;
  std::string own = platform.ProgramPath();
  return own.empty() ? path : own;
}

int CSetupApp::ExitStatus() const {
  // These checks come first, so an unreadable payload or damaged entries give kExitFailed whatever
  // the dialog returned.
  if (!payloadReadable_ || !data_.state.damagedEntries.empty()) return kExitFailed;
  // Any result other than OK or Cancel counts as failed.
  if (dialogResult_ != platform::kDialogOk) return dialogResult_ == platform::kDialogCancel ? kExitLeft : kExitFailed;
  return data_.state.failedFiles.empty() ? kExitInstalled : kExitFailed;
}

bool CSetupApp::InitInstance() {
  // Nothing can be installed without the payload; say so instead of showing
  // an empty dialog.
  payloadReadable_ = archive_.Count() > 0;
  if (!payloadReadable_) {
    platform_.ShowFileMessage(platform::WindowHandle::kNone, kNoPayloadText, archivePath_, "Setup",
                              platform::MessageBoxStyle::kErrorOk);
    dialogResult_ = platform::kDialogCancel;
    return false;
  }
  CSetupDlg dialog(platform_, windows_, archive_, languages_, data_, browser_);
  dialogResult_ = dialog.DoModal();
  return false;
}

namespace {

// An event nobody waits for: the unattended run installs on its own thread.
class UnwatchedEvent final : public platform::Event {
 public:
  void Set() override {}
  void Reset() override {}
  bool TryConsume() override { return true; }
};

}  // namespace

int CSetupApp::RunSilent(const SilentCommandLine& line, InstallReport* report) {
  InstallReport unused;
  // Without a caller's report, the fields are written into a local one and dropped.
  InstallReport& r = report ? *report : unused;
  auto refuse = [&r](const std::string& reason) {
    r.error = Join({"bad command line: ", reason});
    return kExitBadCommandLine;
  };
  // A malformed command line is refused before the archive is even checked.
  if (!line.error.empty()) return refuse(line.error);
  payloadReadable_ = archive_.Count() > 0;
  if (!payloadReadable_) {
    r.error = Join({kNoPayloadText, archivePath_});
    return kExitFailed;
  }
  const std::uint16_t languageId = line.hasLanguage ? line.languageId : platform_.DefaultLanguageId();
  DiscoverLanguages(languages_, archive_, languageId, nullptr);
  char key[16];
  // The key is the language id in lowercase hex, so 1031 gives "407"; only a language the command
  // line names must be marked "ok" in the Info section.
  std::snprintf(key, sizeof key, "%x", static_cast<unsigned>(languageId));
  if (line.hasLanguage && languages_.GetText("Info", key, "") != "ok")
    return refuse(Join({"the language ", key, " is not offered"}));
  r.language = languages_.LanguageName(-1);
  r.title = LoadSetupConfig(archive_, data_.config, data_.files, data_.fileTypes).title;
  const SetupConfig& config = data_.config;
  r.product = config.productName;
  r.recordKey = config.registryKey;
  // The dialog ticks the offered options that are ticked by default; the
  // ones that start something only run when the command line asks.
  unsigned ticked =
      static_cast<unsigned>(config.advancedOptionsDef & config.advancedOptions & (OPT_DESKTOP | OPT_STARTUP));
  if (line.hasOptions) {
    // The given options replace the defaults entirely, but every bit must be one the setup offers.
    if (line.options & ~static_cast<unsigned>(config.advancedOptions))
      return refuse("/O= names an option that this setup does not offer");
    ticked = line.options;
  }
  InstallState& state = data_.state;
  const std::string programs = platform_.SpecialFolderPath(platform::SpecialFolder::kPrograms).value_or("");
  state.installPath = line.hasPath ? line.path : DefaultInstallFolder(platform_, config, programs);
  state.programGroup = line.hasGroup ? line.group : config.defaultProgramFolder;
  state.createDesktopShortcut = (ticked & OPT_DESKTOP) != 0;
  state.createStartupShortcut = (ticked & OPT_STARTUP) != 0;
  UnwatchedEvent done;
  RunInstallation(platform_, archive_, data_, done);
  r.installPath = state.installPath;
  r.programGroup = state.programGroup;
  r.failedFiles = state.failedFiles;
  r.damagedEntries = state.damagedEntries;
  // Damaged entries stop the run before the product's install step and the follow-ups.
  if (!state.damagedEntries.empty()) return kExitFailed;
  RunProductInstallStep(platform_, data_, languages_);
  StartFollowUps(platform_, data_, (ticked & OPT_EXEC) != 0, (ticked & OPT_README) != 0,
                 platform::WindowHandle::kNone);
  dialogResult_ = platform::kDialogOk;
  // Files that failed to install still let the follow-ups run, yet the exit status is kExitFailed.
  r.complete = state.failedFiles.empty();
  return r.complete ? kExitInstalled : kExitFailed;
}

}  // namespace orvel::setup
