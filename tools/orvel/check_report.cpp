/*
 * Prints every recorded finding to standard error in the order recorded, leaving out ":LINE" when
 * the line is 0.
 */
#include "tools/orvel/check_report.h"

#include <cstdio>

namespace orvel {

void CheckReport::Print(const char* verb) const {
  for (const Finding& f : findings_) {
    const std::string line = f.line > 0 ? ":" + std::to_string(f.line) : "";
    std::fprintf(stderr, "orvel %s: %s%s: %s: %s\n", verb, f.where.c_str(), line.c_str(),
                 f.severity == Severity::kError ? "error" : "warning", f.message.c_str());
  }
}

}  // namespace orvel
