// Start-up: which file is the payload, and a payload that cannot be read.
#include "archive/resfile.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

// Each case is run as main's argv with argc taken from its size; only the text of the chosen
// argument is compared, not the pointer.
TEST(ApplicationTest, ArchivePathIsTheFirstNonEmptyArgumentElseTheProgram) {
  struct Case {
    std::vector<const char*> argv;
    std::string path;
  };
  // The last case shows that only the second argument is weighed: an empty one falls back to the
  // program's own path even though "other.arc" follows it.
  const Case cases[] = {
      {{"setup.exe"}, "setup.exe"},
      {{"setup.exe", ""}, "setup.exe"},
      {{"setup.exe", "data.arc"}, "data.arc"},
      {{"setup.exe", "data.arc", "other.arc"}, "data.arc"},
      {{"C:\\Setup\\setup.exe", "", "other.arc"}, "C:\\Setup\\setup.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectArchivePath(static_cast<int>(c.argv.size()), c.argv.data()), c.path);
}

// The simulated machine's programPath is set to the built payload, so every fallback to the
// program's own file is expected to give the archive path.
TEST(ApplicationTest, WithoutAnArgumentAnUnreadableNameFallsBackToTheProgramsOwnFile) {
  Payload payload;
  payload.Add("Orvel.ini", Lines({"[General]"}));
  const std::string archive = payload.Build();
  sim::MachineDescription description;
  description.programPath = archive;
  sim::SimMachine machine(description);
  struct Case {
    std::vector<const char*> argv;
    std::string path;
  };
  // A bare "setup" cannot be opened as typed, so the machine's program path replaces it, while a
  // given argument is returned unchecked.
  const Case cases[] = {
      // The name as typed opens: it is used.
      {{archive.c_str()}, archive},
      // The name as typed lacks its folder: the program's own file is read.
      {{"setup"}, archive},
      {{"setup", ""}, archive},
      // An argument is taken as given, readable or not.
      {{"setup", "/nonexistent/data.arc"}, "/nonexistent/data.arc"},
      // No arguments at all, not even the program's name (argv is null).
      {{}, archive},
  };
  // An empty argv vector yields argc 0 and a data pointer that may be null, which is why the trace
  // prints "(none)" instead of reading argv[0].
  for (const Case& c : cases)
    EXPECT_EQ(ResolveArchivePath(static_cast<int>(c.argv.size()), c.argv.data(), machine), c.path)
        << (c.argv.empty() ? "(none)" : c.argv[0]);
}

// Three separate runs of one payload end in the three exit statuses: a plain install, a click on
// control 1027, and an install aimed at a folder the machine refuses.
TEST(ApplicationTest, ExitStatusTellsInstalledFailedOrLeft) {
  Payload payload;
  payload.Add("Orvel.ini", Lines({"[General]", "Registry key=SOFTWARE\\Status", "Number of files=1",
                                  "[0]", "Name=a.txt", "Create name=a.txt"}));
  payload.Add("a.txt", "a");
  const std::string archive = payload.Build();
  {
    // Each SetupRun lives in its own block, so a run's machine and application end before the next
    // run builds fresh ones.
    SetupRun run(archive);
    run.Install();
    EXPECT_EQ(run.app.ExitStatus(), kExitInstalled);
  }
  {
    SetupRun run(archive);
    run.Run([](sim::SimDialog& d) { d.Click(1027); });
    EXPECT_EQ(run.app.ExitStatus(), kExitLeft);
  }
  {
    // Typing the unwritable folder into control 1002 before clicking 1001 makes the install fail
    // on the simulated disk.
    sim::MachineDescription description;
    description.unwritable = {"C:\\Failing"};
    SetupRun run(archive, description);
    run.Run([](sim::SimDialog& d) {
      d.Type(1002, "C:\\Failing");
      d.Click(1001);
    });
    EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
  }
}

TEST(ApplicationTest, AnUnreadablePayloadIsReportedAndNothingRuns) {
  SetupRun run("/nonexistent/orvel-setup.arc");
  // The callback fails the test if any dialog is shown, proving the unreadable payload is caught
  // before the dialog.
  int result = run.Run([](sim::SimDialog&) { ADD_FAILURE() << "no dialog without a payload"; });
  EXPECT_EQ(result, platform::kDialogCancel);
  EXPECT_EQ(run.app.ExitStatus(), kExitFailed);
  auto record = run.machine.record();
  ASSERT_EQ(record.messages.size(), 1u);
  // The message is kNoPayloadText followed directly by the path that could not be read, with
  // nothing between them.
  EXPECT_EQ(record.messages[0].text, std::string(kNoPayloadText) + "/nonexistent/orvel-setup.arc");
  EXPECT_TRUE(record.values.empty());
}

TEST(ApplicationTest, TheDialogRunsOnceAndEndsTheProgram) {
  Payload payload;
  payload.Add("Orvel.ini", Lines({"[General]", "Registry key=SOFTWARE\\Once"}));
  SetupRun run(payload.Build());
  int shown = 0;
  // Closing the box once must return cancel; counting calls in shown proves the dialog is not
  // shown again.
  EXPECT_EQ(run.Run([&](sim::SimDialog& d) {
    ++shown;
    d.CloseBox();
  }),
            platform::kDialogCancel);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace orvel::setup::testing
