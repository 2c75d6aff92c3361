// The setup dialog's Browse on the real system: runs the folder browser
// dialog (CFolderDlg) and hands back the path it ends with.
#pragma once

#include <optional>
#include <string>

#include "platform/windows.h"
#include "setup/langtable.h"
#include "setup/setup_dialog.h"

namespace orvel::setup {

class DialogFolderBrowser final : public FolderBrowser {
 public:
  explicit DialogFolderBrowser(platform::Windows& windows) : windows_(windows) {}
  // The catalogue the dialog's texts come from; without one the template's
  // built-in texts stay.
  void SetLanguages(CLangTable* languages) { languages_ = languages; }

  std::optional<std::string> Browse(const std::string& initialPath,
                                    const std::string& programFolderName) override;

 private:
  platform::Windows& windows_;
  CLangTable* languages_ = nullptr;
};

}  // namespace orvel::setup
