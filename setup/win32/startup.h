// setup.exe's process entry (startup.cpp) and the program it starts (main.cpp).
#pragma once

namespace orvel::setup {

// The setup program proper, with the process's C arguments as the system
// gives them (wide); returns the process's exit status.
int RunSetupProgram(int argc, wchar_t** argv);

}  // namespace orvel::setup
