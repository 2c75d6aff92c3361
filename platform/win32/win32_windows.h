// The dialog side of the platform (platform/windows.h) on real windows.
//
// RunModalDialog runs the template's dialog resource through the framework's
// ModalDialog and routes its messages to the DialogHandler. The controls are
// the template's own windows; the widgets that draw some of them (owner-drawn
// buttons, the logo view, the etched lines) come from a WidgetFactory, which
// attaches them when the controls exist, before the handler's OnInitDialog,
// and detaches them when the dialog has ended.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/windows.h"

namespace orvel::win32 {

// The widgets attached to one running dialog.
class DialogWidgets {
 public:
  virtual ~DialogWidgets() = default;
  // Hands a picture file's bytes to the control's picture widget, which
  // copies them. False when the control has no picture widget.
  virtual bool SetPicture(HWND, std::span<const std::uint8_t>) { return false; }
};

// Attaches the widgets of the dialog built from template templateId; null
// attaches none.
using WidgetFactory = std::function<std::unique_ptr<DialogWidgets>(HWND dialog, int templateId)>;

class Win32Windows final : public platform::Windows {
 public:
  explicit Win32Windows(WidgetFactory widgets = {}) : widgetFactory_(std::move(widgets)) {}

  int RunModalDialog(const platform::DialogTemplate& dialog,
                     platform::DialogHandler& handler) override;
  void EndDialog(platform::WindowHandle dialog, int result) override;
  bool StartTimer(platform::WindowHandle dialog, int id, int periodMs) override;
  void StopTimer(platform::WindowHandle dialog, int id) override;
  void SetIcons(platform::WindowHandle dialog, int bigIconId, int smallIconId) override;
  platform::WindowHandle Control(platform::WindowHandle dialog, int id) override;
  int ControlId(platform::WindowHandle window) override;
  platform::WindowHandle Parent(platform::WindowHandle window) override;
  std::vector<platform::WindowHandle> Descendants(platform::WindowHandle window) override;
  void SetText(platform::WindowHandle window, const std::string& text) override;
  std::string GetText(platform::WindowHandle window) override;
  void Show(platform::WindowHandle window, bool visible) override;
  void Enable(platform::WindowHandle window, bool enabled) override;
  bool IsEnabled(platform::WindowHandle window) override;
  int ComboAddItem(platform::WindowHandle combo, const std::string& text) override;
  void ComboSelect(platform::WindowHandle combo, int index) override;
  int ComboSelection(platform::WindowHandle combo) override;
  void ListEnableCheckBoxes(platform::WindowHandle list) override;
  void ListInsertColumn(platform::WindowHandle list, const std::string& title,
                        int widthPixels) override;
  int ListAppendItem(platform::WindowHandle list, const std::string& text) override;
  void ListDeleteAllItems(platform::WindowHandle list) override;
  int ListItemCount(platform::WindowHandle list) override;
  void ListSetCheck(platform::WindowHandle list, int index, bool ticked) override;
  bool ListGetCheck(platform::WindowHandle list, int index) override;
  void ProgressSetRange(platform::WindowHandle bar, int low, int high) override;
  void ProgressSetPos(platform::WindowHandle bar, int position) override;
  int ProgressGetPos(platform::WindowHandle bar) override;
  void SetPicture(platform::WindowHandle control, std::span<const std::uint8_t> bytes) override;

 private:
  class HandlerDialog;
  WidgetFactory widgetFactory_;
  // The widgets of the dialog that runs now (dialogs here run one at a time).
  DialogWidgets* widgets_ = nullptr;
};

}  // namespace orvel::win32
