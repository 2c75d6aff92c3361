// The standard controls' messages.
#include <windows.h>
#include <commctrl.h>

#include "platform/win32/controls.h"

namespace orvel::win32 {
namespace {

// The state-image index of a check box: 1 unticked, 2 ticked.
constexpr UINT kUnticked = 1;
// These indexes go into the state-image bits through INDEXTOSTATEIMAGEMASK. GetCheck reads them
// back by shifting down 12 bits.
constexpr UINT kTicked = 2;

}  // namespace

void Control::SetText(const std::string& text) const {
  if (window_) SetWindowTextA(window_, text.c_str());
}

std::string Control::Text() const {
  if (!window_) return "";
  const int length = GetWindowTextLengthA(window_);
  // A zero or failed length gives an empty string without a second call.
  if (length <= 0) return "";
  // The buffer holds the text plus its terminator. It is then cut to the count actually copied,
  // which may be smaller than the length reported.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(window_, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return text;
}

void Control::Show(bool visible) const {
  if (window_) ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}

void Control::Enable(bool enabled) const {
  if (window_) EnableWindow(window_, enabled ? TRUE : FALSE);
}

int ComboBox::AddItem(const std::string& text) const {
  if (!hwnd()) return -1;
  const LRESULT index = Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // CB_ADDSTRING returns a negative error code on failure, and every such code becomes -1.
  return index < 0 ? -1 : static_cast<int>(index);
}

int ComboBox::Selection() const {
  if (!hwnd()) return -1;
  const LRESULT index = Send(CB_GETCURSEL);
  // With no selection CB_GETCURSEL returns CB_ERR, reported as -1.
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void ListView::EnableCheckBoxes() const {
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
}

void ListView::InsertColumn(const std::string& title, int widthPixels) const {
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = widthPixels;
  column.pszText = const_cast<char*>(title.c_str());
  Send(LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
}

int ListView::AppendItem(const std::string& text) const {
  if (!hwnd()) return -1;
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  // An index equal to the current count appends the item at the end.
  item.iItem = ItemCount();
  item.pszText = const_cast<char*>(text.c_str());
  const LRESULT index = Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  if (index < 0) return -1;
  // The new item is given an explicit unticked state, so GetCheck reads false for it.
  SetCheck(static_cast<int>(index), false);
  return static_cast<int>(index);
}

void ListView::SetCheck(int index, bool ticked) const {
  LVITEMA item{};
  // The mask limits the change to the state-image bits, so the item's selection and focus state
  // stay as they are.
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(ticked ? kTicked : kUnticked);
  Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

bool ListView::GetCheck(int index) const {
  const auto state = static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(index),
                                            LVIS_STATEIMAGEMASK));
  // Shifting by 12 recovers the state-image index: 2 means ticked, and any other index reads as
  // unticked.
  return (state >> 12) == kTicked;
}

}  // namespace orvel::win32
