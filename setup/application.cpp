#include "setup/application.h"

namespace orvel::setup {

std::string SelectArchivePath(int argc, const char* const* argv) {
  if (argc > 1 && argv[1] && argv[1][0] != '\0') return argv[1];
  return argc > 0 && argv[0] ? argv[0] : "";
}

std::string ResolveArchivePath(int argc, const char* const* argv, platform::Platform& platform) {
  std::string path = SelectArchivePath(argc, argv);
  const bool argumentGiven = argc > 1 && argv[1] && argv[1][0] != '\0';
  if (argumentGiven) return path;
  if (TResFile(path, false).Count() > 0) return path;
  std::string own = platform.ProgramPath();
  return own.empty() ? path : own;
}

int CSetupApp::ExitStatus() const {
  if (!payloadReadable_ || !data_.state.damagedEntries.empty()) return kExitFailed;
  if (dialogResult_ != platform::kDialogOk) return dialogResult_ == platform::kDialogCancel ? kExitLeft : kExitFailed;
  return data_.state.failedFiles.empty() ? kExitInstalled : kExitFailed;
}

bool CSetupApp::InitInstance() {
  // Nothing can be installed without the payload; say so instead of showing
  // an empty dialog.
  payloadReadable_ = archive_.Count() > 0;
  if (!payloadReadable_) {
    platform_.ShowMessage(platform::WindowHandle::kNone, kNoPayloadText + archivePath_, "Setup",
                          platform::MessageBoxStyle::kErrorOk);
    dialogResult_ = platform::kDialogCancel;
    return false;
  }
  CSetupDlg dialog(platform_, windows_, archive_, languages_, data_, browser_);
  dialogResult_ = dialog.DoModal();
  return false;
}

int CSetupApp::ProcessExitStatus() const {
  if (archive_.Count() == 0) return 1;
  const InstallState& state = data_.state;
  return state.damagedEntries.empty() && state.failedFiles.empty() ? 0 : 1;
}

}  // namespace orvel::setup
