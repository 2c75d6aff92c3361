// orvel ini: answers one query on an INI file the way the setup reads it.
//
//   orvel ini FILE SECTION KEY [--type string|int|bool|real|int-list|real-list|string-list]
//                             [--default TEXT]
//   orvel ini FILE --dump
//
// Prints the value as the getter returns it: a string as its raw bytes, an
// integer in decimal, a bool as 1 or 0, a real with %.17g, a list one item a
// line. --dump prints the stored lines as TIniFile::SaveFile writes them.
// Exit status 0 when the key was found, 1 when the default was used, 2 for
// usage and file errors (one line on standard error naming the file).
//
// "#include" lines are read from files, relative to the folder of the file
// that includes them.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ini/inifile.h"
#include "ini/textprovider.h"
#include "tools/orvel/command.h"

namespace fs = std::filesystem;

namespace {

struct IniOptions {
  std::string file;
  std::string section;
  std::string key;
  std::string type = "string";
  std::optional<std::string> defaultText;
  bool dump = false;
  bool query = false;  // SECTION and KEY were given (either may be empty)
};

class FileTextProvider final : public TTextProvider {
 public:
  std::optional<TProvidedText> LoadText(std::string_view name,
                                        std::string_view includer) override {
    fs::path path(name);
    if (path.is_relative() && !includer.empty()) path = fs::path(includer).parent_path() / path;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    TProvidedText text{{}, path.string()};
    char buffer[16384];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      text.text.append(buffer, n);
    }
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (!ok) return std::nullopt;
    return text;
  }
};

int usageError(const std::string& file, const std::string& what) {
  return orvel::diagnose("ini", file, what, kExitUsageOrIo);
}

void printBytes(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

// A value counts as found when GetString does not hand back the default; the
// typed getters also treat an empty value as not given.
bool valueGiven(TIniFile& ini, const IniOptions& options, bool emptyCounts) {
  static const char kNotFound[] = "";
  const char* value = ini.GetString(options.section.c_str(), options.key.c_str(), kNotFound);
  return value != kNotFound && (emptyCounts || *value != '\0');
}

std::optional<std::int32_t> parseDecimal(const std::string& text) {
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseNumber(const std::string& text) {
  double value = 0.0;
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') ++begin;
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Item, typename Print>
void printList(const std::optional<std::vector<Item>>& list, Print print) {
  if (!list) return;
  for (const Item& item : *list) print(item);
}

void printReal(double value) { std::printf("%.17g\n", value); }
void printInt(std::int32_t value) { std::printf("%d\n", static_cast<int>(value)); }
void printString(const std::string& value) { printBytes(value.c_str()); }

// Runs the typed query and prints the answer. Returns what is wrong with
// --default when it does not suit the type (nothing printed then), else "".
std::string query(TIniFile& ini, const IniOptions& o) {
  const char* s = o.section.c_str();
  const char* k = o.key.c_str();
  const char* text = o.defaultText ? o.defaultText->c_str() : nullptr;
  if (o.type == "string") {
    printBytes(ini.GetString(s, k, text != nullptr ? text : ""));
  } else if (o.type == "int") {
    std::optional<std::int32_t> value = o.defaultText ? parseDecimal(*o.defaultText) : 0;
    if (!value) return "--default is not a decimal integer";
    printInt(ini.GetInt(s, k, *value));
  } else if (o.type == "real") {
    std::optional<double> value = o.defaultText ? parseNumber(*o.defaultText) : 0.0;
    if (!value) return "--default is not a number";
    printReal(ini.GetReal(s, k, *value));
  } else if (o.type == "bool") {
    if (o.defaultText && *o.defaultText != "0" && *o.defaultText != "1") {
      return "--default of a bool is 1 or 0";
    }
    std::printf("%d\n", ini.GetBool(s, k, o.defaultText && *o.defaultText == "1") ? 1 : 0);
  } else if (o.type == "int-list") {
    printList(ini.GetIntList(s, k, text), printInt);
  } else if (o.type == "real-list") {
    printList(ini.GetRealList(s, k, text), printReal);
  } else {
    printList(ini.GetStringList(s, k, text), printString);
  }
  return {};
}

int runIni(const IniOptions& options) {
  if (!options.dump && !options.query) {
    return usageError(options.file, "give SECTION and KEY, or --dump");
  }
  FileTextProvider provider;
  setTextProvider(&provider);
  TIniFile ini;
  bool loaded = ini.LoadFile(options.file.c_str());
  setTextProvider(nullptr);
  // A fresh reader keeps no lines when the file could not be read at all.
  if (!loaded && ini.LineCount() == 0) return usageError(options.file, "cannot read the file");
  if (!loaded) return usageError(options.file, "more lines than the reader holds");
  if (options.dump) {
    for (std::int32_t i = 0; i < ini.LineCount(); ++i) printBytes(ini.GetLine(i));
    return kExitOk;
  }
  bool found = valueGiven(ini, options, options.type == "string");
  std::string problem = query(ini, options);
  if (!problem.empty()) return usageError(options.file, problem);
  if (std::fflush(stdout) != 0) return usageError("<stdout>", "cannot write");
  return found ? kExitOk : kExitDamaged;
}

const OrvelCommand registerIniVerb([](CLI::App& app) {
  auto options = std::make_shared<IniOptions>();
  CLI::App* command = app.add_subcommand("ini", "Read one value of an INI file as the setup does");
  command->add_option("FILE", options->file, "the INI file")->required();
  CLI::Option* section = command->add_option("SECTION", options->section, "section name");
  CLI::Option* key = command->add_option("KEY", options->key, "key name");
  section->needs(key);
  command->add_option("--type", options->type, "how to read the value")
      ->check(CLI::IsMember({"string", "int", "bool", "real", "int-list", "real-list",
                             "string-list"}))
      ->default_val("string");
  command->add_option("--default", options->defaultText, "value when the key is not given");
  CLI::Option* dump = command->add_flag("--dump", options->dump, "print the stored lines");
  dump->excludes(section);
  command->callback([options, key] {
    options->query = key->count() > 0;
    commandExitStatus() = runIni(*options);
  });
});

}  // namespace
