// A simulated tree-view control: the TreeView backend for tests.
//
// It keeps the items, their state and the selection as the real control
// does, and reports to a TreeListener what the real one reports to its
// dialog: the first expansion of an item that has or may have children, every
// user expansion, selection changes and deletions. A test works it as a user
// would (expand, collapse, select, right-click at a point) and reads back what
// is shown.
//
// Geometry for hit tests: the client area starts at screen point (100, 200);
// the visible items are rows of kRowHeight pixels from the top; in a row the
// indentation takes kIndent pixels per level (the last kIndent of it is the
// expand button), then the icon (16 pixels), then the label (8 pixels a
// character), then the empty right part.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/tree_view.h"

namespace orvel::sim {

class SimTreeView final : public platform::TreeView {
 public:
  static constexpr int kRowHeight = 16;
  static constexpr int kIndent = 19;
  static constexpr platform::Point kClientOrigin{100, 200};

  explicit SimTreeView(platform::WindowHandle owner = static_cast<platform::WindowHandle>(7))
      : owner_(owner) {}
  void SetListener(platform::TreeListener* listener) { listener_ = listener; }

  // ---- The user ----
  // Clicks the expand button: reported every time, like the real control.
  void UserExpand(platform::TreeItem item);
  void UserCollapse(platform::TreeItem item);
  // Moves the cursor to a client point and clicks the right button there.
  void RightClickAt(platform::Point client);

  // ---- What is shown ----
  std::vector<platform::TreeItem> Children(platform::TreeItem item) const;  // kNone: top level
  // The item reached by following texts from the top level; kNone if absent.
  platform::TreeItem Find(const std::vector<std::string>& texts) const;
  std::vector<std::string> ChildTexts(platform::TreeItem item) const;
  platform::TreeItem ParentOf(platform::TreeItem item) const;
  bool HasButton(platform::TreeItem item) const;
  int Image(platform::TreeItem item, bool selected) const;
  std::size_t ItemCount() const { return items_.size(); }
  int expandNotifications() const { return expandNotifications_; }
  platform::ImageListHandle imageList() const { return imageList_; }
  int redraws() const { return redraws_; }
  // The client point in the middle of an item's part: 0 indentation, 1 icon,
  // 2 label, 3 right of the label. The item must be visible.
  platform::Point PointOn(platform::TreeItem item, int part) const;

  // platform::TreeView
  platform::WindowHandle Owner() override { return owner_; }
  void DeleteAll() override;
  platform::TreeItem Insert(const platform::TreeInsert& insert) override;
  bool Expand(platform::TreeItem item) override;
  platform::TreeItem FirstRoot() override;
  platform::TreeItem FirstChild(platform::TreeItem item) override;
  platform::TreeItem NextSibling(platform::TreeItem item) override;
  platform::TreeItem Caret() override { return caret_; }
  bool Select(platform::TreeItem item) override;
  void EnsureVisible(platform::TreeItem item) override;
  std::optional<std::uintptr_t> Param(platform::TreeItem item) override;
  std::string Text(platform::TreeItem item) override;
  unsigned State(platform::TreeItem item) override;
  void AddState(platform::TreeItem item, unsigned flags) override;
  platform::TreeHit HitTest(platform::Point client) override;
  void SortChildren(platform::TreeItem item,
                    const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) override;
  void SetImageList(platform::ImageListHandle list) override { imageList_ = list; }
  void ScrollToTop() override {}
  void Redraw() override { ++redraws_; }
  platform::Point CursorPos() override { return cursor_; }
  platform::Point ScreenToClient(platform::Point p) override;
  platform::Point ClientToScreen(platform::Point p) override;

 private:
  struct Item {
    platform::TreeItem parent = platform::TreeItem::kNone;
    std::string text;
    int image = 0, selectedImage = 0;
    std::optional<int> children;
    std::uintptr_t param = 0;
    unsigned state = 0;
    std::vector<platform::TreeItem> kids;
  };
  platform::TreeNotifyItem Describe(platform::TreeItem handle) const;
  std::vector<platform::TreeItem>& Siblings(platform::TreeItem parent);
  const std::vector<platform::TreeItem>& Siblings(platform::TreeItem parent) const;
  void ExpandItem(platform::TreeItem handle, bool byUser);
  void DeleteTree(platform::TreeItem handle);
  std::vector<std::pair<platform::TreeItem, int>> VisibleRows() const;

  platform::WindowHandle owner_;
  platform::TreeListener* listener_ = nullptr;
  std::map<platform::TreeItem, Item> items_;
  std::vector<platform::TreeItem> roots_;
  std::uintptr_t next_ = 1;
  platform::TreeItem caret_ = platform::TreeItem::kNone;
  platform::ImageListHandle imageList_ = platform::ImageListHandle::kNone;
  platform::Point cursor_;
  int expandNotifications_ = 0;
  int redraws_ = 0;
};

}  // namespace orvel::sim
