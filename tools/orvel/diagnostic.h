// How every orvel verb reports a problem and ends: one line per problem on
// standard error, "orvel VERB: FILE: what is wrong", and one table of exit
// statuses. A user's damaged file is a diagnostic like any other, never a
// crash report.
#pragma once

#include <string_view>

// The exit statuses of every verb; verbs name these, never numbers.
enum ExitStatus : int {
  // The work was done.
  kExitOk = 0,
  // An input is damaged or is not what the verb needs: an archive or entry
  // that cannot be read intact, a payload that is not a setup, a setup whose
  // installation would not complete, a damaged codec stream.
  kExitDamaged = 1,
  // The command line or the files around the work: a missing file, one that
  // cannot be opened, read or written, a value the verb does not take.
  kExitUsage = 2,
};

namespace orvel {

// Prints "orvel VERB: FILE: WHAT" on standard error, on a line of its own
// even while a progress bar is drawn, and returns status.
ExitStatus diagnose(std::string_view verb, std::string_view file, std::string_view what,
                    ExitStatus status);

// The worse of two statuses (damaged input outweighs success, usage errors
// outweigh both), for verbs that go on after a problem.
inline ExitStatus worse(ExitStatus a, ExitStatus b) { return a > b ? a : b; }

// Called before each diagnostic, so that a drawn progress bar can clear its
// line; null for none.
void setDiagnosticPrelude(void (*prelude)());

}  // namespace orvel
