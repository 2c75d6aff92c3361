// window_probe: reads what a user sees of another program's windows, from
// outside that program (the tests drive the program with the keyboard and
// mouse through xdotool and look at it with this).
//
// usage: window_probe COMMAND TITLE [ARGS...]
//   TITLE "popup:CAPTION" names the visible dialog that the window with this
//   caption owns (one it opened), whatever that dialog's own caption is.
//   wait TITLE MS          waits until a top-level window with this caption
//                          exists; prints its handle; status 1 on time-out
//   gone TITLE MS          waits until no such window exists; status 1 if it stays
//   text TITLE ID          the control's text (ID 0: the caption)
//   state TITLE ID         "visible enabled" as two 0/1 digits
//   rect TITLE ID          the control's screen rectangle "left top right bottom"
//                          (ID 0: the whole window)
//   dump TITLE             the caption, then one line per control:
//                          "ID<tab>visible enabled<tab>value", where value is
//                          the text; for a combo box the selected index, a
//                          blank and the selected text; for a list view one
//                          0/1 digit per item (its check box); for a progress
//                          bar its position
//   message TITLE          the text of a message box with this caption
//   wide-message TITLE     the same text read as the window holds it (wide)
//                          and printed as UTF-8: letters outside the ANSI
//                          code page stay what they are instead of "?"
//   answers TITLE MS [ASK] for MS milliseconds, asks the window every 100 ms
//                          to answer a message (SendMessageTimeout, ASK ms
//                          each, 1000 unless given); prints "answered N of
//                          M, slowest T ms"; status 1 unless every ask was
//                          answered in time
// Texts are printed as the system's ANSI bytes. Status 2: no such window.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kPopupPrefix[] = "popup:";

struct OwnedSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK TakeOwned(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OwnedSearch*>(param);
  if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window)) return TRUE;
  char kind[16] = {};
  GetClassNameA(window, kind, sizeof kind);
  if (std::strcmp(kind, "#32770") != 0) return TRUE;  // the system's dialog class
  search->found = window;
  return FALSE;
}

HWND FindTop(const char* title) {
  const size_t prefix = sizeof kPopupPrefix - 1;
  if (std::strncmp(title, kPopupPrefix, prefix) != 0) return FindWindowA(nullptr, title);
  OwnedSearch search{FindWindowA(nullptr, title + prefix), nullptr};
  if (!search.owner) return nullptr;
  EnumWindows(TakeOwned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND window) {
  char text[4096] = {};
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

HWND Control(HWND top, int id) { return id == 0 ? top : GetDlgItem(top, id); }

// A message box's text is its static control with identifier 0xFFFF.
int PrintMessage(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  if (!text) return 2;
  std::printf("%s\n", TextOf(text).c_str());
  return 0;
}

int PrintWideMessage(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  if (!text) return 2;
  wchar_t wide[4096] = {};
  SendMessageTimeoutW(text, WM_GETTEXT, sizeof wide / sizeof wide[0], reinterpret_cast<LPARAM>(wide),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  char utf8[3 * 4096] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("%s\n", utf8);
  return 0;
}

bool WaitFor(const char* title, int ms, bool present) {
  for (int waited = 0;; waited += 50) {
    if ((FindTop(title) != nullptr) == present) return true;
    if (waited >= ms) return false;
    Sleep(50);
  }
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string ValueOf(HWND control) {
  const std::string kind = ClassOf(control);
  if (lstrcmpiA(kind.c_str(), "ComboBox") == 0) {
    const int selected = static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0));
    return std::to_string(selected) + " " + TextOf(control);
  }
  if (lstrcmpiA(kind.c_str(), WC_LISTVIEWA) == 0) {
    std::string ticks;
    const int count = static_cast<int>(SendMessageA(control, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const auto state = static_cast<UINT>(
          SendMessageA(control, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
      ticks += (state >> 12) == 2 ? '1' : '0';
    }
    return ticks;
  }
  if (lstrcmpiA(kind.c_str(), PROGRESS_CLASSA) == 0)
    return std::to_string(static_cast<int>(SendMessageA(control, PBM_GETPOS, 0, 0)));
  return TextOf(control);
}

int Dump(HWND top) {
  std::printf("0\t1 1\t%s\n", TextOf(top).c_str());
  for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::printf("%d\t%d %d\t%s\n", GetDlgCtrlID(child), IsWindowVisible(child) ? 1 : 0,
                IsWindowEnabled(child) ? 1 : 0, ValueOf(child).c_str());
  }
  return 0;
}

// Whether the window's thread keeps answering: a thread that waits without
// handling the messages sent to it lets each ask time out.
int Answers(HWND window, int ms, UINT askTimeoutMs) {
  int asked = 0, answered = 0;
  DWORD slowest = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    const DWORD before = GetTickCount();
    DWORD_PTR result = 0;
    ++asked;
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, askTimeoutMs, &result)) ++answered;
    slowest = std::max(slowest, GetTickCount() - before);
    Sleep(100);
  }
  std::printf("answered %d of %d, slowest %lu ms\n", answered, asked, slowest);
  return answered == asked && asked > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_probe COMMAND TITLE [ARGS...]\n");
    return 64;
  }
  const std::string command = argv[1];
  const char* title = argv[2];
  const int arg = argc > 3 ? std::atoi(argv[3]) : 0;
  if (command == "wait") {
    if (!WaitFor(title, arg, true)) return 1;
    std::printf("%p\n", static_cast<void*>(FindTop(title)));
    return 0;
  }
  if (command == "gone") return WaitFor(title, arg, false) ? 0 : 1;

  HWND top = FindTop(title);
  if (!top) return 2;
  if (command == "message") return PrintMessage(top);
  if (command == "wide-message") return PrintWideMessage(top);
  if (command == "dump") return Dump(top);
  if (command == "answers") {
    const int ask = argc > 4 ? std::atoi(argv[4]) : 0;
    return Answers(top, arg, ask > 0 ? static_cast<UINT>(ask) : 1000);
  }
  HWND control = Control(top, arg);
  if (!control) return 2;
  if (command == "text") {
    std::printf("%s\n", TextOf(control).c_str());
  } else if (command == "state") {
    std::printf("%d %d\n", IsWindowVisible(control) ? 1 : 0, IsWindowEnabled(control) ? 1 : 0);
  } else if (command == "rect") {
    RECT r{};
    GetWindowRect(control, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  } else {
    std::fprintf(stderr, "window_probe: unknown command %s\n", command.c_str());
    return 64;
  }
  return 0;
}
