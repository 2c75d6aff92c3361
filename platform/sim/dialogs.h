// The simulated machine's windows: a control model for modal dialogs and a
// user who drives them.
//
// RunModalDialog builds the controls from the template, calls OnInitDialog,
// then hands the running dialog to the user function (a test or the preview
// tool), which clicks, types, ticks and lets timers tick through SimDialog.
// When the user function returns with the dialog still open, worker threads
// the machine holds are released and timers keep ticking until the dialog ends; a dialog without timers is then closed with
// the close box, as a user would, and if it still stays it is abandoned with
// the result -1. Timer ticks run on the calling thread, one after another,
// with a short real pause between them so that a worker thread can progress.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/windows.h"

namespace orvel::sim {

class SimWindows;

// The running dialog as the simulated user sees and works it. Actions on a
// hidden or disabled control do nothing, like clicks on the real screen.
class SimDialog {
 public:
  SimDialog(SimWindows& windows, platform::DialogHandler& handler)
      : windows_(windows), handler_(handler) {}

  // ---- Actions ----
  void Click(int id);              // a push button; id 2 is the cancel action
  void PressEnter();               // the default action
  void PressEscape();              // the cancel action
  void CloseBox();                 // the cancel action
  void Type(int id, const std::string& text);  // an edit box or editable combo
  void Choose(int id, int index);  // a combo box item, with its change notification
  void SetTick(int id, int item, bool ticked);  // a list view check box
  // One tick of every running timer; false when none runs or the dialog ended.
  bool TimerTick();
  // Ticks until the dialog ends or no timer runs (at most maxTicks ticks).
  void RunTimers(int maxTicks = 1000000);

  // ---- What the user sees ----
  std::string Caption() const;
  std::string Text(int id) const;
  bool Visible(int id) const;
  bool Enabled(int id) const;
  std::vector<std::string> ComboItems(int id) const;
  int ComboSelection(int id) const;
  std::vector<std::string> ListItems(int id) const;
  bool Ticked(int id, int item) const;
  int ProgressPos(int id) const;
  std::pair<int, int> ProgressRange(int id) const;
  std::size_t PictureSize(int id) const;
  bool TimerRunning(int timerId) const;
  // The dialog's big and small icon resources (0 while none was set).
  std::pair<int, int> Icons() const;
  bool Ended() const;
  int Result() const;
  platform::WindowHandle Handle(int id) const;

 private:
  bool Usable(int id) const;
  SimWindows& windows_;
  platform::DialogHandler& handler_;
};

class SimWindows final : public platform::Windows {
 public:
  using User = std::function<void(SimDialog&)>;

  // Dialog ends are noted in the machine's timeline ("end-dialog N").
  explicit SimWindows(SimMachine& machine) : machine_(machine) {}
  void SetUser(User user) { user_ = std::move(user); }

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
  friend class SimDialog;
  struct Window {
    int id = 0;
    platform::ControlKind kind = platform::ControlKind::kStatic;
    std::string text;
    bool visible = true;
    bool enabled = true;
    std::size_t parent = 0;  // index of the parent window; the dialog has none
    std::vector<std::string> items;
    std::vector<bool> ticks;
    int selection = -1;
    bool checkBoxes = false;
    std::vector<std::string> columns;
    int low = 0, high = 100, position = 0;
    std::size_t pictureSize = 0;
    int bigIcon = 0, smallIcon = 0;
  };

  Window* Find(platform::WindowHandle handle);
  const Window* Find(platform::WindowHandle handle) const;
  const Window* FindId(int id) const;
  platform::WindowHandle HandleOf(int id) const;

  SimMachine& machine_;
  User user_;
  std::vector<Window> windows_;  // [0] is the dialog; a handle is index + 1
  std::map<int, int> timers_;    // id -> period
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace orvel::sim
