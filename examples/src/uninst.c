/* The sample product's uninstaller: "uninst.exe REGISTRY_KEY", the command
 * the setup registers as the product's UninstallString.
 *
 * It removes what the numbered records under HKEY_LOCAL_MACHINE\REGISTRY_KEY
 * name, in the order the records promise to make safe:
 *   1. the "Main executable" (when recorded) runs with /uninstall first;
 *   2. every "%d.file" (files and shortcuts);
 *   3. every "%d.folder" in reverse order, children before parents; a folder
 *      that still holds something (the user's own files) stays;
 *   4. every "%d.regkey" in reverse order, with its sub-keys, except the last
 *      one, which is the record key itself; then the record key, and its
 *      parent keys as far as they are left empty.
 *
 * A running program cannot delete its own file, so when the uninstaller is
 * itself one of the recorded files it first copies itself to the temporary
 * folder, starts the copy with "/relocated REGISTRY_KEY" and ends; the copy
 * waits until the original can be deleted. */
#include <windows.h>

#define MAX_RECORDS 65536

static HKEY records;

/* The value "%d.<kind>" (n in decimal) into text; FALSE when there is none. */
static BOOL Record(int n, const char* kind, char* text, DWORD size) {
  char name[64];
  DWORD type = 0;
  wsprintfA(name, "%d.%s", n, kind);
  if (RegQueryValueExA(records, name, NULL, &type, (BYTE*)text, &size) != ERROR_SUCCESS || type != REG_SZ)
    return FALSE;
  text[size < MAX_PATH ? size : MAX_PATH] = '\0';
  return TRUE;
}

static int CountRecords(const char* kind) {
  char text[MAX_PATH + 1];
  int n = 0;
  while (n < MAX_RECORDS && Record(n, kind, text, MAX_PATH)) ++n;
  return n;
}

/* Deletes a key below HKEY_LOCAL_MACHINE with all its sub-keys. */
static void DeleteKeyTree(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    char child[256];
    char childPath[1024];
    for (;;) {
      DWORD size = sizeof child;
      if (RegEnumKeyExA(key, 0, child, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
      if (lstrlenA(path) + 1 + lstrlenA(child) >= (int)sizeof childPath) break;
      wsprintfA(childPath, "%s\\%s", path, child);
      DeleteKeyTree(childPath);
    }
    RegCloseKey(key);
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
}

/* Removes the parents of path, nearest first, while they are empty. */
static void DeleteEmptyParents(char* path) {
  char* cut;
  while ((cut = strrchr(path, '\\')) != NULL) {
    HKEY key;
    DWORD subKeys = 1, values = 1;
    *cut = '\0';
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    RegQueryInfoKeyA(key, NULL, NULL, NULL, &subKeys, NULL, NULL, &values, NULL, NULL, NULL, NULL);
    RegCloseKey(key);
    if (subKeys != 0 || values != 0 || RegDeleteKeyA(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) return;
  }
}

static void RunMainExecutable(void) {
  char path[MAX_PATH + 1], command[MAX_PATH + 32];
  DWORD size = MAX_PATH, type = 0;
  STARTUPINFOA start;
  PROCESS_INFORMATION process;
  if (RegQueryValueExA(records, "Main executable", NULL, &type, (BYTE*)path, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return;
  path[size < MAX_PATH ? size : MAX_PATH] = '\0';
  wsprintfA(command, "\"%s\" /uninstall", path);
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  if (CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &start, &process)) {
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
}

static BOOL DeleteWithRetries(const char* path) {
  int tries;
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  for (tries = 0; tries < 100; ++tries) {
    if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) return TRUE;
    Sleep(50); /* the original uninstaller may still be ending */
  }
  return FALSE;
}

/* TRUE when the running program is one of the recorded files. */
static BOOL RunningFromRecords(const char* self) {
  char text[MAX_PATH + 1];
  int n;
  for (n = 0; n < MAX_RECORDS && Record(n, "file", text, MAX_PATH); ++n) {
    if (lstrcmpiA(text, self) == 0) return TRUE;
  }
  return FALSE;
}

static int Relocate(const char* self, const char* keyName) {
  char copy[MAX_PATH + 32], command[2 * MAX_PATH + 64];
  STARTUPINFOA start;
  PROCESS_INFORMATION process;
  DWORD n = GetTempPathA(MAX_PATH, copy);
  if (n == 0 || n > MAX_PATH) return 1;
  lstrcatA(copy, "orvel-sample-uninst.exe");
  if (!CopyFileA(self, copy, FALSE)) return 1;
  MoveFileExA(copy, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  wsprintfA(command, "\"%s\" /relocated %s", copy, keyName);
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &start, &process)) return 1;
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return 0;
}

static int Uninstall(const char* keyName) {
  char text[MAX_PATH + 1];
  char keyPath[MAX_PATH + 1];
  int n, count;
  RunMainExecutable();
  for (n = 0; n < MAX_RECORDS && Record(n, "file", text, MAX_PATH); ++n) DeleteWithRetries(text);
  for (n = CountRecords("folder") - 1; n >= 0; --n) {
    if (Record(n, "folder", text, MAX_PATH)) RemoveDirectoryA(text);
  }
  count = CountRecords("regkey");
  for (n = count - 2; n >= 0; --n) {
    if (Record(n, "regkey", text, MAX_PATH)) DeleteKeyTree(text);
  }
  RegCloseKey(records);
  lstrcpynA(keyPath, keyName, MAX_PATH);
  DeleteKeyTree(keyPath);
  DeleteEmptyParents(keyPath);
  return 0;
}

/* The command line after the program's own name, without leading blanks. */
static const char* Arguments(void) {
  const char* p = GetCommandLineA();
  if (*p == '"') {
    for (++p; *p != '\0' && *p != '"'; ++p) {
    }
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR unused, int show) {
  static const char kRelocated[] = "/relocated ";
  char self[MAX_PATH + 1];
  const char* keyName = Arguments();
  BOOL relocated = FALSE;
  (void)instance;
  (void)previous;
  (void)unused;
  (void)show;
  if (CompareStringA(LOCALE_INVARIANT, 0, keyName, sizeof kRelocated - 1, kRelocated, sizeof kRelocated - 1) ==
      CSTR_EQUAL) {
    relocated = TRUE;
    keyName += sizeof kRelocated - 1;
  }
  if (*keyName == '\0') {
    MessageBoxA(NULL, "Usage: uninst.exe REGISTRY_KEY", "Orvel Sample uninstaller", MB_OK | MB_ICONERROR);
    return 2;
  }
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &records) != ERROR_SUCCESS) return 1;
  GetModuleFileNameA(NULL, self, MAX_PATH);
  self[MAX_PATH] = '\0';
  if (!relocated && RunningFromRecords(self)) {
    RegCloseKey(records);
    return Relocate(self, keyName);
  }
  return Uninstall(keyName);
}
