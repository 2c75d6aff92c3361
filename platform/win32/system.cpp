// System information, message boxes, events and threads.
#include <windows.h>
#include <process.h>

#include "platform/win32/com.h"
#include "platform/win32/status.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/window.h"

namespace orvel::win32 {
namespace {

class Win32Event final : public platform::Event {
 public:
  // Takes ownership of an event handle from CreateAutoResetEvent and closes it on destruction,
  // hence no copies; the results of SetEvent and ResetEvent are not reported.
  explicit Win32Event(HANDLE event) : event_(event) {}
  ~Win32Event() override { CloseHandle(event_); }
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  void Set() override { SetEvent(event_); }
  void Reset() override { ResetEvent(event_); }
  // A successful zero-time wait on an auto-reset event resets it.
  bool TryConsume() override { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE event_;
};

class Win32Thread final : public platform::Thread {
 public:
  explicit Win32Thread(HANDLE thread) : thread_(thread) {}
  // Waits for the thread to finish before closing its handle, so destroying a Win32Thread blocks
  // until its work returns.
  ~Win32Thread() override {
    Join();
    CloseHandle(thread_);
  }
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;

  void Join() override { WaitForSingleObject(thread_, INFINITE); }

 private:
  HANDLE thread_;
};

class Win32Library final : public platform::Library {
 public:
  // Owns a module loaded by LoadSystemLibrary and frees it on destruction, after which function
  // pointers taken from it must not be called.
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { FreeLibrary(module_); }
  Win32Library(const Win32Library&) = delete;
  Win32Library& operator=(const Win32Library&) = delete;

  // Null when the module exports no function of that name.
  void* Function(const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }
  // The ordinal travels in the low word of the name pointer; only its low 16 bits are used.
  void* FunctionByOrdinal(int ordinal) override {
    return reinterpret_cast<void*>(
        GetProcAddress(module_, MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
  }

 private:
  HMODULE module_;
};

// The thread procedure: owns the work, and gives the thread the component
// model for its whole life, so the installation's shell links share one.
unsigned __stdcall RunWork(void* parameter) {
  // Takes back the heap copy of the work that StartThread released and deletes it when the
  // procedure returns; the apartment is set up before the work runs and torn down after it.
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
  ComApartment apartment;
  (*work)();
  return 0;
}

}  // namespace

std::uint16_t Win32Platform::DefaultLanguageId() { return GetSystemDefaultLangID(); }

std::string Win32Platform::ProgramPath() {
  wchar_t path[MAX_PATH + 1] = {};
  // GetModuleFileNameW returns MAX_PATH when the name was cut. The result is given as UTF-8 so
  // that letters outside the ANSI code page survive.
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path cut at the buffer's end names no file.
  if (length == 0 || length >= MAX_PATH) return "";
  return Utf8(path);
}

std::unique_ptr<platform::Library> Win32Platform::LoadSystemLibrary(const std::string& name) {
  // A library absent from the system folder, or one whose full path would not fit in MAX_PATH,
  // gives null.
  HMODULE module = win32::LoadSystemLibrary(name.c_str());
  if (!module) return nullptr;
  return std::make_unique<Win32Library>(module);
}

namespace {

UINT MessageBoxFlags(platform::MessageBoxStyle style) {
  // There is always a single OK button; kErrorOk gets the error icon and every other style the
  // information icon.
  return MB_OK | (style == platform::MessageBoxStyle::kErrorOk ? MB_ICONERROR : MB_ICONINFORMATION);
}

}  // namespace

void Win32Platform::ShowMessage(platform::WindowHandle owner, const std::string& text,
                                const std::string& caption, platform::MessageBoxStyle style) {
  MessageBoxA(ToHwnd(owner), text.c_str(), caption.c_str(), MessageBoxFlags(style));
}

void Win32Platform::ShowFileMessage(platform::WindowHandle owner, const std::string& text,
                                    const std::string& fileName, const std::string& caption,
                                    platform::MessageBoxStyle style) {
  // Each input byte yields at most one UTF-16 unit, so the last unit stays zero and ends the
  // message. For a 12-byte text and an 8-byte name that is 21 units, with the name written from
  // the index WidenTo returned for the text (ANSI), in UTF-8.
  auto wide = std::make_unique<wchar_t[]>(text.size() + fileName.size() + 1);  // zero-filled
  WidenTo(wide.get() + WidenTo(wide.get(), text, CP_ACP), fileName, CP_UTF8);
  MessageBoxW(ToHwnd(owner), wide.get(), Widen(caption, CP_ACP).get(), MessageBoxFlags(style));
}

std::unique_ptr<platform::Event> Win32Platform::CreateAutoResetEvent(bool initiallySignalled) {
  // FALSE makes the event auto-reset; it is unnamed, and null comes back when the system cannot
  // create it.
  HANDLE event = CreateEventA(nullptr, FALSE, initiallySignalled ? TRUE : FALSE, nullptr);
  if (!event) return nullptr;
  return std::make_unique<Win32Event>(event);
}

// Started through the run-time (not CreateThread directly) so the run-time's
// per-thread data is set up for the work.
std::unique_ptr<platform::Thread> Win32Platform::StartThread(std::function<void()> work) {
  // The work goes to the heap so it outlives this call. It is released only once the thread has
  // started; on failure the unique_ptr still frees it.
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, RunWork, owned.get(), 0, nullptr);
  if (thread == 0) return nullptr;
  owned.release();  // the thread owns it now
  return std::make_unique<Win32Thread>(reinterpret_cast<HANDLE>(thread));
}

}  // namespace orvel::win32
