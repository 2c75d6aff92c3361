// The unattended setup's log file (/LOG=FILE): UTF-8 text, lines ending in
// CR LF. Each line goes to the system as it is appended, so that a setup that
// ends abruptly leaves what it had done.
#pragma once

#include <string>

#include "setup/install_report.h"

namespace orvel::setup {

class SetupLog final : public ChangeListener {
 public:
  // path empty: no log, every call does nothing.
  explicit SetupLog(const std::string& path);
  ~SetupLog();
  SetupLog(const SetupLog&) = delete;
  SetupLog& operator=(const SetupLog&) = delete;

  // False when a log was asked for and its file cannot be created.
  bool usable() const { return path_.empty() || file_ != nullptr; }
  // Appends a change's line, given in the system's ANSI code page.
  void Changed(const std::string& ansiLine) override { Write(ansiLine + "\n"); }
  // Replaces everything written so far by this text (ANSI, lines ending in "\n").
  void Replace(const std::string& ansiText);

 private:
  void Open();
  void Write(const std::string& ansiText);

  std::string path_;
  void* file_ = nullptr;
};

}  // namespace orvel::setup
