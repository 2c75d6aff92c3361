// Byte-level scanning used by TIniFile: line pieces, line normalisation,
// number conversion and list splitting. Everything works on bytes; values of
// 128 and above are ordinary characters, and nothing depends on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::ini {

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool isSpace(unsigned char c);
// Every byte of value 32 or below: what normalisation trims.
inline bool isLow(unsigned char c) { return c <= 32; }

std::string_view skipSpaces(std::string_view text);

// A text as far as its first zero byte, as a zero-terminated buffer reads.
inline std::string_view untilZero(const std::string& text) { return text.c_str(); }

// Hands out a text line by line: a line ends before a line feed, which is
// consumed; a longer line is cut into pieces of `maxPiece` bytes, and a line
// feed right behind a full piece still ends that piece. A carriage return
// stays in the line. The last line needs no line feed.
class LineReader {
 public:
  LineReader(std::string_view text, std::size_t maxPiece) : rest_(text), maxPiece_(maxPiece) {}
  // The next line, or nothing when no byte is left.
  std::optional<std::string_view> Next();

 private:
  std::string_view rest_;
  std::size_t maxPiece_;
};

// Trims bytes of value 32 and below at both ends and on both sides of the
// first "=".
std::string normaliseLine(std::string_view line);

// The text before the first "=", or the whole line when there is none.
std::string_view keyPart(std::string_view line);

template <typename T>
struct Scanned {
  T value;
  std::size_t length;  // bytes taken, leading white space included
};

// An integer as C's strtol reads it with base 0 (white space, sign, then 0x
// hex, 0 octal or decimal), clamped to the 32-bit range. Nothing when no
// digit can be read at the start.
std::optional<Scanned<std::int32_t>> scanInteger(std::string_view text);
// A decimal real: white space, sign, digits with an optional point (at least
// one digit), an optional exponent. Out-of-range values become infinity or
// zero as C's strtod gives them. Nothing when no number starts here.
std::optional<Scanned<double>> scanReal(std::string_view text);

// Every number that can be read, skipping one byte wherever none starts.
std::vector<std::int32_t> parseIntList(std::string_view text);
std::vector<double> parseRealList(std::string_view text);
// Tokens separated by commas (or, without any comma ahead, blanks), with
// double-quoted tokens kept whole.
std::vector<std::string> parseStringList(std::string_view text);

}  // namespace orvel::ini
