// The unattended command line: what each line means, and the lines refused.
#include "setup/command_line.h"

#include <gtest/gtest.h>

#include "setup/config.h"

namespace orvel::setup::testing {
namespace {

// Each case lists every field, so a switch that sets an unexpected field fails too; languageId 0
// stands for a missing /L=, which works because /L=0 is refused.
TEST(SilentCommandLineTest, UnderstoodLines) {
  struct Case {
    std::string line;
    std::string archive, path, group, log;
    bool hasPath, hasGroup, hasOptions;
    unsigned options;
    std::uint16_t languageId;  // 0: no /L=
  };
  // Switch names match in any case (/s, /d=, /o=, /l=, /log=); an unquoted /D= loses trailing
  // blanks, a quoted one keeps inner blanks and a trailing backslash; /L= reads hex, so "0409"
  // gives 0x409; the four option names together give 15.
  const Case cases[] = {
      {"/S", "", "", "", "", false, false, false, 0, 0},
      {"  /s\t", "", "", "", "", false, false, false, 0, 0},
      // /D= takes the rest of the line, blanks and all.
      {"/S /D=C:\\Program Files\\My Product", "", "C:\\Program Files\\My Product", "", "", true,
       false, false, 0, 0},
      {"/S /D=C:\\Program Files\\My Product  ", "", "C:\\Program Files\\My Product", "", "", true,
       false, false, 0, 0},
      {"/S /D=\"C:\\Two  Blanks\\\"", "", "C:\\Two  Blanks\\", "", "", true, false, false, 0, 0},
      {"/S \"/D=C:\\Program Files\\My Product\"", "", "C:\\Program Files\\My Product", "", "", true,
       false, false, 0, 0},
      // What looks like a switch after /D= belongs to the folder.
      {"/S /D=C:\\A /G=B", "", "C:\\A /G=B", "", "", true, false, false, 0, 0},
      {"/S /G=Tools\\Orvel /d=D:\\x", "", "D:\\x", "Tools\\Orvel", "", true, true, false, 0, 0},
      {"/S \"/G=My Tools\"", "", "", "My Tools", "", false, true, false, 0, 0},
      {"/S /G=\"My Tools\"", "", "", "My Tools", "", false, true, false, 0, 0},
      {"/S /O=none", "", "", "", "", false, false, true, 0, 0},
      {"/S /O=desktop", "", "", "", "", false, false, true, OPT_DESKTOP, 0},
      {"/S /o=Startup,EXEC", "", "", "", "", false, false, true, OPT_STARTUP | OPT_EXEC, 0},
      {"/S /O=desktop,startup,exec,readme", "", "", "", "", false, false, true, 15, 0},
      {"/S /L=419", "", "", "", "", false, false, false, 0, 0x419},
      {"/S /l=0409", "", "", "", "", false, false, false, 0, 0x409},
      {"/S /LOG=\"C:\\my logs\\setup.log\"", "", "", "", "C:\\my logs\\setup.log", false, false,
       false, 0, 0},
      {"/S /log=setup.log", "", "", "", "setup.log", false, false, false, 0, 0},
      // The archive, quoted or not, anywhere before /D=.
      {"\"C:\\My Data\\demo.arc\" /S", "C:\\My Data\\demo.arc", "", "", "", false, false, false, 0, 0},
      {"/S demo.arc /D=C:\\P", "demo.arc", "C:\\P", "", "", true, false, false, 0, 0},
  };
  // The scoped trace prints the offending line when any expectation in the case fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SilentCommandLine line = ParseSilentCommandLine(c.line);
    // Every line here starts with or contains /S, so each must come back silent with an empty
    // error.
    EXPECT_TRUE(line.silent);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.archive, c.archive);
    EXPECT_EQ(line.hasPath, c.hasPath);
    EXPECT_EQ(line.path, c.path);
    EXPECT_EQ(line.hasGroup, c.hasGroup);
    EXPECT_EQ(line.group, c.group);
    EXPECT_EQ(line.logFile, c.log);
    EXPECT_EQ(line.hasOptions, c.hasOptions);
    EXPECT_EQ(line.options, c.options);
    EXPECT_EQ(line.hasLanguage, c.languageId != 0);
    EXPECT_EQ(line.languageId, c.languageId);
  }
}

// Errors echo the switch as typed: a repeated /l= is named in its lower-case spelling, and a bad
// /O= list is quoted whole; /L=10419 is refused because 0x10419 does not fit the 16-bit
// identifier.
TEST(SilentCommandLineTest, RefusedLinesSayWhy) {
  struct Case {
    std::string line, error;
  };
  // Lists with an empty item, an unknown name, or none combined with another name are all refused
  // with the same /O= message.
  const Case cases[] = {
      {"/S /X", "unknown switch /X"},
      {"/S /Silent", "unknown switch /Silent"},
      {"/S /D=", "/D= names no folder"},
      {"/S /D=   ", "/D= names no folder"},
      {"/S /D=\"\"", "/D= names no folder"},
      {"/S /G=", "/G= names no program group"},
      {"/S /LOG=", "/LOG= names no file"},
      {"/S /O=", "/O= takes desktop, startup, exec, readme (separated by commas) or none: /O="},
      {"/S /O=desktop,quicklaunch",
       "/O= takes desktop, startup, exec, readme (separated by commas) or none: /O=desktop,quicklaunch"},
      {"/S /O=desktop,", "/O= takes desktop, startup, exec, readme (separated by commas) or none: /O=desktop,"},
      {"/S /O=none,exec", "/O= takes desktop, startup, exec, readme (separated by commas) or none: /O=none,exec"},
      {"/S /L=", "/L= takes a hexadecimal language identifier such as 419: /L="},
      {"/S /L=russian", "/L= takes a hexadecimal language identifier such as 419: /L=russian"},
      {"/S /L=10419", "/L= takes a hexadecimal language identifier such as 419: /L=10419"},
      {"/S /L=0", "/L= takes a hexadecimal language identifier such as 419: /L=0"},
      {"/S /G=a /G=b", "/G= is given twice"},
      {"/S /L=409 /l=419", "/l= is given twice"},
      {"/S one.arc two.arc", "more than one archive: two.arc"},
      {"/S \"\"", "an empty archive name"},
  };
  // A refused line still reports silent, so a caller can tell an unattended run with an error from
  // a dialog run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SilentCommandLine line = ParseSilentCommandLine(c.line);
    EXPECT_TRUE(line.silent);
    EXPECT_EQ(line.error, c.error);
  }
}

// Without /S a line keeps the dialog's meaning, whatever else it holds.
TEST(SilentCommandLineTest, WithoutSilentNothingIsRead) {
  // "/D=C:\\P /S" is not silent because /D= takes the rest of the line, leaving /S as part of the
  // folder.
  for (const char* text : {"", "demo.arc", "\"C:\\My Data\\demo.arc\"", "/X", "/D=C:\\P /S",
                           "/O=bogus"}) {
    SCOPED_TRACE(text);
    const SilentCommandLine line = ParseSilentCommandLine(text);
    EXPECT_FALSE(line.silent);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.archive, "");
  }
}

// The program name ends at its closing quote even with no blank after it, an unclosed quote
// swallows the whole line, and an unquoted name ends at a blank or tab; blanks between the name
// and the arguments are dropped, blanks inside the arguments kept.
TEST(SilentCommandLineTest, ArgumentsFollowTheProgramNameAsTheSystemReadsIt) {
  struct Case {
    std::string commandLine, arguments;
  };
  const Case cases[] = {
      {"setup.exe", ""},
      {"setup.exe /S", "/S"},
      {"setup.exe   /S /D=C:\\A  B", "/S /D=C:\\A  B"},
      {"\"C:\\Program Files\\setup.exe\" /S", "/S"},
      {"\"C:\\Program Files\\setup.exe\"/S", "/S"},
      {"\"C:\\unclosed /S", ""},
      {"C:\\dir\\setup.exe\t/S", "/S"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsAfterProgramName(c.commandLine), c.arguments) << c.commandLine;
}

}  // namespace
}  // namespace orvel::setup::testing
