// orvel: builds, checks and previews Orvel setups.
#include <cstdio>
#include <exception>
#include <new>

#include "tools/orvel/command.h"

int& commandExitStatus() {
  static int status = kExitOk;
  return status;
}

int main(int argc, char** argv) {
  CLI::App app{"orvel: build, check and preview Orvel setups"};
  app.set_version_flag("--version", std::string("orvel ") + ORVEL_VERSION);
  app.require_subcommand(1);
  for (OrvelCommand::Setup setup : OrvelCommand::registry()) setup(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsageOrIo;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orvel: out of memory\n");
    return kExitUsageOrIo;
  } catch (const std::exception& e) {
    // A failure no verb foresaw (a file system call that threw): still one
    // line and a status of the table, never an abort.
    std::fprintf(stderr, "orvel: %s\n", e.what());
    return kExitUsageOrIo;
  }
  return commandExitStatus();
}
