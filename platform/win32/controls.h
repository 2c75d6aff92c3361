// Thin wrappers over a dialog's standard controls: each names the messages
// of one control class. A wrapper does not own its window; on a null window
// every call does nothing and returns the empty value.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace orvel::win32 {

class Control {
 public:
  explicit Control(HWND window = nullptr) : window_(window) {}
  HWND hwnd() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }

  int Id() const { return window_ ? GetDlgCtrlID(window_) : 0; }
  void SetText(const std::string& text) const;
  std::string Text() const;
  void Show(bool visible) const;
  void Enable(bool enabled) const;
  bool IsEnabled() const { return window_ && IsWindowEnabled(window_); }

 protected:
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return window_ ? SendMessageA(window_, message, wParam, lParam) : 0;
  }

 private:
  HWND window_;
};

// Push buttons, static texts and edit boxes need nothing beyond Control.
using Button = Control;
using Static = Control;
using Edit = Control;

class ComboBox : public Control {
 public:
  using Control::Control;
  // Appends an item (unsorted lists); its index, or -1.
  int AddItem(const std::string& text) const;
  void Select(int index) const { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
  int Selection() const;
};

// A report-mode list view whose items carry check boxes.
class ListView : public Control {
 public:
  using Control::Control;
  void EnableCheckBoxes() const;
  void InsertColumn(const std::string& title, int widthPixels) const;
  // Appends an unticked item; its index, or -1.
  int AppendItem(const std::string& text) const;
  void DeleteAllItems() const { Send(LVM_DELETEALLITEMS); }
  int ItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
  void SetCheck(int index, bool ticked) const;
  bool GetCheck(int index) const;
};

class ProgressBar : public Control {
 public:
  using Control::Control;
  void SetRange(int low, int high) const { Send(PBM_SETRANGE32, low, high); }
  void SetPos(int position) const { Send(PBM_SETPOS, static_cast<WPARAM>(position)); }
  int Pos() const { return static_cast<int>(Send(PBM_GETPOS)); }
};

}  // namespace orvel::win32
