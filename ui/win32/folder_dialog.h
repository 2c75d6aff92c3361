// CFolderDlg: the folder browser dialog (template 131) on the real system.
//
// The user picks a folder in a tree of the shell namespace or types a path
// into the edit at the top; the dialog appends the program's folder name to
// every folder picked, and OK hands back whatever the edit holds; Cancel
// leaves the start path. The tree logic is FolderPicker's
// (ui/folder_picker.h); this class adds the dialog: the texts it is given
// (the program's language decides them, not the dialog), the owner-drawn buttons, data exchange with edit 1012 and the tree
// control's notifications. The buttons take CButtonST's class-wide settings,
// which the program sets before any dialog runs, so they look like the setup
// dialog's.
#pragma once

#include <windows.h>

#include <array>
#include <iterator>
#include <memory>
#include <string>

#include "platform/win32/dialog.h"
#include "platform/win32/shell_namespace.h"
#include "platform/windows.h"
#include "ui/folder_picker.h"
#include "ui/win32/button_st.h"

namespace orvel::ui {

inline constexpr int kFolderDialogResource = 131;
inline constexpr int IDC_FOLDER_TREE = 1002;
inline constexpr int IDC_FOLDER_PATH = 1012;
// The windows whose texts a caller may replace: the caption (0) and the
// controls of template 131.
inline constexpr int kFolderDialogTextIds[] = {0, IDC_FOLDER_PATH, IDC_FOLDER_TREE, IDOK, IDCANCEL};
// The texts the dialog shows instead of the template's, in the order of
// kFolderDialogTextIds; an empty one keeps the template's.
using FolderDialogTexts = std::array<std::string, std::size(kFolderDialogTextIds)>;

class CFolderDlg final : public win32::ModalDialog {
 public:
  // parent may be null. windows and texts must outlive the dialog's run.
  CFolderDlg(HWND parent, std::string startPath, std::string programFolderName,
             platform::Windows& windows, const FolderDialogTexts& texts);
  ~CFolderDlg() override;

  // The path after OK; the start path after Cancel.
  const std::string& path() const { return m_strPath; }

 protected:
  void DoDataExchange(win32::DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnNotify(const NMHDR& header, LRESULT& result) override;

 private:
  platform::Windows& windows_;
  const FolderDialogTexts& texts_;
  win32::Win32Shell shell_;
  std::unique_ptr<win32::Win32TreeView> treeView_;
  std::unique_ptr<FolderPicker> m_pTree;
  std::string m_strFolderName;
  CButtonST m_btnOK;
  CButtonST m_btnCancel;
  std::string m_strPath;
};

}  // namespace orvel::ui
