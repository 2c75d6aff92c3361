// The careless program: loads each library named on its command line by bare
// name, as LoadLibrary searches by default (the program's folder first).
// Shows that a planted library WOULD run where it lies, so that a setup
// beside it that leaves no marker proves something. Exit status: how many
// libraries could not be loaded.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  int missing = 0;
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryA(argv[i]) == nullptr) {
      std::fprintf(stderr, "bare_name_loader: %s not loaded\n", argv[i]);
      ++missing;
    }
  }
  return missing;
}
