// orvel build: a product folder becomes stub + payload, the same bytes for
// the same inputs whatever the number of jobs, optionally signed; every
// mistake ends with one line, a non-zero status and no output file.
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <unordered_map>

#include "archive/crc32.h"
#include "tests/tools/product_fixture.h"

namespace {

namespace fs = std::filesystem;

// Text of n bytes made of a few words, different for each seed.
std::string Words(std::size_t n, unsigned seed) {
  static const char* words[] = {"setup ", "entry ", "window ", "the ", "archive ", "of\n"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 6];
  s.resize(n);
  return s;
}

std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Two different texts of one length with one archive CRC-32: a common text
// followed by 8 counting bytes, counted on until two CRCs meet (about 2^16
// tries by the birthday bound).
std::pair<std::string, std::string> CrcTwins() {
  const std::string text = Words(3000, 7);
  std::uint32_t state = archiveCrc32Update(kArchiveCrcInit,
                                           {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  std::unordered_map<std::uint32_t, std::uint64_t> seen;
  auto tail = [](std::uint64_t k) {
    std::string t(8, '\0');
    for (int b = 0; b < 8; ++b) t[b] = static_cast<char>((k * 0x9E3779B97F4A7C15ull) >> (8 * b));
    return t;
  };
  for (std::uint64_t k = 0;; ++k) {
    const std::string t = tail(k);
    const std::uint32_t crc =
        archiveCrc32Final(archiveCrc32Update(state, {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()}));
    if (auto [at, fresh] = seen.emplace(crc, k); !fresh) return {text + tail(at->second), text + t};
  }
}

// The fields of `orvel list --tsv` by entry name.
std::map<std::string, std::vector<std::string>> TsvFields(const std::string& tsv) {
  std::map<std::string, std::vector<std::string>> entries;
  std::istringstream lines(tsv);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    entries[fields[0]] = fields;
  }
  return entries;
}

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
  // The good product with a file record for each of contents, named
  // data/0.bin, data/1.bin, ... and installed under the same names.
  void WriteProductWithData(const std::vector<std::string>& contents) {
    WriteGoodProduct();
    std::string records;
    for (std::size_t k = 0; k < contents.size(); ++k) {
      Write("product/" + DataName(k), contents[k]);
      records.append("[").append(std::to_string(k + 1)).append("]\r\nName=").append(DataName(k));
      records.append("\r\nCreate name=data\\").append(std::to_string(k)).append(".bin\r\nCan uninstall=1\r\n");
    }
    records.append("[").append(std::to_string(contents.size() + 1)).append("]\r\nName=uninst.exe");
    Edit("product/Orvel.ini", "Number of files=2", "Number of files=" + std::to_string(contents.size() + 2));
    Edit("product/Orvel.ini", "[1]\r\nName=uninst.exe", records);
  }
  static std::string DataName(std::size_t k) { return "data/" + std::to_string(k) + ".bin"; }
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
  // Equal files among them: which one keeps the stored bytes must not
  // depend on the threads.
  const std::string text = Words(20000, 1);
  WriteProductWithData({text, Words(9000, 2), text, "", text, ""});
  ASSERT_EQ(Build("one.exe", {"-j", "1", "--method", "lz"}).status, 0);
  ASSERT_EQ(Build("four.exe", {"-j", "4", "--method", "lz"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "one.exe"), ReadFile(dir_ / "four.exe"));
  ASSERT_EQ(Build("bs-one.exe", {"-j", "1", "--method", "bs"}).status, 0);
  ASSERT_EQ(Build("bs-three.exe", {"-j", "3", "--method", "bs"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "bs-one.exe"), ReadFile(dir_ / "bs-three.exe"));
  EXPECT_NE(Run({"list", "bs-one.exe"}).out.find("(2 sharing another entry's stored bytes)"), std::string::npos);
  // Without SOURCE_DATE_EPOCH every entry gets one fixed time, not the files' times.
  ASSERT_EQ(Build("a.exe", {}, "").status, 0);
  fs::last_write_time(dir_ / "product/uninst.exe", fs::file_time_type::clock::now() - std::chrono::hours(50));
  ASSERT_EQ(Build("b.exe", {}, "").status, 0);
  EXPECT_EQ(ReadFile(dir_ / "a.exe"), ReadFile(dir_ / "b.exe"));
  ToolRun list = Run({"list", "--tsv", "a.exe"});
  EXPECT_NE(list.out.find("uninst.exe\t"), std::string::npos);
  EXPECT_NE(list.out.find("\t946684800\t"), std::string::npos) << list.out;
}

// Files with equal bytes are stored once: the later one in name order gets
// a record that names the earlier one's stored bytes. An equal size or an
// equal CRC alone is not enough; the bytes are compared. Every name reads
// back, tests intact and installs with its own bytes.
TEST_F(BuildCommandTest, EqualFilesAreStoredOnce) {
  const std::string text = Words(30000, 1);
  std::string nearlyText = text;
  nearlyText[15000] = '#';
  const std::string noise = Noise(4000, 2);
  const auto [twin, otherTwin] = CrcTwins();
  ASSERT_NE(twin, otherTwin);
  struct Case {
    const char* name;
    std::vector<std::string> contents;  // of data/0.bin, data/1.bin, ...
    std::vector<std::size_t> storedAs;  // per file: the file whose stored bytes it names
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"two equal files", {text, text}, {0, 0}, {}},
      {"three equal files, another between them", {text, Words(500, 3), text, text}, {0, 1, 0, 0}, {}},
      {"two equal files, LZ", {text, text}, {0, 0}, {"--method", "lz"}},
      {"two equal files stored as they are", {noise, noise}, {0, 0}, {}},
      {"equal size, different bytes", {text, nearlyText}, {0, 1}, {}},
      {"equal size and CRC, different bytes", {twin, otherTwin}, {0, 1}, {}},
      {"equal size and CRC, different bytes, stored", {twin, otherTwin}, {0, 1}, {"--method", "store"}},
      {"empty files", {"", "", text}, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "product");
    WriteProductWithData(c.contents);
    std::vector<std::string> args = {"-j", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = Build("Setup.exe", args);
    ASSERT_EQ(run.status, 0) << run.err;

    std::size_t shared = 0;
    for (std::size_t k = 0; k < c.contents.size(); ++k) {
      if (c.storedAs[k] == k) continue;
      ++shared;
      EXPECT_NE(run.out.find("packed " + DataName(k) + ": " + std::to_string(c.contents[k].size()) +
                             " bytes, the same as " + DataName(c.storedAs[k]) + " (stored once)\n"),
                std::string::npos)
          << run.out;
    }
    const std::string sharing =
        shared == 0 ? "" : " (" + std::to_string(shared) + " sharing another entry's stored bytes)";
    const std::string entries = std::to_string(c.contents.size() + 5) + " entries" + sharing;
    EXPECT_NE(run.out.find("wrote Setup.exe: " + entries + ", "), std::string::npos) << run.out;

    auto fields = TsvFields(Run({"list", "--tsv", "Setup.exe"}).out);
    std::uint64_t stored = 0;  // each stored run once
    for (const auto& [name, f] : fields) {
      const bool another = name.rfind("data/", 0) == 0 && c.storedAs[std::stoul(name.substr(5))] != std::stoul(name.substr(5));
      if (!another) stored += std::stoull(f.at(2));
    }
    for (std::size_t i = 0; i < c.contents.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        const auto& a = fields[DataName(i)];
        const auto& b = fields[DataName(j)];
        ASSERT_EQ(a.size(), 7u);
        if (c.storedAs[i] == c.storedAs[j]) {
          EXPECT_EQ(std::tie(a[1], a[2], a[3], a[4], a[6]), std::tie(b[1], b[2], b[3], b[4], b[6])) << i << " " << j;
        } else if (a[2] != "0" && b[2] != "0") {  // empty entries take no room wherever they stand
          EXPECT_NE(a[1], b[1]) << DataName(i) << " and " << DataName(j) << " must not share";
        }
      }
    }
    const std::string table = Run({"list", "Setup.exe"}).out;
    const std::string total = table.substr(table.rfind('\n', table.size() - 2) + 1);
    std::uint64_t size = 0, packed = 0;
    std::istringstream(total) >> size >> packed;
    EXPECT_EQ(packed, stored) << "the total counts shared bytes once: " << total;
    EXPECT_TRUE(total.ends_with("%  " + entries + "\n")) << total;

    EXPECT_EQ(Run({"test", "Setup.exe"}).status, 0);
    const std::string out = std::string("out-") + std::to_string(&c - cases);
    ASSERT_EQ(Run({"extract", "Setup.exe", "-C", out}).status, 0);
    ToolRun installed = Run({"simulate", "Setup.exe", "--root", "machine-" + out});
    EXPECT_EQ(installed.status, 0) << installed.err;
    for (std::size_t k = 0; k < c.contents.size(); ++k) {
      EXPECT_TRUE(ReadFile(dir_ / out / DataName(k)) == c.contents[k]) << DataName(k);
      EXPECT_TRUE(ReadFile(dir_ / ("machine-" + out) / "C/Program Files/Tiny" / DataName(k)) == c.contents[k])
          << DataName(k);
    }
  }
}

// Damage in stored bytes that three names share is damage of all three:
// `orvel test` names each, and the setup's check finds each and installs
// nothing.
TEST_F(BuildCommandTest, DamageInSharedBytesIsReportedForEveryName) {
  const std::string text = Words(30000, 1);
  WriteProductWithData({text, text, text});
  ASSERT_EQ(Build("Setup.exe", {"-q"}).status, 0);
  std::string setup = ReadFile(dir_ / "Setup.exe");
  auto le32 = [&setup](std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<std::uint8_t>(setup[at + b]);
    return v;
  };
  // payload start = directory start - data length, both from the trailer
  const std::int64_t directoryStart = static_cast<std::int64_t>(setup.size()) + static_cast<std::int32_t>(le32(setup.size() - 8));
  const std::int64_t payloadStart = directoryStart - le32(setup.size() - 12);
  const auto fields = TsvFields(Run({"list", "--tsv", "Setup.exe"}).out);
  const std::vector<std::string>& shared = fields.at(DataName(0));
  setup[payloadStart + std::stoll(shared[1]) + std::stoll(shared[2]) / 2] ^= 0x5A;
  Write("Damaged.exe", setup);

  ToolRun test = Run({"test", "Damaged.exe"});
  EXPECT_EQ(test.status, 1);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NE(test.err.find("Damaged.exe: " + DataName(k) + ": damaged"), std::string::npos) << test.err;
  ToolRun install = Run({"simulate", "Damaged.exe", "--root", "machine"});
  EXPECT_NE(install.status, 0);
  // The installation stops at the first record whose bytes are damaged.
  EXPECT_NE(install.err.find("damaged: data/0.bin"), std::string::npos) << install.err;
  EXPECT_FALSE(fs::exists(dir_ / "machine/C/Program Files/Tiny/data/1.bin"));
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
