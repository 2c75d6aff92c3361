/*
 * Prints each verb's diagnostic line on standard error, first calling any registered prelude so
 * that a drawn progress bar can clear its line.
 */
#include "tools/orvel/diagnostic.h"

#include <cstdio>

namespace orvel {

namespace {
void (*currentPrelude)() = nullptr;
}  // namespace

void setDiagnosticPrelude(void (*prelude)()) { currentPrelude = prelude; }

ExitStatus diagnose(std::string_view verb, std::string_view file, std::string_view what,
                    ExitStatus status) {
  if (currentPrelude != nullptr) currentPrelude();
  // %.*s takes each length explicitly, because a string_view need not end in a null byte.
  std::fprintf(stderr, "orvel %.*s: %.*s: %.*s\n", static_cast<int>(verb.size()), verb.data(),
               static_cast<int>(file.size()), file.data(), static_cast<int>(what.size()),
               what.data());
  std::fflush(stderr);
  return status;
}

}  // namespace orvel
