// Where the program's DLLs come from.
//
// Windows looks for a DLL that is not one of its known DLLs first in the
// program's own folder: for a setup that is usually the user's Downloads
// folder, where a web page may have left a file of any name, and the setup
// runs elevated. So the program imports statically only known DLLs, narrows
// the search to the system folder before anything else runs, and loads every
// other library here, from the system folder, dependencies first.
#pragma once

#include <windows.h>

namespace orvel::win32 {

// Restricts every later DLL search of the process, including those that
// system DLLs make on its behalf, to the system folder. Where the system
// lacks that (Vista and 7 without their update), at least takes the current
// folder out of the search. Call before anything else in the process.
void RestrictDllSearchToSystemFolder();

// Loads the library of this file name ("UxTheme.dll") from the system folder
// by its full path; null when it is not there.
HMODULE LoadSystemLibrary(const char* name);

// Registers the common controls' window classes (ICC_* bits), binding the
// common-controls library at run time: it is not a known DLL and imports the
// theme library, which is therefore loaded from the system folder first.
// The library is taken by bare name through the system-folder search so that
// the program's manifest still selects version 6. False when the library or
// the function is missing.
bool InitCommonControlClasses(DWORD classes);

}  // namespace orvel::win32
