/*
 * Stores the object under a window property and replaces the control's procedure with the shared
 * static Dispatch, which looks the object up again on every message. Dispatch hands the control
 * back on WM_NCDESTROY, turns OCM_DRAWITEM into DrawItem, and sends every other message to the
 * virtual WindowProc, whose base passes it on to the saved procedure. SelfPaintedWindow sends
 * painting to Paint instead.
 */
#include "ui/win32/subclassed_window.h"

#include <olectl.h>  // OCM_DRAWITEM

namespace orvel::ui {

namespace {
constexpr const char* kProperty = "OrvelWidget";
}  // namespace

SubclassedWindow::~SubclassedWindow() { Detach(); }

bool SubclassedWindow::Attach(HWND window) {
  // The property check rejects a window that another object already claims, so a control carries
  // at most one object.
  if (window == nullptr || window_ != nullptr || !IsWindow(window) ||
      GetPropA(window, kProperty) != nullptr) {
    return false;
  }
  window_ = window;
  // The property is set before the procedure is replaced, so Dispatch can find the object from the
  // first message it receives.
  SetPropA(window, kProperty, this);
  OnAttached();
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Dispatch)));
  return true;
}

void SubclassedWindow::Detach() {
  if (window_ == nullptr) return;
  SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  RemovePropA(window_, kProperty);
  window_ = nullptr;
  previous_ = nullptr;
}

std::string SubclassedWindow::Text() const {
  if (window_ == nullptr) return {};
  int length = GetWindowTextLengthA(window_);
  // The buffer has one extra character for the terminator; the resize keeps only what
  // GetWindowTextA copied, which may be shorter than the reported length.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window_, text.data(), length + 1)));
  return text;
}

SubclassedWindow* SubclassedWindow::FromHandle(HWND window) {
  return window ? static_cast<SubclassedWindow*>(GetPropA(window, kProperty)) : nullptr;
}

bool SubclassedWindow::ReflectDrawItem(LPARAM drawItem) {
  const auto* request = reinterpret_cast<const DRAWITEMSTRUCT*>(drawItem);
  if (request == nullptr) return false;
  return SendMessageA(request->hwndItem, OCM_DRAWITEM, 0, drawItem) != 0;
}

LRESULT SubclassedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(message, wParam, lParam);
}

LRESULT SubclassedWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(previous_, window_, message, wParam, lParam);
}

LRESULT SelfPaintedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      Paint(dc);
      EndPaint(Handle(), &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // Answering that the background is erased keeps it from being painted over just before Paint
    // draws the whole client area.
    case WM_ERASEBKGND:
      return TRUE;
    default:
      return DefaultProc(message, wParam, lParam);
  }
}

LRESULT CALLBACK SubclassedWindow::Dispatch(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  SubclassedWindow* self = FromHandle(window);
  // Once the property is gone no saved procedure is known, so the message goes to the default
  // window procedure.
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The window goes away: hand it back first, so nothing reaches the
    // object once the system has forgotten the window.
    WNDPROC previous = self->previous_;
    self->Detach();
    return CallWindowProcA(previous, window, message, wParam, lParam);
  }
  if (message == OCM_DRAWITEM) {
    const auto* request = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    return request != nullptr && self->DrawItem(*request) ? TRUE : FALSE;
  }
  return self->WindowProc(message, wParam, lParam);
}

}  // namespace orvel::ui
