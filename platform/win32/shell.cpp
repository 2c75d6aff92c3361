// The shell: special folders, shell links, opening documents.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/com.h"
#include "platform/win32/status.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/window.h"

namespace orvel::win32 {
namespace {

int Csidl(platform::SpecialFolder folder) {
  switch (folder) {
    case platform::SpecialFolder::kPrograms: return CSIDL_PROGRAMS;
    case platform::SpecialFolder::kProgramFiles: return CSIDL_PROGRAM_FILES;
    case platform::SpecialFolder::kDesktopDirectory: return CSIDL_DESKTOPDIRECTORY;
    case platform::SpecialFolder::kStartup: return CSIDL_STARTUP;
  }
  return -1;
}

// The shell-link class and its two interfaces. Spelled out here rather than
// taken from the uuid library, whose one object file holds every identifier
// of the system and would make the setup program tens of kilobytes larger.
constexpr GUID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kShellLinkAInterface = {
    0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPersistFileInterface = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An identifier list handed out by the shell, given back to the shell's own
// allocator.
class ShellIdList {
 public:
  ShellIdList() = default;
  ~ShellIdList() {
    if (!list_) return;
    ComRef<IMalloc> allocator;
    if (SucceededHr(SHGetMalloc(reinterpret_cast<IMalloc**>(allocator.out()))))
      allocator->Free(list_);
  }
  ShellIdList(const ShellIdList&) = delete;
  ShellIdList& operator=(const ShellIdList&) = delete;
  LPITEMIDLIST* out() { return &list_; }
  LPCITEMIDLIST get() const { return list_; }

 private:
  LPITEMIDLIST list_ = nullptr;
};

}  // namespace

std::optional<std::string> Win32Platform::SpecialFolderPath(platform::SpecialFolder folder) {
  ShellIdList list;
  if (!SucceededHr(SHGetSpecialFolderLocation(nullptr, Csidl(folder), list.out())) || !list.get())
    return std::nullopt;
  char path[MAX_PATH] = {};
  // Virtual folders have no path; they fail here.
  if (!Succeeded(SHGetPathFromIDListA(list.get(), path))) return std::nullopt;
  return std::string(path);
}

bool Win32Platform::CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) {
  ComApartment apartment;
  if (!apartment.usable()) return false;
  ComRef<IShellLinkA> shellLink;
  if (!SucceededHr(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                    kShellLinkAInterface, shellLink.out())))
    return false;
  // The fields in their fixed order. A field the link refused (an over-long
  // text) would leave a shortcut that starts the wrong thing or nothing, so
  // that is a failure too, not only a failed save.
  if (!SucceededHr(shellLink->SetDescription(link.description.c_str())) ||
      !SucceededHr(shellLink->SetPath(link.target.c_str())) ||
      !SucceededHr(shellLink->SetWorkingDirectory(link.workingFolder.c_str())) ||
      !SucceededHr(shellLink->SetArguments(link.arguments.c_str())))
    return false;
  ComRef<IPersistFile> file;
  if (!SucceededHr(shellLink->QueryInterface(kPersistFileInterface, file.out()))) return false;
  // The persist interface takes UTF-16 file names only; a name that does not
  // fit the path size fails instead of being cut short.
  WCHAR wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, linkFile.c_str(), -1, wide, MAX_PATH) == 0)
    return false;
  return SucceededHr(file->Save(wide, TRUE));
}

bool Win32Platform::OpenDocument(const std::string& path, platform::WindowHandle owner) {
  // The shell may hand the request to extensions that need the component model.
  ComApartment apartment;
  return SucceededShellExecute(
      ShellExecuteA(ToHwnd(owner), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

}  // namespace orvel::win32
