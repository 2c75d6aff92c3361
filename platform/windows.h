// The dialog's windows and controls as the setup logic uses them.
//
// A backend runs a modal dialog from a DialogTemplate and calls the
// DialogHandler for the dialog's events; the handler works the controls
// through the Windows operations. Everything here runs on the dialog thread
// only. Controls are addressed by WindowHandle; a handle obtained for a
// control stays valid until the dialog ends. Operations on kNone, or on a
// handle that names no window, do nothing and return the empty value (0, -1,
// false, "").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/window_handle.h"

namespace orvel::platform {

// Notification codes that OnCommand receives; the values are the system's.
inline constexpr int kButtonClicked = 0;     // a push button was clicked
inline constexpr int kSelectionChanged = 1;  // a combo box's selection changed

// Results of a modal dialog.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

enum class ControlKind {
  kStatic,         // static text or frame
  kEdit,           // single-line edit box
  kButton,         // push button (owner-drawn or not)
  kComboBox,       // drop-down combo box with an edit field
  kDropDownList,   // drop-down list without an edit field
  kListView,       // report-mode list view
  kProgressBar,
  kPicture,        // the area a picture is drawn into
};

// One control of a dialog template. Backends that build dialogs from their
// own resources (the real system) only need resourceId; the simulated
// backend builds its control model from this description.
// Plain constant data (texts are literals, the controls a constant array), so
// a template costs the real program no code to build.
struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  const char* text = "";  // built-in text, shown until the program sets another
  bool visible = true;
  bool enabled = true;
  int parentId = 0;    // 0: a direct child of the dialog; else the parent control's id
};

struct DialogTemplate {
  int resourceId = 0;
  const char* caption = "";
  std::span<const ControlTemplate> controls;  // template order, which is the tab order
};

// What a modal dialog calls back. The backend calls OnInitDialog once, after
// every control exists and before the dialog is shown; the other handlers are
// called for the user's actions and the dialog's timers until EndDialog.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // Returns true to leave the focus on the first tab stop.
  virtual bool OnInitDialog(WindowHandle dialog) = 0;
  // A control's notification: a button click, a combo selection change.
  virtual void OnCommand(int controlId, int notification) = 0;
  // A tick of a timer started with StartTimer.
  virtual void OnTimer(int timerId) = 0;
  // The default action: the Enter key.
  virtual void OnOK() = 0;
  // The cancel action: the Escape key, the close box and the button with id 2.
  virtual void OnCancel() = 0;
};

class Windows {
 public:
  virtual ~Windows() = default;

  // ---- Dialogs ----
  // Builds the dialog (with no owner), runs it modally and returns the result
  // given to EndDialog, or -1 when the dialog could not be created.
  virtual int RunModalDialog(const DialogTemplate& dialog, DialogHandler& handler) = 0;
  // Ends the modal dialog with a result; the dialog disappears once the
  // current handler has returned, so the handler's remaining steps still run
  // and its controls still answer.
  virtual void EndDialog(WindowHandle dialog, int result) = 0;
  // Starts (or restarts) a timer of the dialog; OnTimer(id) is called about
  // every periodMs milliseconds on the dialog thread. False on failure.
  virtual bool StartTimer(WindowHandle dialog, int id, int periodMs) = 0;
  virtual void StopTimer(WindowHandle dialog, int id) = 0;
  // Gives the dialog its icons, by resource identifier: the big one (task
  // switcher, and drawn in the client area while the dialog is minimised)
  // and the small one (caption and task bar).
  virtual void SetIcons(WindowHandle dialog, int bigIconId, int smallIconId) = 0;

  // ---- Any window ----
  // The control of the dialog with this identifier, or kNone.
  virtual WindowHandle Control(WindowHandle dialog, int id) = 0;
  virtual int ControlId(WindowHandle window) = 0;
  // The parent window, or kNone for a top-level window (the dialog).
  virtual WindowHandle Parent(WindowHandle window) = 0;
  // Every child window at any depth (children of children too), in the order
  // the system enumerates them.
  virtual std::vector<WindowHandle> Descendants(WindowHandle window) = 0;
  // The window's text: a dialog's caption, a control's label, an edit box's
  // or an editable combo box's contents.
  virtual void SetText(WindowHandle window, const std::string& text) = 0;
  virtual std::string GetText(WindowHandle window) = 0;
  virtual void Show(WindowHandle window, bool visible) = 0;
  virtual void Enable(WindowHandle window, bool enabled) = 0;
  virtual bool IsEnabled(WindowHandle window) = 0;

  // ---- Combo boxes ----
  // Appends an item at the end (the lists are unsorted); returns its index.
  virtual int ComboAddItem(WindowHandle combo, const std::string& text) = 0;
  // Selects an item by index; -1 clears the selection.
  virtual void ComboSelect(WindowHandle combo, int index) = 0;
  // The selected item's index, or -1 when nothing is selected.
  virtual int ComboSelection(WindowHandle combo) = 0;

  // ---- List view with check boxes ----
  virtual void ListEnableCheckBoxes(WindowHandle list) = 0;
  virtual void ListInsertColumn(WindowHandle list, const std::string& title, int widthPixels) = 0;
  // Appends an unticked item; returns its index.
  virtual int ListAppendItem(WindowHandle list, const std::string& text) = 0;
  virtual void ListDeleteAllItems(WindowHandle list) = 0;
  virtual int ListItemCount(WindowHandle list) = 0;
  virtual void ListSetCheck(WindowHandle list, int index, bool ticked) = 0;
  virtual bool ListGetCheck(WindowHandle list, int index) = 0;

  // ---- Progress bar ----
  virtual void ProgressSetRange(WindowHandle bar, int low, int high) = 0;
  virtual void ProgressSetPos(WindowHandle bar, int position) = 0;
  virtual int ProgressGetPos(WindowHandle bar) = 0;

  // ---- Picture ----
  // Hands the bytes of a picture file to a picture control, which copies
  // them; the caller may release them after the call.
  virtual void SetPicture(WindowHandle control, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace orvel::platform
