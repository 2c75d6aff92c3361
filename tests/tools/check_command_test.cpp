// orvel check: a correct product passes; each mistake a product developer
// can make is reported on one line that names the file (and the line of
// Orvel.ini where there is one), with exit status 1 for errors.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/tools/product_fixture.h"

namespace {

namespace fs = std::filesystem;

// The Mistake table's lambdas are not members of the fixture, so they reach Edit, dir_ and Write
// through a CheckCommandTest reference; these using-declarations make those members public for
// that.
class CheckCommandTest : public ProductTest {
 public:
  // The table's cases change the product through these.
  using ProductTest::Edit;
  using ToolTest::dir_;
  using ToolTest::Write;
};

// One table row: a single change to a good product, and the diagnostic line and exit status that
// `check` must give for it.
struct Mistake {
  const char* name;
  // Runs on a freshly written good product and changes it in place, by editing a file's text,
  // writing a file or removing one.
  std::function<void(CheckCommandTest&)> make;
  const char* expected;  // the whole diagnostic line, without "orvel check: "
  // Expected exit status: 1 where the line is an error, 0 where the change only draws a warning.
  int status;
};

// Each row starts from a new good product, so no row depends on another row's changes or on their
// order.
TEST_F(CheckCommandTest, EachMistakeGetsItsLine) {
  const Mistake mistakes[] = {
      {"missing file", [](CheckCommandTest& t) { fs::remove(t.dir_ / "product/uninst.exe"); },
       "product/Orvel.ini:22: error: file record [1]: product/uninst.exe: no such file (put the file there, or "
       "name it with a \"Source\" key)",
       1},
      {"Source naming a missing file",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Name=uninst.exe\r\n", "Name=uninst.exe\r\nSource=../gone.exe\r\n"); },
       "product/Orvel.ini:23: error: file record [1]: product/../gone.exe: no such file (correct its \"Source\" key)",
       1},
      {"broken section header", [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "[1]", "[1"); },
       "product/Orvel.ini:21: error: section header without its closing \"]\"", 1},
      {"count beyond the sections",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Number of files=2", "Number of files=3"); },
       "product/Orvel.ini:15: error: \"Number of files\" is 3, but there is no section [2] (add it, or lower the count)",
       1},
      {"section beyond the count",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Number of files=2", "Number of files=1"); },
       "product/Orvel.ini:21: warning: section [1] lies beyond \"Number of files\" (1) and is ignored", 0},
      {"no file records",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Number of files=2", "Number of files=0"); },
       "product/Orvel.ini:15: error: no file records: \"Number of files\" must be at least 1 (the last record is "
       "the product's uninstaller)",
       1},
      {"main executable outside files",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Main executable=0", "Main executable=2"); },
       "product/Orvel.ini:7: error: \"Main executable\" is 2, outside the file records 0 to 1 (number one of them)",
       1},
      {"readme outside files", [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Readme=0", "Readme=-1"); },
       "product/Orvel.ini:8: error: \"Readme\" is -1, outside the file records 0 to 1 (number one of them)", 1},
      {"icon outside files",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "File type 0.Icon=1", "File type 0.Icon=65539"); },
       "product/Orvel.ini:13: error: \"File type 0.Icon\" names file record number 3 (1-based), but there are 2",
       1},
      {"two blanks between extensions",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", ".tny .tn2", ".tny  .tn2"); },
       "product/Orvel.ini:12: error: \"File type 0.Extensions\" must separate its extensions by single blanks", 1},
      {"extension without a dot",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", ".tny .tn2", ".tny tn2"); },
       "product/Orvel.ini:12: error: \"File type 0.Extensions\": \"tn2\" is not an extension (write it as .ext)", 1},
      {"file type count too high",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Number of file types=1", "Number of file types=2"); },
       "product/Orvel.ini:10: error: \"Number of file types\" is 2, but there is no \"File type 1.Name\" (add the "
       "file type, or lower the count)",
       1},
      {"line longer than the reader takes",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Title=Tiny Setup", "Title=" + std::string(250, 'T')); },
       "product/Orvel.ini:2: error: line of 256 bytes; the setup reads at most 249 bytes a line and takes the rest "
       "for another line (shorten it)",
       1},
      {"no registry key",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Registry key=SOFTWARE\\Tiny", "Registry key="); },
       "product/Orvel.ini:4: error: \"Registry key\" is empty; the setup's records would land in HKEY_LOCAL_MACHINE "
       "itself (set it, for example SOFTWARE\\Company\\Product)",
       1},
      {"only the uninstaller",
       [](CheckCommandTest& t) {
         // Both edits are needed. Lowering the count alone would leave section [1] beyond it,
         // which draws the "section beyond the count" warning instead. The one record left is then
         // the last one, which `check` takes for the uninstaller.
         t.Edit("product/Orvel.ini", "Number of files=2", "Number of files=1");
         t.Edit("product/Orvel.ini", "[1]\r\nName=uninst.exe\r\nCreate name=uninst.exe\r\nCan uninstall=1\r\n", "");
       },
       "product/Orvel.ini:16: warning: the only file record is the uninstaller: the product installs no other file",
       0},
      {"missing Orvel.ini", [](CheckCommandTest& t) { fs::remove(t.dir_ / "product/Orvel.ini"); },
       "product/Orvel.ini: error: missing or unreadable: every setup needs its configuration", 1},
      {"missing logo", [](CheckCommandTest& t) { fs::remove(t.dir_ / "product/logo.bmp"); },
       "product/logo.bmp: error: missing: the setup dialog shows it (add a picture named logo.bmp)", 1},
      {"logo that is no picture", [](CheckCommandTest& t) { t.Write("product/logo.bmp", "hello"); },
       "product/logo.bmp: error: not a picture the setup can show (use a Windows bitmap, JPEG or GIF)", 1},
      {"incomplete catalogue", [](CheckCommandTest& t) { t.Edit("product/English.clg", "exec=Start\r\n", ""); },
       "product/English.clg: warning: incomplete catalogue: no text for Options/exec (those controls keep their "
       "built-in texts)",
       0},
      {"two catalogues for one language",
       [](CheckCommandTest& t) {
         t.Write("product/Russian.clg", std::string("[Info]\r\n419=ok\r\n") + kGoodCatalogue);
         t.Write("product/Ukrainian.clg", std::string("[Info]\r\n422=ok\r\n419=ok\r\n") + kGoodCatalogue);
       },
       "product/Ukrainian.clg:3: error: claims language 419, as Russian.clg does; a language has one catalogue "
       "(remove one claim)",
       1},
      {"a Russian catalogue saved as UTF-8",
       [](CheckCommandTest& t) {
         // The bytes added in [Extra] form UTF-8 multi-byte sequences and lie past the whole good
         // catalogue. That is why the warning names a line near the end of the file.
         t.Write("product/Russian.clg", std::string("[Info]\r\n419=ok\r\n") + kGoodCatalogue +
                                            "[Extra]\r\nx=\xD0\x9F\xD1\x80\xD0\xB8\r\n");
       },
       "product/Russian.clg:26: warning: text looks like UTF-8, which the setup shows as garbage (save it in "
       "Windows-1251)",
       0},
      {"a byte code page 1252 does not have",
       [](CheckCommandTest& t) { t.Edit("product/English.clg", "Done.", "Done\x81"); },
       "product/English.clg:13: warning: byte 0x81 is no character in code page 1252 (save the text in "
       "Windows-1252)",
       0},
      {"a name longer than a line can hold",
       [](CheckCommandTest& t) { t.Edit("product/Orvel.ini", "Name=uninst.exe", "Name=" + std::string(300, 'n')); },
       "product/Orvel.ini:22: error: line of 305 bytes; the setup reads at most 249 bytes a line and takes the "
       "rest for another line (shorten it)",
       1},
  };
  // SCOPED_TRACE adds the row's name to any failure, so a failed expectation shows which mistake
  // it belongs to.
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.name);
    // Removing the whole folder first drops files an earlier row added (such as Russian.clg) and
    // brings back files it removed before the good product is written again.
    fs::remove_all(dir_ / "product");
    WriteGoodProduct();
    m.make(*this);
    // The path is relative, so every diagnostic starts with "product/", as the expected lines do.
    ToolRun run = Run({"check", "product"});
    EXPECT_EQ(run.status, m.status) << run.err;
    // A substring search is used because `check` may print other lines as well. The prefix and the
    // trailing newline make the expected text match up to the end of its line.
    EXPECT_NE(run.err.find(std::string("orvel check: ") + m.expected + "\n"), std::string::npos) << run.err;
  }
}

// The size limit is checked from the file's size alone, so a file larger than 2 GiB is enough to
// trigger it.
TEST_F(CheckCommandTest, AFileTooLargeForAPayload) {
  WriteGoodProduct();
  // A sparse file: its size counts, no bytes are written.
  ASSERT_EQ(::truncate((dir_ / "product/uninst.exe").c_str(), (3LL << 30)), 0);
  ToolRun run = Run({"check", "product"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("orvel check: product/Orvel.ini:22: error: file record [1]: product/uninst.exe is larger "
                         "than a payload can be (2 GiB)\n"),
            std::string::npos)
      << run.err;
}

TEST_F(CheckCommandTest, AFolderThatCannotBeRead) {
  // Permission bits do not stop root, so under root the folder would stay readable and the case
  // could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  WriteGoodProduct();
  ::chmod((dir_ / "product").c_str(), 0);
  ToolRun run = Run({"check", "product"});
  ::chmod((dir_ / "product").c_str(), 0755);
  // Status 2 means `check` could not look at the product at all. Status 1 is kept for mistakes it
  // found.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("orvel check: product: cannot read the folder"), std::string::npos) << run.err;
}

// A missing path gives status 2, like an unreadable folder. A file that exists and is read but
// holds no payload gives status 1, as a product with an error does.
TEST_F(CheckCommandTest, WhatIsNotThere) {
  ToolRun run = Run({"check", "nothing"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "orvel check: nothing: no such file\n");
  Write("plain.txt", "no setup");
  run = Run({"check", "plain.txt"});
  EXPECT_EQ(run.status, 1) << "read, and found to be no setup";
  EXPECT_EQ(run.err, "orvel check: plain.txt: holds no readable payload\n");
}

}  // namespace
