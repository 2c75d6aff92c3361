// Items ordered by name, equal names in their original order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// An item of some list, known by its name and its position there; item may
// carry the caller's own pointer to it through the sort.
struct NamedPosition {
  std::string_view name;
  std::size_t position;
  void* item = nullptr;
};

// Sorts by name, byte by byte as std::string compares, and equal names by
// position: a stable order through the C library's qsort, which every
// program already carries (setup.exe then has no sort code of its own).
void orderByName(std::span<NamedPosition> items);
