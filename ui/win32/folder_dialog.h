// CFolderDlg: the folder browser dialog (template 131) on the real system.
//
// The user picks a folder in a tree of the shell namespace or types a path
// into the edit at the top; the dialog appends the program's folder name to
// every folder picked, and OK hands back whatever the edit holds; Cancel
// leaves the start path. The tree logic is FolderPicker's
// (ui/folder_picker.h); this class adds the dialog: the catalogue's "Browse"
// texts, the owner-drawn buttons, data exchange with edit 1012 and the tree
// control's notifications. The buttons take CButtonST's class-wide settings,
// which the program sets before any dialog runs, so they look like the setup
// dialog's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win32/dialog.h"
#include "platform/win32/shell_namespace.h"
#include "platform/windows.h"
#include "setup/langtable.h"
#include "ui/folder_picker.h"
#include "ui/win32/button_st.h"

namespace orvel::ui {

inline constexpr int kFolderDialogResource = 131;
inline constexpr int IDC_FOLDER_TREE = 1002;
inline constexpr int IDC_FOLDER_PATH = 1012;

class CFolderDlg final : public win32::ModalDialog {
 public:
  // parent may be null. windows and languages must outlive the dialog's run.
  CFolderDlg(HWND parent, std::string startPath, std::string programFolderName,
             platform::Windows& windows, setup::CLangTable& languages);
  ~CFolderDlg() override;

  // The path after OK; the start path after Cancel.
  const std::string& path() const { return m_strPath; }

 protected:
  void DoDataExchange(win32::DataExchange& exchange) override;
  bool OnInitDialog() override;
  bool OnNotify(const NMHDR& header, LRESULT& result) override;

 private:
  platform::Windows& windows_;
  setup::CLangTable& languages_;
  win32::Win32Shell shell_;
  std::unique_ptr<win32::Win32TreeView> treeView_;
  std::unique_ptr<FolderPicker> m_pTree;
  std::string m_strFolderName;
  CButtonST m_btnOK;
  CButtonST m_btnCancel;
  std::string m_strPath;
};

}  // namespace orvel::ui
