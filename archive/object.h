// The root of the class library's objects: a reference count that starts at 1,
// a class name and a by-name kind test, all virtual and in this slot order.
#pragma once

#include <cstdint>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  virtual const char* ClassName() const;
  // The object itself when name is this class's name or a base's, else null.
  virtual TObject* IsA(const char* name);
  // Runs before the Release that drops the count to 0 destroys the object.
  virtual void Cleanup();
  virtual std::int32_t AddRef();
  virtual std::int32_t RefCount() const;
  // Drops one reference; the last one runs Cleanup and destroys the object.
  virtual std::int32_t Release();
  virtual ~TObject();

 protected:
  // For derived classes' IsA: true when name equals own exactly, byte for byte.
  static bool NameIs(const char* name, const char* own);

 private:
  std::int32_t refCount_ = 1;
};
