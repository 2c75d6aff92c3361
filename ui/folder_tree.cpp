/*
 * Shows the shell namespace as a lazily filled tree of folders. Populate fills the top level from
 * the desktop. OnItemExpanding and GetSelectedPath fill one more level by binding an item's
 * relative list in its parent folder and passing the result to FillChildren, and SortChildren
 * orders that level. Each inserted item carries a FolderItemData as its parameter, and
 * OnDeleteItem gives it back through FreeRecord. SelectPath finds a path by walking down the tree
 * with FindChild, and OnRightClick shows the shell's context menu for the item under the pointer.
 */
#include "ui/folder_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/idlist.h"

namespace orvel::ui {

using platform::ConstIdList;
using platform::IdList;
using platform::ShellRef;
using platform::TreeItem;

namespace {

// Caps the module file name that SelectPath takes when it is given an empty path.
constexpr std::size_t kModulePathLimit = 2047;

// The status is printed as its unsigned 32-bit value through the "%lx" of the format. snprintf
// cuts the text at 63 characters.
std::string FormatStatus(const char* format, platform::ShellStatus status) {
  char text[64];
  std::snprintf(text, sizeof text, format,
                static_cast<unsigned long>(static_cast<std::uint32_t>(status)));
  return text;
}

struct SplitPathParts {
  std::string drive;      // "C:" or empty
  std::string directory;  // from after the drive up to the last separator, inclusive
};

// For example, "C:\Windows\System32\" gives drive "C:" and directory "\Windows\System32\". With
// "C:\", the directory is "\". A path with no separator after the drive leaves the directory
// empty.
SplitPathParts SplitPath(const std::string& path) {
  SplitPathParts parts;
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    start = 2;
  }
  const std::size_t last = path.find_last_of("\\/");
  if (last != std::string::npos && last >= start) parts.directory = path.substr(start, last + 1 - start);
  return parts;
}

}  // namespace

void CFolderTree::AttachSystemImageList() {
  // "C:\" serves only to obtain the system's small icon list. When none comes back, the tree gets
  // no image list.
  const platform::ImageListHandle list = shell_.SmallIconList("C:\\");
  if (list != platform::ImageListHandle::kNone) tree_.SetImageList(list);
}

void CFolderTree::Populate() {
  ShellRef<platform::ShellFolder> desktop;
  if (platform::ShellSucceeded(shell_.GetDesktop(&desktop)) && desktop) {
    // Items are cleared only when the desktop was obtained, so a failed call leaves the old items
    // in place.
    tree_.DeleteAll();
    FillChildren(*desktop, nullptr, TreeItem::kNone);
    // Drops this function's reference. Each record inserted for a top item holds its own
    // reference, taken with AddRef.
    desktop.reset();
  }
  // The top level is sorted even when the fill was skipped.
  SortChildren(TreeItem::kNone);
  const TreeItem first = tree_.FirstRoot();
  if (first != TreeItem::kNone) {
    tree_.Expand(first);
    const TreeItem second = tree_.NextSibling(first);
    if (second != TreeItem::kNone) tree_.Expand(second);
  }
  tree_.ScrollToTop();
  tree_.Redraw();
}

// Takes each enumerated element, keeps only folders, inserts one item per folder after the
// previous one, and stops the whole level at the first failure. Items already inserted stay.
void CFolderTree::FillChildren(platform::ShellFolder& folder, ConstIdList parentList,
                               TreeItem parentItem) {
  ShellRef<platform::ShellAllocator> allocator;
  if (!platform::ShellSucceeded(shell_.GetAllocator(&allocator)) || !allocator) return;
  ShellRef<platform::ShellEnumerator> enumerator;
  // Some folders (an empty removable drive) answer "nothing" without an
  // enumerator; that is an empty level too.
  if (!platform::ShellSucceeded(folder.EnumObjects(tree_.Owner(),
                                                   platform::kEnumFolders | platform::kEnumNonFolders,
                                                   &enumerator)) ||
      !enumerator)
    return;
  // A null parentList gives an empty span. IdListConcat then treats the parent as empty, so the
  // absolute list is the element alone.
  const IdListBytes parentBytes = IdListBlock(*allocator, parentList);
  TreeItem previous = TreeItem::kNone;
  IdList element = nullptr;
  // The loop ends on any answer other than kShellOk and on a null element.
  while (enumerator->Next(&element) == platform::kShellOk && element) {
    const IdListBytes elementBytes = IdListBlock(*allocator, element);
    const unsigned attributes =
        folder.Attributes(element, platform::kAttrFolder | platform::kAttrHasSubFolder);
    // Only folders are shown. A file would become an item without a text
    // or a record, so it is passed over.
    if (!(attributes & platform::kAttrFolder)) {
      allocator->Free(element);
      element = nullptr;
      continue;
    }
    auto* record = static_cast<FolderItemData*>(allocator->Alloc(sizeof(FolderItemData)));
    std::string name;
    if (!record || !GetDisplayName(folder, elementBytes, platform::kNameNormal, &name)) {
      allocator->Free(record);
      // The break leaves element set, and the Free after the loop gives it back.
      break;
    }
    // The icon lookups need the absolute list. This list is freed right after them, and the record
    // gets its own copy below.
    IdList iconList = IdListConcat(*allocator, parentBytes, elementBytes);
    const unsigned iconFlags = platform::kIconSysIndex | platform::kIconPidl | platform::kIconSmall;
    const int image = GetIconIndex(iconList, iconFlags);
    const int selectedImage = GetIconIndex(iconList, iconFlags | platform::kIconOpen);
    allocator->Free(iconList);

    record->parentFolder = &folder;
    // The reference is taken before the lists are checked, so FreeRecord's Release balances it on
    // every path below.
    folder.AddRef();
    record->relative = IdListCopyFirst(*allocator, elementBytes);
    record->absolute = IdListConcat(*allocator, parentBytes, elementBytes);
    TreeItem inserted = TreeItem::kNone;
    if (record->relative && record->absolute) {
      platform::TreeInsert insert;
      insert.parent = parentItem;
      insert.after = previous;
      insert.text = name;
      insert.image = image;
      insert.selectedImage = selectedImage;
      // Setting children makes the control show an expand button before any children are loaded.
      if (attributes & platform::kAttrHasSubFolder) insert.children = 1;
      insert.param = reinterpret_cast<std::uintptr_t>(record);
      inserted = tree_.Insert(insert);
    }
    // A record that no item carries would never be freed by a deletion.
    if (inserted == TreeItem::kNone) {
      // The break leaves element set, and it is freed after the loop.
      FreeRecord(*allocator, record);
      break;
    }
    previous = inserted;
    allocator->Free(element);
    element = nullptr;
  }
  allocator->Free(element);  // the element of a Next that failed, if it left one
}

// The comparison's result is carried in the low 16 bits of the status, read as signed. For
// example, 0xFFFF gives -1 and 0x0001 gives 1. A failed comparison counts as equal. a's parent
// folder is used for both records; SortChildren only compares the children of one item, and
// FillChildren gave all of them the same parent folder.
int CFolderTree::CompareItems(const FolderItemData* a, const FolderItemData* b, std::uintptr_t) {
  const platform::ShellStatus status = a->parentFolder->CompareIds(0, a->relative, b->relative);
  if (!platform::ShellSucceeded(status)) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(status & 0xFFFF));
}

void CFolderTree::SortChildren(TreeItem item) {
  tree_.SortChildren(item, [](std::uintptr_t a, std::uintptr_t b) {
    return CompareItems(reinterpret_cast<const FolderItemData*>(a),
                        reinterpret_cast<const FolderItemData*>(b), 0);
  });
}

// Returns null when the control has no parameter for the item.
FolderItemData* CFolderTree::Record(TreeItem item) {
  const std::optional<std::uintptr_t> param = tree_.Param(item);
  return param ? reinterpret_cast<FolderItemData*>(*param) : nullptr;
}

void CFolderTree::OnItemExpanding(const platform::TreeNotifyItem& item) {
  // Without this check, a second expansion would insert the children again. The flag also covers
  // levels that GetSelectedPath filled.
  if (item.state & platform::kTreeExpandedOnce) return;
  auto* record = reinterpret_cast<FolderItemData*>(item.param);
  if (!record) return;
  ShellRef<platform::ShellFolder> folder;
  if (platform::ShellSucceeded(record->parentFolder->BindToFolder(record->relative, &folder)) &&
      folder)
    FillChildren(*folder, record->absolute, item.item);
  // The records of the new children hold their own references to the bound folder.
  folder.reset();
  SortChildren(item.item);
}

// The path comes from the control's caret item. The lazy fill, however, uses the item from the
// notification.
bool CFolderTree::GetSelectedPath(const platform::TreeNotifyItem& item, std::string* path) {
  const TreeItem caret = tree_.Caret();
  if (caret == TreeItem::kNone) return false;
  FolderItemData* record = Record(caret);
  if (!record || !record->parentFolder || !record->relative) return false;
  ShellRef<platform::ShellFolder> folder;
  // A failed bind returns false even for a file-system folder, because the bound folder is needed
  // for the fill below.
  if (!platform::ShellSucceeded(record->parentFolder->BindToFolder(record->relative, &folder)) ||
      !folder)
    return false;
  bool written = false;
  // Folders without the file-system attribute leave *path untouched, but their children are still
  // filled.
  if (record->parentFolder->Attributes(record->relative, platform::kAttrFileSystem)) {
    if (std::optional<std::string> found = shell_.PathFromIdList(record->absolute)) {
      *path = *found;
      written = true;
    }
  }
  if (item.children == 1 && !(item.state & platform::kTreeExpandedOnce)) {
    FillChildren(*folder, record->absolute, item.item);
    SortChildren(item.item);
    // The flag is set by hand, so a later expansion stops at the check in OnItemExpanding instead
    // of filling again.
    tree_.AddState(item.item, platform::kTreeExpandedOnce);
  }
  return written;
}

// For example, "C:\Program Files" is checked for existence and becomes "C:\Program Files\", which
// splits into drive "C:" and directory "\Program Files\". The drive is then looked for among the
// children of each top item, and "Program Files" among the children of the drive's item.
void CFolderTree::SelectPath(std::string path) {
  const TreeItem root = tree_.FirstRoot();
  if (path.empty()) path = shell_.ModuleFileName().substr(0, kModulePathLimit);
  std::string probe = path;
  // The existence check is made without a trailing backslash. The split path, in contrast, always
  // gets one.
  if (!probe.empty() && probe.back() == '\\') probe.pop_back();
  if (!shell_.PathExists(probe)) return;
  if (path.back() != '\\') path += '\\';
  const SplitPathParts parts = SplitPath(path);

  TreeItem found = TreeItem::kNone;
  // Only one level below the top items is searched for the drive.
  for (TreeItem top = root; top != TreeItem::kNone; top = tree_.NextSibling(top)) {
    TreeItem child = tree_.FirstChild(top);
    if (FindChild(&child, parts.drive, kMatchDrive)) {
      found = child;
      break;
    }
  }
  if (found == TreeItem::kNone) return;

  std::size_t start = 0;
  while (start < parts.directory.size()) {
    std::size_t end = parts.directory.find_first_of("\\/", start);
    if (end == std::string::npos) end = parts.directory.size();
    const std::string name = parts.directory.substr(start, end - start);
    start = end + 1;
    // The leading separator of the directory yields an empty name, which is skipped.
    if (name.empty()) continue;
    TreeItem child = tree_.FirstChild(found);
    if (!FindChild(&child, name, kMatchDisplayText)) {
      found = TreeItem::kNone;
      break;
    }
    found = child;
  }
  tree_.Select(found);
}

// The search skips an item if it has no record, if its bind fails, if it lacks the file-system
// attribute or if it has no path. Both sides are compared in the shell's upper case.
bool CFolderTree::FindChild(TreeItem* item, std::string text, int mode) {
  text = shell_.UpperCase(text);
  for (TreeItem at = *item; at != TreeItem::kNone; at = tree_.NextSibling(at)) {
    FolderItemData* record = Record(at);
    if (!record || !record->parentFolder || !record->relative) continue;
    ShellRef<platform::ShellFolder> folder;
    if (!platform::ShellSucceeded(record->parentFolder->BindToFolder(record->relative, &folder)) ||
        !folder)
      continue;
    if (!record->parentFolder->Attributes(record->relative, platform::kAttrFileSystem)) continue;
    const std::optional<std::string> path = shell_.PathFromIdList(record->absolute);
    if (!path) continue;
    std::string candidate;
    if (mode == kMatchDrive) {
      // A path shorter than five characters is compared by its drive alone. For example, "C:\"
      // becomes "C:", while "C:\Users" stays whole and so never matches a drive.
      candidate = path->size() < 5 ? SplitPath(*path).drive : *path;
    } else {
      candidate = tree_.Text(at);
    }
    if (shell_.UpperCase(candidate) == text) {
      tree_.EnsureVisible(at);
      // SelectPath reads the next level from this match's first child.
      tree_.Expand(at);
      *item = at;
      return true;
    }
  }
  *item = TreeItem::kNone;
  return false;
}

void CFolderTree::OnRightClick() {
  const platform::Point client = tree_.ScreenToClient(tree_.CursorPos());
  const platform::TreeHit hit = tree_.HitTest(client);
  // The hit item is selected even when the click lies beside the icon and label. The menu,
  // however, only appears on them.
  tree_.Select(hit.item);
  if (!(hit.flags & (platform::kTreeHitOnIcon | platform::kTreeHitOnLabel))) return;
  const platform::Point screen = tree_.ClientToScreen(client);
  const std::optional<std::uintptr_t> param = tree_.Param(hit.item);
  // A zero parameter means the item carries no record.
  if (!param || !*param) return;
  const auto* record = reinterpret_cast<const FolderItemData*>(*param);
  ShowContextMenu(tree_.Owner(), record->parentFolder, record->relative, screen);
}

bool CFolderTree::ShowContextMenu(platform::WindowHandle owner, platform::ShellFolder* folder,
                                  ConstIdList relative, platform::Point screen) {
  ShellRef<platform::ShellContextMenu> menu;
  const platform::ShellStatus status = folder->GetContextMenu(owner, relative, &menu);
  if (!platform::ShellSucceeded(status) || !menu) {
    shell_.ShowMessage(owner, FormatStatus(kContextMenuFailedFormat, status));
    return false;
  }
  // A failed popup returns false without a message, unlike a failed menu lookup.
  const platform::MenuHandle popup = shell_.CreatePopupMenu();
  if (popup == platform::MenuHandle::kNone) return false;
  // Commands are numbered 1 to 0x7FFF, so 0 from TrackPopupMenu means nothing was chosen.
  if (!platform::ShellSucceeded(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, platform::kMenuExplore))) {
    shell_.DestroyMenu(popup);
    return false;
  }
  const unsigned command = shell_.TrackPopupMenu(popup, screen.x, screen.y, owner);
  if (command) {
    platform::InvokeCommand invoke;
    invoke.owner = owner;
    // This maps the first command number, 1, back to offset 0. For example, command 5 becomes
    // offset 4.
    invoke.verbOffset = static_cast<int>(command) - 1;
    invoke.show = 1;
    const platform::ShellStatus invoked = menu->Invoke(invoke);
    if (!platform::ShellSucceeded(invoked))
      shell_.ShowMessage(owner, FormatStatus(kInvokeFailedFormat, invoked));
  }
  // The popup is destroyed whether or not a command ran.
  shell_.DestroyMenu(popup);
  return true;
}

// The record is freed last, so its fields stay readable until their own frees are done; it must
// not be used afterwards.
void CFolderTree::FreeRecord(platform::ShellAllocator& allocator, FolderItemData* record) {
  if (record->parentFolder) record->parentFolder->Release();
  allocator.Free(record->relative);
  allocator.Free(record->absolute);
  allocator.Free(record);
}

void CFolderTree::OnDeleteItem(const platform::TreeNotifyItem& item) {
  auto* record = reinterpret_cast<FolderItemData*>(item.param);
  if (!record) return;
  ShellRef<platform::ShellAllocator> allocator;
  if (!platform::ShellSucceeded(shell_.GetAllocator(&allocator)) || !allocator) {
    // The lists cannot go back without the allocator; the reference can.
    if (record->parentFolder) record->parentFolder->Release();
    return;
  }
  FreeRecord(*allocator, record);
}

// Converts the three forms of the shell's answer into narrow text capped at kDisplayNameBuffer - 1
// bytes.
bool CFolderTree::GetDisplayName(platform::ShellFolder& folder, std::span<const std::uint8_t> list,
                                 unsigned form, std::string* name) {
  platform::DisplayName answer;
  if (!platform::ShellSucceeded(folder.GetDisplayName(list.data(), form, &answer))) return false;
  switch (answer.form) {
    case platform::DisplayName::Form::kWide:
      *name = shell_.WideToAnsi({answer.wide.data(), answer.wide.size()}, kDisplayNameBuffer);
      return true;
    case platform::DisplayName::Form::kOffset: {
      // The text must lie inside the list's first element.
      if (list.size() < 2) return false;
      // The first element's length sits in its first two bytes, little-endian, capped at the
      // span's size. For example, a count of 20 with offset 4 leaves at most 16 bytes, and the
      // copy stops at the first NUL.
      const std::size_t count = std::min<std::size_t>(list[0] | std::size_t{list[1]} << 8, list.size());
      if (answer.offset >= count) return false;
      const auto* text = reinterpret_cast<const char*>(list.data() + answer.offset);
      const std::size_t room = std::min(count - answer.offset, kDisplayNameBuffer - 1);
      *name = std::string(text, strnlen(text, room));
      return true;
    }
    case platform::DisplayName::Form::kNarrow:
      *name = answer.narrow.substr(0, std::min(answer.narrow.find('\0'), kDisplayNameBuffer - 1));
      return true;
  }
  // Any other form yields no name.
  return false;
}

int CFolderTree::GetIconIndex(ConstIdList list, unsigned flags) { return shell_.IconIndex(list, flags); }

// For example, "D:\Tools" gives "D:\Tools\App", "C:\" gives "C:\App" and an empty folder gives
// "\App".
std::string ComposeInstallPath(const std::string& folder, const std::string& programFolderName) {
  std::string path = folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + programFolderName;
}

}  // namespace orvel::ui
