// The unattended setup's command line:
//   /S [/D=PATH] [/G=GROUP] [/O=LIST] [/L=LANGID] [/LOG=FILE] [ARCHIVE]
//
// Read from the raw text the system hands the program after its own name,
// because /D= takes the whole rest of the line, blanks included (an
// administrator types /D=C:\Program Files\Product without quotes, as with
// other installers), so it must come last. Items are separated by blanks or
// tabs; double quotes group text with blanks into one item and are removed
// ("/LOG=C:\my logs\setup.log" or /LOG="C:\my logs\setup.log"). A backslash
// is always an ordinary character, so that "C:\Products\" keeps its last
// backslash. Switch names are read in any letter case.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::setup {

struct SilentCommandLine {
  bool silent = false;  // /S was given: install without the dialog
  std::string error;    // why the line is not understood; empty when it is
  std::string archive;  // empty: the program's own file
  std::string path;     // /D=, when hasPath
  std::string group;    // /G=, when hasGroup
  std::string logFile;  // /LOG=; empty: no log
  bool hasPath = false;
  bool hasGroup = false;
  bool hasOptions = false;
  unsigned options = 0;  // OPT_* bits named by /O= (none: 0), when hasOptions
  bool hasLanguage = false;
  std::uint16_t languageId = 0;  // /L=, when hasLanguage
};

// Reads the arguments (the command line without the program's name). A line
// without /S only says so (silent false, nothing else read): its meaning
// stays the dialog's. A line with /S that is not understood sets error.
SilentCommandLine ParseSilentCommandLine(const std::string& arguments);

// The rest of a raw command line after the program's name, which the system
// reads by its own rule: up to the closing quote when it begins with one,
// else up to the first blank or tab; the blanks after it are skipped too.
std::string ArgumentsAfterProgramName(const std::string& commandLine);

}  // namespace orvel::setup
