// The reporting platform in front of the simulated machine: a file written
// in pieces is noted once, when it ends, with the bytes that passed; and the
// sink the installation decodes into stops at the first write that fails.
#include "platform/sim/machine.h"
#include "setup/file_sink.h"
#include "setup/install_report.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

using ::testing::ElementsAre;
using Faults = sim::MachineDescription::Faults;

// Views the string's bytes in place, with no copy, so the span is only usable while `text` is
// alive.
std::span<const std::uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Keeps every line told to Changed, in order. The test can then count what was told before the
// file ended and what came after.
struct Lines : ChangeListener {
  void Changed(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Ten bytes are offered in four pieces, the middle one empty. With diskFullAfter = 4 the write of
// "defgh" fails. A file held open is not opened at all. An unclosed file is noted only when it is
// destroyed. Each case must still end with exactly one "File written" line.
TEST(ReportingPlatformTest, AFileIsNotedOnceWhenItEnds) {
  Faults diskFull, held;
  diskFull.diskFullAfter = 4;
  held.heldOpen = {"C:\\a.bin"};
  struct Case {
    const char* what;
    Faults faults;
    bool close;
    std::string entry;
    std::size_t notedBeforeTheEnd;  // lines told before Close or destruction
  };
  const Case cases[] = {
      {"closed", {}, true, "C:\\a.bin (10 bytes)", 0},
      {"a write fails", diskFull, true, "C:\\a.bin FAILED", 1},
      {"not opened", held, true, "C:\\a.bin FAILED", 1},
      {"abandoned unclosed", {}, false, "C:\\a.bin FAILED", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::MachineDescription description;
    description.faults = c.faults;
    sim::SimMachine machine(description);
    Lines listener;
    ReportingPlatform reporting(machine, &listener);
    // The inner block makes `file` go out of scope before the checks. This is how the unclosed
    // case gets its note.
    std::size_t noted = 0;
    {
      auto file = reporting.OpenOutputFile("C:\\a.bin");
      if (file)
        for (const char* piece : {"abc", "", "defgh", "ij"}) file->Write(Span(piece));
      // Counted before Close, so that a note made by Close itself is not counted as "before the
      // end".
      noted = listener.lines.size();
      if (file && c.close) file->Close();
    }
    EXPECT_EQ(noted, c.notedBeforeTheEnd);
    EXPECT_THAT(listener.lines, ElementsAre("File written: " + c.entry));
    EXPECT_THAT(reporting.report().files, ElementsAre(c.entry));
    ASSERT_EQ(machine.record().files.size(), 1u);
    // The machine marks the write ok only in the closed case, the only entry ending in "bytes)".
    EXPECT_EQ(machine.record().files[0].ok, c.entry.ends_with("bytes)"));
  }
}

// The disk holds 5 bytes. "abc" fits (3). "defg" fits only 2 more, so that write fails. "h" is
// refused outright. The file keeps "abcde" and Close reports failure.
TEST(FileSinkTest, PassesPiecesOnAndStopsAtTheFirstFailure) {
  sim::MachineDescription description;
  description.faults.diskFullAfter = 5;
  sim::SimMachine machine(description);
  auto file = machine.OpenOutputFile("C:\\a.bin");
  ASSERT_NE(file, nullptr);
  FileSink sink(*file);
  sink.write(Span("abc").data(), 3);
  EXPECT_FALSE(sink.failed());
  sink.write(Span("defg").data(), 4);
  EXPECT_TRUE(sink.failed());
  sink.write(Span("h").data(), 1);
  EXPECT_TRUE(sink.failed()) << "the file takes nothing after a failed write";
  EXPECT_FALSE(file->Close());
  auto bytes = machine.ReadFile("C:\\a.bin");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abcde");
}

}  // namespace
}  // namespace orvel::setup::testing
