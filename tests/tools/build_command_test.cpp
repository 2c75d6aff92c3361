// orvel build: a product folder becomes stub + payload, the same bytes for
// the same inputs whatever the number of jobs, optionally signed; every
// mistake ends with one line, a non-zero status and no output file.
#include <filesystem>
#include <map>
#include <tuple>
#include <functional>

#include "tests/tools/product_fixture.h"

namespace {

namespace fs = std::filesystem;

class BuildCommandTest : public ProductTest {
 public:
  using ProductTest::Edit;
  using ToolTest::dir_;
  using ToolTest::Write;

 protected:
  void SetUp() override {
    ProductTest::SetUp();
    if (std::string(ORVEL_TEST_STUB).empty()) GTEST_SKIP() << "no MinGW compiler built a stub";
    WriteGoodProduct();
  }
  ToolRun Build(const std::string& output, std::vector<std::string> more = {},
                const std::string& prefix = "SOURCE_DATE_EPOCH=1700000000") {
    std::vector<std::string> args = {"build", "product", "-o", output, "--stub", ORVEL_TEST_STUB};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args, prefix);
  }
  // Files a build may have left beside its output.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind(".orvel-build-", 0) == 0) names.push_back(e.path().filename());
    }
    return names;
  }
  // A self-signed certificate and its key, and a key of another certificate.
  bool MakeCertificates() {
    const std::string openssl = "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=Orvel-Test ";
    return std::system(("cd " + ShellQuoted(dir_.string()) + " && " + openssl +
                        "-keyout key.pem -out cert.pem 2>/dev/null && " + openssl +
                        "-keyout other.pem -out other-cert.pem 2>/dev/null")
                           .c_str()) == 0;
  }
};

TEST_F(BuildCommandTest, StubThenPayloadThatReadsBack) {
  ToolRun run = Build("Setup.exe");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // One plain line per entry when standard error is no terminal, in entry order.
  EXPECT_EQ(run.out.substr(0, run.out.find("wrote ")),
            "packed English.clg: 285 -> 176 bytes\n"
            "packed Orvel.ini: 480 -> 272 bytes\n"
            "packed bin/app.exe: 3003 -> 23 bytes\n"
            "packed logo.bmp: 70 -> 39 bytes\n"
            "packed uninst.exe: 11 -> 11 bytes\n");
  EXPECT_NE(run.out.find("wrote Setup.exe: 5 entries, "), std::string::npos) << run.out;

  const std::string setup = ReadFile(dir_ / "Setup.exe");
  const std::string stub = ReadFile(ORVEL_TEST_STUB);
  EXPECT_EQ(setup.substr(0, stub.size()), stub) << "the stub's bytes come first, unchanged";
  EXPECT_EQ(setup.size() % 8, 0u) << "so that a signature's table can follow the trailer directly";

  ToolRun list = Run({"list", "--tsv", "Setup.exe"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::string names;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('\t'));
    names += name + " ";
    // uninst.exe does not get smaller by packing: it is stored.
    EXPECT_NE(line.find(name == "uninst.exe" ? "\t1700000000\t0x0" : "\t1700000000\t0x5"), std::string::npos)
        << line;
  }
  EXPECT_EQ(names, "English.clg Orvel.ini bin/app.exe logo.bmp uninst.exe ");
  ToolRun check = Run({"check", "Setup.exe"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(Run({"test", "Setup.exe"}).status, 0);
}

// Packing a file that does not get smaller would only add bytes: such an
// entry is stored as it is, and still reads back.
TEST_F(BuildCommandTest, StoresWhatPackingWouldNotMakeSmaller) {
  std::string noise(5000, '\0');
  std::uint32_t x = 7;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  Write("product/bin/app.exe", noise);
  for (const char* method : {"bs", "lz"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(Build("Setup.exe", {"-q", "--method", method}).status, 0);
    ToolRun list = Run({"list", "--tsv", "Setup.exe"});
    ASSERT_EQ(list.status, 0) << list.err;
    // name, offset, packed size, size, CRC, time, flags; stored entries carry no codec flags.
    std::map<std::string, std::vector<std::string>> entries;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
      ASSERT_EQ(fields.size(), 7u) << line;
      entries[fields[0]] = fields;
    }
    const std::string packedFlags = std::string(method) == "bs" ? "0x5" : "0x1";
    for (const auto& [name, packed, size, flags] :
         {std::tuple<std::string, std::string, std::string, std::string>{"bin/app.exe", "5000", "5000", "0x0"},
          {"uninst.exe", "11", "11", "0x0"},
          {"Orvel.ini", "", "480", packedFlags}}) {
      SCOPED_TRACE(name);
      const std::vector<std::string>& e = entries[name];
      ASSERT_EQ(e.size(), 7u);
      if (!packed.empty()) EXPECT_EQ(e[2], packed);
      EXPECT_EQ(e[3], size);
      EXPECT_EQ(e[6], flags);
    }
    EXPECT_EQ(Run({"test", "Setup.exe"}).status, 0);
    ASSERT_EQ(Run({"extract", "Setup.exe", "-C", std::string("out-") + method}).status, 0);
    EXPECT_EQ(ReadFile(dir_ / ("out-" + std::string(method)) / "bin/app.exe"), noise);
  }
}

TEST_F(BuildCommandTest, ReproducibleWhateverTheJobs) {
  ASSERT_EQ(Build("one.exe", {"-j", "1", "--method", "lz"}).status, 0);
  ASSERT_EQ(Build("four.exe", {"-j", "4", "--method", "lz"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "one.exe"), ReadFile(dir_ / "four.exe"));
  // Without SOURCE_DATE_EPOCH every entry gets one fixed time, not the files' times.
  ASSERT_EQ(Build("a.exe", {}, "").status, 0);
  fs::last_write_time(dir_ / "product/uninst.exe", fs::file_time_type::clock::now() - std::chrono::hours(50));
  ASSERT_EQ(Build("b.exe", {}, "").status, 0);
  EXPECT_EQ(ReadFile(dir_ / "a.exe"), ReadFile(dir_ / "b.exe"));
  ToolRun list = Run({"list", "--tsv", "a.exe"});
  EXPECT_NE(list.out.find("uninst.exe\t"), std::string::npos);
  EXPECT_NE(list.out.find("\t946684800\t"), std::string::npos) << list.out;
}

TEST_F(BuildCommandTest, QuietPrintsNothing) {
  ToolRun run = Build("Setup.exe", {"--quiet"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST_F(BuildCommandTest, SourceKeyNamesAnotherFile) {
  Write("elsewhere/real-uninstaller.exe", "the real one");
  Edit("product/Orvel.ini", "Name=uninst.exe\r\n", "Name=uninst.exe\r\nSource=../elsewhere/real-uninstaller.exe\r\n");
  ASSERT_EQ(Build("Setup.exe", {"--quiet"}).status, 0);
  ASSERT_EQ(Run({"extract", "Setup.exe", "-C", "out"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "out/uninst.exe"), "the real one");
}

TEST_F(BuildCommandTest, ASignedSetupVerifiesAndInstallsLikeTheUnsignedOne) {
  if (std::system("command -v osslsigncode >/dev/null") != 0) GTEST_SKIP() << "osslsigncode is not installed";
  ASSERT_TRUE(MakeCertificates());
  ASSERT_EQ(Build("plain.exe", {"--quiet"}).status, 0);
  ToolRun run = Build("signed.exe", {"--sign", "cert.pem", "key.pem"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(", signed\n"), std::string::npos) << run.out;
  const std::string verify = "cd " + ShellQuoted(dir_.string()) +
                             " && osslsigncode verify -CAfile cert.pem -in signed.exe >/dev/null 2>&1";
  EXPECT_EQ(std::system(verify.c_str()), 0);
  const std::string plain = ReadFile(dir_ / "plain.exe");
  const std::string signedSetup = ReadFile(dir_ / "signed.exe");
  ASSERT_GT(signedSetup.size(), plain.size());
  for (const char* verb : {"list", "test"}) {
    ToolRun a = Run({verb, "plain.exe"});
    ToolRun b = Run({verb, "signed.exe"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0) << verb << ": " << b.err;
    EXPECT_EQ(a.out.substr(a.out.find(':')), b.out.substr(b.out.find(':'))) << verb;
  }
  ToolRun a = Run({"simulate", "plain.exe", "--root", "machine-a"});
  ToolRun b = Run({"simulate", "signed.exe", "--root", "machine-b"});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(ReadFile(dir_ / "machine-a/C/Program Files/Tiny/app.exe"),
            ReadFile(dir_ / "machine-b/C/Program Files/Tiny/app.exe"));
  // Adding to a signed setup would break or strand the signature.
  Write("more.txt", "more");
  ToolRun add = Run({"add", "signed.exe", "more.txt"});
  EXPECT_EQ(add.status, 1);
  EXPECT_EQ(add.err, "orvel add: signed.exe: is signed, so its payload cannot change (build it again, then sign it)\n");
  EXPECT_EQ(ReadFile(dir_ / "signed.exe"), signedSetup);
}

TEST_F(BuildCommandTest, AnInterruptedBuildLeavesNothing) {
  // Incompressible bytes keep the block-sorting packer busy for seconds.
  std::string noise(48 << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  Write("product/bin/app.exe", noise);
  Write("Setup.exe", "the previous setup");
  const std::string command = "cd " + ShellQuoted(dir_.string()) + " && (" + ShellQuoted(ORVEL_TOOL) +
                              " build product -o Setup.exe -q --stub " + ShellQuoted(ORVEL_TEST_STUB) +
                              " 2>err.txt & pid=$!; sleep 1; kill -INT $pid; wait $pid; echo $? >status.txt)";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ / "status.txt"), "130\n") << "ended by the interrupt, not finished";
  EXPECT_EQ(ReadFile(dir_ / "err.txt"), "orvel: interrupted; the unfinished output was removed\n");
  EXPECT_EQ(ReadFile(dir_ / "Setup.exe"), "the previous setup");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Without --stub, orvel takes the setup.exe that the project builds beside
// it: build/bin/orvel finds build-win32/bin/setup.exe (i686, the default) and
// build-win64/bin/setup.exe (x86_64). A copy of orvel in a tree laid out like
// the project's shows it, and where that tree lacks the stub, the message.
TEST_F(BuildCommandTest, FindsTheProjectsStubWithoutBeingTold) {
  const fs::path tree = dir_ / "tree";
  fs::create_directories(tree / "build/bin");
  fs::copy_file(ORVEL_TOOL, tree / "build/bin/orvel");
  tool_ = (tree / "build/bin/orvel").string();
  const std::string stub = ReadFile(ORVEL_TEST_STUB);
  // The same tiny program with one byte changed, so the two stubs differ.
  std::string otherStub = stub;
  otherStub[otherStub.size() - 1] ^= 1;

  ToolRun missing = Run({"build", "product", "-o", "Setup.exe", "-q"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "orvel build: setup.exe (i686): not found in " + (tree / "build-win32/bin").string() +
                             " (build it: cmake --build build-win32 --target orvel_setup_exe; or pass --stub PATH)\n");
  EXPECT_FALSE(fs::exists(dir_ / "Setup.exe"));

  Write("tree/build-win32/bin/setup.exe", stub);
  Write("tree/build-win64/bin/setup.exe", otherStub);
  struct Case {
    std::vector<std::string> stubArgs;
    const std::string& expected;
  };
  for (const Case& c : {Case{{}, stub}, Case{{"--stub", "i686"}, stub}, Case{{"--stub", "x86_64"}, otherStub}}) {
    SCOPED_TRACE(c.stubArgs.empty() ? "no --stub" : c.stubArgs[1]);
    std::vector<std::string> args = {"build", "product", "-o", "Setup.exe", "-q"};
    args.insert(args.end(), c.stubArgs.begin(), c.stubArgs.end());
    ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "Setup.exe").substr(0, c.expected.size()), c.expected);
  }
}

struct BadBuild {
  const char* name;
  std::function<void(BuildCommandTest&)> make;
  std::vector<std::string> args;  // in place of "-o Setup.exe --stub STUB" when not empty
  std::string expected;           // the line on standard error
};

TEST_F(BuildCommandTest, MistakesLeaveNoOutput) {
  const std::string stub = ORVEL_TEST_STUB;
  const BadBuild cases[] = {
      {"a missing file", [](BuildCommandTest& t) { fs::remove(t.dir_ / "product/bin/app.exe"); }, {},
       "orvel build: product: 1 error(s) above; nothing was built"},
      {"a broken INI", [](BuildCommandTest& t) { t.Edit("product/Orvel.ini", "[0]", "[0"); }, {},
       "orvel build: product/Orvel.ini:16: error: section header without its closing \"]\""},
      {"a stub that is no Windows program", [](BuildCommandTest& t) { t.Write("stub.exe", "#!/bin/sh\n"); },
       {"-o", "Setup.exe", "--stub", "stub.exe"},
       "orvel build: stub.exe: not a Windows executable (pass --stub a setup.exe built for Windows)"},
      {"an output folder that does not exist", nullptr, {"-o", "nowhere/Setup.exe", "--stub", stub},
       "orvel build: nowhere/Setup.exe: the folder nowhere does not exist (create it, or choose another -o)"},
      {"a certificate file that is missing", nullptr,
       {"-o", "Setup.exe", "--stub", stub, "--sign", "missing.pem", "key.pem"},
       "orvel build: missing.pem: cannot read it (--sign takes a certificate file and its key file)"},
      {"a product folder that does not exist", [](BuildCommandTest& t) { fs::remove_all(t.dir_ / "product"); }, {},
       "orvel build: product: no such folder"},
  };
  for (const BadBuild& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "product");
    WriteGoodProduct();
    Write("Setup.exe", "the previous setup");
    if (c.make) c.make(*this);
    std::vector<std::string> args = {"build", "product"};
    const std::vector<std::string> rest =
        c.args.empty() ? std::vector<std::string>{"-o", "Setup.exe", "--stub", stub} : c.args;
    args.insert(args.end(), rest.begin(), rest.end());
    ToolRun run = Run(args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.expected + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir_ / "Setup.exe"), "the previous setup");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

TEST_F(BuildCommandTest, ACertificateThatDoesNotMatchItsKey) {
  if (std::system("command -v osslsigncode >/dev/null") != 0) GTEST_SKIP() << "osslsigncode is not installed";
  ASSERT_TRUE(MakeCertificates());
  ToolRun run = Build("Setup.exe", {"--sign", "cert.pem", "other.pem"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("orvel build: cert.pem: does not match the key other.pem (pass the key this certificate "
                         "was made for)\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "Setup.exe"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
