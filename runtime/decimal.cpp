/*
 * Formats an int as decimal text with the C library's snprintf.
 */
#include "runtime/decimal.h"

#include <cstdio>

std::string decimalText(int value) {
  char text[12];  // "-2147483648" and its terminator
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}
