/*
 * Simulates modal dialogs for tests: SimWindows keeps the running dialog as a flat list of
 * windows, the dialog itself first and then each template control, and a window's handle is its
 * list index plus one, so the dialog is always handle 1. RunModalDialog builds that list, calls
 * the handler's OnInitDialog, then hands a SimDialog to the user script, which acts like a person
 * at the screen by calling the handler's OnOK, OnCancel, OnCommand and OnTimer. The handler
 * answers through SimWindows' methods, and EndDialog marks the end that every later user action
 * checks.
 */
#include "platform/sim/dialogs.h"

#include <chrono>
#include <thread>

namespace orvel::sim {

using platform::ControlKind;
using platform::WindowHandle;

// ---- SimDialog ----

bool SimDialog::Usable(int id) const {
  // A user cannot reach a hidden or disabled control, nor any control once the dialog has ended,
  // so every input method goes through this test first.
  return !windows_.ended_ && Visible(id) && Enabled(id);
}

void SimDialog::Click(int id) {
  if (!Usable(id)) return;
  const SimWindows::Window* w = windows_.FindId(id);
  if (!w || w->kind != ControlKind::kButton) return;
  // Only buttons react to a click: the cancel and OK identifiers go to their own handler methods,
  // and any other button arrives as a command with the button-clicked code.
  if (id == platform::kDialogCancel) {
    handler_.OnCancel();
  } else if (id == platform::kDialogOk) {
    handler_.OnOK();
  } else {
    handler_.OnCommand(id, platform::kButtonClicked);
  }
}

// Enter always means OK here, whichever control has the focus and whatever buttons exist.
void SimDialog::PressEnter() {
  if (!windows_.ended_) handler_.OnOK();
}

void SimDialog::PressEscape() {
  if (!windows_.ended_) handler_.OnCancel();
}

void SimDialog::CloseBox() {
  if (!windows_.ended_) handler_.OnCancel();
}

// Typing changes the text only; the handler receives no notification and reads the text when it
// needs it.
void SimDialog::Type(int id, const std::string& text) {
  if (Usable(id)) windows_.SetText(Handle(id), text);
}

// The handler is told of the change even when index is out of range and the selection became -1.
void SimDialog::Choose(int id, int index) {
  if (!Usable(id)) return;
  windows_.ComboSelect(Handle(id), index);
  handler_.OnCommand(id, platform::kSelectionChanged);
}

void SimDialog::SetTick(int id, int item, bool ticked) {
  if (Usable(id)) windows_.ListSetCheck(Handle(id), item, ticked);
}

// The identifiers are copied first because OnTimer may start or stop timers, which changes the
// map. A timer stopped by an earlier tick in the same pass is skipped, and so is the whole rest of
// the pass once the dialog has ended. Returns true when at least one timer was running.
bool SimDialog::TimerTick() {
  if (windows_.ended_ || windows_.timers_.empty()) return false;
  std::vector<int> ids;
  for (const auto& [id, period] : windows_.timers_) ids.push_back(id);
  for (int id : ids)
    if (!windows_.ended_ && windows_.timers_.count(id)) handler_.OnTimer(id);
  return true;
}

// The 10 ms pause between ticks gives threads running beside the dialog time to progress, much as
// real timer periods would. The loop stops early when no timer is left.
void SimDialog::RunTimers(int maxTicks) {
  for (int i = 0; i < maxTicks && TimerTick(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string SimDialog::Caption() const { return windows_.windows_.at(0).text; }

std::string SimDialog::Text(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? w->text : std::string();
}

bool SimDialog::Visible(int id) const {
  const auto* w = windows_.FindId(id);
  return w && w->visible;
}

bool SimDialog::Enabled(int id) const {
  const auto* w = windows_.FindId(id);
  return w && w->enabled;
}

std::vector<std::string> SimDialog::ComboItems(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? w->items : std::vector<std::string>{};
}

int SimDialog::ComboSelection(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? w->selection : -1;
}

std::vector<std::string> SimDialog::ListItems(int id) const { return ComboItems(id); }

bool SimDialog::Ticked(int id, int item) const {
  const auto* w = windows_.FindId(id);
  return w && item >= 0 && item < static_cast<int>(w->ticks.size()) && w->ticks[item];
}

int SimDialog::ProgressPos(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? w->position : 0;
}

std::pair<int, int> SimDialog::ProgressRange(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? std::pair{w->low, w->high} : std::pair{0, 0};
}

std::size_t SimDialog::PictureSize(int id) const {
  const auto* w = windows_.FindId(id);
  return w ? w->pictureSize : 0;
}

bool SimDialog::TimerRunning(int timerId) const { return windows_.timers_.count(timerId) != 0; }
// Before any dialog has run, the list is empty and both icon identifiers are 0.
std::pair<int, int> SimDialog::Icons() const {
  if (windows_.windows_.empty()) return {0, 0};
  return {windows_.windows_[0].bigIcon, windows_.windows_[0].smallIcon};
}
bool SimDialog::Ended() const { return windows_.ended_; }
int SimDialog::Result() const { return windows_.result_; }
WindowHandle SimDialog::Handle(int id) const { return windows_.HandleOf(id); }

// ---- SimWindows ----

int SimWindows::RunModalDialog(const platform::DialogTemplate& dialog,
                               platform::DialogHandler& handler) {
  // Each run starts from a clean state, so nothing from an earlier dialog is carried over.
  windows_.clear();
  timers_.clear();
  ended_ = false;
  result_ = 0;
  Window top;
  top.text = dialog.caption;
  windows_.push_back(top);
  for (const platform::ControlTemplate& c : dialog.controls) {
    Window w;
    w.id = c.id;
    w.kind = c.kind;
    w.text = c.text;
    w.visible = c.visible;
    w.enabled = c.enabled;
    // A parent must be listed before its child in the template; when several earlier controls
    // share the identifier, the last one wins. Because of this, a parent's index is always below
    // its child's, and Descendants relies on that to stop.
    if (c.parentId != 0)
      for (std::size_t i = 1; i < windows_.size(); ++i)
        if (windows_[i].id == c.parentId) w.parent = i;
    windows_.push_back(w);
  }
  const WindowHandle self{1};
  handler.OnInitDialog(self);
  SimDialog running(*this, handler);
  // The script is skipped when OnInitDialog already ended the dialog.
  if (user_ && !ended_) user_(running);
  // Workers the user held back run now: the user has seen what it wanted.
  machine_.ReleaseThreads();
  running.RunTimers();
  // A script that leaves the dialog open is treated as the user closing it with the close box,
  // which is a cancel. Timers then run again so that the handler can finish whatever the cancel
  // started.
  if (!ended_) running.CloseBox();
  running.RunTimers();
  // The handler did not end the dialog even after the cancel, so the run is recorded as abandoned
  // and returns -1.
  if (!ended_) {
    machine_.Note("abandoned-dialog");
    ended_ = true;
    result_ = -1;
  }
  timers_.clear();
  return result_;
}

void SimWindows::EndDialog(WindowHandle, int result) {
  // Only the first end counts: later calls leave the result and the log unchanged.
  if (ended_) return;
  ended_ = true;
  result_ = result;
  machine_.Note("end-dialog " + std::to_string(result));
}

// Starting an identifier that is already running only replaces its period.
bool SimWindows::StartTimer(WindowHandle, int id, int periodMs) {
  if (ended_) return false;
  timers_[id] = periodMs;
  return true;
}

void SimWindows::StopTimer(WindowHandle, int id) { timers_.erase(id); }

void SimWindows::SetIcons(WindowHandle dialog, int bigIconId, int smallIconId) {
  if (Window* w = Find(dialog)) {
    w->bigIcon = bigIconId;
    w->smallIcon = smallIconId;
  }
}

// Handle 0 and handles past the list give null.
SimWindows::Window* SimWindows::Find(WindowHandle handle) {
  auto index = static_cast<std::size_t>(handle);
  return index >= 1 && index <= windows_.size() ? &windows_[index - 1] : nullptr;
}

const SimWindows::Window* SimWindows::Find(WindowHandle handle) const {
  auto index = static_cast<std::size_t>(handle);
  return index >= 1 && index <= windows_.size() ? &windows_[index - 1] : nullptr;
}

const SimWindows::Window* SimWindows::FindId(int id) const { return Find(HandleOf(id)); }

// The search begins at index 1, so the dialog's own entry at index 0 is never matched by an
// identifier.
WindowHandle SimWindows::HandleOf(int id) const {
  for (std::size_t i = 1; i < windows_.size(); ++i)
    if (windows_[i].id == id) return WindowHandle{i + 1};
  return WindowHandle::kNone;
}

// The dialog handle is only checked for validity; the control is looked up among all controls.
WindowHandle SimWindows::Control(WindowHandle dialog, int id) {
  return Find(dialog) ? HandleOf(id) : WindowHandle::kNone;
}

int SimWindows::ControlId(WindowHandle window) {
  const Window* w = Find(window);
  return w ? w->id : 0;
}

// The dialog itself (handle 1) has no parent. A control whose parent index is 0 reports the
// dialog, handle 1.
WindowHandle SimWindows::Parent(WindowHandle window) {
  auto index = static_cast<std::size_t>(window);
  if (index <= 1 || index > windows_.size()) return WindowHandle::kNone;
  return WindowHandle{windows_[index - 1].parent + 1};
}

// Each control walks up its parent chain until it reaches index 0; it is included when some step
// of the walk reaches root's index. For example, index 3 with parent 2, and index 2 with parent 0,
// is included for root handle 3. Since every walk ends at index 0, every control counts as a
// descendant of the dialog, handle 1.
std::vector<WindowHandle> SimWindows::Descendants(WindowHandle window) {
  std::vector<WindowHandle> result;
  auto root = static_cast<std::size_t>(window);
  if (root < 1 || root > windows_.size()) return result;
  for (std::size_t i = 1; i < windows_.size(); ++i)
    for (std::size_t p = i; p != 0;) {
      p = windows_[p].parent;
      if (p + 1 == root) {
        result.push_back(WindowHandle{i + 1});
        break;
      }
    }
  return result;
}

void SimWindows::SetText(WindowHandle window, const std::string& text) {
  if (Window* w = Find(window)) w->text = text;
}

std::string SimWindows::GetText(WindowHandle window) {
  const Window* w = Find(window);
  return w ? w->text : std::string();
}

void SimWindows::Show(WindowHandle window, bool visible) {
  if (Window* w = Find(window)) w->visible = visible;
}

void SimWindows::Enable(WindowHandle window, bool enabled) {
  if (Window* w = Find(window)) w->enabled = enabled;
}

bool SimWindows::IsEnabled(WindowHandle window) {
  const Window* w = Find(window);
  return w && w->enabled;
}

int SimWindows::ComboAddItem(WindowHandle combo, const std::string& text) {
  Window* w = Find(combo);
  if (!w) return -1;
  // Items and ticks grow together, so list views that share this method always have one tick per
  // item.
  w->items.push_back(text);
  w->ticks.push_back(false);
  return static_cast<int>(w->items.size()) - 1;
}

void SimWindows::ComboSelect(WindowHandle combo, int index) {
  Window* w = Find(combo);
  if (!w) return;
  // An out-of-range index clears the selection to -1 and leaves the edit field unchanged.
  w->selection = index >= 0 && index < static_cast<int>(w->items.size()) ? index : -1;
  // An editable combo box shows the selected item in its edit field.
  if (w->selection >= 0 && w->kind == ControlKind::kComboBox) w->text = w->items[w->selection];
}

int SimWindows::ComboSelection(WindowHandle combo) {
  const Window* w = Find(combo);
  return w ? w->selection : -1;
}

void SimWindows::ListEnableCheckBoxes(WindowHandle list) {
  if (Window* w = Find(list)) w->checkBoxes = true;
}

void SimWindows::ListInsertColumn(WindowHandle list, const std::string& title, int) {
  if (Window* w = Find(list)) w->columns.push_back(title);
}

int SimWindows::ListAppendItem(WindowHandle list, const std::string& text) {
  return ComboAddItem(list, text);
}

void SimWindows::ListDeleteAllItems(WindowHandle list) {
  if (Window* w = Find(list)) {
    w->items.clear();
    w->ticks.clear();
  }
}

int SimWindows::ListItemCount(WindowHandle list) {
  const Window* w = Find(list);
  return w ? static_cast<int>(w->items.size()) : 0;
}

void SimWindows::ListSetCheck(WindowHandle list, int index, bool ticked) {
  Window* w = Find(list);
  // Ticks change only after ListEnableCheckBoxes was called for the list; before that the call is
  // ignored.
  if (w && w->checkBoxes && index >= 0 && index < static_cast<int>(w->ticks.size()))
    w->ticks[index] = ticked;
}

bool SimWindows::ListGetCheck(WindowHandle list, int index) {
  const Window* w = Find(list);
  return w && index >= 0 && index < static_cast<int>(w->ticks.size()) && w->ticks[index];
}

void SimWindows::ProgressSetRange(WindowHandle bar, int low, int high) {
  if (Window* w = Find(bar)) {
    w->low = low;
    w->high = high;
  }
}

void SimWindows::ProgressSetPos(WindowHandle bar, int position) {
  // The position is clamped to the range: with 0..100, 150 becomes 100 and -5 becomes 0.
  if (Window* w = Find(bar)) w->position = std::min(std::max(position, w->low), w->high);
}

int SimWindows::ProgressGetPos(WindowHandle bar) {
  const Window* w = Find(bar);
  return w ? w->position : 0;
}

void SimWindows::SetPicture(WindowHandle control, std::span<const std::uint8_t> bytes) {
  // Only the byte count is kept, enough for tests to see that a picture was set.
  if (Window* w = Find(control)) w->pictureSize = bytes.size();
}

}  // namespace orvel::sim
