// Start-up: which file is the payload, and a payload that cannot be read.
#include "archive/resfile.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

TEST(ApplicationTest, ArchivePathIsTheFirstNonEmptyArgumentElseTheProgram) {
  struct Case {
    std::vector<const char*> argv;
    std::string path;
  };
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

TEST(ApplicationTest, AnUnreadablePayloadIsReportedAndNothingRuns) {
  SetupRun run("/nonexistent/orvel-setup.arc");
  int result = run.Run([](sim::SimDialog&) { ADD_FAILURE() << "no dialog without a payload"; });
  EXPECT_EQ(result, platform::kDialogCancel);
  auto record = run.machine.record();
  ASSERT_EQ(record.messages.size(), 1u);
  EXPECT_EQ(record.messages[0].text, std::string(kNoPayloadText) + "/nonexistent/orvel-setup.arc");
  EXPECT_TRUE(record.values.empty());
}

TEST(ApplicationTest, TheDialogRunsOnceAndEndsTheProgram) {
  Payload payload;
  payload.Add("Orvel.ini", Lines({"[General]", "Registry key=SOFTWARE\\Once"}));
  SetupRun run(payload.Build());
  int shown = 0;
  EXPECT_EQ(run.Run([&](sim::SimDialog& d) {
    ++shown;
    d.CloseBox();
  }),
            platform::kDialogCancel);
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace orvel::setup::testing
