// Registry keys below HKEY_LOCAL_MACHINE.
#include <windows.h>

#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"

namespace orvel::win32 {
namespace {

// The class string every key is created with.
char kKeyClass[] = "binary data";

// Owns one open key handle and closes it when destroyed. Copying is deleted, so the handle is
// closed exactly once.
class Win32RegistryKey final : public platform::RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  // The stored size counts the terminating zero, as readers of REG_SZ expect.
  bool SetString(const std::string& name, const std::string& text) override {
    // The stored size is text.size() + 1 as a DWORD, so a size of MAXDWORD or more is refused
    // before that sum could wrap.
    if (text.size() >= MAXDWORD) return false;
    return SucceededReg(RegSetValueExA(key_, name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1)));
  }

  bool Read(const std::string& name, std::uint32_t& type, std::string& data) override {
    DWORD size = 0, kind = 0;
    // The first query passes no buffer and only learns the byte count. The second fills a buffer
    // of that size and reports the count it wrote, which trims the string so it holds exactly the
    // stored bytes.
    if (!SucceededReg(RegQueryValueExA(key_, name.c_str(), nullptr, &kind, nullptr, &size)))
      return false;
    data.resize(size);
    if (!SucceededReg(RegQueryValueExA(key_, name.c_str(), nullptr, &kind,
                                       reinterpret_cast<BYTE*>(data.data()), &size)))
      return false;
    data.resize(size);
    type = kind;
    return true;
  }

  // A null data means the value is to be absent, so it is deleted; a value that is already missing
  // counts as success. Otherwise the bytes go back unchanged with the given type, and no
  // terminator is added as SetString adds one.
  bool Restore(const std::string& name, const std::string* data, std::uint32_t type) override {
    if (!data) {
      const LONG status = RegDeleteValueA(key_, name.c_str());
      return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return SucceededReg(RegSetValueExA(key_, name.c_str(), 0, type,
                                       reinterpret_cast<const BYTE*>(data->data()),
                                       static_cast<DWORD>(data->size())));
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<platform::RegistryKey> Win32Platform::CreateKey(const std::string& subKey) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (!SucceededReg(RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, kKeyClass,
                                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                    &disposition)))
    return nullptr;
  return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace orvel::win32
