// The real Win32 backend: the platform contract, and what the system itself
// shows of each operation (registry value types and sizes, key classes, the
// fields of a saved shell link, attributes, started processes).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/win32/com.h"
#include "platform/win32/win32_platform.h"
#include "tests/platform/platform_contract.h"

namespace orvel::platform::testing {
namespace {

constexpr const char* kTestKeyParent = "SOFTWARE\\Orvel Test";

// A scratch folder in the system's temporary folder and a registry key, both
// named after this process so parallel runs in one prefix do not meet.
PlatformUnderTest MakeWin32() {
  static std::atomic<int> counter = 0;
  const std::string tag =
      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string scratch = std::string(temp) + "orvel-contract-" + tag;
  std::filesystem::remove_all(scratch);
  EXPECT_TRUE(CreateDirectoryA(scratch.c_str(), nullptr)) << scratch;
  std::string key = std::string(kTestKeyParent) + "\\Contract " + tag;
  auto readFile = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return {std::make_unique<win32::Win32Platform>(), scratch, key, [scratch, key, tempFolder = std::string(temp)] {
            // A test may have made the scratch folder current, which would
            // keep it from being removed.
            SetCurrentDirectoryA(tempFolder.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(scratch, ignored);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
            // Fails while other tests still have keys below it, as it should.
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKeyParent);
          },
          readFile};
}

INSTANTIATE_TEST_SUITE_P(Real, PlatformContract,
                         ::testing::Values(PlatformCase{"win32", MakeWin32}), PlatformCaseName);

class Win32Backend : public ::testing::Test {
 protected:
  void SetUp() override { under_ = MakeWin32(); }
  void TearDown() override { under_.cleanup(); }
  Platform& platform() { return *under_.platform; }
  std::string Scratch(const std::string& name) const { return under_.scratch + "\\" + name; }

  PlatformUnderTest under_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder this test program lives in; the child program sits beside it.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\'));
}

std::string ChildProgram() { return ProgramFolder() + "\\orvel_win32_child.exe"; }

// Waits up to 20 s for a file to appear; a started program needs a moment.
bool AppearsWithin20s(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// ---- Registry ----

struct StoredValue {
  DWORD type = 0;
  std::string bytes;  // as stored, terminating zero included, narrowed from UTF-16
};

// Read through the UTF-16 entry point, which hands out the data as stored.
// (The system quietly counts a forgotten zero after a non-empty text, so the
// empty value is the one that shows whether the zero was counted.)
std::optional<StoredValue> QueryValue(const std::string& key, const std::string& name) {
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  WCHAR wideName[256];
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wideName, 256);
  StoredValue value;
  WCHAR data[1024];
  DWORD size = sizeof data;
  LONG status = RegQueryValueExW(handle, wideName, nullptr, &value.type,
                                 reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || size % sizeof(WCHAR) != 0) return std::nullopt;
  for (DWORD i = 0; i < size / sizeof(WCHAR); ++i) value.bytes += static_cast<char>(data[i]);
  return value;
}

std::string KeyClass(const std::string& key) {
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return "<no key>";
  char keyClass[64] = {};
  DWORD size = sizeof keyClass;
  RegQueryInfoKeyA(handle, keyClass, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return std::string(keyClass, size);
}

TEST_F(Win32Backend, StringValuesAreStoredWithTheirTerminatingZero) {
  auto key = platform().CreateKey(under_.registryKey);
  ASSERT_NE(key, nullptr);
  const struct {
    std::string name, text;
  } cases[] = {{"Path", "C:\\Program Files\\Product\\"}, {"", "the default value"}, {"Empty", ""}};
  for (const auto& c : cases) ASSERT_TRUE(key->SetString(c.name, c.text)) << c.name;
  key.reset();  // closed: what follows is read from the registry itself
  for (const auto& c : cases) {
    auto stored = QueryValue(under_.registryKey, c.name);
    ASSERT_TRUE(stored.has_value()) << c.name;
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << c.name;
    EXPECT_EQ(stored->bytes, c.text + '\0') << c.name;
  }
}

TEST_F(Win32Backend, KeysAreCreatedWithTheirClassAndReopened) {
  auto created = platform().CreateKey(under_.registryKey + "\\Sub");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(KeyClass(under_.registryKey + "\\Sub"), "binary data");
  ASSERT_TRUE(created->SetString("first", "1"));
  created.reset();
  auto reopened = platform().CreateKey(under_.registryKey + "\\Sub");
  ASSERT_NE(reopened, nullptr);
  ASSERT_TRUE(reopened->SetString("second", "2"));
  reopened.reset();
  EXPECT_EQ(QueryValue(under_.registryKey + "\\Sub", "first")->bytes, std::string("1\0", 2))
      << "reopening an existing key keeps its values";
  EXPECT_EQ(platform().CreateKey("\\" + under_.registryKey), nullptr)
      << "the system refuses a key path that starts with a separator";
}

// ---- Shell links ----

struct LinkFields {
  std::string description, target, workingFolder, arguments;
};

LinkFields ReadLink(const std::string& file) {
  win32::ComApartment apartment;
  LinkFields fields;
  win32::ComRef<IShellLinkA> link;
  win32::ComRef<IPersistFile> persist;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              link.out())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, persist.out())) ||
      FAILED(persist->Load(wide, STGM_READ)))
    return {"<unreadable>", "", "", ""};
  char text[1024];
  link->GetDescription(text, sizeof text);
  fields.description = text;
  link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
  fields.target = text;
  link->GetWorkingDirectory(text, sizeof text);
  fields.workingFolder = text;
  link->GetArguments(text, sizeof text);
  fields.arguments = text;
  return fields;
}

TEST_F(Win32Backend, ShellLinkKeepsEveryField) {
  const std::string target = ChildProgram();
  ShellLink link{"\\Product Main", target, under_.scratch, "/install \"English\""};
  ASSERT_TRUE(platform().CreateShellLink(link, Scratch("Product Main.lnk")));
  LinkFields read = ReadLink(Scratch("Product Main.lnk"));
  EXPECT_EQ(read.description, link.description);
  EXPECT_EQ(read.target, target);
  EXPECT_EQ(read.workingFolder, link.workingFolder);
  EXPECT_EQ(read.arguments, link.arguments);
}

// Names and texts are ANSI bytes; the link's file name goes through UTF-16 on
// its way to the file system and must come back as the same bytes. 0xE9 is a
// letter in every single-byte ANSI code page the setup meets (1250 to 1254).
TEST_F(Win32Backend, ShellLinkNamesAndTextsKeepTheirAnsiBytes) {
  const std::string name = "Caf\xE9 \xC0";
  ASSERT_TRUE(platform().CreateFolder(Scratch(name)));
  ShellLink link{name, ChildProgram(), Scratch(name), name};
  ASSERT_TRUE(platform().CreateShellLink(link, Scratch(name) + "\\" + name + ".lnk"));
  std::vector<std::string> listed;
  for (const FolderEntry& entry : platform().ListFolder(Scratch(name)))
    if (!entry.isDirectory) listed.push_back(entry.name);
  EXPECT_EQ(listed, std::vector<std::string>{name + ".lnk"});
  LinkFields read = ReadLink(Scratch(name) + "\\" + name + ".lnk");
  EXPECT_EQ(read.description, name);
  EXPECT_EQ(read.workingFolder, Scratch(name));
  EXPECT_EQ(read.arguments, name);
}

TEST_F(Win32Backend, WorkerThreadsHaveTheComponentModel) {
  std::atomic<HRESULT> second = E_FAIL;
  auto thread = platform().StartThread([&] {
    // Already initialised by the backend: a nested call only counts up.
    second = CoInitialize(nullptr);
    if (SUCCEEDED(second.load())) CoUninitialize();
  });
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_EQ(second.load(), S_FALSE);
}

TEST_F(Win32Backend, SpecialFoldersAreExistingFoldersWithoutTrailingSeparator) {
  for (SpecialFolder folder : {SpecialFolder::kPrograms, SpecialFolder::kProgramFiles,
                               SpecialFolder::kDesktopDirectory, SpecialFolder::kStartup}) {
    auto path = platform().SpecialFolderPath(folder);
    ASSERT_TRUE(path.has_value()) << static_cast<int>(folder);
    ASSERT_GT(path->size(), 3u);
    EXPECT_EQ(path->substr(1, 2), ":\\") << *path;
    EXPECT_NE(path->back(), '\\') << *path;
    DWORD attributes = GetFileAttributesA(path->c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY))
        << *path;
  }
  auto programs = platform().SpecialFolderPath(SpecialFolder::kPrograms);
  auto startup = platform().SpecialFolderPath(SpecialFolder::kStartup);
  EXPECT_EQ(startup->rfind(*programs + "\\", 0), 0u) << "the start-up group lies in the program menu";
}

// ---- Files ----

TEST_F(Win32Backend, FilesHoldExactlyTheBytesWritten) {
  // Zeros, line ends and a byte that a text mode would take as end of file.
  const std::string bytes("MZ\0\r\n\n\x1A\xFF end", 12);
  ASSERT_TRUE(platform().WriteFile(Scratch("f.bin"),
                                   {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  EXPECT_EQ(ReadWhole(Scratch("f.bin")), bytes);
  const std::string shorter = "abc";
  ASSERT_TRUE(platform().WriteFile(Scratch("f.bin"),
                                   {reinterpret_cast<const std::uint8_t*>(shorter.data()), 3}));
  EXPECT_EQ(ReadWhole(Scratch("f.bin")), shorter) << "a rewritten file is truncated";
}

TEST_F(Win32Backend, NormalAttributesClearReadOnlyHiddenAndSystem) {
  ASSERT_TRUE(platform().WriteFile(Scratch("a.txt"), {}));
  ASSERT_TRUE(SetFileAttributesA(Scratch("a.txt").c_str(), FILE_ATTRIBUTE_READONLY |
                                                              FILE_ATTRIBUTE_HIDDEN |
                                                              FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(platform().SetNormalAttributes(Scratch("a.txt")));
  const DWORD attributes = GetFileAttributesA(Scratch("a.txt").c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            0u);
}

TEST_F(Win32Backend, ListingARootFolder) {
  const std::string windows = platform().WindowsFolder();
  const std::string root = windows.substr(0, 3);  // "C:\"
  bool found = false;
  for (const FolderEntry& entry : platform().ListFolder(root))
    found |= entry.isDirectory && lstrcmpiA(entry.name.c_str(), windows.substr(3).c_str()) == 0;
  EXPECT_TRUE(found) << "the Windows folder is listed in " << root;
  EXPECT_EQ(platform().SystemFolder().rfind(windows + "\\", 0), 0u);
}

// ---- Processes ----

TEST_F(Win32Backend, RunAndWaitReturnsOnlyOnceTheProgramHasEnded) {
  const std::string output = Scratch("ran.txt");
  // The child sleeps first: had the wait returned early, the file would be missing.
  const std::string command = ChildProgram() + " " + output + " 300 7";
  ASSERT_TRUE(platform().RunAndWait(ChildProgram(), command));
  EXPECT_EQ(ReadWhole(output), command);
}

TEST_F(Win32Backend, StartProgramStartsWithoutWaitingForTheEnd) {
  const std::string output = Scratch("started.txt");
  const std::string command = ChildProgram() + " " + output + " 200";
  ASSERT_TRUE(platform().StartProgram(ChildProgram(), command, ShowState::kDefault));
  ASSERT_TRUE(AppearsWithin20s(output));
  EXPECT_EQ(ReadWhole(output), command);
}

// A program below a folder whose name holds a blank, started with an
// unquoted command line, next to a planted program named by the text before
// the blank ("...\Orvel.exe" for "...\Orvel Child\child.exe"). Without an
// application name the system starts the planted one; with the program's
// path it starts the program, and the command line arrives unchanged.
TEST_F(Win32Backend, TheProgramsPathIsStartedNotAPrefixOfTheCommandLine) {
  const std::string folder = Scratch("Orvel Child");
  const std::string program = folder + "\\child.exe";
  const std::string planted = Scratch("Orvel.exe");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA(ChildProgram().c_str(), program.c_str(), TRUE));
  ASSERT_TRUE(CopyFileA(ChildProgram().c_str(), planted.c_str(), TRUE));
  const std::string moduleFile = Scratch("module.txt");
  SetEnvironmentVariableA("ORVEL_CHILD_MODULE", moduleFile.c_str());
  struct Case {
    std::string program;
    std::string started;
  };
  const Case cases[] = {{"", planted}, {program, program}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    DeleteFileA(moduleFile.c_str());
    ASSERT_TRUE(platform().RunAndWait(c.program, program + " /install \"English\""));
    EXPECT_EQ(ReadWhole(moduleFile), c.started + "\n" + program + " /install \"English\"");
  }
  DeleteFileA(moduleFile.c_str());
  ASSERT_TRUE(platform().StartProgram(program, program, ShowState::kDefault));
  ASSERT_TRUE(AppearsWithin20s(moduleFile));
  EXPECT_EQ(ReadWhole(moduleFile), program + "\n" + program);
  SetEnvironmentVariableA("ORVEL_CHILD_MODULE", nullptr);
}

TEST_F(Win32Backend, OpenDocumentUsesTheShell) {
  // A program opened as a document is started by the shell; the child learns
  // where to write from the environment, which it inherits.
  const std::string output = Scratch("opened.txt");
  SetEnvironmentVariableA("ORVEL_CHILD_OUTPUT", output.c_str());
  EXPECT_TRUE(platform().OpenDocument(ChildProgram(), WindowHandle::kNone));
  EXPECT_TRUE(AppearsWithin20s(output));
  SetEnvironmentVariableA("ORVEL_CHILD_OUTPUT", nullptr);
  EXPECT_FALSE(platform().OpenDocument(Scratch("missing.txt"), WindowHandle::kNone));
}

// ---- System information ----

// The test's runner sets the Unix locale Wine derives the system language
// from, and names the identifier that goes with it.
TEST_F(Win32Backend, DefaultLanguageIsTheSystems) {
  const char* expected = std::getenv("ORVEL_EXPECTED_LANGUAGE_ID");
  if (!expected) GTEST_SKIP() << "ORVEL_EXPECTED_LANGUAGE_ID is not set";
  EXPECT_EQ(platform().DefaultLanguageId(), std::strtoul(expected, nullptr, 16));
}

// ---- Messages ----

struct FoundText {
  const char* wanted;
  bool found = false;
};

BOOL CALLBACK FindChildText(HWND child, LPARAM parameter) {
  auto* search = reinterpret_cast<FoundText*>(parameter);
  char text[256] = {};
  GetWindowTextA(child, text, sizeof text);
  if (lstrcmpA(text, search->wanted) == 0) search->found = true;
  return TRUE;
}

TEST_F(Win32Backend, MessageBoxShowsTextAndCaptionUntilClosed) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "a message box needs a display";
  const std::string caption = "Orvel message " + std::to_string(GetCurrentProcessId());
  const std::string text = "Installation complete.";
  std::atomic<bool> sawWindow = false, sawText = false;
  // Closes the box once it is on the screen, as a user would.
  std::thread user([&] {
    for (int i = 0; i < 400 && !sawWindow; ++i) {
      if (HWND box = FindWindowA("#32770", caption.c_str())) {
        sawWindow = true;
        FoundText search{text.c_str()};
        EnumChildWindows(box, FindChildText, reinterpret_cast<LPARAM>(&search));
        sawText = search.found;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
      }
      Sleep(50);
    }
  });
  platform().ShowMessage(WindowHandle::kNone, text, caption, MessageBoxStyle::kInformationOk);
  user.join();
  EXPECT_TRUE(sawWindow);
  EXPECT_TRUE(sawText);
}

}  // namespace
}  // namespace orvel::platform::testing
