// setup.exe's process entry (startup.cpp) and the program it starts (main.cpp).
#pragma once

namespace orvel::setup {

// The setup program proper, with the process's C arguments; returns the
// process's exit status.
int RunSetupProgram(int argc, char** argv);

}  // namespace orvel::setup
