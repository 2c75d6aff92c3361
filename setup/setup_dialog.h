// CSetupDlg: the setup's one window. The user picks the language, the
// installation folder, the program-menu group and the optional actions; on
// Install a worker runs the installation while a 50 ms timer shows its
// progress, and the tick that sees the worker's end closes the dialog and
// carries out the follow-up actions.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/windows.h"
#include "setup/langtable.h"
#include "setup/state.h"

class TResFile;

namespace orvel::setup {

// Picks a folder for the installation; the folder browser dialog fills this
// in. Returns the chosen path, or nothing when the user cancelled.
class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
  virtual std::optional<std::string> Browse(const std::string& initialPath,
                                            const std::string& programFolderName) = 0;
};

inline constexpr int kInstallTimer = 1;
inline constexpr int kInstallTimerPeriodMs = 50;

// The failure message's built-in text, used when the catalogue has no
// "failed" text in "Main".
inline constexpr const char* kBuiltInFailedText = "Setup could not install these files:";
// The message for a damaged payload when the catalogue has no "damaged" text
// in "Main".
inline constexpr const char* kBuiltInDamagedText =
    "The setup file is damaged, so nothing was installed. Please download the setup again.";

class CSetupDlg final : public platform::DialogHandler {
 public:
  // browser may be null: Browse then changes nothing.
  CSetupDlg(platform::Platform& platform, platform::Windows& windows, TResFile& archive,
            CLangTable& languages, SetupData& data, FolderBrowser* browser);
  ~CSetupDlg() override;

  // Runs the dialog modally; the result is kDialogOk after an installation.
  int DoModal();

  bool OnInitDialog(platform::WindowHandle dialog) override;
  void OnCommand(int controlId, int notification) override;
  void OnTimer(int timerId) override;
  void OnOK() override;
  void OnCancel() override;

  void OnInstall();
  void OnBrowse();
  void OnExit();
  void OnLanguageChange();

 private:
  platform::WindowHandle Item(int id) { return windows_.Control(dialog_, id); }
  void FillGroupList(const std::string& programsPath);
  void FillOptionList();
  void InsertOptions(unsigned tickedPositions);
  void SwitchToInstallingLayout();
  void TakeOptionChoices();
  void FinishInstallation();
  void EndWithDamagedPayload();
  void ShowFailure();
  bool Ticked(int position);
  bool Offered(int option) const { return (data_.config.advancedOptions & option) != 0; }

  platform::Platform& platform_;
  platform::Windows& windows_;
  TResFile& archive_;
  CLangTable& languages_;
  SetupData& data_;
  FolderBrowser* browser_;
  platform::WindowHandle dialog_ = platform::WindowHandle::kNone;
  std::unique_ptr<platform::Event> installDone_;
  std::unique_ptr<platform::Thread> worker_;
  bool installing_ = false;
  std::string m_strInstallPath;
  std::string m_strProgramGroup;
};

}  // namespace orvel::setup
