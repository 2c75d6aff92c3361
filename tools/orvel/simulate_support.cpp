/*
 * Opens two iconv descriptors for one Windows code page, named "CP" plus its number: one converts
 * toward UTF-8 and one converts back. Both public conversions return pure ASCII untouched. Other
 * text goes through Convert, which holds the mutex while it uses the shared descriptors and
 * converts the whole text in one call. When the whole text fails, ToUtf8 converts each high byte
 * on its own.
 */
#include "tools/orvel/simulate_support.h"

#include <iconv.h>

#include <vector>

namespace orvel::simulate {
namespace {

// iconv_open reports failure with (iconv_t)-1, so a descriptor equal to this is neither used nor
// closed.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

CodePage::CodePage(int codePage) : number_(codePage) {
  const std::string name = "CP" + std::to_string(codePage);
  toUtf8_ = iconv_open("UTF-8", name.c_str());
  fromUtf8_ = iconv_open(name.c_str(), "UTF-8");
}

CodePage::~CodePage() {
  if (toUtf8_ != kNoConverter) iconv_close(static_cast<iconv_t>(toUtf8_));
  if (fromUtf8_ != kNoConverter) iconv_close(static_cast<iconv_t>(fromUtf8_));
}

std::optional<std::string> CodePage::Convert(void* descriptor, const std::string& in) const {
  if (descriptor == kNoConverter) return std::nullopt;
  std::lock_guard lock(mutex_);
  iconv_t cd = static_cast<iconv_t>(descriptor);
  // Resets the shift state, so a failure left by an earlier call cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> input(in.begin(), in.end());
  // Four output bytes per input byte plus 16 spare; for example, 10 bytes in gives a 56-byte
  // buffer.
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = input.data();
  std::size_t inLeft = input.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  // outLeft counts the unused tail, so this keeps only the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

std::string CodePage::ToUtf8(const std::string& ansi) const {
  if (IsAscii(ansi)) return ansi;
  if (auto whole = Convert(toUtf8_, ansi)) return *whole;
  // Byte by byte, so that one unnamed byte does not lose the rest.
  std::string out;
  for (char c : ansi) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      auto one = Convert(toUtf8_, std::string(1, c));
      // A byte that fails alone becomes the UTF-8 bytes of U+FFFD.
      out += one ? *one : "\xEF\xBF\xBD";
    }
  }
  return out;
}

std::optional<std::string> CodePage::FromUtf8(const std::string& utf8) const {
  // ASCII succeeds even when the converter from UTF-8 failed to open.
  if (IsAscii(utf8)) return utf8;
  return Convert(fromUtf8_, utf8);
}

}  // namespace orvel::simulate
