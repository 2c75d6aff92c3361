// Message routing of the framework's modal dialog.
#include <windows.h>

#include "platform/win32/controls.h"
#include "platform/win32/device_context.h"
#include "platform/win32/dialog.h"

namespace orvel::win32 {

void DataExchange::Text(int controlId, std::string& value) {
  Control control(GetDlgItem(dialog_, controlId));
  if (fromControls_) {
    value = control.Text();
  } else {
    control.SetText(value);
  }
}

INT_PTR ModalDialog::DoModal() {
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId_), parent_,
                         &ModalDialog::Procedure, reinterpret_cast<LPARAM>(this));
}

void ModalDialog::UpdateData(bool fromControls) {
  DataExchange exchange(hwnd_, fromControls);
  DoDataExchange(exchange);
}

void ModalDialog::SetIcons(HICON big, HICON small) {
  bigIcon_ = big;
  SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

bool ModalDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void ModalDialog::OnOK() {
  UpdateData(true);
  EndDialog(IDOK);
}

// The object travels in WM_INITDIALOG's parameter and is kept in the window's
// user data for every later message. Messages before WM_INITDIALOG (font
// set-up) find no object and take the default handling.
INT_PTR CALLBACK ModalDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ModalDialog* dialog;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<ModalDialog*>(lParam);
    dialog->hwnd_ = window;
    SetWindowLongPtrA(window, DWLP_USER, lParam);
  } else {
    dialog = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  }
  return dialog ? dialog->Dispatch(message, wParam, lParam) : FALSE;
}

// A dialog procedure answers TRUE for a handled message; a message with a
// result of its own gets it through DWLP_MSGRESULT.
INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      const auto control = reinterpret_cast<HWND>(lParam);
      if (OnCommand(id, code, control)) return TRUE;
      // Enter and Escape come as IDOK and IDCANCEL without a control; the
      // buttons with those identifiers send a click.
      if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
      }
      if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (!OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return FALSE;
      SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
      return TRUE;
    }
    case WM_TIMER:
      OnTimer(wParam);
      return TRUE;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlType != ODT_BUTTON) break;
      if (!SendMessageA(item.hwndItem, kReflectedDrawItem, wParam, lParam)) DrawPlainButton(item);
      return TRUE;
    }
    case WM_PAINT:
      if (PaintMinimised()) return TRUE;
      break;
    case WM_QUERYDRAGICON:
      if (!bigIcon_) break;
      SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(bigIcon_));
      return TRUE;
    default:
      break;
  }
  LRESULT result = 0;
  if (!OnMessage(message, wParam, lParam, result)) return FALSE;
  SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, result);
  return TRUE;
}

// While minimised the client area shows the big icon, centred.
bool ModalDialog::PaintMinimised() {
  if (!IsIconic(hwnd_) || !bigIcon_) return false;
  PaintDC dc(hwnd_);
  SendMessageA(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.get(), x, y, bigIcon_);
  return true;
}

void ModalDialog::DrawPlainButton(const DRAWITEMSTRUCT& item) {
  RECT face = item.rcItem;
  UINT state = DFCS_BUTTONPUSH;
  if (item.itemState & ODS_SELECTED) state |= DFCS_PUSHED;
  if (item.itemState & ODS_DISABLED) state |= DFCS_INACTIVE;
  DrawFrameControl(item.hDC, &face, DFC_BUTTON, state);
  const std::string caption = Control(item.hwndItem).Text();
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(item.itemState & ODS_DISABLED ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  RECT text = item.rcItem;
  DrawTextA(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&text, -3, -3);
    DrawFocusRect(item.hDC, &text);
  }
}

}  // namespace orvel::win32
