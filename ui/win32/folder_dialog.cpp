#include "ui/win32/folder_dialog.h"

#include "platform/win32/window.h"

namespace orvel::ui {

CFolderDlg::CFolderDlg(HWND parent, std::string startPath, std::string programFolderName,
                       platform::Windows& windows, const FolderDialogTexts& texts)
    : ModalDialog(kFolderDialogResource, parent),
      windows_(windows),
      texts_(texts),
      m_strFolderName(std::move(programFolderName)),
      m_strPath(std::move(startPath)) {}

CFolderDlg::~CFolderDlg() = default;

void CFolderDlg::DoDataExchange(win32::DataExchange& exchange) {
  // The buttons are bound once, by the first exchange towards the controls.
  if (!m_btnOK.Handle()) m_btnOK.SubclassDlgItem(IDOK, hwnd());
  if (!m_btnCancel.Handle()) m_btnCancel.SubclassDlgItem(IDCANCEL, hwnd());
  exchange.Text(IDC_FOLDER_PATH, m_strPath);
}

bool CFolderDlg::OnInitDialog() {
  ModalDialog::OnInitDialog();
  // Through the platform layer, which turns the texts' code page into the
  // system's characters as it does for every other text of the program.
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    const int id = kFolderDialogTextIds[k];
    HWND window = id == 0 ? hwnd() : Item(id);
    if (window && !texts_[k].empty()) windows_.SetText(win32::FromHwnd(window), texts_[k]);
  }
  treeView_ = std::make_unique<win32::Win32TreeView>(Item(IDC_FOLDER_TREE));
  m_pTree = std::make_unique<FolderPicker>(shell_, *treeView_, m_strFolderName,
                                           [this](const std::string& offered) {
                                             m_strPath = offered;
                                             UpdateData(false);
                                           });
  m_pTree->Open(m_strPath);
  UpdateData(false);
  return true;
}

// The tree's notifications go to the picker, also the deletions that come
// while the dialog goes away, so every item's record is freed.
bool CFolderDlg::OnNotify(const NMHDR& header, LRESULT& result) {
  if (header.idFrom != IDC_FOLDER_TREE || !m_pTree) return false;
  if (!win32::ForwardTreeNotification(&header, *m_pTree)) return false;
  result = 0;
  return true;
}

}  // namespace orvel::ui
