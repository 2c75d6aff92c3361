/*
 * Checks each Platform backend against the same expectations for folders, files, streamed output,
 * renames and deletes, shell links, registry keys, auto-reset events, program starts and system
 * folders. Each test works below the scratch folder and registry key the factory supplies,
 * building backslash paths with Scratch. Written bytes are checked with ReadBack, which reads the
 * backend's own storage rather than going through Platform. Several tests compare the sorted
 * folder listing to show that failed calls left nothing behind.
 */
#include "tests/platform/platform_contract.h"

#include <algorithm>
#include <atomic>

namespace orvel::platform::testing {
namespace {

// Copies the text's characters as bytes, including embedded zeros the string holds.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The listing without "." and "..", as (name, isDirectory) pairs.
std::vector<std::pair<std::string, bool>> Entries(Platform& p, const std::string& folder) {
  std::vector<std::pair<std::string, bool>> result;
  for (const FolderEntry& e : p.ListFolder(folder))
    if (e.name != "." && e.name != "..") result.emplace_back(e.name, e.isDirectory);
  // Sorting makes comparisons independent of the order a backend lists entries in. Names compare
  // by bytes, so "Sub" sorts before "file.txt".
  std::sort(result.begin(), result.end());
  return result;
}

// CreateFolder returns true only when it made a new folder. An existing folder, a name differing
// only in letter case and a missing parent all give false; parents are not created.
TEST_P(PlatformContract, CreateFolderTellsWhetherItCreatedTheFolder) {
  EXPECT_TRUE(platform().CreateFolder(Scratch("A")));
  EXPECT_FALSE(platform().CreateFolder(Scratch("A"))) << "an existing folder is not created again";
  EXPECT_FALSE(platform().CreateFolder(Scratch("Missing\\B"))) << "the parent must exist";
  EXPECT_TRUE(platform().CreateFolder(Scratch("A\\B")));
  EXPECT_FALSE(platform().CreateFolder(Scratch("a"))) << "names ignore letter case";
}

TEST_P(PlatformContract, ListingShowsFoldersAndFilesWithTheDirectoryFlag) {
  ASSERT_TRUE(platform().CreateFolder(Scratch("Sub")));
  ASSERT_TRUE(platform().WriteFile(Scratch("file.txt"), Bytes("abc")));
  // After the dot entries are dropped, only the two created entries may appear.
  EXPECT_EQ(Entries(platform(), under_.scratch),
            (std::vector<std::pair<std::string, bool>>{{"Sub", true}, {"file.txt", false}}));
  // Both dot entries must appear and carry the directory flag.
  bool dot = false, dotdot = false;
  for (const FolderEntry& e : platform().ListFolder(under_.scratch)) {
    dot |= e.name == "." && e.isDirectory;
    dotdot |= e.name == ".." && e.isDirectory;
  }
  EXPECT_TRUE(dot && dotdot) << "a folder below a root lists . and ..";
  // A missing folder lists as empty rather than failing.
  EXPECT_TRUE(platform().ListFolder(Scratch("Nothing")).empty());
}

TEST_P(PlatformContract, WriteFileNeedsAnExistingFolderAndReplacesAFile) {
  // A missing parent folder gives false instead of being created.
  EXPECT_FALSE(platform().WriteFile(Scratch("No\\f.bin"), Bytes("x")));
  EXPECT_TRUE(platform().WriteFile(Scratch("f.bin"), Bytes("first, longer")));
  // Writing over an existing file succeeds, here with fewer bytes than before.
  EXPECT_TRUE(platform().WriteFile(Scratch("f.bin"), Bytes("second")));
  // An empty byte vector still counts as a successful write.
  EXPECT_TRUE(platform().WriteFile(Scratch("empty.bin"), {}));
  ASSERT_TRUE(platform().CreateFolder(Scratch("Dir")));
  EXPECT_FALSE(platform().WriteFile(Scratch("Dir"), Bytes("x"))) << "a folder is not a file";
  // SetNormalAttributes succeeds on an existing file and fails on a missing one.
  EXPECT_TRUE(platform().SetNormalAttributes(Scratch("f.bin")));
  EXPECT_FALSE(platform().SetNormalAttributes(Scratch("none.bin")));
}

TEST_P(PlatformContract, AFileIsWrittenInPiecesAndReadBackWhole) {
  std::string expected;
  auto file = platform().OpenOutputFile(Scratch("streamed.bin"));
  ASSERT_NE(file, nullptr);
  // Pieces of every size a decoder hands on, an empty one and bytes that a
  // text mode would change among them.
  for (const std::string& piece : {std::string("MZ\0\r\n", 5), std::string(), std::string(70000, 'x'),
                                   std::string("\x1A\xFF end")}) {
    // Each Write must return true, the empty piece included.
    EXPECT_TRUE(file->Write(Bytes(piece)));
    expected += piece;
  }
  EXPECT_TRUE(file->Close());
  // ReadBack must equal the concatenation, so the zero byte and the "\r\n" pass through unchanged.
  EXPECT_EQ(ReadBack("streamed.bin"), expected);
  EXPECT_TRUE(platform().WriteFile(Scratch("whole.bin"), Bytes(expected)));
  EXPECT_EQ(ReadBack("whole.bin"), expected) << "the convenience writes the same";

  // Opening again truncates; a file destroyed unclosed is closed and keeps
  // what was written, so that it can be removed as any other.
  file = platform().OpenOutputFile(Scratch("streamed.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Write(Bytes("short")));
  // Destroys the handle without Close. The bytes written so far must stay, and the delete below
  // must then succeed.
  file.reset();
  EXPECT_EQ(ReadBack("streamed.bin"), "short");
  EXPECT_TRUE(platform().DeletePath(Scratch("streamed.bin")));
  EXPECT_FALSE(platform().PathExists(Scratch("streamed.bin")));

  // A file opened and closed with no writes must exist and read back empty.
  file = platform().OpenOutputFile(Scratch("empty.bin"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadBack("empty.bin"), "");
}

// OpenOutputFile gives null both for a missing parent and for a path naming a folder. The listing
// then shows that neither attempt left an entry.
TEST_P(PlatformContract, AFileThatCannotBeCreatedIsNotOpened) {
  EXPECT_EQ(platform().OpenOutputFile(Scratch("Missing\\f.bin")), nullptr);
  ASSERT_TRUE(platform().CreateFolder(Scratch("Dir")));
  EXPECT_EQ(platform().OpenOutputFile(Scratch("Dir")), nullptr) << "a folder is not a file";
  EXPECT_EQ(Entries(platform(), under_.scratch),
            (std::vector<std::pair<std::string, bool>>{{"Dir", true}}));
}

TEST_P(PlatformContract, RenameMovesAFileAndRemoveLeavesNothing) {
  ASSERT_TRUE(platform().WriteFile(Scratch("old.bin"), Bytes("older")));
  ASSERT_TRUE(platform().WriteFile(Scratch("taken.bin"), Bytes("taken")));
  EXPECT_TRUE(platform().PathExists(Scratch("old.bin")));
  EXPECT_FALSE(platform().RenamePath(Scratch("old.bin"), Scratch("taken.bin")))
      << "a rename never overwrites";
  // A missing source also makes the rename fail.
  EXPECT_FALSE(platform().RenamePath(Scratch("none.bin"), Scratch("x.bin")));
  EXPECT_TRUE(platform().RenamePath(Scratch("old.bin"), Scratch("old.bin.~")));
  EXPECT_FALSE(platform().PathExists(Scratch("old.bin")));
  EXPECT_TRUE(platform().PathExists(Scratch("old.bin.~")));
  ASSERT_TRUE(platform().CreateFolder(Scratch("Dir")));
  ASSERT_TRUE(platform().WriteFile(Scratch("Dir\\in.bin"), Bytes("in")));
  // DeletePath fails on a non-empty folder, succeeds once it is empty, and also returns true for a
  // path already gone.
  EXPECT_FALSE(platform().DeletePath(Scratch("Dir"))) << "a folder that holds a file stays";
  EXPECT_TRUE(platform().DeletePath(Scratch("Dir\\in.bin")));
  EXPECT_TRUE(platform().DeletePath(Scratch("Dir")));
  EXPECT_TRUE(platform().DeletePath(Scratch("Dir"))) << "nothing there is nothing to remove";
  EXPECT_TRUE(platform().DeletePath(Scratch("old.bin.~")));
  EXPECT_EQ(Entries(platform(), under_.scratch),
            (std::vector<std::pair<std::string, bool>>{{"taken.bin", false}}));
}

// The link must appear under exactly the given name, with no other entries; a missing parent
// folder gives false.
TEST_P(PlatformContract, ShellLinkIsSavedUnderTheGivenFileName) {
  ShellLink link{"Product", Scratch("p.exe"), under_.scratch, "/x"};
  EXPECT_TRUE(platform().CreateShellLink(link, Scratch("Product.lnk")));
  EXPECT_EQ(Entries(platform(), under_.scratch),
            (std::vector<std::pair<std::string, bool>>{{"Product.lnk", false}}));
  EXPECT_FALSE(platform().CreateShellLink(link, Scratch("Missing\\Product.lnk")));
}

// CreateShellLink runs on a thread the backend starts. Join comes before the check, so the
// thread's store to saved is complete when it is read.
TEST_P(PlatformContract, ShellLinkCanBeSavedFromAWorkerThread) {
  std::atomic<bool> saved = false;
  auto thread = platform().StartThread([&] {
    saved = platform().CreateShellLink({"d", Scratch("t.exe"), under_.scratch, ""},
                                       Scratch("Worker.lnk"));
  });
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_TRUE(saved);
}

// The empty name sets the key's default value, and empty data is accepted.
TEST_P(PlatformContract, RegistryKeyTakesStringValues) {
  auto key = platform().CreateKey(under_.registryKey);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->SetString("Path", "C:\\Program Files\\Product\\"));
  EXPECT_TRUE(key->SetString("", "default value"));
  auto again = platform().CreateKey(under_.registryKey + "\\Sub\\Deeper");
  ASSERT_NE(again, nullptr) << "missing intermediate keys are created";
  EXPECT_TRUE(again->SetString("x", ""));
}

TEST_P(PlatformContract, RegistryValuesAreReadAndRestoredAndKeysRemoved) {
  const std::string sub = under_.registryKey + "\\Undo";
  EXPECT_FALSE(platform().KeyExists(sub));
  auto key = platform().CreateKey(sub);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(platform().KeyExists(sub));
  ASSERT_TRUE(key->SetString("v", "older"));
  std::uint32_t type = 0;
  std::string data;
  // Read returns the value's type and raw bytes; the string data keeps its terminating zero, so
  // "older" comes back as 6 bytes.
  ASSERT_TRUE(key->Read("v", type, data));
  EXPECT_EQ(type, 1u) << "REG_SZ";
  EXPECT_EQ(data, std::string("older\0", 6)) << "the raw bytes, with the terminating zero";
  EXPECT_FALSE(key->Read("none", type, data));
  ASSERT_TRUE(key->SetString("v", "newer"));
  // Restore with data and type puts the earlier value back byte for byte. With null data it
  // deletes the value, and deleting an absent value still succeeds.
  EXPECT_TRUE(key->Restore("v", &data, type));
  std::string again;
  ASSERT_TRUE(key->Read("v", type, again));
  EXPECT_EQ(again, data);
  EXPECT_TRUE(key->Restore("v", nullptr, 0));
  EXPECT_FALSE(key->Read("v", type, again));
  EXPECT_TRUE(key->Restore("v", nullptr, 0)) << "an absent value counts as removed";
  ASSERT_NE(platform().CreateKey(sub + "\\Child"), nullptr);
  // The open handle is released before any key is deleted.
  key.reset();
  // DeleteKey does not remove sub-keys, so the child must go first.
  EXPECT_FALSE(platform().DeleteKey(sub)) << "a key with a sub-key stays";
  EXPECT_TRUE(platform().DeleteKey(sub + "\\Child"));
  EXPECT_TRUE(platform().DeleteKey(sub));
  EXPECT_FALSE(platform().KeyExists(sub));
  EXPECT_TRUE(platform().DeleteKey(sub)) << "an absent key counts as removed";
}

// An event created signalled is consumed by the first TryConsume only, and Set followed by Reset
// leaves it unsignalled. A Set made on another thread is seen once that thread is joined.
TEST_P(PlatformContract, AutoResetEventIsConsumedByOneTest) {
  auto signalled = platform().CreateAutoResetEvent(true);
  ASSERT_NE(signalled, nullptr);
  EXPECT_TRUE(signalled->TryConsume());
  EXPECT_FALSE(signalled->TryConsume());
  signalled->Set();
  signalled->Reset();
  EXPECT_FALSE(signalled->TryConsume());
  auto event = platform().CreateAutoResetEvent(false);
  EXPECT_FALSE(event->TryConsume());
  auto thread = platform().StartThread([&] { event->Set(); });
  thread->Join();
  EXPECT_TRUE(event->TryConsume());
}

TEST_P(PlatformContract, ProgramsThatDoNotExistDoNotStart) {
  const std::string missing = Scratch("no-such-program.exe");
  // A missing program path and an empty program name must both fail, for the waited run and for
  // the plain start.
  for (const std::string& program : {missing, std::string()}) {
    EXPECT_FALSE(platform().RunAndWait(program, missing + " /install \"English\""));
    EXPECT_FALSE(platform().StartProgram(program, missing, ShowState::kDefault));
  }
}

TEST_P(PlatformContract, SystemFoldersExist) {
  // The Windows and system folders must be non-empty, end without a backslash and already exist,
  // which a false from CreateFolder shows.
  for (const std::string& folder : {platform().WindowsFolder(), platform().SystemFolder()}) {
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_FALSE(platform().CreateFolder(folder)) << folder;
  }
  auto programs = platform().SpecialFolderPath(SpecialFolder::kPrograms);
  ASSERT_TRUE(programs.has_value());
  // The Programs folder must be a drive path, with the colon at index 1.
  EXPECT_EQ((*programs)[1], ':');
  EXPECT_FALSE(platform().CreateFolder(*programs));
  EXPECT_NE(platform().DefaultLanguageId(), 0);
}

// SetCurrentFolder succeeds on the scratch folder and fails on a missing one.
TEST_P(PlatformContract, CurrentFolderMustExist) {
  EXPECT_TRUE(platform().SetCurrentFolder(under_.scratch));
  EXPECT_FALSE(platform().SetCurrentFolder(Scratch("Missing")));
}

}  // namespace

// Programs of this folder that test something else need not run the contract.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlatformContract);

}  // namespace orvel::platform::testing
