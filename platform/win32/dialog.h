// The framework's modal dialog: a dialog built from a template resource,
// with message routing to virtual handlers and data exchange between its
// controls and its members.
//
// A derived class overrides only the handlers it needs. Messages arrive on
// the thread that called DoModal, inside the system's modal loop, which also
// turns Enter into OnOK and Escape and the close box into OnCancel.
//
// Owner-drawn controls: WM_DRAWITEM is first sent back to the control itself
// as kReflectedDrawItem (same parameters), so a widget that subclassed the
// control draws itself; a control that answers 0 gets a plain push-button
// face from the dialog, so a template's owner-drawn buttons stay usable
// without their widget.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <olectl.h>

#include <string>

namespace orvel::win32 {

// The system's reflected form of WM_DRAWITEM, which the widgets answer.
inline constexpr UINT kReflectedDrawItem = OCM_DRAWITEM;

// One pass of data exchange: towards the members (fromControls) or towards
// the controls.
class DataExchange {
 public:
  DataExchange(HWND dialog, bool fromControls) : dialog_(dialog), fromControls_(fromControls) {}
  bool fromControls() const { return fromControls_; }
  // The text of an edit box or of an editable combo box.
  void Text(int controlId, std::string& value);

 private:
  HWND dialog_;
  bool fromControls_;
};

class ModalDialog {
 public:
  // parent may be null (no owner window).
  explicit ModalDialog(int templateId, HWND parent = nullptr)
      : templateId_(templateId), parent_(parent) {}
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Runs the dialog and returns the result given to EndDialog, or -1 when
  // the dialog could not be created (no template, no display).
  INT_PTR DoModal();

  HWND hwnd() const { return hwnd_; }
  int templateId() const { return templateId_; }
  HWND Item(int controlId) const { return GetDlgItem(hwnd_, controlId); }
  // The dialog goes away once the current handler has returned.
  void EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }
  // Runs DoDataExchange in one direction.
  void UpdateData(bool fromControls);
  bool StartTimer(UINT_PTR id, UINT periodMs) { return ::SetTimer(hwnd_, id, periodMs, nullptr) != 0; }
  void StopTimer(UINT_PTR id) { ::KillTimer(hwnd_, id); }
  // The big icon drawn while the dialog is minimised and handed out for
  // dragging; the dialog does not own it.
  void SetIcons(HICON big, HICON small);

 protected:
  virtual void DoDataExchange(DataExchange&) {}
  // Called once the controls exist; the default exchanges data towards them.
  // True leaves the focus on the first tab stop.
  virtual bool OnInitDialog();
  // Enter: the default takes the controls' data and ends with IDOK.
  virtual void OnOK();
  // Escape, the close box, a button with IDCANCEL: the default ends with IDCANCEL.
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // A control's notification; true when handled.
  virtual bool OnCommand(int, int, HWND) { return false; }
  // A common control's notification; true when handled (result: the answer).
  virtual bool OnNotify(const NMHDR&, LRESULT&) { return false; }
  virtual void OnTimer(UINT_PTR) {}
  // Every other message; true when handled (result: the answer).
  virtual bool OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  bool PaintMinimised();
  void DrawPlainButton(const DRAWITEMSTRUCT& item);

  int templateId_;
  HWND parent_;
  HWND hwnd_ = nullptr;
  HICON bigIcon_ = nullptr;
};

}  // namespace orvel::win32
