// Folders and files on the real file system.
#include <windows.h>

#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"

namespace orvel::win32 {
namespace {

// A folder-query call that fills a buffer and returns the length it needs
// (GetWindowsDirectoryA, GetSystemDirectoryA): tried with the usual path size
// first, then once more with the size the system asked for.
using FolderQuery = UINT(WINAPI*)(LPSTR buffer, UINT size);

std::string QueryFolder(FolderQuery query) {
  std::string buffer(MAX_PATH, '\0');
  UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.assign(length, '\0');
    length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) length = 0;
  }
  buffer.resize(length);
  return buffer;
}

// Closes a search handle of FindFirstFileA.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A file handle written in pieces; a failed piece fails the rest.
class HandleOutputFile final : public platform::OutputFile {
 public:
  explicit HandleOutputFile(HANDLE file) : file_(file) {}
  ~HandleOutputFile() override { Close(); }
  HandleOutputFile(const HandleOutputFile&) = delete;
  HandleOutputFile& operator=(const HandleOutputFile&) = delete;

  bool Write(std::span<const std::uint8_t> bytes) override {
    DWORD written = 0;
    ok_ = ok_ && bytes.size() <= MAXDWORD &&
          Succeeded(::WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr)) &&
          written == bytes.size();
    return ok_;
  }
  bool Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return ok_;
    ok_ = Succeeded(CloseHandle(file_)) && ok_;
    file_ = INVALID_HANDLE_VALUE;
    return ok_;
  }

 private:
  HANDLE file_;
  bool ok_ = true;
};

}  // namespace

bool Win32Platform::CreateFolder(const std::string& path) {
  return Succeeded(CreateDirectoryA(path.c_str(), nullptr));
}

// Opened as the run-time's "wb" mode opens a file: created or truncated,
// others may read and write while it is open, normal attributes for a new file.
std::unique_ptr<platform::OutputFile> Win32Platform::OpenOutputFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<HandleOutputFile>(file);
}

// Wine's RemoveDirectoryA reports success for a folder that still holds
// files, so a removal reports what is there afterwards, not what the calls
// say.
bool Win32Platform::DoUndoOp(UndoOp op, const std::string& path, const std::string& to) {
  const char* name = path.c_str();
  HKEY key = nullptr;
  LONG status;
  switch (op) {
    case UndoOp::kPathExists:
      break;
    case UndoOp::kRenamePath:
      return Succeeded(MoveFileA(name, to.c_str()));
    case UndoOp::kDeletePath:
      if (!Succeeded(DeleteFileA(name))) RemoveDirectoryA(name);
      return GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES;
    case UndoOp::kKeyExists:
      if (!SucceededReg(RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key))) return false;
      RegCloseKey(key);
      return true;
    case UndoOp::kDeleteKey:
      status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, name);
      return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Platform::SetNormalAttributes(const std::string& path) {
  return Succeeded(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
}

std::vector<platform::FolderEntry> Win32Platform::ListFolder(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  std::string pattern = folder;
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAA found;
  FindHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (!search.valid()) return entries;
  do {
    entries.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (Succeeded(FindNextFileA(search.get(), &found)));
  return entries;
}

std::string Win32Platform::WindowsFolder() {
  return QueryFolder(GetWindowsDirectoryA);
}

std::string Win32Platform::SystemFolder() {
  return QueryFolder(GetSystemDirectoryA);
}

bool Win32Platform::SetCurrentFolder(const std::string& path) {
  return Succeeded(SetCurrentDirectoryA(path.c_str()));
}

}  // namespace orvel::win32
