/*
 * Keeps untyped item pointers in a heap array of capacity slots, of which the first count are in
 * use. Every indexed access is range-checked, and a bad index or a missing item goes to fail,
 * which reports through runtimeError with the unit and a fixed check line and does not return.
 * Insertion and removal shift the pointers with memmove. Every capacity change, including growth
 * by growBy, goes through SetCapacity. The dispose methods take an item out of the array before
 * handing it to the virtual DestroyItem.
 */
#include "archive/collection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/decimal.h"
#include "runtime/error.h"

namespace {

// Source unit and check lines of the collection's fatal errors; the lines are
// part of the reports users send, so they stay fixed.
constexpr const char* kUnit = "acollect";
constexpr int kLineItemAt = 52;
constexpr int kLineRemoveAt = 59;
constexpr int kLineReplaceAt = 85;
constexpr int kLineInsertAt = 112;
constexpr int kLineFull = 117;
constexpr int kLineCannotGrow = 121;
constexpr int kLineNotFound = 149;

// Declared noreturn, so callers such as IndexOfItem need no return statement after calling it.
[[noreturn]] void fail(int line, const std::string& message) {
  runtimeError(kUnit, line, message.c_str());
}

std::string outOfBounds(std::int32_t index) {
  return "Collection index " + decimalText(index) + " is out of bounds";
}

}  // namespace

TCollection::TCollection(std::int32_t initialCapacity, std::int32_t step) : growBy(step) {
  SetCapacity(initialCapacity);
}

TCollection::~TCollection() { delete[] items; }

const char* TCollection::ClassName() const { return "TCollection"; }

TObject* TCollection::IsA(const char* name) {
  return NameIs(name, "TCollection") ? this : TObject::IsA(name);
}

void TCollection::Cleanup() {
  if (ownsItems) DisposeAll();
  SetCapacity(0);
}

void* TCollection::ItemAt(std::int32_t index) const {
  if (index < 0 || index >= count) fail(kLineItemAt, outOfBounds(index));
  return items[index];
}

std::int32_t TCollection::IndexOfItem(const void* item) const {
  for (std::int32_t i = 0; i < count; ++i) {
    if (items[i] == item) return i;
  }
  fail(kLineNotFound, "Item not found");
}

void TCollection::DisposeAt(std::int32_t index) {
  // The item is read before its slot is removed and destroyed only after, so the array never holds
  // a released pointer.
  void* item = ItemAt(index);
  RemoveAt(index);
  DestroyItem(item);
}

void TCollection::RemoveAt(std::int32_t index) {
  if (index < 0 || index >= count) {
    fail(kLineRemoveAt, "Removing element no. " + decimalText(index));
  }
  // Shifts the count - index - 1 pointers after index down one slot; with count 5 and index 1,
  // slots 2 to 4 move to 1 to 3.
  std::memmove(items + index, items + index + 1, sizeof(void*) * (count - index - 1));
  --count;
}

void TCollection::RemoveItem(const void* item) { RemoveAt(IndexOfItem(item)); }

void TCollection::DropAll() { count = 0; }

void TCollection::DisposeItem(void* item) {
  // An item that is not in the collection ends the process inside RemoveItem, before DestroyItem
  // is reached.
  RemoveItem(item);
  DestroyItem(item);
}

void TCollection::DisposeAll() {
  // count is read anew each time: DestroyItem of a derived collection may
  // change it.
  for (std::int32_t i = 0; i < count; ++i) DestroyItem(items[i]);
  count = 0;
}

void TCollection::InsertAt(std::int32_t index, void* item) {
  // An insertion must never write past the array, whatever the caller or the
  // growth step says: each way it could is a fault of the caller.
  if (index < 0 || index > count) {
    fail(kLineInsertAt, "Inserting at index " + decimalText(index) + " is out of bounds");
  }
  // An index equal to count appends. Growth to count + growBy is clamped by SetCapacity: with
  // count 65530 and growBy 16 the array gets 65535 slots, and the insertion after the last of
  // those fails as full.
  if (count == capacity) {
    if (capacity >= kMaxCapacity) {
      fail(kLineFull, "Collection is full (" + decimalText(kMaxCapacity) + " items)");
    }
    if (growBy <= 0) {
      fail(kLineCannotGrow, "Collection is full and cannot grow (step " +
                                decimalText(growBy) + ")");
    }
    SetCapacity(count + growBy);
  }
  // Moves count - index pointers up one slot to open the gap; when index equals count, nothing
  // moves.
  std::memmove(items + index + 1, items + index, sizeof(void*) * (count - index));
  items[index] = item;
  ++count;
}

void TCollection::ReplaceAt(std::int32_t index, void* item) {
  if (index < 0 || index >= count) fail(kLineReplaceAt, outOfBounds(index));
  items[index] = item;
}

std::int32_t TCollection::Append(void* item) {
  std::int32_t index = count;
  InsertAt(index, item);
  return index;
}

void* TCollection::FindFirst(TestFunction test, std::intptr_t arg) const {
  for (std::int32_t i = 0; i < count; ++i) {
    // A matching null item also returns null, so the result cannot tell it apart from no match.
    if (test(items[i], arg) == 1) return items[i];
  }
  return nullptr;
}

void* TCollection::FindLast(TestFunction test, std::intptr_t arg) const {
  for (std::int32_t i = count - 1; i >= 0; --i) {
    if (test(items[i], arg) == 1) return items[i];
  }
  return nullptr;
}

void TCollection::ForEachItem(ActionFunction action, std::intptr_t arg) const {
  for (std::int32_t i = 0; i < count; ++i) action(items[i], arg);
}

void TCollection::RemoveNulls() {
  // Compacts in place and keeps the order of the non-null items; capacity does not change.
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (items[i] != nullptr) items[kept++] = items[i];
  }
  count = kept;
}

void TCollection::SetCapacity(std::int32_t slots) {
  // Never below count, so no item is lost, and never above kMaxCapacity; a request of zero or less
  // on an empty collection frees the array.
  slots = std::min(std::max(slots, count), kMaxCapacity);
  if (slots == capacity) return;
  void** grown = slots > 0 ? new void*[slots] : nullptr;
  if (count > 0) std::memcpy(grown, items, sizeof(void*) * count);
  delete[] items;
  items = grown;
  capacity = slots;
}

// std::free accepts null, so null items of an owning collection pass through harmlessly.
void TCollection::DestroyItem(void* item) { std::free(item); }
