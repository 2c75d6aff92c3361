// orvel check DIR|SETUP
//
// Validates a product folder, or a built setup's payload: its configuration
// against the entries, the catalogues and the logo. Findings go to standard
// error, one a line ("FILE:LINE: error: ..."), a summary to standard output;
// the exit status is 1 when there are errors (or the file holds no setup), 0
// with warnings only, 2 when the target cannot be reached or read.
#include <filesystem>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"
#include "tools/orvel/product_check.h"

namespace {

std::string Plural(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

int RunCheck(const std::string& target) {
  std::error_code ec;
  std::unique_ptr<orvel::Product> product = std::filesystem::is_directory(target, ec)
                                                ? orvel::OpenFolderProduct(target)
                                                : orvel::OpenSetupProduct(target);
  if (std::string problem = product->Problem(); !problem.empty())
    return orvel::diagnose("check", target, problem, product->ProblemIsDamage() ? kExitDamaged : kExitUsageOrIo);
  orvel::ProductPlan plan;
  orvel::CheckReport report = orvel::CheckProduct(*product, plan);
  report.Print("check");
  std::printf("%s: %s, %s\n", target.c_str(), Plural(report.Errors(), "error").c_str(),
              Plural(report.Warnings(), "warning").c_str());
  return report.Errors() > 0 ? kExitDamaged : kExitOk;
}

void SetupCheck(CLI::App& app) {
  auto target = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("check", "Check a product folder or a built setup for mistakes");
  cmd->add_option("TARGET", *target, "A folder with an Orvel.ini, or a setup program")->required();
  cmd->callback([target] { commandExitStatus() = RunCheck(*target); });
}

const OrvelCommand registerCheck(SetupCheck);

}  // namespace
