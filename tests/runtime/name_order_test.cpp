// Names in byte order, equal names in their original order.
#include "runtime/name_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NameOrderTest, SortsByBytesThenByPosition) {
  // Positions deliberately out of list order, so that ties are settled by
  // position and not by where an item happens to stand.
  std::vector<NamedPosition> items = {
      {"b", 4}, {"\xC0", 0}, {"a", 7}, {"B", 1}, {"b", 2}, {"ab", 3}, {"", 5}, {"a", 6},
  };
  orderByName(items);
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"", 5}, {"B", 1}, {"a", 6}, {"a", 7}, {"ab", 3}, {"b", 2}, {"b", 4}, {"\xC0", 0},
  };
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(items[k].name, expected[k].first) << k;
    EXPECT_EQ(items[k].position, expected[k].second) << k;
  }
  std::vector<NamedPosition> none;
  orderByName(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
