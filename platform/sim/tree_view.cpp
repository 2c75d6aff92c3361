/*
 * Keeps the simulated tree in items_, a map from handle to Item in which each Item lists its kids
 * in display order, while roots_ holds the top level. Siblings picks the right list for a parent,
 * so insertion, sorting and navigation share one path. User actions (UserExpand, Select,
 * RightClickAt) change item state first and then report to the listener through Describe, which
 * snapshots an item as a notification carries it. Geometry is computed on demand: VisibleRows
 * flattens the expanded part of the tree, and HitTest and PointOn turn rows and columns into
 * client points with the same layout arithmetic.
 */
#include "platform/sim/tree_view.h"

#include <algorithm>

namespace orvel::sim {

using platform::TreeItem;

platform::TreeNotifyItem SimTreeView::Describe(TreeItem handle) const {
  auto it = items_.find(handle);
  if (it == items_.end()) return {};
  // An unset children count is reported as 0, so an item inserted without one looks childless to
  // the listener.
  return {handle, it->second.state, it->second.children.value_or(0), it->second.param};
}

std::vector<TreeItem>& SimTreeView::Siblings(TreeItem parent) {
  // The parent must be kNone or an existing item, because items_.at throws std::out_of_range
  // otherwise; callers check the handle before coming here.
  return parent == TreeItem::kNone ? roots_ : items_.at(parent).kids;
}

const std::vector<TreeItem>& SimTreeView::Siblings(TreeItem parent) const {
  return parent == TreeItem::kNone ? roots_ : items_.at(parent).kids;
}

void SimTreeView::DeleteTree(TreeItem handle) {
  // Children first, as the real control reports them.
  for (TreeItem kid : std::vector<TreeItem>(items_.at(handle).kids)) DeleteTree(kid);
  // The snapshot is taken before the erase, since afterwards the handle no longer resolves and the
  // listener would get an empty item.
  const platform::TreeNotifyItem old = Describe(handle);
  // The caret is cleared without a selection-changed report, so Caret never returns a deleted
  // handle.
  if (caret_ == handle) caret_ = TreeItem::kNone;
  items_.erase(handle);
  if (listener_) listener_->OnDeleteItem(old);
}

void SimTreeView::DeleteAll() {
  std::vector<TreeItem> roots;
  // roots_ is emptied before any deletion is reported, so the top level already reads as empty
  // while the reports arrive.
  roots.swap(roots_);
  for (TreeItem root : roots) DeleteTree(root);
}

TreeItem SimTreeView::Insert(const platform::TreeInsert& insert) {
  // An unknown parent fails with kNone and uses up no handle. Handles start at 1 from next_, so
  // none equals kNone.
  if (insert.parent != TreeItem::kNone && !items_.count(insert.parent)) return TreeItem::kNone;
  const auto handle = static_cast<TreeItem>(next_++);
  Item item;
  item.parent = insert.parent;
  item.text = insert.text;
  item.image = insert.image;
  item.selectedImage = insert.selectedImage;
  item.children = insert.children;
  item.param = insert.param;
  items_[handle] = std::move(item);
  std::vector<TreeItem>& siblings = Siblings(insert.parent);
  // after names the sibling to insert behind. When it is kNone or not among the siblings, find
  // reaches end and the item is appended. Example: siblings {4, 7} with after 4 give {4, new, 7}.
  auto after = std::find(siblings.begin(), siblings.end(), insert.after);
  siblings.insert(after == siblings.end() ? siblings.end() : after + 1, handle);
  return handle;
}

bool SimTreeView::HasButton(TreeItem handle) const {
  auto it = items_.find(handle);
  // A positive children count shows a button even with no kids yet, so an item inserted with
  // children = 1 can be expanded.
  return it != items_.end() && (!it->second.kids.empty() || it->second.children.value_or(0) > 0);
}

void SimTreeView::ExpandItem(TreeItem handle, bool byUser) {
  if (!HasButton(handle)) return;
  Item& item = items_.at(handle);
  // A user click is reported every time; a programmatic expansion only until kTreeExpandedOnce is
  // set. expandNotifications_ counts exactly the reported ones.
  if (byUser || !(item.state & platform::kTreeExpandedOnce)) {
    ++expandNotifications_;
    if (listener_) listener_->OnItemExpanding(Describe(handle));
  }
  // The item is looked up again after the report, so a listener that deleted it during
  // OnItemExpanding leaves nothing to update.
  auto it = items_.find(handle);
  if (it != items_.end()) it->second.state |= platform::kTreeExpanded | platform::kTreeExpandedOnce;
}

bool SimTreeView::Expand(TreeItem item) {
  if (!HasButton(item)) return false;
  ExpandItem(item, false);
  return true;
}

void SimTreeView::UserExpand(TreeItem item) {
  if (items_.count(item)) ExpandItem(item, true);
}

void SimTreeView::UserCollapse(TreeItem item) {
  auto it = items_.find(item);
  // Only kTreeExpanded is cleared; kTreeExpandedOnce stays, so a later Expand of this item is not
  // reported again.
  if (it != items_.end()) it->second.state &= ~platform::kTreeExpanded;
}

TreeItem SimTreeView::FirstRoot() { return roots_.empty() ? TreeItem::kNone : roots_.front(); }

TreeItem SimTreeView::FirstChild(TreeItem item) {
  auto it = items_.find(item);
  if (it == items_.end() || it->second.kids.empty()) return TreeItem::kNone;
  return it->second.kids.front();
}

TreeItem SimTreeView::NextSibling(TreeItem item) {
  auto it = items_.find(item);
  if (it == items_.end()) return TreeItem::kNone;
  const std::vector<TreeItem>& siblings = Siblings(it->second.parent);
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return at + 1 < siblings.end() ? *(at + 1) : TreeItem::kNone;
}

bool SimTreeView::Select(TreeItem item) {
  if (item != TreeItem::kNone && !items_.count(item)) return false;
  // Selecting the current caret again changes nothing and reports nothing.
  if (item == caret_) return true;
  if (caret_ != TreeItem::kNone) items_.at(caret_).state &= ~platform::kTreeSelected;
  caret_ = item;
  if (item != TreeItem::kNone) {
    // Collapsed ancestors are expanded, and any first expansions reported, before the flag is set
    // and before the selection-changed report.
    EnsureVisible(item);
    items_.at(item).state |= platform::kTreeSelected;
  }
  // Clearing the selection with kNone reports an empty item.
  if (listener_) listener_->OnSelectionChanged(Describe(item));
  return true;
}

void SimTreeView::EnsureVisible(TreeItem item) {
  std::vector<TreeItem> ancestors;
  // Parents are collected nearest first, and the reverse loop expands them from the top down.
  // Ancestors that are already expanded are skipped.
  for (TreeItem p = ParentOf(item); p != TreeItem::kNone; p = ParentOf(p)) ancestors.push_back(p);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    if (!(State(*it) & platform::kTreeExpanded)) ExpandItem(*it, false);
}

std::optional<std::uintptr_t> SimTreeView::Param(TreeItem item) {
  auto it = items_.find(item);
  if (it == items_.end()) return std::nullopt;
  return it->second.param;
}

std::string SimTreeView::Text(TreeItem item) {
  auto it = items_.find(item);
  return it == items_.end() ? std::string() : it->second.text;
}

unsigned SimTreeView::State(TreeItem item) {
  auto it = items_.find(item);
  return it == items_.end() ? 0 : it->second.state;
}

void SimTreeView::AddState(TreeItem item, unsigned flags) {
  auto it = items_.find(item);
  if (it != items_.end()) it->second.state |= flags;
}

std::vector<std::pair<TreeItem, int>> SimTreeView::VisibleRows() const {
  std::vector<std::pair<TreeItem, int>> rows;
  // Walks depth first in display order, and an item's kids follow it only while it is expanded.
  // Example: an expanded root A with kids B and C gives (A,0), (B,1), (C,1).
  auto walk = [&](auto& self, const std::vector<TreeItem>& level, int depth) -> void {
    for (TreeItem item : level) {
      rows.emplace_back(item, depth);
      const Item& it = items_.at(item);
      if (it.state & platform::kTreeExpanded) self(self, it.kids, depth + 1);
    }
  };
  walk(walk, roots_, 0);
  return rows;
}

platform::TreeHit SimTreeView::HitTest(platform::Point client) {
  const auto rows = VisibleRows();
  // A negative point hits nowhere and gets the default {kNone, kTreeHitNowhere}.
  if (client.y < 0 || client.x < 0) return {};
  const std::size_t row = static_cast<std::size_t>(client.y / kRowHeight);
  if (row >= rows.size()) return {};
  const auto [item, depth] = rows[row];
  // Example: y = 40 is row 2. For a depth-1 item labelled "abc", iconLeft is 38, labelLeft 54 and
  // labelRight 78. So x below 19 is indentation, 19 to 37 the button, 38 to 53 the icon, 54 to 77
  // the label, and beyond that the right part.
  const int iconLeft = (depth + 1) * kIndent;
  const int labelLeft = iconLeft + 16;
  const int labelRight = labelLeft + 8 * static_cast<int>(items_.at(item).text.size());
  unsigned flags = platform::kTreeHitOnRight;
  if (client.x < iconLeft - kIndent) flags = platform::kTreeHitOnIndent;
  else if (client.x < iconLeft) flags = platform::kTreeHitOnButton;
  else if (client.x < labelLeft) flags = platform::kTreeHitOnIcon;
  else if (client.x < labelRight) flags = platform::kTreeHitOnLabel;
  return {item, flags};
}

platform::Point SimTreeView::PointOn(TreeItem item, int part) const {
  const auto rows = VisibleRows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].first != item) continue;
    const int iconLeft = (rows[row].second + 1) * kIndent;
    const int labelRight = iconLeft + 16 + 8 * static_cast<int>(items_.at(item).text.size());
    // Each x falls inside the part HitTest assigns: 1 pixel left of the button, 8 into the icon, 4
    // into the label, and 10 past it. For a top-level item the first value is -1, so part 0 uses x
    // = 2 instead. y is the row's middle, row * 16 + 8.
    const int xs[] = {iconLeft - kIndent - 1, iconLeft + 8, iconLeft + 20, labelRight + 10};
    return {part == 0 && rows[row].second == 0 ? 2 : xs[part],
            static_cast<int>(row) * kRowHeight + kRowHeight / 2};
  }
  // An item that is not on a visible row gives {-1, -1}.
  return {-1, -1};
}

void SimTreeView::SortChildren(TreeItem item,
                               const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) {
  if (item != TreeItem::kNone && !items_.count(item)) return;
  std::vector<TreeItem>& kids = Siblings(item);
  // The stable sort keeps items whose params compare equal in their current order.
  std::stable_sort(kids.begin(), kids.end(), [&](TreeItem a, TreeItem b) {
    return compare(items_.at(a).param, items_.at(b).param) < 0;
  });
}

platform::Point SimTreeView::ScreenToClient(platform::Point p) {
  return {p.x - kClientOrigin.x, p.y - kClientOrigin.y};
}

platform::Point SimTreeView::ClientToScreen(platform::Point p) {
  return {p.x + kClientOrigin.x, p.y + kClientOrigin.y};
}

void SimTreeView::RightClickAt(platform::Point client) {
  // The cursor is kept in screen coordinates, as CursorPos reports it. Example: client point (10,
  // 20) is stored as (110, 220).
  cursor_ = ClientToScreen(client);
  if (listener_) listener_->OnRightClick();
}

std::vector<TreeItem> SimTreeView::Children(TreeItem item) const {
  if (item != TreeItem::kNone && !items_.count(item)) return {};
  return Siblings(item);
}

std::vector<std::string> SimTreeView::ChildTexts(TreeItem item) const {
  std::vector<std::string> texts;
  for (TreeItem kid : Children(item)) texts.push_back(items_.at(kid).text);
  return texts;
}

TreeItem SimTreeView::Find(const std::vector<std::string>& texts) const {
  TreeItem at = TreeItem::kNone;
  for (const std::string& text : texts) {
    TreeItem found = TreeItem::kNone;
    for (TreeItem kid : Children(at))
      if (items_.at(kid).text == text) found = kid;
    // An empty path never enters the loop and gives kNone.
    if (found == TreeItem::kNone) return TreeItem::kNone;
    at = found;
  }
  return at;
}

TreeItem SimTreeView::ParentOf(TreeItem item) const {
  auto it = items_.find(item);
  return it == items_.end() ? TreeItem::kNone : it->second.parent;
}

int SimTreeView::Image(TreeItem item, bool selected) const {
  auto it = items_.find(item);
  if (it == items_.end()) return -1;
  return selected ? it->second.selectedImage : it->second.image;
}

}  // namespace orvel::sim
