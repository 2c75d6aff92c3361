// The choices and actions that the dialog and the unattended setup share:
// the default installation folder and what follows a finished installation.
#pragma once

#include <string>

#include "platform/platform.h"
#include "setup/langtable.h"
#include "setup/state.h"

namespace orvel::setup {

// The installation folder offered before the user changes anything. A
// default folder that begins with "\" goes below the program-files folder;
// without that special folder, below "Program files" on the program menu's
// drive (programsPath), or on c: when that drive is not known either.
std::string DefaultInstallFolder(platform::Platform& platform, const SetupConfig& config,
                                 const std::string& programsPath);

// The product's own install run ("main program /install LANGUAGE", waited
// for) when the configuration asks for it and the installation succeeded.
void RunProductInstallStep(platform::Platform& platform, SetupData& data,
                           const CLangTable& languages);

// Starts the main program and opens the readme as asked, after a successful
// installation only; true when the main program was started.
bool StartFollowUps(platform::Platform& platform, SetupData& data, bool startMain,
                    bool openReadme, platform::WindowHandle owner);

}  // namespace orvel::setup
