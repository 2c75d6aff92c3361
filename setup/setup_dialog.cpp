#include "setup/setup_dialog.h"

#include "archive/resfile.h"
#include "setup/config.h"
#include "setup/dialog_template.h"
#include "setup/follow_up.h"
#include "setup/install.h"

namespace orvel::setup {
namespace {

struct OptionLabel {
  int bit;
  const char* key;
};
// The optional actions in list order, with their catalogue keys.
constexpr OptionLabel kOptions[] = {
    {OPT_DESKTOP, "desktop"}, {OPT_STARTUP, "startup"}, {OPT_EXEC, "exec"}, {OPT_README, "readme"}};

}  // namespace

CSetupDlg::CSetupDlg(platform::Platform& platform, platform::Windows& windows, TResFile& archive,
                     CLangTable& languages, SetupData& data, FolderBrowser* browser)
    : platform_(platform),
      windows_(windows),
      archive_(archive),
      languages_(languages),
      data_(data),
      browser_(browser) {}

CSetupDlg::~CSetupDlg() {
  if (worker_) worker_->Join();
}

int CSetupDlg::DoModal() { return windows_.RunModalDialog(SetupDialogTemplate(), *this); }

bool CSetupDlg::OnInitDialog(platform::WindowHandle dialog) {
  dialog_ = dialog;
  installDone_ = platform_.CreateAutoResetEvent(true);
  windows_.SetIcons(dialog_, kBigIconResource, kSmallIconResource);
  int position = DiscoverLanguages(languages_, archive_, platform_.DefaultLanguageId(),
                                   [this](const std::string& name) {
                                     windows_.ComboAddItem(Item(IDC_LANGUAGE), name);
                                   });
  windows_.ComboSelect(Item(IDC_LANGUAGE), position);
  languages_.ApplyTexts(windows_, "Main", dialog_);

  LoadedSetup loaded = LoadSetupConfig(archive_, data_.config, data_.files, data_.fileTypes);
  if (loaded.logo) windows_.SetPicture(Item(IDC_LOGO), *loaded.logo);
  windows_.SetText(dialog_, loaded.title);
  data_.state.progress = 0;

  const std::string programs =
      platform_.SpecialFolderPath(platform::SpecialFolder::kPrograms).value_or("");
  m_strInstallPath = DefaultInstallFolder(platform_, data_.config, programs);
  windows_.SetText(Item(IDC_COPYRIGHT), "  " + data_.config.copyright);
  windows_.SetText(Item(IDC_PRODUCT), data_.config.productName + " ");
  m_strProgramGroup = data_.config.defaultProgramFolder;
  windows_.SetText(Item(IDC_PATH), m_strInstallPath);
  windows_.SetText(Item(IDC_GROUP), m_strProgramGroup);
  FillGroupList(programs);
  FillOptionList();
  return true;
}

void CSetupDlg::FillGroupList(const std::string& programsPath) {
  const std::string& group = data_.config.defaultProgramFolder;
  windows_.ComboAddItem(Item(IDC_GROUP), group);
  if (programsPath.empty()) return;
  for (const platform::FolderEntry& entry : platform_.ListFolder(programsPath)) {
    if (entry.isDirectory && !entry.name.empty() && entry.name[0] != '.')
      windows_.ComboAddItem(Item(IDC_GROUP), entry.name + "\\" + group);
  }
}

void CSetupDlg::FillOptionList() {
  windows_.ListEnableCheckBoxes(Item(IDC_OPTIONS));
  windows_.ListInsertColumn(Item(IDC_OPTIONS), "", 600);
  unsigned ticked = 0;
  int position = 0;
  for (const OptionLabel& option : kOptions) {
    if (!Offered(option.bit)) continue;
    if (data_.config.advancedOptionsDef & option.bit) ticked |= 1u << position;
    ++position;
  }
  InsertOptions(ticked);
}

// Appends the offered options with the current catalogue's labels and ticks
// the positions whose bits are set.
void CSetupDlg::InsertOptions(unsigned tickedPositions) {
  for (const OptionLabel& option : kOptions)
    if (Offered(option.bit))
      windows_.ListAppendItem(Item(IDC_OPTIONS), languages_.GetText("Options", option.key, ""));
  for (int i = 0; i < windows_.ListItemCount(Item(IDC_OPTIONS)); ++i)
    if (tickedPositions & (1u << i)) windows_.ListSetCheck(Item(IDC_OPTIONS), i, true);
}

bool CSetupDlg::Ticked(int position) {
  return windows_.ListGetCheck(Item(IDC_OPTIONS), position);
}

void CSetupDlg::OnCommand(int controlId, int notification) {
  if (controlId == IDC_LANGUAGE) {
    if (notification == platform::kSelectionChanged) OnLanguageChange();
    return;
  }
  if (notification != platform::kButtonClicked) return;
  switch (controlId) {
    case IDC_INSTALL: OnInstall(); break;
    case IDC_BROWSE: OnBrowse(); break;
    case IDC_EXIT: OnExit(); break;
    default: break;
  }
}

// Enter while installing reaches here too; a second installation must never
// start, so the action only counts in the ready state.
void CSetupDlg::OnOK() {
  if (!installing_) OnInstall();
}

void CSetupDlg::OnCancel() {
  if (windows_.IsEnabled(Item(IDC_OPTIONS))) windows_.EndDialog(dialog_, platform::kDialogCancel);
}

void CSetupDlg::OnExit() { windows_.EndDialog(dialog_, platform::kDialogCancel); }

void CSetupDlg::OnBrowse() {
  m_strInstallPath = windows_.GetText(Item(IDC_PATH));
  m_strProgramGroup = windows_.GetText(Item(IDC_GROUP));
  if (!browser_) return;
  auto chosen = browser_->Browse(m_strInstallPath, data_.config.defaultProgramFolder);
  if (!chosen) return;
  m_strInstallPath = *chosen;
  windows_.SetText(Item(IDC_PATH), m_strInstallPath);
  windows_.SetText(Item(IDC_GROUP), m_strProgramGroup);
}

void CSetupDlg::OnLanguageChange() {
  int selected = windows_.ComboSelection(Item(IDC_LANGUAGE));
  languages_.SelectLanguage(languages_.LanguageName(selected));
  languages_.ApplyTexts(windows_, "Main", dialog_);
  unsigned ticked = 0;
  for (int i = 0; i < windows_.ListItemCount(Item(IDC_OPTIONS)) && i < 32; ++i)
    if (Ticked(i)) ticked |= 1u << i;
  windows_.ListDeleteAllItems(Item(IDC_OPTIONS));
  InsertOptions(ticked);
}

void CSetupDlg::SwitchToInstallingLayout() {
  windows_.Show(Item(IDC_INSTALL), false);
  windows_.Show(Item(IDC_EXIT), false);
  windows_.Show(Item(IDC_CANCEL), true);
  windows_.Enable(Item(IDC_BROWSE), false);
  windows_.Show(Item(IDC_HINT), false);
  for (int id : {IDC_LANGUAGE, IDC_OPTIONS, IDC_PATH, IDC_GROUP}) windows_.Enable(Item(id), false);
  windows_.Show(Item(IDC_PROGRESS_TEXT), true);
  windows_.Show(Item(IDC_PROGRESS), true);
  windows_.ProgressSetRange(Item(IDC_PROGRESS), 0, 100);
  windows_.ProgressSetPos(Item(IDC_PROGRESS), 0);
}

// The desktop option is item 0 when offered; the start-up option follows it.
void CSetupDlg::TakeOptionChoices() {
  InstallState& state = data_.state;
  state.createDesktopShortcut = Offered(OPT_DESKTOP) ? Ticked(0) : 0;
  state.createStartupShortcut = Offered(OPT_STARTUP) ? Ticked(Offered(OPT_DESKTOP) ? 1 : 0) : 0;
}

void CSetupDlg::OnInstall() {
  if (installing_) return;
  installing_ = true;
  SwitchToInstallingLayout();
  m_strInstallPath = windows_.GetText(Item(IDC_PATH));
  m_strProgramGroup = windows_.GetText(Item(IDC_GROUP));
  data_.state.installPath = m_strInstallPath;
  data_.state.programGroup = m_strProgramGroup;
  TakeOptionChoices();
  installDone_->Reset();
  worker_ = platform_.StartThread(
      [this] { RunInstallation(platform_, archive_, data_, *installDone_); });
  // Without a thread the installation runs here, so the dialog still ends.
  if (!worker_) RunInstallation(platform_, archive_, data_, *installDone_);
  windows_.StartTimer(dialog_, kInstallTimer, kInstallTimerPeriodMs);
}

void CSetupDlg::OnTimer(int) {
  if (installDone_ && installDone_->TryConsume()) FinishInstallation();
  const int progress = data_.state.progress.load();
  if (windows_.ProgressGetPos(Item(IDC_PROGRESS)) != progress)
    windows_.ProgressSetPos(Item(IDC_PROGRESS), progress);
}

// The follow-up actions, in order: the install run (waited for), the end of
// the dialog, the main program, the readme, and the completion message when
// the main program was not started. After a failed installation only the
// failure message remains: nothing that was not installed intact is started.
void CSetupDlg::FinishInstallation() {
  if (worker_) worker_->Join();
  const InstallState& state = data_.state;
  // The failed step comes first; more lines are changes the undo could not
  // take back, and then something was installed after all.
  const bool undoIncomplete = state.failedFiles.size() > 1;
  if (!state.damagedEntries.empty() && !undoIncomplete) return EndWithDamagedPayload();
  const bool failed = !state.failedFiles.empty();
  RunProductInstallStep(platform_, data_, languages_);
  windows_.StopTimer(dialog_, kInstallTimer);
  windows_.EndDialog(dialog_, platform::kDialogOk);
  // The list shows the offered options in order: desktop, start-up, exec, readme.
  const int exec = (Offered(OPT_DESKTOP) ? 1 : 0) + (Offered(OPT_STARTUP) ? 1 : 0);
  const int readme = exec + (Offered(OPT_EXEC) ? 1 : 0);
  const bool launched =
      StartFollowUps(platform_, data_, Offered(OPT_EXEC) && Ticked(exec),
                     Offered(OPT_README) && Ticked(readme), dialog_);
  if (failed) {
    ShowFailure();
  } else if (!launched) {
    platform_.ShowMessage(dialog_, languages_.GetText("Main", "complete", ""),
                          data_.config.productName, platform::MessageBoxStyle::kInformationOk);
  }
}

// Nothing was installed: one message, no follow-up action.
void CSetupDlg::EndWithDamagedPayload() {
  windows_.StopTimer(dialog_, kInstallTimer);
  windows_.EndDialog(dialog_, platform::kDialogCancel);
  platform_.ShowMessage(dialog_, languages_.GetText("Main", "damaged", kBuiltInDamagedText),
                        data_.config.productName, platform::MessageBoxStyle::kErrorOk);
}

// The step that failed, and what could not be put back as it was.
void CSetupDlg::ShowFailure() {
  std::string text = languages_.GetText("Main", "failed", kBuiltInFailedText);
  for (const std::string& failed : data_.state.failedFiles) text += "\r\n" + failed;
  platform_.ShowMessage(dialog_, text, data_.config.productName, platform::MessageBoxStyle::kErrorOk);
}

}  // namespace orvel::setup
