// The configuration's checks: its lines, the general settings, the file
// types and the file records against the payload.
#include "tools/orvel/product_check.h"

#include <algorithm>
#include <map>

#include "archive/resfile.h"
#include "ini/inifile.h"
#include "setup/config.h"
#include "tools/orvel/ini_source_map.h"
#include "tools/orvel/target_path.h"

namespace orvel {
namespace {

constexpr const char* kConfig = "Orvel.ini";
constexpr const char* kGeneral = "General";
// Longest name an entry record can hold, and longest Windows path.
constexpr std::size_t kMaxEntryName = 32767;
constexpr std::size_t kMaxPath = 259;
// Longest registry key name.
constexpr std::size_t kMaxKeyName = 255;
// Where a path's length is measured: the program-files folder of an i686
// setup on 64-bit Windows (the longest of the usual ones) and the Windows
// and system folders.
constexpr const char* kProgramFiles = "C:\\Program Files (x86)";
constexpr const char* kWindowsFolder = "C:\\Windows\\";
constexpr const char* kSystemFolder = "C:\\Windows\\System32\\";

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Parses the configuration text twice: as raw lines through map_, for line numbers, and through
// the setup's own parser into config_, files_ and types_. It then checks both. Every finding goes
// to report_ under the configuration's Where name, and each usable file record's item is appended
// to items_.
class ConfigChecker {
 public:
  ConfigChecker(const Product& product, const std::string& text, CheckReport& report,
                std::vector<PayloadItem>& items)
      : product_(product), text_(text), map_(text), report_(report), items_(items),
        where_(product.Where(kConfig)) {
    ini_.Parse(text_.c_str());
    title_ = setup::ParseSetupConfig(text_.c_str(), config_, files_, types_);
  }

  // CheckFiles runs last and is the only step that fills items_ and created_; the earlier steps
  // only report.
  void Run() {
    CheckLines();
    CheckGeneral();
    CheckFileTypes();
    CheckFiles();
  }

 private:
  void Error(int line, const std::string& message) { report_.Error(where_, line, message); }
  void Warning(int line, const std::string& message) { report_.Warning(where_, line, message); }
  int General(const std::string& key) const { return map_.KeyLine(kGeneral, key); }
  bool HasSection(const std::string& section) { return ini_.FindKey(section.c_str()) >= 0; }

  void CheckLines() {
    const auto& lines = map_.Lines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Line numbers are 1-based, and 0 is kept for findings about the whole file, as the missing
      // [General] error below uses.
      const int number = static_cast<int>(k) + 1;
      const std::string_view line = TrimmedIniLine(lines[k]);
      // The length limit is tested on the raw line before trimming, so even a comment line over
      // the limit is reported.
      if (lines[k].size() > TIniFile::kMaxLinePiece) {
        Error(number, "line of " + std::to_string(lines[k].size()) + " bytes; the setup reads at most " +
                          std::to_string(TIniFile::kMaxLinePiece) +
                          " bytes a line and takes the rest for another line (shorten it)");
      }
      // Blank and comment lines end here. A section header is judged only on its closing bracket,
      // and any other line without '=' only draws a warning.
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        if (line.back() != ']') Error(number, "section header without its closing \"]\"");
        continue;
      }
      if (line.find('=') == std::string_view::npos)
        Warning(number, "neither a section, a key nor a comment: the setup ignores this line");
      if (std::string why = CodePageProblem(line, 0); !why.empty()) Warning(number, why);
    }
    if (!HasSection(kGeneral)) Error(0, "no [General] section: the setup would install nothing");
  }

  void CheckGeneral() {
    if (config_.productName.empty()) {
      Error(General("Product name"), "\"Product name\" is empty; it names the product's uninstall entry (set it)");
    } else if (config_.productName.size() > kMaxKeyName) {
      Error(General("Product name"), "\"Product name\" is longer than a registry key name can be (" +
                                         std::to_string(kMaxKeyName) + " bytes)");
    }
    if (config_.registryKey.empty())
      Error(General("Registry key"),
            "\"Registry key\" is empty; the setup's records would land in HKEY_LOCAL_MACHINE itself (set it, "
            "for example SOFTWARE\\Company\\Product)");
    const int n = static_cast<int>(files_.size());
    // The index checks need at least one record, since their message names the range 0 to n-1.
    // With no records, CheckFiles reports the lack instead.
    if (n > 0) {
      CheckIndex("Main executable", config_.mainExecutable, n);
      CheckIndex("Readme", config_.readme, n);
    }
    // Only bits within mask 15 are read as options, and any other set bit draws a warning.
    if (config_.advancedOptions & ~15)
      Warning(General("Advanced options"), "bits above 8 of \"Advanced options\" mean nothing and are ignored");
    // A default must be among the offered bits: options 5 and def 3 give 3 & ~5 & 15 = 2, which
    // warns, while def 1 gives 0 and passes.
    if (config_.advancedOptionsDef & ~config_.advancedOptions & 15)
      Warning(General("Advanced options def"),
              "\"Advanced options def\" ticks options that \"Advanced options\" does not offer");
    if (config_.defaultFolder.size() > kMaxPath)
      Error(General("Default folder"), "\"Default folder\" is longer than a Windows path can be");
  }

  // Indexes are 0-based: with 4 records, 0 to 3 pass, and -1 or 4 is an error at the key's line.
  void CheckIndex(const std::string& key, int value, int n) {
    if (value < 0 || value >= n)
      Error(General(key), Quoted(key) + " is " + std::to_string(value) + ", outside the file records 0 to " +
                              std::to_string(n - 1) + " (number one of them)");
  }

  void CheckFileTypes() {
    const int count = ini_.GetInt(kGeneral, "Number of file types", 0);
    const int countLine = General("Number of file types");
    // Walks the parsed types_, not the count. A missing Name is reported at the count's line and
    // skips that type's other checks.
    for (int i = 0; i < static_cast<int>(types_.size()); ++i) {
      const setup::FileTypeRecord& t = types_[i];
      const std::string prefix = "File type " + std::to_string(i) + ".";
      if (ini_.GetString(kGeneral, (prefix + "Name").c_str(), nullptr) == nullptr) {
        Error(countLine, "\"Number of file types\" is " + std::to_string(count) + ", but there is no " +
                             Quoted(prefix + "Name") + " (add the file type, or lower the count)");
        continue;
      }
      const int line = General(prefix + "Name");
      if (t.typeName.empty()) Error(line, Quoted(prefix + "Name") + " is empty");
      CheckExtensions(prefix, t.extensions);
      // Only the low 16 bits of Icon name a file record, read as 1-based: with 3 records, 3 passes
      // and 4 is reported.
      const int iconFile = t.icon & 0xFFFF;
      if (iconFile > static_cast<int>(files_.size()))
        Error(General(prefix + "Icon"), Quoted(prefix + "Icon") + " names file record number " +
                                            std::to_string(iconFile) + " (1-based), but there are " +
                                            std::to_string(files_.size()));
    }
    // Probes only the name at the index equal to the count, with a negative count clamped to 0.
    const std::string beyond = "File type " + std::to_string(std::max(count, 0)) + ".Name";
    if (ini_.GetString(kGeneral, beyond.c_str(), nullptr) != nullptr)
      Warning(General(beyond), Quoted(beyond) + " lies beyond \"Number of file types\" (" +
                                   std::to_string(count) + ") and is ignored");
  }

  void CheckExtensions(const std::string& prefix, const std::string& extensions) {
    const int line = General(prefix + "Extensions");
    const std::string key = Quoted(prefix + "Extensions");
    if (extensions.empty()) {
      Error(line, key + " is empty (list the extensions, such as .txt .doc)");
      return;
    }
    // Splits on each single blank: ".txt .doc" gives .txt and .doc. A doubled, leading or trailing
    // blank yields an empty piece and ends the check with one error.
    std::size_t start = 0;
    for (;;) {
      const std::size_t blank = extensions.find(' ', start);
      const std::string ext = extensions.substr(start, blank == std::string::npos ? blank : blank - start);
      if (ext.empty()) {
        Error(line, key + " must separate its extensions by single blanks");
        return;
      }
      // A piece needs a leading dot, at least one more character, and no slash, backslash or tab.
      // Each bad piece is reported and the scan goes on.
      if (ext.size() < 2 || ext[0] != '.' || ext.find_first_of("\\/\t") != std::string::npos)
        Error(line, key + ": " + Quoted(ext) + " is not an extension (write it as .ext)");
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }

  void CheckFiles() {
    const int count = ini_.GetInt(kGeneral, "Number of files", 0);
    const int countLine = General("Number of files");
    // An empty record list is an error, while a single record only draws a warning at section
    // [0]'s header.
    if (files_.empty()) {
      Error(countLine, "no file records: \"Number of files\" must be at least 1 (the last record is the "
                       "product's uninstaller)");
    } else if (files_.size() == 1) {
      Warning(map_.SectionLine("0"), "the only file record is the uninstaller: the product installs no "
                                     "other file");
    }
    std::map<std::string, std::string> sources;  // entry name -> source path
    created_.clear();
    for (int i = 0; i < static_cast<int>(files_.size()); ++i) {
      const std::string section = std::to_string(i);
      // Records come from files_, so a record whose section is absent is reported at the count's
      // line and then skipped.
      if (!HasSection(section)) {
        Error(countLine, "\"Number of files\" is " + std::to_string(count) + ", but there is no section [" +
                             section + "] (add it, or lower the count)");
        continue;
      }
      CheckFile(i, sources);
    }
    // As with file types, only the section numbered right after the count is probed.
    const std::string beyond = std::to_string(std::max(count, 0));
    if (HasSection(beyond))
      Warning(map_.SectionLine(beyond), "section [" + beyond + "] lies beyond \"Number of files\" (" +
                                            std::to_string(count) + ") and is ignored");
  }

  void CheckFile(int i, std::map<std::string, std::string>& sources) {
    const setup::FileRecord& f = files_[i];
    const std::string section = std::to_string(i);
    const std::string record = "file record [" + section + "]";
    const int line = map_.SectionLine(section);
    // Each early return stops at a fault that makes the later tests meaningless: with no Name, or
    // a Name too long, nothing else about the record is looked at.
    if (f.entryName.empty()) {
      Error(line, record + " has no \"Name\" (the payload entry that holds the file)");
      return;
    }
    // A KeyLine above 0 is used; otherwise the section's header line stands for the Name.
    const int nameLine = map_.KeyLine(section, "Name") > 0 ? map_.KeyLine(section, "Name") : line;
    if (f.entryName.size() > kMaxEntryName) {
      Error(nameLine, record + ": the entry name is longer than the payload format holds (" +
                          std::to_string(kMaxEntryName) + " bytes)");
      return;
    }
    if (f.createName.empty()) {
      Error(line, record + " has no \"Create name\" (the file's name on the target)");
    } else {
      CheckCreatedName(i, record);
    }
    if (!f.shortcutName.empty()) {
      if (std::string why = CreatedNameProblem(f.shortcutName); !why.empty())
        Error(map_.KeyLine(section, "Shortcut name"), record + ": \"Shortcut name\" " + Quoted(f.shortcutName) +
                                                          " " + why + " (the shortcut is a file in the program group)");
    }
    const std::string source = ini_.GetString(section.c_str(), "Source", "");
    // The payload is consulted here. A folder resolves Source or the entry name to a file on disk,
    // and a setup looks the entry up in its payload.
    PayloadItem item = product_.Locate(f.entryName, source);
    if (!item.problem.empty()) {
      // A finding is placed at the Source key's line when a Source was given, and at the Name line
      // otherwise. Setup products leave sourcePath empty, so Where names the entry instead.
      const int at = source.empty() ? nameLine : map_.KeyLine(section, "Source");
      const std::string fix = source.empty() ? " (put the file there, or name it with a \"Source\" key)"
                                             : " (correct its \"Source\" key)";
      const std::string what = item.sourcePath.empty() ? product_.Where(f.entryName) : item.sourcePath;
      Error(at, record + ": " + what + ": " + item.problem + fix);
      return;
    }
    if (item.size >= static_cast<std::uint64_t>(kArchiveLimit)) {
      Error(nameLine, record + ": " + item.sourcePath + " is larger than a payload can be (2 GiB)");
      return;
    }
    // The first record for an entry name adds its item. A later record with the same source path
    // adds nothing, while one with a different path is an error: two records named a.dll from
    // x/a.dll and y/a.dll, for instance.
    auto [it, added] = sources.emplace(f.entryName, item.sourcePath);
    if (added) {
      items_.push_back(item);
    } else if (it->second != item.sourcePath) {
      Error(nameLine, record + ": entry " + Quoted(f.entryName) + " already comes from " + it->second +
                          " (give one of them another \"Name\")");
    }
  }

  // The folder a record's file goes to when the default folder is kept;
  // empty when the default folder is empty (the user then names one).
  std::string TargetFolder(const setup::FileRecord& f) const {
    // The Windows folder wins when both flags are set, and any non-empty result ends in a
    // backslash.
    if (f.toWindowsFolder) return kWindowsFolder;
    if (f.toSystemFolder) return kSystemFolder;
    const std::string& folder = config_.defaultFolder;
    if (folder.empty()) return "";
    // A default folder starting with a backslash is placed under kProgramFiles, so \Acme becomes
    // C:\Program Files (x86)\Acme\, while D:\Tools becomes D:\Tools\.
    std::string path = folder[0] == '\\' ? kProgramFiles + folder : folder;
    if (path.back() != '\\') path += '\\';
    return path;
  }

  // A created name must stay inside its folder, be a valid Windows name, fit
  // a Windows path and not name a file another record creates.
  void CheckCreatedName(int i, const std::string& record) {
    const setup::FileRecord& f = files_[i];
    const std::string section = std::to_string(i);
    const int at = map_.KeyLine(section, "Create name");
    const std::string name = Quoted(f.createName);
    // A name that CreatedNameProblem rejects returns at once, so neither the length test nor the
    // duplicate test sees it.
    if (std::string why = CreatedNameProblem(f.createName); !why.empty()) {
      Error(at, record + ": \"Create name\" " + name + " " + why);
      return;
    }
    const std::string folder = TargetFolder(f);
    const std::size_t length = folder.size() + f.createName.size();
    if (!folder.empty() && length > kMaxPath)
      Error(at, record + ": \"Create name\" makes a path of " + std::to_string(length) + " characters under " +
                    folder + "; Windows paths hold at most " + std::to_string(kMaxPath) + " (shorten it)");
    // Records going to different folders may share a name.
    const std::string key = std::string(f.toWindowsFolder ? "W" : f.toSystemFolder ? "S" : "I") + ":" +
                            WindowsNameKey(f.createName);
    // created_ keeps the first record for each key, so a later duplicate is reported against that
    // first record's number and name.
    auto [it, added] = created_.emplace(key, i);
    if (!added) {
      const setup::FileRecord& first = files_[it->second];
      Error(at, record + ": \"Create name\" " + name + " is the file that file record [" +
                    std::to_string(it->second) + "] creates (" + Quoted(first.createName) +
                    "): Windows ignores case in names, so one would replace the other (rename one)");
    }
  }

  const Product& product_;
  const std::string& text_;
  IniSourceMap map_;
  CheckReport& report_;
  std::vector<PayloadItem>& items_;
  std::string where_;
  TIniFile ini_;
  std::string title_;
  setup::SetupConfig config_;
  std::vector<setup::FileRecord> files_;
  std::vector<setup::FileTypeRecord> types_;
  std::map<std::string, int> created_;  // WindowsNameKey of a created file -> its record
};

}  // namespace

// Runs the whole check on a configuration text that has already been read. The checker lives only
// for this call.
void CheckConfiguration(const Product& product, const std::string& text, CheckReport& report,
                        std::vector<PayloadItem>& items) {
  ConfigChecker(product, text, report, items).Run();
}

CheckReport CheckProduct(const Product& product, ProductPlan& plan) {
  CheckReport report;
  plan.items.clear();
  if (std::optional<std::string> text = product.Read(kConfig)) {
    PayloadItem config = product.Locate(kConfig, "");
    plan.items.push_back(config);
    CheckConfiguration(product, *text, report, plan.items);
  } else {
    report.Error(product.Where(kConfig), 0, "missing or unreadable: every setup needs its configuration");
  }
  CheckCatalogues(product, report, plan.items);
  CheckLogo(product, report, plan.items);
  // Sorting by entry name makes equal names adjacent, as the unique step below needs, and gives
  // the plan a fixed order.
  std::sort(plan.items.begin(), plan.items.end(),
            [](const PayloadItem& a, const PayloadItem& b) { return a.entryName < b.entryName; });
  // An entry named twice (a file record called "logo.bmp", say) is packed once.
  plan.items.erase(std::unique(plan.items.begin(), plan.items.end(),
                               [](const PayloadItem& a, const PayloadItem& b) { return a.entryName == b.entryName; }),
                   plan.items.end());
  // Totals the deduplicated sizes. At kArchiveLimit or more it only warns, since packing may still
  // bring the payload under the limit.
  std::uint64_t total = 0;
  for (const PayloadItem& item : plan.items) total += item.size;
  if (total >= static_cast<std::uint64_t>(kArchiveLimit))
    report.Warning(product.Label(), 0, "the payload's files add up to more than 2 GiB; unless they pack well, "
                                       "the build fails");
  return report;
}

}  // namespace orvel
