// Integers as decimal text.
#pragma once

#include <string>

// The C library's formatting rather than std::to_string: setup.exe already
// carries the former, and the latter's conversion code and digit table would
// come on top.
std::string decimalText(int value);
