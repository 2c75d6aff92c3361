// The Platform backend over the real Win32 system.
//
// Each operation is one or a few system calls with the conventions of
// platform/platform.h; no setup logic lives here. Every system result becomes
// true/false through platform/win32/status.h. Texts go to the ANSI ("A")
// entry points unchanged, so paths are in the system's ANSI code page; only
// the program's own file is named through the wide entry points (in UTF-8).
//
// Thread safety: the backend keeps no state of its own; the system's calls
// are safe to make from the dialog thread and the worker at once. The
// component model, which shell links need, is set up per thread by the
// operations that use it and for the whole life of threads started here.
#pragma once

#include "platform/platform.h"

namespace orvel::win32 {

class Win32Platform final : public platform::Platform {
 public:
  // ---- Folders and files (files.cpp) ----
  bool CreateFolder(const std::string& path) override;
  std::unique_ptr<platform::OutputFile> OpenOutputFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override;
  std::vector<platform::FolderEntry> ListFolder(const std::string& folder) override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  bool SetCurrentFolder(const std::string& path) override;

  // ---- Registry (registry.cpp) ----
  std::unique_ptr<platform::RegistryKey> CreateKey(const std::string& subKey) override;

  // ---- What an undo needs (files.cpp) ----
  bool DoUndoOp(UndoOp op, const std::string& path, const std::string& to) override;

  // ---- Shell (shell.cpp) ----
  std::optional<std::string> SpecialFolderPath(platform::SpecialFolder folder) override;
  bool CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) override;
  bool OpenDocument(const std::string& path, platform::WindowHandle owner) override;

  // ---- Processes (processes.cpp) ----
  bool RunAndWait(const std::string& program, const std::string& commandLine) override;
  bool StartProgram(const std::string& program, const std::string& commandLine,
                    platform::ShowState show) override;

  // ---- System information, messages, events, threads (system.cpp) ----
  std::uint16_t DefaultLanguageId() override;
  std::string ProgramPath() override;
  std::unique_ptr<platform::Library> LoadSystemLibrary(const std::string& name) override;
  void ShowMessage(platform::WindowHandle owner, const std::string& text,
                   const std::string& caption, platform::MessageBoxStyle style) override;
  void ShowFileMessage(platform::WindowHandle owner, const std::string& text,
                       const std::string& fileName, const std::string& caption,
                       platform::MessageBoxStyle style) override;
  std::unique_ptr<platform::Event> CreateAutoResetEvent(bool initiallySignalled) override;
  std::unique_ptr<platform::Thread> StartThread(std::function<void()> work) override;
};

}  // namespace orvel::win32
