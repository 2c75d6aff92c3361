#include "setup/win32/folder_browser.h"

#include <windows.h>

#include "runtime/decimal.h"
#include "ui/win32/folder_dialog.h"

namespace orvel::setup {

// The dialog is given no parent of its own; like any modal dialog of the
// program it is owned by the window the user works in, which stays
// disabled until the browser closes.
std::optional<std::string> DialogFolderBrowser::Browse(const std::string& initialPath,
                                                       const std::string& programFolderName) {
  // The catalogue's "Browse" section words the dialog: key "0" its caption,
  // the other keys its controls by identifier; what it leaves out or empty
  // keeps the template's text.
  auto text = [this](int k) {
    if (!languages_) return std::string();
    return languages_->GetText("Browse", decimalText(ui::kFolderDialogTextIds[k]).c_str(), std::string());
  };
  const ui::FolderDialogTexts texts = {text(0), text(1), text(2), text(3), text(4)};
  static_assert(texts.size() == 5, "one text for each of the dialog's windows");
  ui::CFolderDlg dialog(GetActiveWindow(), initialPath, programFolderName, windows_,
                        texts);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.path();
}

}  // namespace orvel::setup
