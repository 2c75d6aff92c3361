// Helpers of orvel simulate: code-page conversion for the simulated machine's
// ANSI texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace orvel::simulate {

// Converts between a Windows ANSI code page and UTF-8 through the C
// library's converters. ASCII text passes through unchanged.
class CodePage {
 public:
  explicit CodePage(int codePage);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  int number() const { return number_; }
  // Bytes the code page cannot name become U+FFFD.
  std::string ToUtf8(const std::string& ansi) const;
  // Nothing when the text has characters the code page cannot hold.
  std::optional<std::string> FromUtf8(const std::string& utf8) const;

 private:
  std::optional<std::string> Convert(void* descriptor, const std::string& in) const;
  int number_;
  void* toUtf8_;
  void* fromUtf8_;
  mutable std::mutex mutex_;
};

}  // namespace orvel::simulate
