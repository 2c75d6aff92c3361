#include "setup/win32/folder_browser.h"

#include <windows.h>

#include "ui/win32/folder_dialog.h"

namespace orvel::setup {

// The dialog is given no parent of its own; like any modal dialog of the
// program it is owned by the window the user works in, which stays
// disabled until the browser closes.
std::optional<std::string> DialogFolderBrowser::Browse(const std::string& initialPath,
                                                       const std::string& programFolderName) {
  ui::CFolderDlg dialog(GetActiveWindow(), initialPath, programFolderName, windows_,
                        languages_ ? *languages_ : noLanguages_);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.path();
}

}  // namespace orvel::setup
