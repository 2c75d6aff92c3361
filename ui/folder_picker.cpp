/*
 * Joins the folder tree to the dialog. Open prepares and fills the tree and then selects the start
 * path's parent. Each selection change asks the tree for a file-system path and hands the composed
 * install path to the offer callback. The other notifications pass straight to the tree.
 */
#include "ui/folder_picker.h"

namespace orvel::ui {

FolderPicker::FolderPicker(platform::ShellNamespace& shell, platform::TreeView& tree,
                           std::string programFolderName,
                           std::function<void(const std::string&)> offer)
    : tree_(shell, tree), folderName_(std::move(programFolderName)), offer_(std::move(offer)) {}

void FolderPicker::Open(const std::string& startPath) {
  tree_.AttachSystemImageList();
  // Populate has to come first, because SelectPath searches the children of the tree's top items.
  tree_.Populate();
  const std::size_t last = startPath.rfind('\\');
  // For example, "C:\Program Files\App" opens at "C:\Program Files". A path without a backslash
  // passes an empty string, which SelectPath replaces with the running program's file.
  tree_.SelectPath(last == std::string::npos ? std::string() : startPath.substr(0, last));
}

void FolderPicker::OnSelectionChanged(const platform::TreeNotifyItem& item) {
  std::string folder;
  // A false return comes from a selection without a file-system path or from a failed bind. It
  // calls nothing, so the dialog keeps its text.
  if (!tree_.GetSelectedPath(item, &folder)) return;
  if (offer_) offer_(ComposeInstallPath(folder, folderName_));
}

void FolderPicker::OnItemExpanding(const platform::TreeNotifyItem& item) { tree_.OnItemExpanding(item); }
void FolderPicker::OnDeleteItem(const platform::TreeNotifyItem& item) { tree_.OnDeleteItem(item); }
void FolderPicker::OnRightClick() { tree_.OnRightClick(); }

}  // namespace orvel::ui
