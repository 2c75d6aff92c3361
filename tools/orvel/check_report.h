// Findings of `orvel check` (and of the checks `orvel build` runs first).
#pragma once

#include <string>
#include <vector>

namespace orvel {

enum class Severity { kError, kWarning };

struct Finding {
  Severity severity;
  std::string where;  // a file or an entry of a setup
  int line;           // 1-based; 0 when the finding has no line
  std::string message;
};

class CheckReport {
 public:
  void Error(std::string where, int line, std::string message) {
    findings_.push_back({Severity::kError, std::move(where), line, std::move(message)});
  }
  void Warning(std::string where, int line, std::string message) {
    findings_.push_back({Severity::kWarning, std::move(where), line, std::move(message)});
  }
  int Errors() const { return Count(Severity::kError); }
  int Warnings() const { return Count(Severity::kWarning); }
  const std::vector<Finding>& Findings() const { return findings_; }

  // One line per finding on standard error: "orvel VERB: WHERE:LINE: error: MESSAGE".
  void Print(const char* verb) const;

 private:
  int Count(Severity s) const {
    int n = 0;
    for (const Finding& f : findings_) n += f.severity == s;
    return n;
  }
  std::vector<Finding> findings_;
};

}  // namespace orvel
