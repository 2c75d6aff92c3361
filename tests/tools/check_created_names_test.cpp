// orvel check on the names a setup creates: a name that leaves the
// installation folder, one Windows refuses, two records that Windows takes
// for one file, and a path too long for Windows are each an error on the line
// of Orvel.ini that causes it, so that `check` and `build` fail on them.
#include <filesystem>
#include <string>

#include "tests/tools/product_fixture.h"

namespace {

class CheckCreatedNamesTest : public ProductTest {};

// The good product's record [0] creates app.exe (line 18 of Orvel.ini,
// "Shortcut name" on 19); record [1] creates uninst.exe (line 23).
struct NameCase {
  const char* what;
  std::string from, to;  // an edit of Orvel.ini
  std::string expected;  // the whole diagnostic, without "orvel check: product/Orvel.ini:"
  std::string from2 = "", to2 = "";  // a second edit, where one is needed
};

const std::string kRecord0 = "Create name=app.exe\r\n";
const std::string kRecord1 = "Create name=uninst.exe\r\n";
// A default folder that leaves 85 characters for the created names:
// C:\Program Files (x86)\ddd...\ is 174 characters long.
const std::string kLongFolder = "\\" + std::string(150, 'd');

const NameCase kErrors[] = {
    // Leaving the installation folder.
    {"parent folder", kRecord0, "Create name=..\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"..\\app.exe\" climbs out with \"..\": it leaves the folder it "
     "is created in"},
    {"parent folder further in", kRecord0, "Create name=bin\\..\\..\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"bin\\..\\..\\app.exe\" climbs out with \"..\": it leaves the "
     "folder it is created in"},
    {"parent folder with slashes", kRecord0, "Create name=../app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"../app.exe\" climbs out with \"..\": it leaves the folder it "
     "is created in"},
    {"rooted", kRecord0, "Create name=\\Windows\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"\\Windows\\app.exe\" is rooted: it leaves the folder it is "
     "created in"},
    {"drive letter", kRecord0, "Create name=D:\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"D:\\app.exe\" names a drive: it leaves the folder it is "
     "created in"},
    {"drive-relative", kRecord0, "Create name=c:app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"c:app.exe\" names a drive: it leaves the folder it is "
     "created in"},
    // Names Windows does not create.
    {"device name", kRecord0, "Create name=con\r\n",
     "18: error: file record [0]: \"Create name\" \"con\" \"con\" is a device name on Windows, not a file"},
    {"device name with an extension, in a folder", kRecord0, "Create name=logs\\LPT1.txt\r\n",
     "18: error: file record [0]: \"Create name\" \"logs\\LPT1.txt\" \"LPT1.txt\" is a device name on Windows, "
     "not a file"},
    {"device name as a folder", kRecord0, "Create name=Aux\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"Aux\\app.exe\" \"Aux\" is a device name on Windows, not a file"},
    {"device name, blank before the extension", kRecord0, "Create name=COM9 .log\r\n",
     "18: error: file record [0]: \"Create name\" \"COM9 .log\" \"COM9 .log\" is a device name on Windows, not a "
     "file"},
    {"trailing dot", kRecord0, "Create name=app.\r\n",
     "18: error: file record [0]: \"Create name\" \"app.\" \"app.\" ends in a dot, which Windows drops"},
    {"trailing blank on a folder", kRecord0, "Create name=bin \\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"bin \\app.exe\" \"bin \" ends in a blank, which Windows drops"},
    {"forbidden character", kRecord0, "Create name=what?.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"what?.exe\" holds \"?\", which Windows does not allow in a "
     "name"},
    {"colon after the first part", kRecord0, "Create name=app.exe:stream\r\n",
     "18: error: file record [0]: \"Create name\" \"app.exe:stream\" holds \":\", which Windows does not allow in "
     "a name"},
    {"control character", kRecord0, "Create name=a\tb.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"a\tb.exe\" holds a control character (code 9)"},
    {"empty part", kRecord0, "Create name=bin\\\\app.exe\r\n",
     "18: error: file record [0]: \"Create name\" \"bin\\\\app.exe\" has an empty folder or file name (two "
     "separators in a row, or one at the end)"},
    {"shortcut name", "Shortcut name=Tiny\r\n", "Shortcut name=Tiny|2\r\n",
     "19: error: file record [0]: \"Shortcut name\" \"Tiny|2\" holds \"|\", which Windows does not allow in a name "
     "(the shortcut is a file in the program group)"},
    // Two records, one file.
    {"same name in another case", kRecord1, "Create name=APP.exe\r\n",
     "23: error: file record [1]: \"Create name\" \"APP.exe\" is the file that file record [0] creates "
     "(\"app.exe\"): Windows ignores case in names, so one would replace the other (rename one)"},
    {"same file by another path", kRecord1, "Create name=bin\\..\\.\\App.EXE\r\n",
     "23: error: file record [1]: \"Create name\" \"bin\\..\\.\\App.EXE\" is the file that file record [0] "
     "creates (\"app.exe\"): Windows ignores case in names, so one would replace the other (rename one)"},
    {"same file, slash for backslash", kRecord0, "Create name=docs\\manual\\FAQ.html\r\n",
     "23: error: file record [1]: \"Create name\" \"docs/manual/faq.html\" is the file that file record [0] "
     "creates (\"docs\\manual\\FAQ.html\"): Windows ignores case in names, so one would replace the other "
     "(rename one)",
     kRecord1, "Create name=docs/manual/faq.html\r\n"},
    // Too long for Windows under the default folder (lines of Orvel.ini are
    // short enough that only a long default folder gets there).
    {"path too long", kRecord0, "Create name=sub\\" + std::string(82, 'y') + "\r\n",
     "18: error: file record [0]: \"Create name\" makes a path of 260 characters under C:\\Program Files "
     "(x86)\\" + kLongFolder.substr(1) + "\\; Windows paths hold at most 259 (shorten it)",
     "Default folder=\\Tiny\r\n", "Default folder=" + kLongFolder + "\r\n"},
};

TEST_F(CheckCreatedNamesTest, EachMistakeIsAnError) {
  for (const NameCase& c : kErrors) {
    SCOPED_TRACE(c.what);
    WriteGoodProduct();
    Edit("product/Orvel.ini", c.from, c.to);
    if (!c.from2.empty()) Edit("product/Orvel.ini", c.from2, c.to2);
    ToolRun run = Run({"check", "product"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "orvel check: product/Orvel.ini:" + c.expected + "\n");
    EXPECT_EQ(run.out, "product: 1 error, 0 warnings\n");
  }
}

// What Windows accepts passes: sub-folders, names that merely contain a
// device name or dots, a harmless "..", and the same name in another folder.
TEST_F(CheckCreatedNamesTest, ValidNamesPass) {
  const NameCase kFine[] = {
      {"sub-folders", kRecord0, "Create name=bin\\x64/app.exe\r\n", ""},
      {"device name inside a longer name", kRecord0, "Create name=CONSOLE.exe\r\n", ""},
      {"COM0 and LPT10 are names", kRecord0, "Create name=COM0\\LPT10.exe\r\n", ""},
      {"inner dots and blanks", kRecord0, "Create name=my app.v2.exe\r\n", ""},
      {"a \"..\" that stays inside", kRecord0, "Create name=bin\\..\\app.exe\r\n", ""},
      {"same name, other folder", kRecord1, "Create name=APP.exe\r\nTo windows folder=1\r\n", ""},
      {"just fits", kRecord0, "Create name=sub\\" + std::string(81, 'z') + "\r\n", "",
       "Default folder=\\Tiny\r\n", "Default folder=" + kLongFolder + "\r\n"},
  };
  for (const NameCase& c : kFine) {
    SCOPED_TRACE(c.what);
    WriteGoodProduct();
    Edit("product/Orvel.ini", c.from, c.to);
    if (!c.from2.empty()) Edit("product/Orvel.ini", c.from2, c.to2);
    ToolRun run = Run({"check", "product"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// build runs the same checks: it refuses and writes nothing.
TEST_F(CheckCreatedNamesTest, BuildRefusesAProductWithOne) {
  WriteGoodProduct();
  Edit("product/Orvel.ini", kRecord1, "Create name=App.exe\r\n");
  ToolRun run = Run({"build", "product", "-o", "setup.exe", "--stub", "product/uninst.exe"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("product/Orvel.ini:23: error: file record [1]: \"Create name\" \"App.exe\" is the file"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "setup.exe"));
}

}  // namespace
