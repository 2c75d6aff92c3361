// A temporary file beside a build's output, removed unless it is renamed
// onto the output: a failed or interrupted build leaves no half-written file.
// An interrupt (SIGINT, SIGTERM, SIGHUP) removes every temporary file still
// open before the process ends.
#pragma once

#include <string>

namespace orvel {

class TempFile {
 public:
  // Creates an empty file in folder; Ok() tells whether that worked.
  explicit TempFile(const std::string& folder);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // Gives the file the usual permissions and renames it to target; the
  // object then owns nothing. False (the file still owned) on failure.
  bool CommitTo(const std::string& target);

 private:
  std::string path_;
  int slot_ = -1;
};

}  // namespace orvel
