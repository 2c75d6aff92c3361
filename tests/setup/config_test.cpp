// The configuration loader: every key into its field, records in order,
// defaults for what is missing.
#include "archive/resfile.h"
#include "setup/config.h"
#include "tests/setup/setup_fixture.h"

namespace orvel::setup::testing {
namespace {

// LoadSetupConfig returns setup and fills the other three through its out-parameters; the struct
// keeps all four for one test's checks.
struct Loaded {
  LoadedSetup setup;
  SetupConfig config;
  std::vector<FileRecord> files;
  std::vector<FileTypeRecord> types;
};

// The payload is built to a file whose path opens it as a TResFile, and the loader reads the
// configuration from that archive.
Loaded Load(Payload& payload) {
  Loaded loaded;
  TResFile archive(payload.Build(), false);
  loaded.setup = LoadSetupConfig(archive, loaded.config, loaded.files, loaded.types);
  return loaded;
}

// A logo entry is always added beside the configuration, so tests using LoadText see a logo; flags
// let a test choose how the configuration is packed.
Loaded LoadText(const std::string& ini, std::uint32_t flags = ADD_COMPRESS) {
  Payload payload;
  payload.Add("Orvel.ini", ini, flags).Add("logo.bmp", "BM logo bytes");
  return Load(payload);
}

// "Readme=0x1" expects 1, so hexadecimal values are read, and the unknown key must leave every
// checked field unaffected.
TEST(SetupConfigTest, ReadsEveryGeneralSetting) {
  auto loaded = LoadText(Lines({"[General]", "Title=Demo Setup", "Product name=Demo 2.0",
                                "Copyright=(c) Demo", "Registry key=SOFTWARE\\Demo",
                                "Default folder=\\Demo", "Default program folder=Demo Group",
                                "Main executable=2", "Readme=0x1", "Run with '/install'=1",
                                "Run with '/uninstall'=1", "Advanced options=15",
                                "Advanced options def=14", "Unknown key=7"}));
  const SetupConfig& c = loaded.config;
  EXPECT_EQ(loaded.setup.title, "Demo Setup");
  EXPECT_EQ(c.productName, "Demo 2.0");
  EXPECT_EQ(c.copyright, "(c) Demo");
  EXPECT_EQ(c.registryKey, "SOFTWARE\\Demo");
  EXPECT_EQ(c.defaultFolder, "\\Demo");
  EXPECT_EQ(c.defaultProgramFolder, "Demo Group");
  EXPECT_EQ(c.mainExecutable, 2);
  EXPECT_EQ(c.readme, 1);
  EXPECT_EQ(c.runWithInstall, 1);
  EXPECT_EQ(c.runWithUninstall, 1);
  EXPECT_EQ(c.advancedOptions, 15);
  EXPECT_EQ(c.advancedOptionsDef, 14);
  ASSERT_TRUE(loaded.setup.logo.has_value());
  EXPECT_EQ(std::string(loaded.setup.logo->begin(), loaded.setup.logo->end()), "BM logo bytes");
}

// An empty "Product name=" gives an empty string, while keys not given at all take defaults, such
// as the fixed title.
TEST(SetupConfigTest, MissingKeysTakeTheirDefaults) {
  auto loaded = LoadText(Lines({"[General]", "Product name="}));
  EXPECT_EQ(loaded.setup.title, "Tamrik Ltd");
  EXPECT_EQ(loaded.config.productName, "");
  EXPECT_EQ(loaded.config.advancedOptions, 0);
  EXPECT_TRUE(loaded.files.empty());
  EXPECT_TRUE(loaded.types.empty());
}

// Records come from sections by number, not by their place in the text: [1] precedes [0] yet
// files[0] holds a.exe, and [3] lies beyond the count of 3 and is skipped; keys not given default
// to empty text and 0.
TEST(SetupConfigTest, FilesAreNumberedSectionsReadInOrder) {
  auto loaded = LoadText(
      Lines({"[General]", "Number of files=3", "[1]", "Name=b.bin", "Create name=sub\\b.bin",
             "To windows folder=1", "[0]", "Name=a.exe", "Create name=a.exe",
             "Shortcut name=A program", "Arguments=-x", "Can uninstall=1", "[2]", "Name=c.dll",
             "To system folder=1", "[3]", "Name=ignored"}),
      ADD_COMPRESS | ADD_BLOCKSORT);
  ASSERT_EQ(loaded.files.size(), 3u);
  const FileRecord& a = loaded.files[0];
  EXPECT_EQ(a.entryName, "a.exe");
  EXPECT_EQ(a.createName, "a.exe");
  EXPECT_EQ(a.shortcutName, "A program");
  EXPECT_EQ(a.arguments, "-x");
  EXPECT_EQ(a.canUninstall, 1);
  EXPECT_EQ(a.targetFolder, "");
  EXPECT_EQ(loaded.files[1].createName, "sub\\b.bin");
  EXPECT_EQ(loaded.files[1].toWindowsFolder, 1);
  EXPECT_EQ(loaded.files[2].entryName, "c.dll");
  EXPECT_EQ(loaded.files[2].toSystemFolder, 1);
  EXPECT_EQ(loaded.files[2].canUninstall, 0);
}

// File types are read only from "File type N." keys in [General]; the section named [File type 1.]
// is not read, so type 1 keeps Demo.Data and its missing numbers default to 0.
TEST(SetupConfigTest, FileTypesAreKeysOfTheGeneralSection) {
  auto loaded = LoadText(Lines(
      {"[General]", "Number of file types=2", "File type 0.Description=Demo text",
       "File type 0.Name=Demo.Text", "File type 0.Extensions=.dtx .dtt", "File type 0.Icon=65537",
       "File type 0.Open command=\"%1\"", "File type 0.Open command file=-1",
       "File type 1.Name=Demo.Data", "[File type 1.]", "Name=not read"}));
  ASSERT_EQ(loaded.types.size(), 2u);
  const FileTypeRecord& t = loaded.types[0];
  EXPECT_EQ(t.description, "Demo text");
  EXPECT_EQ(t.typeName, "Demo.Text");
  EXPECT_EQ(t.extensions, ".dtx .dtt");
  EXPECT_EQ(t.icon, 65537);
  EXPECT_EQ(t.openCommand, "\"%1\"");
  EXPECT_EQ(t.openCommandFile, -1);
  EXPECT_EQ(loaded.types[1].typeName, "Demo.Data");
  EXPECT_EQ(loaded.types[1].openCommandFile, 0);
  EXPECT_EQ(loaded.types[1].icon, 0);
}

// A count of 2 with only [0] present still yields two records, the second all defaults; a negative
// count gives no records.
TEST(SetupConfigTest, CountsBeyondTheSectionsGiveDefaultRecords) {
  auto loaded = LoadText(Lines({"[General]", "Number of files=2", "Number of file types=-3", "[0]",
                                "Name=a"}));
  ASSERT_EQ(loaded.files.size(), 2u);
  EXPECT_EQ(loaded.files[1].entryName, "");
  EXPECT_TRUE(loaded.types.empty());
}

// With neither a configuration nor a logo entry the loader still succeeds, leaving the default
// title, no logo and no files.
TEST(SetupConfigTest, WithoutConfigurationOrLogoEverythingIsDefault) {
  Payload payload;
  payload.Add("other.txt", "x");
  auto loaded = Load(payload);
  EXPECT_EQ(loaded.setup.title, "Tamrik Ltd");
  EXPECT_FALSE(loaded.setup.logo.has_value());
  EXPECT_TRUE(loaded.files.empty());
}

}  // namespace
}  // namespace orvel::setup::testing
