// A small program that the backend's process tests start: after an optional
// delay it writes its own command line to a file and exits with a status of
// its choosing, so a test can tell that it ran, with what, and when it ended.
//
// usage: orvel_win32_child OUTPUT [DELAY_MS [EXIT_STATUS]]
// Without arguments the output file is named by ORVEL_CHILD_OUTPUT, for
// starts that cannot pass arguments (opening the program as a document).
// With ORVEL_CHILD_MODULE set it only writes its own file's path and, on the
// next line, its command line there: which program a command line started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (const char* moduleOutput = std::getenv("ORVEL_CHILD_MODULE")) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    FILE* file = std::fopen(moduleOutput, "wb");
    if (!file) return 3;
    std::fprintf(file, "%s\n%s", self, GetCommandLineA());
    std::fclose(file);
    return 0;
  }
  std::string output;
  if (argc > 1) {
    output = argv[1];
  } else if (const char* fromEnvironment = std::getenv("ORVEL_CHILD_OUTPUT")) {
    output = fromEnvironment;
  } else {
    return 2;
  }
  if (argc > 2) Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  // Written under a temporary name and renamed, so a reader never sees half.
  const std::string partial = output + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return 3;
  std::fputs(GetCommandLineA(), file);
  std::fclose(file);
  if (!MoveFileA(partial.c_str(), output.c_str())) return 4;
  return argc > 3 ? std::atoi(argv[3]) : 0;
}
