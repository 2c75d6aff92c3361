// CFolderTree: the folder browser's tree of the shell namespace.
//
// The tree shows the desktop's folders and loads them lazily, one level at
// a time: an item's children are inserted when it is first expanded or first
// selected, and the control's expanded-once flag is the only record that this
// has happened. Each item carries a FolderItemData, allocated with the shell's
// allocator and freed when the control reports the item's deletion.
//
// The tree works on a tree-view control whose notifications its owner (the
// dialog) hands to OnItemExpanding, OnRightClick, OnDeleteItem and, for a
// selection change, GetSelectedPath. Dialog thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/shell_namespace.h"
#include "platform/tree_view.h"

namespace orvel::ui {

// One per tree item, stored as the item's parameter. Allocated with the
// shell allocator; each pointer owns what it points at.
struct FolderItemData {
  platform::ShellFolder* parentFolder;  // one counted reference
  platform::IdList relative;            // the item in parentFolder (one element)
  platform::IdList absolute;            // the item from the desktop root
};

// Fits the display-name buffer of the system's interface, terminator included.
inline constexpr std::size_t kDisplayNameBuffer = 260;

inline constexpr const char* kContextMenuFailedFormat = "GetUIObjectOf failed! hr=%lx";
inline constexpr const char* kInvokeFailedFormat = "InvokeCommand failed. hr=%lx";

class CFolderTree {
 public:
  enum MatchMode : int { kMatchDrive = 0, kMatchDisplayText = 1 };

  CFolderTree(platform::ShellNamespace& shell, platform::TreeView& tree)
      : shell_(shell), tree_(tree) {}
  CFolderTree(const CFolderTree&) = delete;
  CFolderTree& operator=(const CFolderTree&) = delete;

  void AttachSystemImageList();
  // Replaces the tree's items by the desktop's folders and opens the first two.
  void Populate();
  // Inserts the folders of folder under parentItem (kNone: the top level);
  // parentList is parentItem's absolute list (null for the desktop).
  void FillChildren(platform::ShellFolder& folder, platform::ConstIdList parentList,
                    platform::TreeItem parentItem);
  // Orders two items by their parent folder's own comparison; sortParam is
  // not used.
  static int CompareItems(const FolderItemData* a, const FolderItemData* b,
                          std::uintptr_t sortParam);

  // ---- Notifications ----
  void OnItemExpanding(const platform::TreeNotifyItem& item);
  void OnRightClick();
  void OnDeleteItem(const platform::TreeNotifyItem& item);
  // For a selection change: writes the selected folder's file-system path to
  // *path and returns true when it has one; fills the item's children the
  // first time an item with sub-folders is selected.
  bool GetSelectedPath(const platform::TreeNotifyItem& item, std::string* path);

  bool ShowContextMenu(platform::WindowHandle owner, platform::ShellFolder* folder,
                       platform::ConstIdList relative, platform::Point screen);
  // Selects the folder at path, opening every level on the way; clears the
  // selection when a level is not found. An empty path stands for the
  // running program's file; a path that does not exist selects nothing.
  void SelectPath(std::string path);
  // Searches *item and its following siblings for text; on a match makes the
  // item visible, expands it, leaves it in *item and returns true; otherwise
  // *item becomes kNone.
  bool FindChild(platform::TreeItem* item, std::string text, int mode);
  // The display name of the item list names in folder, as narrow text of at
  // most kDisplayNameBuffer - 1 bytes. list is bounded by its block.
  bool GetDisplayName(platform::ShellFolder& folder, std::span<const std::uint8_t> list,
                      unsigned form, std::string* name);
  int GetIconIndex(platform::ConstIdList list, unsigned flags);

 private:
  FolderItemData* Record(platform::TreeItem item);
  void SortChildren(platform::TreeItem item);
  // Gives back the record's reference and lists, then the record itself.
  static void FreeRecord(platform::ShellAllocator& allocator, FolderItemData* record);

  platform::ShellNamespace& shell_;
  platform::TreeView& tree_;
};

// The path the browser offers for a chosen folder: the folder, a "\" unless
// it ends with one already, and the program's folder name.
std::string ComposeInstallPath(const std::string& folder, const std::string& programFolderName);

}  // namespace orvel::ui
