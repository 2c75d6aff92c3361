// FolderPicker: what the folder browser dialog does with its tree, apart
// from the dialog mechanics (template, texts, data exchange, OK, Cancel).
//
// It opens the tree at the parent folder of the start path and composes the
// path the dialog shows: every selection of a file-system folder offers the
// folder, a "\" and the program's folder name; any other selection offers
// nothing, so the dialog keeps what it shows. The dialog hands the tree
// control's notifications to it. Dialog thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/shell_namespace.h"
#include "platform/tree_view.h"
#include "ui/folder_tree.h"

namespace orvel::ui {

class FolderPicker final : public platform::TreeListener {
 public:
  // offer is called with the composed path whenever a selection yields one
  // (the dialog then shows it).
  FolderPicker(platform::ShellNamespace& shell, platform::TreeView& tree,
               std::string programFolderName, std::function<void(const std::string&)> offer);

  // Attaches the icons, fills the top of the tree and selects the start
  // path's parent folder (the part before its last "\").
  void Open(const std::string& startPath);

  CFolderTree& tree() { return tree_; }

  // platform::TreeListener
  void OnItemExpanding(const platform::TreeNotifyItem& item) override;
  void OnSelectionChanged(const platform::TreeNotifyItem& item) override;
  void OnDeleteItem(const platform::TreeNotifyItem& item) override;
  void OnRightClick() override;

 private:
  CFolderTree tree_;
  std::string folderName_;
  std::function<void(const std::string&)> offer_;
};

}  // namespace orvel::ui
