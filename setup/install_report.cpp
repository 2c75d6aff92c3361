/*
 * Builds the report in two steps. ReportingPlatform passes each platform call to the inner backend
 * and, for folders, files, registry values, shortcuts, processes, documents and messages, adds one
 * entry to the matching list of report_ and tells the listener the same words. Registry writes are
 * caught by Key, the wrapper that CreateKey returns, and file writes by File, the wrapper that
 * OpenOutputFile returns, so the setup logic sees only platform interfaces. InstallReportText then
 * lays the collected lists out as headed sections and ends with the result line.
 */
#include "setup/install_report.h"

#include "setup/install.h"
#include "setup/join.h"

namespace orvel::setup {
namespace {

// Digits are built from the lowest up, each put in front: 407 gives "7", "07", then "407". The
// do-while makes zero come out as "0" rather than an empty string.
std::string SizeText(std::uint64_t size) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + size % 10));
    size /= 10;
  } while (size);
  return digits;
}

// With no entries only the heading is written. A null heading lets the failed and damaged lines
// follow the files section directly.
void AddLines(std::string& out, const char* heading, const std::vector<std::string>& entries,
              const char* prefix = "  ") {
  if (heading) out += heading;
  for (const std::string& entry : entries) {
    out += prefix;
    out += entry;
    out += '\n';
  }
}

// The values of key, or (not wanted) those of every other key than the
// record key and the uninstall entry.
void AddValues(std::string& out, const char* heading, const std::string& key, const InstallReport& r,
               const std::string& uninstallKey, bool wanted) {
  out += heading;
  if (wanted) {
    out += key;
    out += ":\n";
  }
  // In wanted mode the default value shows as "@". In the other mode the key name leads the line
  // and an empty value name is left out.
  for (const InstallReport::Value& v : r.values) {
    const bool other = v.key != r.recordKey && v.key != uninstallKey;
    // Wanted keeps only values stored under key. Not wanted keeps only values under neither the
    // record key nor the uninstall entry.
    if (wanted ? v.key != key : !other) continue;
    out += "  ";
    if (!wanted) {
      out += v.key;
      if (!v.name.empty()) out += Join({" [", v.name, "]"});
    } else {
      out += v.name.empty() ? "@" : v.name;
    }
    out += " = ";
    out += v.data;
    out += '\n';
  }
}

// A message's lines end in carriage returns, as the system shows them; each
// becomes a line of its own, indented under the first.
std::string MessageEntry(const std::string& caption, std::string text) {
  // Each "\r\n" pair or lone "\r" is replaced as one break, so "a\r\nb" becomes "a\n    b". The
  // inserted text holds no "\r", so the loop ends.
  for (std::size_t at; (at = text.find('\r')) != std::string::npos;)
    text.replace(at, text.compare(at, 2, "\r\n") == 0 ? 2 : 1, "\n    ");
  return Join({"message [", caption, "]: ", text});
}

}  // namespace

std::string InstallReportText(const InstallReport& r) {
  std::string out;
  // An error means nothing was attempted, so no sections follow, only the error and the failed
  // result.
  if (!r.error.empty()) return Join({"Error: ", r.error, "\n\nResult: failed\n"});
  // Built with the same prefix and product name that RegisterUninstaller uses, so the entry's
  // values can be picked out by key name.
  const std::string uninstallKey = kUninstallKeyPrefix + r.product;
  out = Join({"Setup: ", r.title, " (", r.product, ")\nLanguage: ",
              r.language.empty() ? std::string_view("(none)") : std::string_view(r.language),
              "\nInstallation folder: ", r.installPath, "\nProgram group: ", r.programGroup, "\n"});
  AddLines(out, "\nFolders created:\n", r.folders);
  AddLines(out, "\nFiles written:\n", r.files);
  AddLines(out, nullptr, r.failedFiles, "  failed: ");
  AddLines(out, nullptr, r.damagedEntries, "  damaged entry: ");
  AddValues(out, "\nValues under HKEY_LOCAL_MACHINE\\", r.recordKey, r, uninstallKey, true);
  AddValues(out, "\nUninstall entry HKEY_LOCAL_MACHINE\\", uninstallKey, r, uninstallKey, true);
  // The key argument is unused when wanted is false: this section takes every value the two
  // sections above did not.
  AddValues(out, "\nFile types:\n", "", r, uninstallKey, false);
  AddLines(out, "\nShortcuts:\n", r.links);
  AddLines(out, "\nFollow-up:\n", r.processes);
  AddLines(out, nullptr, r.opened, "  open: ");
  AddLines(out, nullptr, r.messages);
  out += r.complete ? "\nResult: complete\n" : "\nResult: failed\n";
  return out;
}

// A key that notes each value stored through it under the key's name.
class ReportingPlatform::Key final : public platform::RegistryKey {
 public:
  Key(ReportingPlatform& owner, std::string name, std::unique_ptr<platform::RegistryKey> inner)
      : owner_(owner), name_(std::move(name)), inner_(std::move(inner)) {}
  bool SetString(const std::string& name, const std::string& text) override {
    // The inner write comes first, so only values that were actually stored reach the report.
    if (!inner_->SetString(name, text)) return false;
    owner_.report_.values.push_back({name_, name, text});
    if (owner_.listener_)
      owner_.listener_->Changed(Join({"Value HKEY_LOCAL_MACHINE\\", name_, ": ",
                                      name.empty() ? std::string_view("@") : std::string_view(name),
                                      " = ", text}));
    return true;
  }
  bool Read(const std::string& name, std::uint32_t& type, std::string& data) override {
    return inner_->Read(name, type, data);
  }
  bool Restore(const std::string& name, const std::string* data, std::uint32_t type) override {
    return inner_->Restore(name, data, type);
  }

 private:
  ReportingPlatform& owner_;
  std::string name_;
  std::unique_ptr<platform::RegistryKey> inner_;
};

void ReportingPlatform::Note(std::vector<std::string>& list, const char* section, std::string entry) {
  if (listener_) listener_->Changed(Join({section, entry}));
  list.push_back(std::move(entry));
}

void ReportingPlatform::NoteProcess(const char* how, const std::string& commandLine, bool started) {
  // A program that failed to start is still noted, with " (could not start)" added.
  Note(report_.processes, "Follow-up: ", Join({how, commandLine, started ? "" : " (could not start)"}));
}

bool ReportingPlatform::CreateFolder(const std::string& path) {
  // A folder is noted only when the inner backend reports that it created it.
  if (!inner_.CreateFolder(path)) return false;
  Note(report_.folders, "Folder created: ", path);
  return true;
}

// A file that notes itself once: when it is closed or fails, or, never
// opened, when it is destroyed.
class ReportingPlatform::File final : public platform::OutputFile {
 public:
  File(ReportingPlatform& owner, const std::string& path, std::unique_ptr<platform::OutputFile> inner)
      : owner_(owner), path_(path), inner_(std::move(inner)) {}
  // A File that is never closed is noted as FAILED. noted_ stops any later Finish from adding a
  // second note.
  ~File() override { Finish(false); }
  bool Opened() const { return inner_ != nullptr; }
  bool Write(std::span<const std::uint8_t> bytes) override {
    size_ += bytes.size();
    // A failed write notes FAILED at once, and the Close that may follow cannot change that entry.
    return inner_->Write(bytes) || Finish(false);
  }
  bool Close() override { return Finish(inner_->Close()); }

 private:
  bool Finish(bool ok) {
    if (!noted_)
      owner_.Note(owner_.report_.files, "File written: ",
                  ok ? Join({path_, " (", SizeText(size_), " bytes)"}) : Join({path_, " FAILED"}));
    noted_ = true;
    return ok;
  }

  ReportingPlatform& owner_;
  std::string path_;
  std::unique_ptr<platform::OutputFile> inner_;
  std::uint64_t size_ = 0;
  bool noted_ = false;
};

std::unique_ptr<platform::OutputFile> ReportingPlatform::OpenOutputFile(const std::string& path) {
  auto file = std::make_unique<File>(*this, path, inner_.OpenOutputFile(path));
  if (!file->Opened()) return nullptr;  // destroyed, it notes the failure
  return file;
}

std::unique_ptr<platform::RegistryKey> ReportingPlatform::CreateKey(const std::string& subKey) {
  auto key = inner_.CreateKey(subKey);
  if (!key) return nullptr;
  return std::make_unique<Key>(*this, subKey, std::move(key));
}

bool ReportingPlatform::CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) {
  // A shortcut is noted whether or not it was made, with " FAILED" on failure and its properties
  // on indented lines.
  const bool ok = inner_.CreateShellLink(link, linkFile);
  Note(report_.links, "Shortcut: ",
       Join({linkFile, ok ? "" : " FAILED", "\n    target: ", link.target, "\n    working folder: ",
             link.workingFolder, "\n    arguments: ", link.arguments, "\n    description: ",
             link.description}));
  return ok;
}

bool ReportingPlatform::OpenDocument(const std::string& path, platform::WindowHandle owner) {
  // The document is noted before opening, and its outcome does not change the note.
  Note(report_.opened, "Follow-up: open: ", path);
  return inner_.OpenDocument(path, owner);
}

bool ReportingPlatform::RunAndWait(const std::string& program, const std::string& commandLine) {
  const bool started = inner_.RunAndWait(program, commandLine);
  NoteProcess("run and wait: ", commandLine, started);
  return started;
}

bool ReportingPlatform::StartProgram(const std::string& program, const std::string& commandLine,
                                     platform::ShowState show) {
  const bool started = inner_.StartProgram(program, commandLine, show);
  NoteProcess("start: ", commandLine, started);
  return started;
}

void ReportingPlatform::ShowMessage(platform::WindowHandle owner, const std::string& text,
                                    const std::string& caption, platform::MessageBoxStyle style) {
  // The message is noted before the inner backend shows it, with its carriage returns turned into
  // indented lines.
  Note(report_.messages, "Follow-up: ", MessageEntry(caption, text));
  inner_.ShowMessage(owner, text, caption, style);
}

}  // namespace orvel::setup
