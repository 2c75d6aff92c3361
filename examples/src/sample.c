/* The sample product's main program. It records every command line it is
 * started with in "%TEMP%\Orvel Sample.log", one line each, so that the
 * setup's install run (sample.exe /install "English") and the uninstaller's
 * run (/uninstall) can be seen. It opens no window. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  char log[MAX_PATH + 32];
  DWORD n = GetTempPathA(MAX_PATH, log);
  (void)instance;
  (void)previous;
  (void)arguments;
  (void)show;
  if (n == 0 || n > MAX_PATH) return 1;
  lstrcatA(log, "Orvel Sample.log");
  HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
  WriteFile(file, "\r\n", 2, &written, NULL);
  CloseHandle(file);
  return 0;
}
