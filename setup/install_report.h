// What an installation did to the machine, and its text form: the preview of
// `orvel simulate` and the log of an unattended setup are the same lines, so
// an administrator can compare a deployment with its preview line by line.
//
// ReportingPlatform sits between the setup logic and a platform backend and
// notes every change the logic makes (folders, files, registry values,
// shortcuts, processes, documents, messages), in the order it makes them,
// each already in the words of its report line. Texts stay in the machine's
// ANSI code page; whoever shows the report converts it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvel::setup {

struct InstallReport {
  struct Value {
    std::string key, name, data;  // key below HKEY_LOCAL_MACHINE; empty name: the default value
  };

  // Said by whoever ran the installation.
  std::string title, product, recordKey, language, installPath, programGroup;
  std::vector<std::string> failedFiles, damagedEntries;
  bool complete = false;
  // Why nothing was attempted (a command line not understood, no payload).
  std::string error;
  // Noted by ReportingPlatform, one entry per change: folder paths; files as
  // "PATH (N bytes)" or "PATH FAILED"; shortcuts as their block of lines;
  // processes as "run and wait: COMMAND" or "start: COMMAND" (with
  // " (could not start)"); opened documents; messages as "message [CAPTION]: TEXT".
  std::vector<std::string> folders, files, links, processes, opened, messages;
  std::vector<Value> values;
};

// The report's text: lines ending in "\n".
std::string InstallReportText(const InstallReport& report);

// Told of each change as it is made, in its report line's words ("Folder
// created: PATH", "File written: PATH (N bytes)", ...).
class ChangeListener {
 public:
  virtual void Changed(const std::string& line) = 0;

 protected:
  ~ChangeListener() = default;
};

class ReportingPlatform final : public platform::Platform {
 public:
  // The setup makes its changes from one thread at a time (the worker while
  // the dialog only shows progress, then the dialog after it has joined the
  // worker), so the notes need no lock.
  explicit ReportingPlatform(platform::Platform& inner, ChangeListener* listener = nullptr)
      : inner_(inner), listener_(listener) {}

  InstallReport& report() { return report_; }

  bool CreateFolder(const std::string& path) override;
  // A file is noted when it is closed ("PATH (N bytes)", the bytes counted
  // as they pass) or when it fails, cannot be opened or is abandoned
  // unclosed ("PATH FAILED").
  std::unique_ptr<platform::OutputFile> OpenOutputFile(const std::string& path) override;
  bool SetNormalAttributes(const std::string& path) override { return inner_.SetNormalAttributes(path); }
  // Renames and removals are not noted: they move an older file aside and
  // back, or undo a failed installation, which the report names as failed.
  bool DoUndoOp(UndoOp op, const std::string& path, const std::string& to) override {
    return inner_.DoUndoOp(op, path, to);
  }
  std::vector<platform::FolderEntry> ListFolder(const std::string& folder) override {
    return inner_.ListFolder(folder);
  }
  std::string WindowsFolder() override { return inner_.WindowsFolder(); }
  std::string SystemFolder() override { return inner_.SystemFolder(); }
  std::optional<std::string> SpecialFolderPath(platform::SpecialFolder folder) override {
    return inner_.SpecialFolderPath(folder);
  }
  bool SetCurrentFolder(const std::string& path) override { return inner_.SetCurrentFolder(path); }
  std::unique_ptr<platform::RegistryKey> CreateKey(const std::string& subKey) override;
  bool CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) override;
  bool OpenDocument(const std::string& path, platform::WindowHandle owner) override;
  bool RunAndWait(const std::string& program, const std::string& commandLine) override;
  bool StartProgram(const std::string& program, const std::string& commandLine,
                    platform::ShowState show) override;
  std::uint16_t DefaultLanguageId() override { return inner_.DefaultLanguageId(); }
  std::string ProgramPath() override { return inner_.ProgramPath(); }
  std::unique_ptr<platform::Library> LoadSystemLibrary(const std::string& name) override {
    return inner_.LoadSystemLibrary(name);
  }
  void ShowMessage(platform::WindowHandle owner, const std::string& text, const std::string& caption,
                   platform::MessageBoxStyle style) override;
  std::unique_ptr<platform::Event> CreateAutoResetEvent(bool initiallySignalled) override {
    return inner_.CreateAutoResetEvent(initiallySignalled);
  }
  std::unique_ptr<platform::Thread> StartThread(std::function<void()> work) override {
    return inner_.StartThread(std::move(work));
  }

 private:
  class Key;
  class File;
  // Notes entry in list and tells the listener "section entry".
  void Note(std::vector<std::string>& list, const char* section, std::string entry);
  void NoteProcess(const char* how, const std::string& commandLine, bool started);

  platform::Platform& inner_;
  ChangeListener* listener_;
  InstallReport report_;
};

}  // namespace orvel::setup
