#include <windows.h>
#include <commctrl.h>

#include "platform/win32/application.h"
#include "platform/win32/system_libraries.h"

namespace orvel::win32 {

int Application::Run() {
  // The dialog templates use list views, progress bars and tree views,
  // whose window classes exist only once the common controls are set up.
  InitCommonControlClasses(ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                           ICC_TREEVIEW_CLASSES);
  if (InitInstance()) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return ExitInstance();
}

}  // namespace orvel::win32
