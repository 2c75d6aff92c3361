// orvel simulate PAYLOAD [--lang HEX] [--path P] [--group G]
//                        [--options desktop,startup,exec,readme|none] [--silent] [--fail-at N]
//                        [--machine FILE] [--root DIR] [--report FILE] [--reg-out FILE]
//
// Runs the real setup program on a simulated Windows machine, unattended, as
// if the user had pressed Install with the given choices (each one left out
// keeps the dialog's default), and prints what the installation did; with
// --silent, as the unattended setup (setup.exe /S /D=P /G=G /O=...) does it,
// whose /LOG then holds the same lines as the text printed here. PAYLOAD
// is a setup executable or an archive file. --machine describes the machine
// (see platform/sim/machine_text.cpp); --root DIR keeps its drives below DIR
// (drive C in DIR/C) so that the files are really written; --report writes
// the same as one JSON object ("-": standard output instead of the text;
// its layout is docs/simulate-report.schema.json);
// --reg-out writes the registry changes as a REGEDIT4 file in the machine's
// code page. --fail-at N makes the N-th change of the installation fail (1:
// the first; past the last change it completes), to show what a failed
// installation undoes. Texts are printed in UTF-8.
//
// Exit 0 when the installation completed with every file written and
// verified, 1 when it did not (or the payload is not a setup), 2 for usage
// and file errors; failures print one line on standard error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sim/dialogs.h"
#include "platform/sim/machine.h"
#include "setup/application.h"
#include "setup/dialog_template.h"
#include "setup/install.h"
#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"
#include "tools/orvel/simulate_support.h"

namespace {

using orvel::simulate::CodePage;
namespace sim = orvel::sim;
namespace setup = orvel::setup;

struct SimulateOptions {
  std::string payload;
  std::string lang, path, group, options, machine, root, report, regOut;
  bool hasPath = false, hasGroup = false, hasOptions = false, silent = false;
  int failAt = 0;
};

constexpr const char* kOptionNames[] = {"desktop", "startup", "exec", "readme"};
constexpr int kOptionBits[] = {setup::OPT_DESKTOP, setup::OPT_STARTUP, setup::OPT_EXEC,
                               setup::OPT_README};

// What one simulated installation did.
struct Outcome {
  sim::MachineRecord record;
  setup::InstallReport report;  // the same changes as record, as the setup made them
  std::vector<int> progress;
  std::string title, product, recordKey, installPath, programGroup, language;
  std::vector<std::string> failedFiles;
  std::vector<std::string> damagedEntries;  // found by the check; nothing was installed
  std::vector<std::string> undone;          // what a failed installation moved and undid
  bool complete = false;
};

ExitStatus Fail(const std::string& file, const std::string& what, ExitStatus status) {
  return orvel::diagnose("simulate", file, what, status);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The machine: the described one or the default, with --lang applied. On
// failure prints why, sets status and returns nothing.
std::optional<sim::MachineDescription> DescribeMachine(const SimulateOptions& o, ExitStatus& status) {
  sim::MachineDescription machine;
  if (!o.machine.empty()) {
    auto text = ReadWholeFile(o.machine);
    std::string error = "cannot read the machine description";
    auto parsed = text ? sim::ParseMachineDescription(*text, &error) : std::nullopt;
    if (!parsed) {
      status = Fail(o.machine, text ? "not understood: " + error : error, kExitUsageOrIo);
      return std::nullopt;
    }
    machine = *parsed;
  }
  if (!o.lang.empty()) {
    auto parsed = sim::ParseMachineDescription("language = " + o.lang, nullptr);
    if (!parsed) {
      status = Fail(o.payload, "--lang wants a hexadecimal identifier such as 419", kExitUsageOrIo);
      return std::nullopt;
    }
    machine.languageId = parsed->languageId;
  }
  if (machine.codePage == 0) machine.codePage = sim::CodePageForLanguage(machine.languageId);
  machine.faults.change = o.failAt;
  // Files of any size are previewed in bounded memory: the machine keeps no
  // file's bytes, and digests them as they pass when the report lists them.
  machine.keepFileContents = false;
  machine.digestFiles = !o.report.empty();
  return machine;
}

bool ToAnsi(const CodePage& cp, std::string& text) {
  auto converted = cp.FromUtf8(text);
  if (!converted) return false;
  text = *converted;
  return true;
}

bool ConvertMachine(const CodePage& cp, sim::MachineDescription& m) {
  bool ok = ToAnsi(cp, m.windowsFolder) && ToAnsi(cp, m.systemFolder) && ToAnsi(cp, m.currentFolder);
  for (auto* special : {&m.programFiles, &m.programs, &m.desktop, &m.startup})
    if (*special) ok = ok && ToAnsi(cp, **special);
  for (auto* list : {&m.folders, &m.unwritable})
    for (std::string& s : *list) ok = ok && ToAnsi(cp, s);
  for (auto& [path, contents] : m.files) ok = ok && ToAnsi(cp, path);
  for (auto& v : m.registry) ok = ok && ToAnsi(cp, v.key) && ToAnsi(cp, v.name) && ToAnsi(cp, v.data);
  return ok;
}

// The user: types the choices that were given, ticks the options and
// presses Install.
void ActAsUser(sim::SimDialog& dialog, const SimulateOptions& o, const std::string& path,
               const std::string& group, const std::set<std::string>& ticked, int offered) {
  if (o.hasPath) dialog.Type(setup::IDC_PATH, path);
  if (o.hasGroup) dialog.Type(setup::IDC_GROUP, group);
  if (o.hasOptions) {
    int position = 0;
    for (int i = 0; i < 4; ++i) {
      if (!(offered & kOptionBits[i])) continue;
      dialog.SetTick(setup::IDC_OPTIONS, position++, ticked.count(kOptionNames[i]) != 0);
    }
  }
  dialog.Click(setup::IDC_INSTALL);
}

std::optional<std::set<std::string>> ParseOptionNames(const std::string& list) {
  std::set<std::string> names;
  if (list == "none") return names;
  std::stringstream stream(list);
  for (std::string name; std::getline(stream, name, ',');) {
    bool known = false;
    for (const char* option : kOptionNames) known |= name == option;
    if (!known) return std::nullopt;
    names.insert(name);
  }
  return names;
}

// What a failed installation moved, removed and put back, in order, from the
// machine's timeline.
std::vector<std::string> UndoLines(const sim::MachineRecord& record) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"rename ", "renamed: "},           {"rename-failed ", "NOT renamed: "},
      {"removed ", "removed: "},          {"remove-failed ", "NOT removed: "},
      {"key-removed ", "key removed: "},  {"restored ", "value restored: "},
      {"value-removed ", "value removed: "}};
  std::vector<std::string> lines;
  for (const std::string& line : record.timeline)
    for (const auto& [prefix, words] : kinds)
      if (line.rfind(prefix, 0) == 0) lines.push_back(words + line.substr(std::strlen(prefix)));
  return lines;
}

// Runs the setup; nothing when the payload is no setup (status set).
std::optional<Outcome> Simulate(const SimulateOptions& o, const sim::MachineDescription& description,
                                const CodePage& cp, const std::string& path,
                                const std::string& group, const std::set<std::string>& ticked,
                                ExitStatus& status) {
  std::filesystem::path root = o.root;
  sim::HostNames names{[&cp](const std::string& s) { return cp.ToUtf8(s); },
                       [&cp](const std::string& s) { return cp.FromUtf8(s).value_or(s); }};
  sim::SimMachine machine(description, root, names);
  sim::SimWindows windows(machine);
  setup::ReportingPlatform reporting(machine);
  setup::CSetupApp app(reporting, windows, o.payload);
  // The setup's own archive object is the one checked, so that a large
  // payload's directory is read once.
  if (app.archive().Count() == 0) {
    if (orvel::openArchive("simulate", o.payload, orvel::Access::kRead, status)) {
      status = Fail(o.payload, "an empty archive: not a setup", kExitDamaged);
    }
    return std::nullopt;
  }
  if (!app.archive().FindEntry("Orvel.ini")) {
    status = Fail(o.payload, "no \"Orvel.ini\" in the payload: not a setup", kExitDamaged);
    return std::nullopt;
  }
  Outcome outcome;
  app.data().state.progressObserver = [&outcome](int v) { outcome.progress.push_back(v); };
  windows.SetUser([&](sim::SimDialog& dialog) {
    for (int i = 0; i < 4; ++i)
      if (ticked.count(kOptionNames[i]) && !(app.data().config.advancedOptions & kOptionBits[i]))
        orvel::diagnose("simulate", o.payload,
                        std::string("the option \"") + kOptionNames[i] + "\" is not offered", kExitOk);
    outcome.title = dialog.Caption();
    ActAsUser(dialog, o, path, group, ticked, app.data().config.advancedOptions);
  });
  int silentStatus = 0;
  if (o.silent) {
    setup::SilentCommandLine line;
    line.silent = true;
    line.hasPath = o.hasPath, line.path = path;
    line.hasGroup = o.hasGroup, line.group = group;
    line.hasOptions = o.hasOptions;
    for (int i = 0; i < 4; ++i)
      if (ticked.count(kOptionNames[i])) line.options |= static_cast<unsigned>(kOptionBits[i]);
    silentStatus = app.RunSilent(line, &reporting.report());
    outcome.title = reporting.report().title;
  } else {
    app.InitInstance();
  }
  const setup::SetupData& data = app.data();
  outcome.record = machine.record();
  outcome.product = data.config.productName;
  outcome.recordKey = data.config.registryKey;
  outcome.installPath = data.state.installPath;
  outcome.programGroup = data.state.programGroup;
  outcome.language = app.languages().LanguageName(-1);
  outcome.failedFiles = data.state.failedFiles;
  outcome.damagedEntries = data.state.damagedEntries;
  bool allWritten = true;
  for (const sim::FileWrite& f : outcome.record.files) allWritten &= f.ok;
  outcome.complete = app.dialogResult() == orvel::platform::kDialogOk &&
                     outcome.failedFiles.empty() && allWritten && silentStatus == 0;
  setup::InstallReport& report = reporting.report();
  if (report.error.empty()) {
    report.title = outcome.title;
    report.product = outcome.product;
    report.recordKey = outcome.recordKey;
    report.language = outcome.language;
    report.installPath = outcome.installPath;
    report.programGroup = outcome.programGroup;
    report.failedFiles = outcome.failedFiles;
    report.damagedEntries = outcome.damagedEntries;
  }
  report.complete = outcome.complete;
  if (!outcome.complete) outcome.undone = UndoLines(outcome.record);
  outcome.report = report;
  return outcome;
}

// The report's text, with what a failed installation moved aside and undid
// before its closing result line.
void PrintText(std::FILE* out, const Outcome& r, const CodePage& cp) {
  std::string text = setup::InstallReportText(r.report);
  if (!r.undone.empty()) {
    std::string block = "\nMoved aside and undone:\n";
    for (const std::string& line : r.undone) block += "  " + line + "\n";
    text.insert(text.rfind("\nResult: "), block);
  }
  std::fputs(cp.ToUtf8(text).c_str(), out);
}

// The JSON report holds what the text report holds, as data, plus each
// written file's SHA-256 and the progress bar's positions. kReportFormat
// goes up whenever a field changes meaning or goes away; adding one keeps it.
constexpr int kReportFormat = 1;

std::string JsonReport(const Outcome& r, const CodePage& cp) {
  using Json = nlohmann::ordered_json;
  auto u = [&cp](const std::string& text) { return cp.ToUtf8(text); };
  Json report;
  report["format"] = kReportFormat;
  report["title"] = u(r.title);
  report["product"] = u(r.product);
  report["language"] = u(r.language);
  report["installPath"] = u(r.installPath);
  report["programGroup"] = u(r.programGroup);
  Json& folders = report["folders"] = Json::array();
  for (const std::string& f : r.record.folders) folders.push_back(u(f));
  Json& files = report["files"] = Json::array();
  for (const sim::FileWrite& f : r.record.files) {
    Json file = {{"path", u(f.path)}, {"written", f.ok}};
    if (f.ok) {
      file["size"] = f.size;
      file["sha256"] = f.sha256;
    }
    files.push_back(std::move(file));
  }
  Json& failed = report["failed"] = Json::array();
  for (const std::string& f : r.failedFiles) failed.push_back(u(f));
  Json& damaged = report["damaged"] = Json::array();
  for (const std::string& e : r.damagedEntries) damaged.push_back(u(e));
  Json& registry = report["registry"] = Json::array();
  for (const sim::RegistryValue& v : r.record.values)
    registry.push_back({{"key", u(v.key)}, {"name", u(v.name)}, {"data", u(v.data)}});
  Json& shortcuts = report["shortcuts"] = Json::array();
  for (const sim::LinkWrite& l : r.record.links)
    shortcuts.push_back({{"link", u(l.file)},
                         {"written", l.ok},
                         {"target", u(l.link.target)},
                         {"workdir", u(l.link.workingFolder)},
                         {"arguments", u(l.link.arguments)},
                         {"description", u(l.link.description)}});
  Json& processes = report["processes"] = Json::array();
  for (const sim::ProcessStart& p : r.record.processes)
    processes.push_back({{"command", u(p.command)}, {"wait", p.wait}, {"started", p.started}});
  Json& opened = report["opened"] = Json::array();
  for (const std::string& d : r.record.opened) opened.push_back(u(d));
  Json& messages = report["messages"] = Json::array();
  for (const sim::MessageShown& m : r.record.messages)
    messages.push_back({{"caption", u(m.caption)}, {"text", u(m.text)}});
  report["progress"] = r.progress;
  report["result"] = r.complete ? "complete" : "failed";
  // Texts are UTF-8 already; a byte that is not would be replaced, not thrown.
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// REGEDIT4: every key written, in the order first written, with the final
// value of each name.
std::string RegeditFile(const Outcome& r) {
  std::vector<std::string> keys;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> values;
  for (const sim::RegistryValue& v : r.record.values) {
    auto& list = values[v.key];
    if (list.empty()) keys.push_back(v.key);
    bool replaced = false;
    for (auto& [name, data] : list)
      if (name == v.name) data = v.data, replaced = true;
    if (!replaced) list.emplace_back(v.name, v.data);
  }
  auto quote = [](const std::string& text) {
    std::string q = "\"";
    for (char c : text) q += (c == '\\' || c == '"') ? std::string("\\") + c : std::string(1, c);
    return q + "\"";
  };
  std::string out = "REGEDIT4\r\n";
  for (const std::string& key : keys) {
    out += "\r\n[HKEY_LOCAL_MACHINE" + (key.empty() ? "" : "\\" + key) + "]\r\n";
    for (const auto& [name, data] : values[key])
      out += (name.empty() ? "@" : quote(name)) + "=" + quote(data) + "\r\n";
  }
  return out;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string FailureReason(const Outcome& r, const CodePage& cp) {
  if (!r.report.error.empty()) return cp.ToUtf8(r.report.error);
  if (!r.damagedEntries.empty()) {
    std::string reason = "the payload is damaged, nothing was installed; damaged:";
    for (const std::string& e : r.damagedEntries) reason += " " + cp.ToUtf8(e);
    return reason;
  }
  if (!r.failedFiles.empty()) {
    std::string reason = "installation failed at " + cp.ToUtf8(r.failedFiles.front());
    if (r.failedFiles.size() == 1) return reason + "; every change was undone";
    return reason + "; " + std::to_string(r.failedFiles.size() - 1) + " change(s) could not be undone";
  }
  return "installation did not complete";
}

ExitStatus RunSimulate(const SimulateOptions& o) {
  ExitStatus status = kExitOk;
  auto description = DescribeMachine(o, status);
  if (!description) return status;
  CodePage cp(description->codePage);
  std::string path = o.path, group = o.group;
  if (!ConvertMachine(cp, *description) || !ToAnsi(cp, path) || !ToAnsi(cp, group))
    return Fail(o.payload, "a text cannot be written in code page " + std::to_string(cp.number()), kExitUsageOrIo);
  auto ticked = ParseOptionNames(o.options);
  if (o.hasOptions && !ticked)
    return Fail(o.payload, "--options takes desktop, startup, exec, readme or none", kExitUsageOrIo);

  auto simulated =
      Simulate(o, *description, cp, path, group, ticked.value_or(std::set<std::string>{}), status);
  if (!simulated) return status;
  const Outcome& outcome = *simulated;
  if (o.report != "-") PrintText(stdout, outcome, cp);
  if (!o.report.empty()) {
    const std::string json = JsonReport(outcome, cp);
    if (o.report == "-") {
      std::fputs(json.c_str(), stdout);
    } else if (!WriteText(o.report, json)) {
      return Fail(o.report, "cannot write the report", kExitUsageOrIo);
    }
  }
  if (!o.regOut.empty() && !WriteText(o.regOut, RegeditFile(outcome)))
    return Fail(o.regOut, "cannot write the registry file", kExitUsageOrIo);
  if (!outcome.complete) return Fail(o.payload, FailureReason(outcome, cp), kExitDamaged);
  return kExitOk;
}

void SetupSimulate(CLI::App& app) {
  auto options = std::make_shared<SimulateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "simulate", "Preview an installation: run the setup on a simulated Windows machine");
  cmd->add_option("PAYLOAD", options->payload, "Setup executable or archive file")->required();
  cmd->add_option("--lang", options->lang, "System language identifier, hexadecimal (e.g. 419)");
  cmd->add_option("--path", options->path, "Installation folder typed by the user")
      ->each([options](const std::string&) { options->hasPath = true; });
  cmd->add_option("--group", options->group, "Program group typed by the user")
      ->each([options](const std::string&) { options->hasGroup = true; });
  cmd->add_option("--options", options->options,
                  "Ticked options among those offered: desktop,startup,exec,readme or none")
      ->each([options](const std::string&) { options->hasOptions = true; });
  cmd->add_flag("--silent", options->silent,
               "Install as the unattended setup does (setup.exe /S): no messages, the main "
               "program and the readme only when --options ticks them");
  cmd->add_option("--fail-at", options->failAt,
                  "Make the N-th change of the installation fail (1: the first) and show its undo")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--machine", options->machine, "Machine description file");
  cmd->add_option("--root", options->root, "Keep the drives below this folder (C: in DIR/C)");
  cmd->add_option("--report", options->report, "Write a JSON report (\"-\": standard output)");
  cmd->add_option("--reg-out", options->regOut, "Write the registry changes as a REGEDIT4 file");
  cmd->footer(
      "Machine description (--machine): one \"name = value\" per line, # for comments.\n"
      "  language = 409          system language identifier (hexadecimal)\n"
      "  codepage = 1252         ANSI code page (default: from the language)\n"
      "  drive = D               one more drive (C always exists)\n"
      "  windows = C:\\Windows    the Windows folder\n"
      "  system = C:\\Windows\\System32\n"
      "  programfiles, programs, desktop, startup = PATH or none (special folders)\n"
      "  current = C:\\           the current folder\n"
      "  folder = PATH           a folder that exists (repeatable)\n"
      "  file = PATH | TEXT      a file that exists (repeatable)\n"
      "  regvalue = KEY | NAME | DATA   a registry value below HKEY_LOCAL_MACHINE\n"
      "  unwritable = PATH       a folder or file that cannot be written\n"
      "Defaults: C:\\Program Files, C:\\Windows, the start menu, desktop and start-up\n"
      "folders of C:\\Users\\User, language 409. The file is read as UTF-8.");
  cmd->callback([options] { commandExitStatus() = RunSimulate(*options); });
}

const OrvelCommand kSimulateCommand(SetupSimulate);

}  // namespace
