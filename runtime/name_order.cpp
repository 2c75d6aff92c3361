/*
 * Sorts named positions with qsort; breaking name ties by position makes the unstable qsort give a
 * stable order.
 */
#include "runtime/name_order.h"

#include <cstdlib>

namespace {

int compareNamedPositions(const void* left, const void* right) {
  const auto& a = *static_cast<const NamedPosition*>(left);
  const auto& b = *static_cast<const NamedPosition*>(right);
  if (const int order = a.name.compare(b.name); order != 0) return order;
  return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}

}  // namespace

void orderByName(std::span<NamedPosition> items) {
  // An empty span is left alone, so qsort never receives its data pointer.
  if (!items.empty()) std::qsort(items.data(), items.size(), sizeof(NamedPosition), compareNamedPositions);
}
