// The shell namespace over IShellFolder and friends.
#include "platform/win32/shell_namespace.h"

#include <shlobj.h>
#include <shellapi.h>

#include <vector>

#include "platform/win32/status.h"
#include "platform/win32/window.h"

namespace orvel::win32 {
namespace {

using platform::ShellRef;
using platform::ShellStatus;

// The two interfaces asked for by identifier. Spelled out here rather than
// taken from the uuid library, whose one object file holds every identifier
// of the system and would make the setup program much larger.
constexpr GUID kShellFolderInterface = {
    0x000214E6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kContextMenuInterface = {
    0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The platform's handles are opaque. An id list is the system's pointer, and a menu handle is an
// integer that goes back to HMENU through uintptr_t.
LPCITEMIDLIST ToPidl(platform::ConstIdList list) { return reinterpret_cast<LPCITEMIDLIST>(list); }
HMENU ToMenu(platform::MenuHandle menu) {
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(menu));
}

// A counted wrapper that holds one reference to the system's object and
// gives it back with its own last reference.
template <typename Interface, typename System>
class Wrapper : public Interface {
 public:
  // Takes over the caller's reference without adding one, and starts its own count at 1 for the
  // first ShellRef that holds it. The last Release deletes the wrapper, and its protected
  // destructor then releases the system object.
  explicit Wrapper(System* object) : object_(object) {}
  void AddRef() override { ++references_; }
  void Release() override {
    if (--references_ == 0) delete this;
  }

 protected:
  ~Wrapper() override { object_->Release(); }
  System* object_;

 private:
  ULONG references_ = 1;
};

class Allocator final : public Wrapper<platform::ShellAllocator, IMalloc> {
 public:
  using Wrapper::Wrapper;
  void* Alloc(std::size_t n) override { return object_->Alloc(n); }
  void Free(void* block) override {
    if (block) object_->Free(block);
  }
  // There is no size for a null block, for a block that DidAlloc says this allocator did not hand
  // out, or when GetSize answers -1.
  std::optional<std::size_t> SizeOf(const void* block) override {
    void* p = const_cast<void*>(block);
    if (!block || object_->DidAlloc(p) == 0) return std::nullopt;
    const SIZE_T size = object_->GetSize(p);
    if (size == static_cast<SIZE_T>(-1)) return std::nullopt;
    return size;
  }
};

class Enumerator final : public Wrapper<platform::ShellEnumerator, IEnumIDList> {
 public:
  using Wrapper::Wrapper;
  // Fetches one item per call. Any answer but S_OK with exactly one item leaves element null and
  // frees any item handed out anyway. S_OK with nothing fetched becomes kShellFalse, and other
  // results pass through. On kShellOk the caller owns the id list.
  ShellStatus Next(platform::IdList* element) override {
    LPITEMIDLIST item = nullptr;
    ULONG fetched = 0;
    const HRESULT result = object_->Next(1, &item, &fetched);
    if (result != S_OK || fetched != 1) {
      if (item) CoTaskMemFree(item);
      *element = nullptr;
      return result == S_OK ? platform::kShellFalse : result;
    }
    *element = reinterpret_cast<platform::IdList>(item);
    return platform::kShellOk;
  }
};

class ContextMenu final : public Wrapper<platform::ShellContextMenu, IContextMenu> {
 public:
  using Wrapper::Wrapper;
  ShellStatus QueryContextMenu(platform::MenuHandle menu, unsigned index, unsigned firstId,
                               unsigned lastId, unsigned flags) override {
    return object_->QueryContextMenu(ToMenu(menu), index, firstId, lastId, flags);
  }
  // The verb is a command offset, not a name: MAKEINTRESOURCEA carries the number in the pointer,
  // counted from the firstId given to QueryContextMenu.
  ShellStatus Invoke(const platform::InvokeCommand& command) override {
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.hwnd = ToHwnd(command.owner);
    info.lpVerb = MAKEINTRESOURCEA(command.verbOffset);
    info.nShow = command.show;
    return object_->InvokeCommand(&info);
  }
};

class Folder final : public Wrapper<platform::ShellFolder, IShellFolder> {
 public:
  using Wrapper::Wrapper;

  ShellStatus EnumObjects(platform::WindowHandle owner, unsigned flags,
                          ShellRef<platform::ShellEnumerator>* out) override {
    *out = {};
    IEnumIDList* list = nullptr;
    const HRESULT result = object_->EnumObjects(ToHwnd(owner), flags, &list);
    // The enumerator is wrapped whenever one comes back, whatever the result, and the result is
    // passed on unchanged, so a caller checks out as well as the status.
    if (list) *out = ShellRef<platform::ShellEnumerator>(new Enumerator(list));
    return result;
  }

  ShellStatus BindToFolder(platform::ConstIdList relative,
                           ShellRef<platform::ShellFolder>* out) override {
    *out = {};
    IShellFolder* folder = nullptr;
    const HRESULT result = object_->BindToObject(ToPidl(relative), nullptr, kShellFolderInterface,
                                                 reinterpret_cast<void**>(&folder));
    // Wrapped only on success. An interface returned together with a failure is released here so
    // that no reference is left behind.
    if (SUCCEEDED(result) && folder) *out = ShellRef<platform::ShellFolder>(new Folder(folder));
    else if (folder) folder->Release();
    return result;
  }

  ShellStatus CompareIds(int column, platform::ConstIdList a, platform::ConstIdList b) override {
    return object_->CompareIDs(column, ToPidl(a), ToPidl(b));
  }

  // The attribute word goes in as the question and comes back as the answer, which may carry more
  // bits than were asked. The mask keeps only the asked bits, so asking 0x3 and getting 0x7 back
  // returns 0x3. A failure returns 0.
  unsigned Attributes(platform::ConstIdList relative, unsigned asked) override {
    LPCITEMIDLIST items[] = {ToPidl(relative)};
    SFGAOF attributes = asked;
    if (FAILED(object_->GetAttributesOf(1, items, &attributes))) return 0;
    return attributes & asked;
  }

  ShellStatus GetContextMenu(platform::WindowHandle owner, platform::ConstIdList relative,
                             ShellRef<platform::ShellContextMenu>* out) override {
    *out = {};
    LPCITEMIDLIST items[] = {ToPidl(relative)};
    IContextMenu* menu = nullptr;
    const HRESULT result = object_->GetUIObjectOf(ToHwnd(owner), 1, items, kContextMenuInterface,
                                                  nullptr, reinterpret_cast<void**>(&menu));
    if (SUCCEEDED(result) && menu) *out = ShellRef<platform::ShellContextMenu>(new ContextMenu(menu));
    else if (menu) menu->Release();
    // A success that delivered no menu is reported as E_NOINTERFACE, so a caller that sees success
    // can rely on out being set.
    return SUCCEEDED(result) && !menu ? E_NOINTERFACE : result;
  }

  ShellStatus GetDisplayName(platform::ConstIdList relative, unsigned form,
                             platform::DisplayName* out) override {
    STRRET answer = {};
    const HRESULT result = object_->GetDisplayNameOf(ToPidl(relative), form, &answer);
    // On failure out keeps what it held. From here on it is reset and filled in the form the
    // folder chose.
    if (FAILED(result)) return result;
    *out = {};
    switch (answer.uType) {
      case STRRET_WSTR:
        out->form = platform::DisplayName::Form::kWide;
        // The wide text belongs to the caller, so it is copied and then freed with the task
        // allocator; a null one leaves the text empty. WCHAR and char16_t have the same width on
        // Windows, so the units copy one for one.
        if (answer.pOleStr) {
          const auto* text = reinterpret_cast<const char16_t*>(answer.pOleStr);
          out->wide.assign(text, text + wcslen(answer.pOleStr));
          CoTaskMemFree(answer.pOleStr);
        }
        return result;
      case STRRET_OFFSET:
        out->form = platform::DisplayName::Form::kOffset;
        out->offset = answer.uOffset;
        return result;
      case STRRET_CSTR:
        out->form = platform::DisplayName::Form::kNarrow;
        // The narrow answer lives in a fixed array that need not hold a terminator, so its length
        // is bounded by the array's size.
        out->narrow.assign(answer.cStr, strnlen(answer.cStr, sizeof answer.cStr));
        return result;
      default:
        return E_FAIL;
    }
  }
};

}  // namespace

// The apartment lives as long as the shell object, so every component-model call below is made
// with one in place.
Win32Shell::Win32Shell() : apartment_(std::make_unique<ComApartment>()) {}
Win32Shell::~Win32Shell() = default;

ShellStatus Win32Shell::GetDesktop(ShellRef<platform::ShellFolder>* out) {
  *out = {};
  IShellFolder* desktop = nullptr;
  const HRESULT result = SHGetDesktopFolder(&desktop);
  if (SUCCEEDED(result) && desktop) *out = ShellRef<platform::ShellFolder>(new Folder(desktop));
  // A success without a folder becomes E_FAIL, so out is set whenever success is returned.
  // GetAllocator below follows the same rule.
  return SUCCEEDED(result) && !desktop ? E_FAIL : result;
}

ShellStatus Win32Shell::GetAllocator(ShellRef<platform::ShellAllocator>* out) {
  *out = {};
  IMalloc* allocator = nullptr;
  const HRESULT result = SHGetMalloc(&allocator);
  if (SUCCEEDED(result) && allocator) *out = ShellRef<platform::ShellAllocator>(new Allocator(allocator));
  return SUCCEEDED(result) && !allocator ? E_FAIL : result;
}

std::optional<std::string> Win32Shell::PathFromIdList(platform::ConstIdList absolute) {
  if (!absolute) return std::nullopt;
  char path[MAX_PATH] = {};
  if (!Succeeded(SHGetPathFromIDListA(ToPidl(absolute), path))) return std::nullopt;
  return std::string(path);
}

int Win32Shell::IconIndex(platform::ConstIdList absolute, unsigned flags) {
  SHFILEINFOA info = {};
  // The id list is passed where a path would go, and SHGetFileInfoA reads it as a list only when
  // flags hold SHGFI_PIDL. The result is not checked, so an answer that was never filled in reads
  // as index 0.
  SHGetFileInfoA(reinterpret_cast<LPCSTR>(absolute), 0, &info, sizeof info, flags);
  return info.iIcon;
}

platform::ImageListHandle Win32Shell::SmallIconList(const std::string& path) {
  SHFILEINFOA info = {};
  // With SHGFI_SYSICONINDEX the return value is the system's small image list.
  const DWORD_PTR list =
      SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return static_cast<platform::ImageListHandle>(list);
}

std::string Win32Shell::WideToAnsi(std::u16string_view text, std::size_t capacity) {
  // The result holds at most capacity - 1 bytes, which leaves room for a terminator in a fixed
  // buffer the caller fills.
  if (capacity == 0 || text.empty()) return {};
  std::vector<char> buffer(capacity, '\0');
  const int written = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(text.data()),
                                          static_cast<int>(text.size()), buffer.data(),
                                          static_cast<int>(capacity - 1), nullptr, nullptr);
  // A text too long for the buffer fails as a whole; it is then cut to fit.
  if (written > 0) return std::string(buffer.data(), written);
  // Drops one UTF-16 unit from the end on each try until the conversion fits. With capacity 4, the
  // text "abcdef" fails at lengths 6, 5 and 4 and gives "abc" at 3.
  for (std::size_t length = text.size(); length > 0; --length) {
    const int part = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(text.data()),
                                         static_cast<int>(length), buffer.data(),
                                         static_cast<int>(capacity - 1), nullptr, nullptr);
    if (part > 0) return std::string(buffer.data(), part);
  }
  return {};
}

platform::MenuHandle Win32Shell::CreatePopupMenu() {
  return static_cast<platform::MenuHandle>(reinterpret_cast<std::uintptr_t>(::CreatePopupMenu()));
}

unsigned Win32Shell::TrackPopupMenu(platform::MenuHandle menu, int x, int y,
                                    platform::WindowHandle owner) {
  // TPM_RETURNCMD makes the call return the chosen command's id, or 0 when the menu is dismissed,
  // instead of posting WM_COMMAND to owner.
  return static_cast<unsigned>(::TrackPopupMenu(ToMenu(menu), TPM_RETURNCMD | TPM_RIGHTBUTTON, x,
                                                y, 0, ToHwnd(owner), nullptr));
}

void Win32Shell::DestroyMenu(platform::MenuHandle menu) { ::DestroyMenu(ToMenu(menu)); }

bool Win32Shell::PathExists(const std::string& path) {
  // A search for a bare drive ("C:") finds nothing on some systems (Wine),
  // though the drive's root exists; the root is what the caller means.
  if (path.size() == 2 && path[1] == ':')
    return GetFileAttributesA((path + "\\").c_str()) != INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::string Win32Shell::ModuleFileName() {
  char path[2048] = {};
  // One byte less than the buffer is offered, so the text stays terminated, and the string is
  // built from the length that was reported.
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  return std::string(path, length);
}

// Captioned like the framework's own messages: with the program's name.
void Win32Shell::ShowMessage(platform::WindowHandle owner, const std::string& text) {
  std::string name = ModuleFileName();
  // The folder and the last extension are cut off, so C:\apps\setup.exe gives "setup". With no
  // separator, npos + 1 is 0, and with no dot, substr keeps the whole name.
  name = name.substr(name.find_last_of("\\/") + 1);
  name = name.substr(0, name.rfind('.'));
  MessageBoxA(ToHwnd(owner), text.c_str(), name.c_str(), MB_OK);
}

std::string Win32Shell::UpperCase(const std::string& text) {
  std::string upper = text;
  if (!upper.empty()) CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

}  // namespace orvel::win32
