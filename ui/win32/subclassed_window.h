// Attaching a widget object to an existing control window.
//
// The widgets are bound to controls that a dialog template already created:
// Attach replaces the control's window procedure with one that hands every
// message to the object's WindowProc, which passes what it does not handle
// on to the control's own procedure (DefaultProc). The object is found again
// from the window through a window property. Detaching happens on its own
// when the window is destroyed; the object must outlive its window or be
// detached first (its destructor detaches).
//
// Owner-drawn controls are painted on the parent's WM_DRAWITEM, reflected
// back to the control as OCM_DRAWITEM (the system's convention for reflected
// messages): the widget attached to the control draws itself and answers
// TRUE; a control without a widget answers 0. A parent that does not reflect
// by itself passes its WM_DRAWITEM to ReflectDrawItem.
#pragma once

#include <windows.h>

#include <string>

namespace orvel::ui {

class SubclassedWindow {
 public:
  SubclassedWindow() = default;
  SubclassedWindow(const SubclassedWindow&) = delete;
  SubclassedWindow& operator=(const SubclassedWindow&) = delete;
  virtual ~SubclassedWindow();

  // Binds the object to the control; false when the window does not exist or
  // the object or the window is already attached.
  bool Attach(HWND window);
  // Binds the object to the control with this identifier of a dialog.
  bool SubclassDlgItem(int id, HWND dialog) { return Attach(GetDlgItem(dialog, id)); }
  // Gives the control its own procedure back; nothing when not attached.
  void Detach();

  HWND Handle() const { return window_; }
  // The window's text (empty when not attached).
  std::string Text() const;
  // The object attached to a window, or null.
  static SubclassedWindow* FromHandle(HWND window);

  // For a parent's WM_DRAWITEM: reflects it to the control it names; false
  // when no widget is attached to that control.
  static bool ReflectDrawItem(LPARAM drawItem);

 protected:
  // Called once the object is bound, before the first message arrives.
  virtual void OnAttached() {}
  // Every message of the window; the default passes it on.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The owner-draw request reflected to this control; false: not handled.
  virtual bool DrawItem(const DRAWITEMSTRUCT&) { return false; }
  // The control's own processing of a message.
  LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  WNDPROC previous_ = nullptr;
};

// A control that paints its whole client area itself: on WM_PAINT and on
// WM_PRINTCLIENT (into the given context), with erasing suppressed so that
// repainting does not flicker.
class SelfPaintedWindow : public SubclassedWindow {
 public:
  virtual void Paint(HDC dc) = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace orvel::ui
