/*
 * A reference-counted root object: Release runs the virtual Cleanup while the object is still
 * whole, so the most-derived override runs before the object is deleted.
 */
#include "archive/object.h"

#include <cstring>

const char* TObject::ClassName() const { return "TObject"; }

TObject* TObject::IsA(const char* name) { return NameIs(name, "TObject") ? this : nullptr; }

void TObject::Cleanup() {}

std::int32_t TObject::AddRef() { return ++refCount_; }

std::int32_t TObject::RefCount() const { return refCount_; }

std::int32_t TObject::Release() {
  if (--refCount_ != 0) return refCount_;
  Cleanup();
  delete this;
  return 0;
}

TObject::~TObject() = default;

bool TObject::NameIs(const char* name, const char* own) {
  return name != nullptr && std::strcmp(name, own) == 0;
}
