#include "setup/follow_up.h"

namespace orvel::setup {
namespace {

// The main program is started by its path, so that no text of the command
// line before a blank ("C:\Program") is ever taken for a program; the command
// line itself stays as the product has always received it.
std::string MainProgramPath(SetupData& data) {
  const FileRecord* main = RecordAt(data.files, data.config.mainExecutable);
  return main ? data.state.installPath + main->createName : "";
}

}  // namespace

std::string DefaultInstallFolder(platform::Platform& platform, const SetupConfig& config,
                                 const std::string& programsPath) {
  const std::string& folder = config.defaultFolder;
  if (folder.empty() || folder[0] != '\\') return folder;
  if (auto programFiles = platform.SpecialFolderPath(platform::SpecialFolder::kProgramFiles))
    return *programFiles + folder;
  if (programsPath.size() >= 2 && programsPath[1] == ':')
    return programsPath.substr(0, 1) + ":\\Program files" + folder;
  return "c:\\Program files" + folder;
}

void RunProductInstallStep(platform::Platform& platform, SetupData& data,
                           const CLangTable& languages) {
  const std::string mainPath = MainProgramPath(data);
  if (data.config.runWithInstall && !mainPath.empty() && data.state.failedFiles.empty())
    platform.RunAndWait(mainPath, mainPath + " /install \"" + languages.LanguageName(-1) + "\"");
}

bool StartFollowUps(platform::Platform& platform, SetupData& data, bool startMain,
                    bool openReadme, platform::WindowHandle owner) {
  // Nothing that was not installed intact is started.
  if (!data.state.failedFiles.empty()) return false;
  const std::string mainPath = MainProgramPath(data);
  bool launched = false;
  if (startMain && !mainPath.empty()) {
    platform.SetCurrentFolder(data.state.installPath);
    platform.StartProgram(mainPath, mainPath, platform::ShowState::kDefault);
    launched = true;
  }
  const FileRecord* readme = RecordAt(data.files, data.config.readme);
  if (openReadme && readme) platform.OpenDocument(data.state.installPath + readme->createName, owner);
  return launched;
}

}  // namespace orvel::setup
