// How every orvel verb reports a problem and ends: one line per problem on
// standard error, "orvel VERB: FILE: what is wrong", and one table of exit
// statuses. A user's damaged file is a diagnostic like any other, never a
// crash report.
#pragma once

#include <string_view>

// The exit statuses of every verb, one meaning each whatever the verb; verbs
// name these, never numbers. The README's table says the same to users.
enum ExitStatus : int {
  // The work was done.
  kExitOk = 0,
  // The input was read and found wanting: an archive or entry that cannot be
  // read intact, a file that is not a setup, a product with errors, an
  // installation or preview that did not complete, a damaged codec stream;
  // and, for `ini` alone, a key that is absent (the answer "not found", as
  // grep gives it).
  kExitDamaged = 1,
  // The work could not be started or carried out: the command line, a file
  // or folder that is missing or is of the wrong kind, one that cannot be
  // opened, read or written, a value the verb does not take.
  kExitUsageOrIo = 2,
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
