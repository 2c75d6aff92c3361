// The tree-view control through its messages.
#include <windows.h>
#include <commctrl.h>

#include "platform/win32/shell_namespace.h"
#include "platform/win32/window.h"

namespace orvel::win32 {
namespace {

using platform::TreeItem;

// Items cross the platform interface as the handle's bits in an integer; a null handle becomes the
// value 0 and back.
HTREEITEM ToItem(TreeItem item) {
  return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(item));
}
TreeItem FromItem(HTREEITEM item) {
  return static_cast<TreeItem>(reinterpret_cast<std::uintptr_t>(item));
}

// Sort callback: the third argument is the address of the caller's std::function, which outlives
// the sort because TVM_SORTCHILDRENCB runs it before returning. a and b are the two items' params.
int CALLBACK CompareThroughFunction(LPARAM a, LPARAM b, LPARAM function) {
  const auto& compare = *reinterpret_cast<const std::function<int(std::uintptr_t, std::uintptr_t)>*>(function);
  return compare(static_cast<std::uintptr_t>(a), static_cast<std::uintptr_t>(b));
}

// The control sends narrow or wide notification codes, depending on what
// its parent asked for; the item fields the browser reads are the same.
platform::TreeNotifyItem Describe(const TVITEMA& item) {
  return {FromItem(item.hItem), item.state, item.cChildren, static_cast<std::uintptr_t>(item.lParam)};
}

}  // namespace

platform::WindowHandle Win32TreeView::Owner() { return FromHwnd(GetParent(tree_)); }

void Win32TreeView::DeleteAll() { TreeView_DeleteAllItems(tree_); }

TreeItem Win32TreeView::Insert(const platform::TreeInsert& insert) {
  TVINSERTSTRUCTA request = {};
  // TVI_ROOT and TVI_LAST replace kNone, so by default an item is appended at the top level.
  request.hParent = insert.parent == TreeItem::kNone ? TVI_ROOT : ToItem(insert.parent);
  request.hInsertAfter = insert.after == TreeItem::kNone ? TVI_LAST : ToItem(insert.after);
  TVITEMA& item = request.item;
  item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  // pszText is a non-const pointer, so the text is copied first; the control keeps its own copy,
  // so the local may go after the message.
  std::string text = insert.text;
  item.pszText = text.data();
  item.iImage = insert.image;
  item.iSelectedImage = insert.selectedImage;
  // A count is sent only when the insert carries one; a count of 1 lets a folder show its expand
  // button before its children exist.
  if (insert.children) {
    item.mask |= TVIF_CHILDREN;
    item.cChildren = *insert.children;
  }
  item.lParam = static_cast<LPARAM>(insert.param);
  // A failed insert returns a null handle, that is, the item of value 0.
  return FromItem(reinterpret_cast<HTREEITEM>(
      SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&request))));
}

bool Win32TreeView::Expand(TreeItem item) {
  return TreeView_Expand(tree_, ToItem(item), TVE_EXPAND) != FALSE;
}

TreeItem Win32TreeView::FirstRoot() { return FromItem(TreeView_GetRoot(tree_)); }
TreeItem Win32TreeView::FirstChild(TreeItem item) { return FromItem(TreeView_GetChild(tree_, ToItem(item))); }
TreeItem Win32TreeView::NextSibling(TreeItem item) {
  return FromItem(TreeView_GetNextSibling(tree_, ToItem(item)));
}
TreeItem Win32TreeView::Caret() { return FromItem(TreeView_GetSelection(tree_)); }
bool Win32TreeView::Select(TreeItem item) { return TreeView_SelectItem(tree_, ToItem(item)) != FALSE; }
void Win32TreeView::EnsureVisible(TreeItem item) { TreeView_EnsureVisible(tree_, ToItem(item)); }

std::optional<std::uintptr_t> Win32TreeView::Param(TreeItem item) {
  TVITEMA request = {};
  request.mask = TVIF_HANDLE | TVIF_PARAM;
  request.hItem = ToItem(item);
  // Returns nullopt when the control rejects the handle.
  if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&request))) return std::nullopt;
  return static_cast<std::uintptr_t>(request.lParam);
}

std::string Win32TreeView::Text(TreeItem item) {
  char text[MAX_PATH] = {};
  TVITEMA request = {};
  request.mask = TVIF_HANDLE | TVIF_TEXT;
  request.hItem = ToItem(item);
  request.pszText = text;
  // The control writes at most MAX_PATH bytes, terminator included, and may point pszText at its
  // own buffer, so that pointer is read rather than text.
  request.cchTextMax = sizeof text;
  if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&request))) return {};
  return request.pszText ? std::string(request.pszText) : std::string();
}

unsigned Win32TreeView::State(TreeItem item) {
  // An all-ones mask asks for every state bit.
  return static_cast<unsigned>(TreeView_GetItemState(tree_, ToItem(item), 0xFFFFFFFFu));
}

void Win32TreeView::AddState(TreeItem item, unsigned flags) {
  TVITEMA request = {};
  request.mask = TVIF_HANDLE | TVIF_STATE;
  request.hItem = ToItem(item);
  // Equal state and mask turn the given bits on and leave every other bit unchanged; this method
  // never clears a bit.
  request.state = flags;
  request.stateMask = flags;
  SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&request));
}

platform::TreeHit Win32TreeView::HitTest(platform::Point client) {
  TVHITTESTINFO hit = {};
  hit.pt = {client.x, client.y};
  const HTREEITEM item = TreeView_HitTest(tree_, &hit);
  // hit.flags says where the point fell, even when no item is there.
  return {FromItem(item), hit.flags};
}

void Win32TreeView::SortChildren(TreeItem item,
                                 const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
  TVSORTCB sort = {};
  sort.hParent = item == TreeItem::kNone ? TVI_ROOT : ToItem(item);
  sort.lpfnCompare = CompareThroughFunction;
  sort.lParam = reinterpret_cast<LPARAM>(&compare);
  // Only the direct children of item, or the top-level items for kNone, are reordered.
  TreeView_SortChildrenCB(tree_, &sort, 0);
}

void Win32TreeView::SetImageList(platform::ImageListHandle list) {
  // The control returns the previous normal image list, which is dropped here.
  TreeView_SetImageList(tree_, reinterpret_cast<HIMAGELIST>(static_cast<std::uintptr_t>(list)),
                        TVSIL_NORMAL);
}

// Sets the vertical scroll bar's position to 0 and redraws the bar.
void Win32TreeView::ScrollToTop() { SetScrollPos(tree_, SB_VERT, 0, TRUE); }
// Invalidates and erases the whole client area; it is painted on the next WM_PAINT.
void Win32TreeView::Redraw() { InvalidateRect(tree_, nullptr, TRUE); }

// Returns screen coordinates; ScreenToClient turns them into the client point that HitTest takes.
platform::Point Win32TreeView::CursorPos() {
  POINT p = {};
  GetCursorPos(&p);
  return {p.x, p.y};
}

platform::Point Win32TreeView::ScreenToClient(platform::Point screen) {
  POINT p = {screen.x, screen.y};
  ::ScreenToClient(tree_, &p);
  return {p.x, p.y};
}

platform::Point Win32TreeView::ClientToScreen(platform::Point client) {
  POINT p = {client.x, client.y};
  ::ClientToScreen(tree_, &p);
  return {p.x, p.y};
}

bool ForwardTreeNotification(const NMHDR* header, platform::TreeListener& listener) {
  // The header is read as NMTREEVIEWA for every code, and NM_RCLICK uses none of its tree fields.
  // Expanding and selection report the new item; deletion reports the item being removed.
  const auto* tree = reinterpret_cast<const NMTREEVIEWA*>(header);
  switch (header->code) {
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: listener.OnItemExpanding(Describe(tree->itemNew)); return true;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: listener.OnSelectionChanged(Describe(tree->itemNew)); return true;
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW: listener.OnDeleteItem(Describe(tree->itemOld)); return true;
    case NM_RCLICK: listener.OnRightClick(); return true;
    default: return false;
  }
}

}  // namespace orvel::win32
