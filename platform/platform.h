// The system services the setup needs, behind one small injected interface.
//
// The setup logic is written once against this class and runs on two
// backends: the real Win32 system (platform/win32/) and a simulated Windows
// machine (platform/sim/) on which every step can be tested and previewed.
// The logic receives a Platform reference; nothing reaches for a global one.
//
// Conventions for every operation:
// - Texts and paths are byte strings in the system's ANSI code page, passed
//   through unchanged. Paths are Windows paths ("C:\Program Files\Product").
//   The one exception is the program's own file (ProgramPath), named in
//   UTF-8 as the archive's file streams open it, so that the setup starts
//   from folders whose names the code page cannot spell.
// - Operations report failure through their result (false, empty, null);
//   none throws, none prints, none shows a message of its own.
// - Handles (RegistryKey, Event, Thread) are owned by the caller through
//   std::unique_ptr; destroying one closes it.
// - Thread safety: the operations may be called from the dialog thread and
//   from the one installation worker at the same time, so each backend
//   serialises its own shared state. A handle is used by one thread at a time
//   unless its comment says otherwise (Event).
//
// The dialog's windows and controls are a separate interface
// (platform/windows.h), because only the dialog thread uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/window_handle.h"

namespace orvel::platform {

// The shell's special folders that the setup asks for.
enum class SpecialFolder {
  kPrograms,          // the user's program menu (CSIDL_PROGRAMS)
  kProgramFiles,      // the program-files folder (CSIDL_PROGRAM_FILES)
  kDesktopDirectory,  // the desktop's file-system folder (CSIDL_DESKTOPDIRECTORY)
  kStartup,           // the user's start-up group (CSIDL_STARTUP)
};

// One entry of a folder listing.
struct FolderEntry {
  std::string name;  // the entry's own name, without the folder
  bool isDirectory = false;
};

// What a shell link (".lnk" file) points at. Every field is stored as given.
struct ShellLink {
  std::string description;
  std::string target;         // the path the link starts
  std::string workingFolder;  // the folder the target starts in
  std::string arguments;      // the target's command-line arguments
};

// Show states for starting a program; the values are the system's own.
enum class ShowState : int { kNormal = 1, kDefault = 10 };

// Icon and buttons of a message box.
enum class MessageBoxStyle { kInformationOk, kErrorOk };

// An open registry key. Destroying it closes the key.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Stores text as a REG_SZ value, its length counted with the terminating
  // zero. An empty name sets the key's default value. True on success.
  virtual bool SetString(const std::string& name, const std::string& text) = 0;
  // A value's type and raw bytes as stored; false when there is no such value.
  virtual bool Read(const std::string& name, std::uint32_t& type, std::string& data) = 0;
  // Puts a value back as Read saw it (type and raw bytes), or, with no data,
  // removes it. True when the value is as asked afterwards (a value that is
  // already absent counts as removed).
  virtual bool Restore(const std::string& name, const std::string* data, std::uint32_t type) = 0;
};

// An auto-reset event. Set and TryConsume may be called from different
// threads at the same time.
class Event {
 public:
  virtual ~Event() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // Tests the event without waiting; a signalled event is reset by the test
  // (auto-reset), so only one caller sees each signal. True when signalled.
  virtual bool TryConsume() = 0;
};

// A system library loaded at run time. Destroying the handle unloads it, so
// functions taken from it must not be used afterwards.
class Library {
 public:
  virtual ~Library() = default;
  // The address of an exported function, looked up by name or by ordinal;
  // null when the library has no such export.
  virtual void* Function(const char* name) = 0;
  virtual void* FunctionByOrdinal(int ordinal) = 0;
};

// A file being written, from its first byte on, in pieces. Destroying it
// closes the file when Close was not called (what was written stays; the
// caller that abandons a file removes it if it must go).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends all bytes (none is fine). False when they could not all be
  // written; from then on every Write and Close fails too.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  // Closes the file. True when every byte given was written and the file
  // closed without error. Call it once; Write must not follow it.
  virtual bool Close() = 0;
};

// A running worker thread. Destroying the handle waits for the thread to end,
// so a worker never outlives the objects it was given.
class Thread {
 public:
  virtual ~Thread() = default;
  // Waits until the thread's work has returned. Idempotent.
  virtual void Join() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Folders and files ----
  // Creates one folder whose parent exists. True only when the folder was
  // created now: false when it already existed, its parent is missing or the
  // system refused. The setup records a folder only when this returns true.
  virtual bool CreateFolder(const std::string& path) = 0;
  // Creates or truncates the file for writing, so that files of any size are
  // written in pieces with bounded memory. Null when it cannot be created (a
  // missing folder, a folder of that name, a file another process holds, or
  // the system refused). The file is used by one thread at a time.
  virtual std::unique_ptr<OutputFile> OpenOutputFile(const std::string& path) = 0;
  // Creates or truncates the file and writes all bytes. False when the file
  // could not be created or the write fell short.
  bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto file = OpenOutputFile(path);
    return file && file->Write(bytes) && file->Close();
  }
  // Sets the file's attributes to normal (read-only, hidden, system cleared).
  virtual bool SetNormalAttributes(const std::string& path) = 0;
  // The entries of a folder that match "*.*", in the order the file system
  // lists them, "." and ".." included when the system reports them. Empty
  // when the folder does not exist.
  virtual std::vector<FolderEntry> ListFolder(const std::string& folder) = 0;
  // The Windows folder and the system folder, without a trailing "\" (as the
  // system reports them; a root folder keeps its "\", e.g. "C:\").
  virtual std::string WindowsFolder() = 0;
  virtual std::string SystemFolder() = 0;
  // The path of a special folder without a trailing "\", or nothing when the
  // system has no such folder or cannot name its path.
  virtual std::optional<std::string> SpecialFolderPath(SpecialFolder folder) = 0;
  // Makes path the process's current folder. True on success.
  virtual bool SetCurrentFolder(const std::string& path) = 0;

  // ---- Registry ----
  // Creates or opens subKey below HKEY_LOCAL_MACHINE for full access,
  // non-volatile, with the class string "binary data"; missing parent keys are
  // created on the way, as the system does. An empty subKey opens
  // HKEY_LOCAL_MACHINE itself. Null on failure.
  virtual std::unique_ptr<RegistryKey> CreateKey(const std::string& subKey) = 0;

  // ---- What an undo needs ----
  // The file and key operations that moving an older file aside and undoing
  // a failed installation need, behind one call (so that each backend and
  // decorator carries one entry for all of them); use the named helpers.
  enum class UndoOp { kPathExists, kRenamePath, kDeletePath, kKeyExists, kDeleteKey };
  virtual bool DoUndoOp(UndoOp op, const std::string& path, const std::string& to) = 0;
  // True when a file or folder exists at path.
  bool PathExists(const std::string& path) { return DoUndoOp(UndoOp::kPathExists, path, path); }
  // Renames a file or folder on its volume; fails when to exists or another
  // process holds from open. Nothing is copied.
  bool RenamePath(const std::string& from, const std::string& to) {
    return DoUndoOp(UndoOp::kRenamePath, from, to);
  }
  // Removes a file or an empty folder. True when nothing is there afterwards
  // (also when nothing was there).
  bool DeletePath(const std::string& path) { return DoUndoOp(UndoOp::kDeletePath, path, path); }
  // True when subKey exists below HKEY_LOCAL_MACHINE.
  bool KeyExists(const std::string& subKey) { return DoUndoOp(UndoOp::kKeyExists, subKey, subKey); }
  // Removes a key that has no sub-keys, with its values. True when the key is
  // gone afterwards (also when it was not there).
  bool DeleteKey(const std::string& subKey) { return DoUndoOp(UndoOp::kDeleteKey, subKey, subKey); }

  // ---- Shell ----
  // Writes a shell link to linkFile (the caller supplies the full file name,
  // ".lnk" included). Setting the fields happens in the order description,
  // target, working folder, arguments. May be called from the worker thread;
  // the backend prepares whatever per-thread state the shell needs (the
  // component model) itself. False when the link could not be saved (for
  // example a missing folder).
  virtual bool CreateShellLink(const ShellLink& link, const std::string& linkFile) = 0;
  // Opens a document with the shell verb "open" (no parameters, no working
  // folder, shown normally), owned by the given window (may be none). True
  // when the shell accepted the request.
  virtual bool OpenDocument(const std::string& path, WindowHandle owner) = 0;

  // ---- Processes ----
  // Both start program, the full path of its file, as the application name,
  // and hand it commandLine as its command line, unchanged. With the path
  // given the system starts exactly that file: it neither searches for it
  // nor tries the parts of an unquoted command line that end at a blank
  // (which under "C:\Program Files" would try "C:\Program.exe" first). An
  // empty program leaves the choice to the system's search of the command
  // line, as the system does for a command line of its own (an uninstall
  // command, a file type's open command).
  //
  // RunAndWait: default start-up information, handles not inherited, no
  // creation flags, the caller's environment and current folder; waits for
  // the end. Meanwhile the calling thread's windows answer the messages sent
  // to them and repaint (a program that broadcasts to all top-level windows
  // must not wait for the caller while the caller waits for it); input,
  // timer ticks and posted messages stay queued until the wait is over, so
  // nothing the caller does on them runs during it. False when the process
  // could not be started; then nothing is waited for.
  virtual bool RunAndWait(const std::string& program, const std::string& commandLine) = 0;
  // Starts without waiting, with the given show state. True when the system
  // reported a start.
  virtual bool StartProgram(const std::string& program, const std::string& commandLine,
                            ShowState show) = 0;

  // ---- System information ----
  // The system's default language identifier (0x0409, 0x0419, ...).
  virtual std::uint16_t DefaultLanguageId() = 0;
  // The full path of the running program's own file in UTF-8, or "" when the
  // system cannot name it.
  virtual std::string ProgramPath() = 0;
  // Loads a system library by file name ("UxTheme.dll"); null when it is
  // absent, so callers fall back to doing without it.
  virtual std::unique_ptr<Library> LoadSystemLibrary(const std::string& name) = 0;

  // ---- User messages ----
  // Shows a modal message box and returns when the user has closed it.
  virtual void ShowMessage(WindowHandle owner, const std::string& text,
                           const std::string& caption, MessageBoxStyle style) = 0;
  // The same for a text followed by a file name in UTF-8 (ProgramPath's, or
  // an archive's as the command line gave it): the name is shown with all
  // its letters, also those the code page lacks.
  virtual void ShowFileMessage(WindowHandle owner, const std::string& text,
                               const std::string& fileName, const std::string& caption,
                               MessageBoxStyle style) {
    ShowMessage(owner, text + fileName, caption, style);
  }

  // ---- Synchronisation and threads ----
  // A new auto-reset event, signalled or not. Null on failure.
  virtual std::unique_ptr<Event> CreateAutoResetEvent(bool initiallySignalled) = 0;
  // Runs work on a new thread of normal priority. Null when no thread could be
  // started (then work has not run).
  virtual std::unique_ptr<Thread> StartThread(std::function<void()> work) = 0;
};

}  // namespace orvel::platform
