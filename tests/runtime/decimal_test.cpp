// Integers as decimal text, at the ends of the range and around zero.
#include "runtime/decimal.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(DecimalTextTest, WritesEveryIntAsTheLanguageDoes) {
  const struct {
    int value;
    const char* text;
  } cases[] = {
      {0, "0"},           {7, "7"},
      {-7, "-7"},         {10, "10"},
      {65535, "65535"},   {INT_MAX, "2147483647"},
      {INT_MIN, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimalText(c.value), c.text) << c.value;
}

}  // namespace
