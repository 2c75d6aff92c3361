/*
 * Runs the platform's modal dialogs and works their windows and controls. RunModalDialog wraps a
 * DialogHandler in a HandlerDialog, which forwards init, OK, cancel, command and timer events to
 * it. On init, the HandlerDialog asks the optional widget factory for the dialog's widgets and
 * publishes them through widgets_ until the dialog is destroyed. SetPicture is the only method
 * here that needs those widgets. Every other method converts the handle and calls one system
 * function or a thin control wrapper.
 */
#include "platform/win32/win32_windows.h"

#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/window.h"

namespace orvel::win32 {
namespace {

// EnumChildWindows' callback: appends each window to the list in lParam.
BOOL CALLBACK CollectWindow(HWND child, LPARAM list) {
  // Returning TRUE keeps the enumeration going over every descendant.
  reinterpret_cast<std::vector<platform::WindowHandle>*>(list)->push_back(FromHwnd(child));
  return TRUE;
}

}  // namespace

// The framework dialog that hands every event to a DialogHandler.
class Win32Windows::HandlerDialog final : public ModalDialog {
 public:
  HandlerDialog(Win32Windows& windows, int templateId, platform::DialogHandler& handler)
      : ModalDialog(templateId), windows_(windows), handler_(handler) {}
  // The destructor body runs before the widgets_ member is destroyed, so Win32Windows drops its
  // pointer while the widgets still exist and SetPicture never reaches freed ones.
  ~HandlerDialog() override { windows_.widgets_ = nullptr; }

 private:
  bool OnInitDialog() override {
    // Without a factory no widgets are made, and SetPicture does nothing for this dialog.
    if (windows_.widgetFactory_) {
      widgets_ = windows_.widgetFactory_(hwnd(), templateId());
      windows_.widgets_ = widgets_.get();
    }
    return handler_.OnInitDialog(FromHwnd(hwnd()));
  }
  void OnOK() override { handler_.OnOK(); }
  void OnCancel() override { handler_.OnCancel(); }
  bool OnCommand(int id, int code, HWND) override {
    if (id == IDOK || id == IDCANCEL) return false;  // OnOK and OnCancel
    // Every other command goes to the handler with its notification code and counts as handled.
    handler_.OnCommand(id, code);
    return true;
  }
  // Ids reach SetTimer from an int in StartTimer, so narrowing back gives the same id.
  void OnTimer(UINT_PTR id) override { handler_.OnTimer(static_cast<int>(id)); }

  Win32Windows& windows_;
  platform::DialogHandler& handler_;
  std::unique_ptr<DialogWidgets> widgets_;
};

int Win32Windows::RunModalDialog(const platform::DialogTemplate& dialog,
                                 platform::DialogHandler& handler) {
  // The dialog and its widgets live on this stack frame until DoModal returns.
  HandlerDialog running(*this, dialog.resourceId, handler);
  return static_cast<int>(running.DoModal());
}

void Win32Windows::EndDialog(platform::WindowHandle dialog, int result) {
  ::EndDialog(ToHwnd(dialog), result);
}

bool Win32Windows::StartTimer(platform::WindowHandle dialog, int id, int periodMs) {
  // Without a callback the timer posts WM_TIMER to the dialog, which reaches the handler's
  // OnTimer; an id that is already running is restarted with the new period.
  return SetTimer(ToHwnd(dialog), static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs),
                  nullptr) != 0;
}

void Win32Windows::StopTimer(platform::WindowHandle dialog, int id) {
  KillTimer(ToHwnd(dialog), static_cast<UINT_PTR>(id));
}

// Icons loaded from the program's resources are shared and never freed.
void Win32Windows::SetIcons(platform::WindowHandle dialog, int bigIconId, int smallIconId) {
  HWND window = ToHwnd(dialog);
  // DWLP_USER holds the running ModalDialog; a window with nothing stored there gets no icons.
  auto* running = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  if (!running) return;
  HINSTANCE module = GetModuleHandleA(nullptr);
  HICON big = LoadIconA(module, MAKEINTRESOURCEA(bigIconId));
  // The small icon is loaded at the system's small-icon size, from the shared cache.
  auto small = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(smallIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  running->SetIcons(big, small);
}

platform::WindowHandle Win32Windows::Control(platform::WindowHandle dialog, int id) {
  return FromHwnd(GetDlgItem(ToHwnd(dialog), id));
}

int Win32Windows::ControlId(platform::WindowHandle window) {
  // The win32:: qualifier is needed because the member Control would otherwise hide the free
  // wrapper.
  return win32::Control(ToHwnd(window)).Id();
}

// A dialog without a parent may still have an owner, which GetParent would
// report; only a child window has a parent here.
platform::WindowHandle Win32Windows::Parent(platform::WindowHandle window) {
  HWND hwnd = ToHwnd(window);
  // A null handle or a window without WS_CHILD gives kNone.
  if (!hwnd || !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return platform::WindowHandle::kNone;
  return FromHwnd(GetParent(hwnd));
}

std::vector<platform::WindowHandle> Win32Windows::Descendants(platform::WindowHandle window) {
  std::vector<platform::WindowHandle> found;
  // A null window yields an empty list, since EnumChildWindows with no parent would list the
  // top-level windows.
  if (!ToHwnd(window)) return found;
  EnumChildWindows(ToHwnd(window), &CollectWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

void Win32Windows::SetText(platform::WindowHandle window, const std::string& text) {
  win32::Control(ToHwnd(window)).SetText(text);
}

std::string Win32Windows::GetText(platform::WindowHandle window) {
  return win32::Control(ToHwnd(window)).Text();
}

void Win32Windows::Show(platform::WindowHandle window, bool visible) {
  win32::Control(ToHwnd(window)).Show(visible);
}

void Win32Windows::Enable(platform::WindowHandle window, bool enabled) {
  win32::Control(ToHwnd(window)).Enable(enabled);
}

bool Win32Windows::IsEnabled(platform::WindowHandle window) {
  return win32::Control(ToHwnd(window)).IsEnabled();
}

// Each of these calls wraps the handle in a temporary control object; nothing is kept between
// calls.
int Win32Windows::ComboAddItem(platform::WindowHandle combo, const std::string& text) {
  return ComboBox(ToHwnd(combo)).AddItem(text);
}

void Win32Windows::ComboSelect(platform::WindowHandle combo, int index) {
  ComboBox(ToHwnd(combo)).Select(index);
}

int Win32Windows::ComboSelection(platform::WindowHandle combo) {
  return ComboBox(ToHwnd(combo)).Selection();
}

void Win32Windows::ListEnableCheckBoxes(platform::WindowHandle list) {
  ListView(ToHwnd(list)).EnableCheckBoxes();
}

void Win32Windows::ListInsertColumn(platform::WindowHandle list, const std::string& title,
                                    int widthPixels) {
  ListView(ToHwnd(list)).InsertColumn(title, widthPixels);
}

int Win32Windows::ListAppendItem(platform::WindowHandle list, const std::string& text) {
  return ListView(ToHwnd(list)).AppendItem(text);
}

void Win32Windows::ListDeleteAllItems(platform::WindowHandle list) {
  ListView(ToHwnd(list)).DeleteAllItems();
}

int Win32Windows::ListItemCount(platform::WindowHandle list) {
  return ListView(ToHwnd(list)).ItemCount();
}

void Win32Windows::ListSetCheck(platform::WindowHandle list, int index, bool ticked) {
  ListView(ToHwnd(list)).SetCheck(index, ticked);
}

bool Win32Windows::ListGetCheck(platform::WindowHandle list, int index) {
  return ListView(ToHwnd(list)).GetCheck(index);
}

void Win32Windows::ProgressSetRange(platform::WindowHandle bar, int low, int high) {
  ProgressBar(ToHwnd(bar)).SetRange(low, high);
}

void Win32Windows::ProgressSetPos(platform::WindowHandle bar, int position) {
  ProgressBar(ToHwnd(bar)).SetPos(position);
}

int Win32Windows::ProgressGetPos(platform::WindowHandle bar) {
  return ProgressBar(ToHwnd(bar)).Pos();
}

void Win32Windows::SetPicture(platform::WindowHandle control,
                              std::span<const std::uint8_t> bytes) {
  // widgets_ is set only while a HandlerDialog built with a factory is running.
  if (widgets_) widgets_->SetPicture(ToHwnd(control), bytes);
}

}  // namespace orvel::win32
