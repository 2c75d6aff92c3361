// A tree-view control as the folder browser works it.
//
// Items are named by TreeItem handles that stay valid until the item is
// deleted. Each item carries a text, two image indexes, an optional children
// count (1 shows an expand button before any child exists), a parameter
// (the caller's value; the control does not look at it) and state flags.
// The control reports what happens to it through TreeNotification values
// that its owner hands to the tree logic: the real control by WM_NOTIFY to
// the dialog, the simulated one by calling a TreeListener directly.
//
// Everything runs on the dialog thread only. Operations on kNone or on a
// handle that names no item do nothing and return the empty value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/shell_namespace.h"
#include "platform/window_handle.h"

namespace orvel::platform {

enum class TreeItem : std::uintptr_t { kNone = 0 };

// Item state flags; the values are the system's.
inline constexpr unsigned kTreeSelected = 0x2u;
inline constexpr unsigned kTreeExpanded = 0x20u;
inline constexpr unsigned kTreeExpandedOnce = 0x40u;

// Where a point lies on an item; the values are the system's.
inline constexpr unsigned kTreeHitNowhere = 0x1u;
inline constexpr unsigned kTreeHitOnIcon = 0x2u;
inline constexpr unsigned kTreeHitOnLabel = 0x4u;
inline constexpr unsigned kTreeHitOnIndent = 0x8u;
inline constexpr unsigned kTreeHitOnButton = 0x10u;
inline constexpr unsigned kTreeHitOnRight = 0x20u;

struct Point {
  int x = 0;
  int y = 0;
};

struct TreeInsert {
  TreeItem parent = TreeItem::kNone;  // kNone: a top-level item
  TreeItem after = TreeItem::kNone;   // kNone: last among its siblings
  std::string text;
  int image = 0;
  int selectedImage = 0;
  std::optional<int> children;        // nothing: left unset
  std::uintptr_t param = 0;
};

// An item as a notification describes it.
struct TreeNotifyItem {
  TreeItem item = TreeItem::kNone;
  unsigned state = 0;
  int children = 0;
  std::uintptr_t param = 0;
};

struct TreeHit {
  TreeItem item = TreeItem::kNone;
  unsigned flags = kTreeHitNowhere;
};

class TreeView {
 public:
  virtual ~TreeView() = default;

  // The window the control belongs to (the dialog), for owner-related calls.
  virtual WindowHandle Owner() = 0;
  // Deletes every item; each deletion is reported (item deleted).
  virtual void DeleteAll() = 0;
  virtual TreeItem Insert(const TreeInsert& insert) = 0;
  // Expands an item. The first expansion of an item that has or may have
  // children is reported (item expanding) before it happens and sets the
  // expanded-once flag; later ones are not reported.
  virtual bool Expand(TreeItem item) = 0;
  virtual TreeItem FirstRoot() = 0;
  virtual TreeItem FirstChild(TreeItem item) = 0;
  virtual TreeItem NextSibling(TreeItem item) = 0;
  virtual TreeItem Caret() = 0;
  // Makes item the selected one (kNone clears the selection); a change is
  // reported (selection changed).
  virtual bool Select(TreeItem item) = 0;
  virtual void EnsureVisible(TreeItem item) = 0;
  virtual std::optional<std::uintptr_t> Param(TreeItem item) = 0;
  virtual std::string Text(TreeItem item) = 0;
  virtual unsigned State(TreeItem item) = 0;
  // Sets the flags in state (the other flags stay).
  virtual void AddState(TreeItem item, unsigned flags) = 0;
  virtual TreeHit HitTest(Point client) = 0;
  // Sorts the children of item (kNone: the top level) with compare(param a,
  // param b): negative, zero or positive.
  virtual void SortChildren(TreeItem item,
                            const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) = 0;
  virtual void SetImageList(ImageListHandle list) = 0;
  virtual void ScrollToTop() = 0;
  virtual void Redraw() = 0;

  // ---- Points ----
  virtual Point CursorPos() = 0;
  virtual Point ScreenToClient(Point screen) = 0;
  virtual Point ClientToScreen(Point client) = 0;
};

// What the tree logic hears from the control.
class TreeListener {
 public:
  virtual ~TreeListener() = default;
  virtual void OnItemExpanding(const TreeNotifyItem& item) = 0;
  virtual void OnSelectionChanged(const TreeNotifyItem& item) = 0;
  virtual void OnDeleteItem(const TreeNotifyItem& item) = 0;
  virtual void OnRightClick() = 0;
};

}  // namespace orvel::platform
