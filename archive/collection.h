// TCollection: the class library's growable array of untyped item pointers.
//
// Indexes are checked on access; a bad index or a missing item is an internal
// fault that goes to the error service (unit "acollect") and ends the process.
// The array grows by the fixed step growBy and never beyond 65,535 slots.
// A null pointer is a legal item; the collection never looks into an item.
#pragma once

#include <cstdint>

#include "archive/object.h"

class TCollection : public TObject {
 public:
  using TestFunction = std::int32_t (*)(void* item, std::intptr_t arg);
  using ActionFunction = void (*)(void* item, std::intptr_t arg);

  static constexpr std::int32_t kMaxCapacity = 65535;

  TCollection(std::int32_t capacity, std::int32_t growBy);
  ~TCollection() override;

  const char* ClassName() const override;
  TObject* IsA(const char* name) override;
  // Destroys the items when ownsItems is set, then frees the array.
  void Cleanup() override;

  virtual void* ItemAt(std::int32_t index) const;
  virtual std::int32_t IndexOfItem(const void* item) const;
  virtual void DisposeAt(std::int32_t index);
  virtual void RemoveAt(std::int32_t index);
  virtual void RemoveItem(const void* item);
  // Forgets every item without destroying any; the slots stay allocated.
  virtual void DropAll();
  virtual void DisposeItem(void* item);
  virtual void DisposeAll();
  virtual void InsertAt(std::int32_t index, void* item);
  virtual void ReplaceAt(std::int32_t index, void* item);
  virtual std::int32_t Append(void* item);
  // Only a test result of exactly 1 counts as a match.
  virtual void* FindFirst(TestFunction test, std::intptr_t arg) const;
  virtual void* FindLast(TestFunction test, std::intptr_t arg) const;
  virtual void ForEachItem(ActionFunction action, std::intptr_t arg) const;
  virtual void RemoveNulls();
  virtual void SetCapacity(std::int32_t slots);
  // Releases one item. REQUIRES: items destroyed here come from std::malloc;
  // a collection of other items overrides this.
  virtual void DestroyItem(void* item);

  std::int32_t Count() const { return count; }
  std::int32_t Capacity() const { return capacity; }

  std::int32_t ownsItems = 0;

 protected:
  void** items = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  std::int32_t growBy = 0;
};
