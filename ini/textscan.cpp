#include "ini/textscan.h"

#include <algorithm>
#include <limits>

#ifdef _WIN32
#include <clocale>

#include "runtime/msvcrt.h"
#else
#include <charconv>
#endif

namespace orvel::ini {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int digitValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

std::string_view trimLow(std::string_view s) {
  while (!s.empty() && isLow(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isLow(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::size_t countDigits(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && isDigit(static_cast<unsigned char>(text[i]))) ++i;
  return i - from;
}

// Base and where the digits start, for the prefix rules of strtol's base 0:
// "0x" counts only when a hex digit follows, else the "0" is an octal number.
int integerBase(std::string_view text, std::size_t& i) {
  if (i < text.size() && text[i] == '0') {
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(static_cast<unsigned char>(text[i + 2])) < 16) {
      i += 2;
      return 16;
    }
    return 8;
  }
  return 10;
}

// Reads an exponent "e[sign]digits" at i; leaves i alone when none is there.
long long scanExponent(std::string_view text, std::size_t& i) {
  if (i >= text.size() || (text[i] != 'e' && text[i] != 'E')) return 0;
  std::size_t j = i + 1;
  bool negative = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
  std::size_t digits = countDigits(text, j);
  if (digits == 0) return 0;
  long long value = 0;
  for (std::size_t k = j; k < j + digits; ++k) {
    value = std::min(value * 10 + (text[k] - '0'), 1'000'000'000LL);
  }
  i = j + digits;
  return negative ? -value : value;
}

#ifdef _WIN32

// The system C library's strtod instead of std::from_chars, whose conversion
// tables and code would take a third of setup.exe's 128 KB (the reader's
// virtual table keeps GetReal in every program that uses TIniFile, although
// the setup reads no real values). The number has been checked already, so
// strtod sees only digits, a point and an exponent; it writes the point as
// the process locale does, so the point is given to it in that form.
double decimalValue(std::string_view number, std::string_view, long long) {
  std::string text(number);
  const char* point = std::localeconv()->decimal_point;
  const std::size_t at = text.find('.');
  if (at != std::string::npos && point != nullptr && *point != '\0') text.replace(at, 1, point);
  // Out of range: infinity (HUGE_VAL) or zero, which is what the reader gives.
  return msvcrtStrtod(text.c_str(), nullptr);
}

#else

// A number whose scan gave out_of_range is either too large or too small;
// its decimal magnitude (digits before the point plus the exponent) tells.
bool overflows(std::string_view mantissa, long long exponent) {
  long long magnitude = 0;
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::size_t lead = whole.find_first_not_of('0');
  if (lead != std::string_view::npos) {
    magnitude = static_cast<long long>(whole.size() - lead);
  } else if (point != std::string_view::npos) {
    std::string_view fraction = mantissa.substr(point + 1);
    std::size_t first = fraction.find_first_not_of('0');
    magnitude = -static_cast<long long>(first == std::string_view::npos ? 0 : first);
  }
  return magnitude + exponent > 0;
}

// The value of a checked decimal number (no sign); infinity or zero where it
// lies beyond the range of double.
double decimalValue(std::string_view number, std::string_view mantissa, long long exponent) {
  double value = 0.0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                      std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    value = overflows(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

#endif

}  // namespace

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view skipSpaces(std::string_view text) {
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  return text;
}

std::optional<std::string_view> LineReader::Next() {
  if (rest_.empty()) return std::nullopt;
  std::size_t take = std::min(maxPiece_, rest_.size());
  std::size_t lineFeed = rest_.substr(0, take).find('\n');
  std::string_view line;
  if (lineFeed != std::string_view::npos) {
    line = rest_.substr(0, lineFeed);
    rest_.remove_prefix(lineFeed + 1);
  } else {
    line = rest_.substr(0, take);
    rest_.remove_prefix(take);
    if (!rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
  }
  return line;
}

std::string normaliseLine(std::string_view line) {
  std::string_view s = trimLow(line);
  std::size_t equals = s.find('=');
  if (equals == std::string_view::npos) return std::string(s);
  std::string result(trimLow(s.substr(0, equals)));
  result += '=';
  result += trimLow(s.substr(equals + 1));
  return result;
}

std::string_view keyPart(std::string_view line) { return line.substr(0, line.find('=')); }

std::optional<Scanned<std::int32_t>> scanInteger(std::string_view text) {
  std::size_t i = text.size() - skipSpaces(text).size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = integerBase(text, i);
  // The magnitude saturates just past the largest one that still fits.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  std::size_t start = i;
  while (i < text.size()) {
    int digit = digitValue(static_cast<unsigned char>(text[i]));
    if (digit >= base) break;
    magnitude = std::min(magnitude * base + digit, kLimit);
    ++i;
  }
  if (i == start) return std::nullopt;
  std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                : static_cast<std::int64_t>(magnitude);
  value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
  return Scanned<std::int32_t>{static_cast<std::int32_t>(value), i};
}

std::optional<Scanned<double>> scanReal(std::string_view text) {
  std::size_t i = text.size() - skipSpaces(text).size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t start = i;
  std::size_t digits = countDigits(text, i);
  i += digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t fraction = countDigits(text, i + 1);
    if (digits + fraction > 0) i += 1 + fraction;
    digits += fraction;
  }
  if (digits == 0) return std::nullopt;
  std::string_view mantissa = text.substr(start, i - start);
  long long exponent = scanExponent(text, i);
  double value = decimalValue(text.substr(start, i - start), mantissa, exponent);
  return Scanned<double>{negative ? -value : value, i};
}

std::vector<std::int32_t> parseIntList(std::string_view text) {
  std::vector<std::int32_t> list;
  std::size_t i = 0;
  while (i < text.size()) {
    if (auto number = scanInteger(text.substr(i))) {
      list.push_back(number->value);
      i += number->length;
    } else {
      ++i;
    }
  }
  return list;
}

std::vector<double> parseRealList(std::string_view text) {
  std::vector<double> list;
  std::size_t i = 0;
  while (i < text.size()) {
    if (auto number = scanReal(text.substr(i))) {
      list.push_back(number->value);
      i += number->length;
    } else {
      ++i;
    }
  }
  return list;
}

namespace {

std::size_t findOr(std::string_view text, char c, std::size_t otherwise) {
  std::size_t at = text.find(c);
  return at == std::string_view::npos ? otherwise : at;
}

// Where a token that starts at the front of `text` ends: a quoted token at
// its closing quote, another at the first comma ahead, else the first blank;
// failing those, at the line end or the end of the text.
std::size_t tokenEnd(std::string_view text, bool quoted) {
  std::size_t lineEnd = findOr(text, '\n', findOr(text, '\r', text.size()));
  if (quoted) return findOr(text, '"', lineEnd);
  return findOr(text, ',', findOr(text, ' ', lineEnd));
}

}  // namespace

std::vector<std::string> parseStringList(std::string_view text) {
  std::vector<std::string> list;
  while (!text.empty()) {
    text = skipSpaces(text);
    if (!text.empty() && text.front() == ',') text = skipSpaces(text.substr(1));
    if (text.empty()) break;
    bool quoted = text.front() == '"';
    if (quoted) text.remove_prefix(1);
    std::size_t end = tokenEnd(text, quoted);
    list.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return list;
}

}  // namespace orvel::ini
