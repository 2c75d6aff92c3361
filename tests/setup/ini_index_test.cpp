// The configuration index answers exactly as the INI reader does.
#include <gtest/gtest.h>

#include <string>

#include "ini/inifile.h"
#include "setup/ini_index.h"

namespace orvel::setup {
namespace {

// Many sections, out of order and repeated, so that the index's search runs
// over a long sorted array: section s holds "k=<s>" and, when repeated, "j=<s>".
std::string ManySections() {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    const int s = (i * 37) % 41;
    const std::string name = std::to_string(s);
    text.append("[").append(name).append("]\n").append(i < 41 ? "k=" : "j=").append(name).append("\n");
  }
  return text;
}

TEST(IniIndexTest, AgreesWithTheReaderOnTrickyTexts) {
  const std::string many = ManySections();
  const char* texts[] = {
      "[General]\nTitle = Tamrik Ltd\nTitle=Other\nArguments =\nCount = 0x10\nNeg=-7\nBad=x1\n",
      "[A]\nk=1\n[B]\n[A]\nj=2\nx=0\n",
      "[A]\nk\nk=1\n[A]\nk=2\n",
      "[A]\nk=1\n[A]",
      "[A]",
      "x=1\n[A]\n[A]\nk=3\n[a]\nk=4\n  [A]  \nm=5\n",
      "[A]\n[B\nk=1\n[A]\nk=2\n",
      "[0]\nName=a\n[1]\nName=b\n[10]\nName=c\n[1]\nShortcut name=s\n",
      "",
      many.c_str(),
  };
  const char* sections[] = {"General", "A", "B", "a", "0", "1", "10", "2", "[A]", "40", "39", "41", "25"};
  const char* keys[] = {"Title", "Arguments", "Count", "Neg", "Bad", "k", "j", "x", "m",
                        "Name", "Shortcut name", "missing", ""};
  for (const char* text : texts) {
    TIniFile ini;
    ini.Parse(text);
    ini::IniLines lines;
    lines.Parse(text);
    IniIndex index(lines);
    for (const char* section : sections) {
      for (const char* key : keys) {
        EXPECT_EQ(index.GetString(section, key, "<d>"), ini.GetString(section, key, "<d>"))
            << "[" << section << "] " << key << " in:\n" << text;
        EXPECT_EQ(index.GetInt(section, key, -99), ini.GetInt(section, key, -99))
            << "[" << section << "] " << key << " in:\n" << text;
      }
    }
  }
}

}  // namespace
}  // namespace orvel::setup
