// A product's main program whose install run does what many do after changing
// the environment: it tells every top-level window with
// SendMessage(HWND_BROADCAST, WM_SETTINGCHANGE, ...), which returns only once
// each of them has answered, and then works a few seconds more.
//
// usage: install_run_main /install "LANGUAGE"
// Appends to install-run.log beside its own file one line per step:
// "started", "answered" (the broadcast returned), "ended". A run that is
// still there after 40 s (its broadcast never answered) writes "gave up" and
// ends with status 3, so that a test of a setup that never answers ends too.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kWorkMs = 4000;
constexpr DWORD kGiveUpMs = 40000;

std::string LogPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string log = path;
  return log.substr(0, log.find_last_of('\\') + 1) + "install-run.log";
}

void Log(const char* line) {
  if (std::FILE* file = std::fopen(LogPath().c_str(), "a")) {
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
  }
}

DWORD WINAPI GiveUp(void*) {
  Sleep(kGiveUpMs);
  Log("gave up");
  ExitProcess(3);
}

// The setup starts the program by its path, with the path unquoted at the
// head of the command line: below "C:\Program Files" that path alone is
// split into several arguments, so "/install" is looked for among all.
bool AskedToInstall(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "/install") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!AskedToInstall(argc, argv)) return 64;
  Log("started");
  CloseHandle(CreateThread(nullptr, 0, GiveUp, nullptr, 0, nullptr));
  SendMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"));
  Log("answered");
  Sleep(kWorkMs);
  Log("ended");
  return 0;
}
