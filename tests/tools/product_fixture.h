// A small, correct product folder for the build and check tests: two file
// records (a program and its uninstaller), one file type, a complete English
// catalogue and a 2 x 2 bitmap logo. Tests break one thing at a time.
#pragma once

#include <string>

#include "tests/tools/tool_test.h"

inline std::string TinyBitmap() {
  std::string b = "BM";
  auto put32 = [&b](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b += static_cast<char>(v >> (8 * k));
  };
  auto put16 = [&b](std::uint16_t v) {
    b += static_cast<char>(v);
    b += static_cast<char>(v >> 8);
  };
  put32(70);  // file size
  put32(0);
  put32(54);  // bits offset
  put32(40);  // header size
  put32(2);   // width
  put32(2);   // height
  put16(1);
  put16(24);
  put32(0);
  put32(16);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  b += std::string(16, '\x7f');
  return b;
}

inline const char* kGoodConfig =
    "[General]\r\n"
    "Title=Tiny Setup\r\n"
    "Product name=Tiny 1.0\r\n"
    "Registry key=SOFTWARE\\Tiny\r\n"
    "Default folder=\\Tiny\r\n"
    "Default program folder=Tiny\r\n"
    "Main executable=0\r\n"
    "Readme=0\r\n"
    "Advanced options=15\r\n"
    "Number of file types=1\r\n"
    "File type 0.Name=Tiny.Doc\r\n"
    "File type 0.Extensions=.tny .tn2\r\n"
    "File type 0.Icon=1\r\n"
    "File type 0.Open command=\"%1\"\r\n"
    "Number of files=2\r\n"
    "[0]\r\n"
    "Name=bin/app.exe\r\n"
    "Create name=app.exe\r\n"
    "Shortcut name=Tiny\r\n"
    "Can uninstall=1\r\n"
    "[1]\r\n"
    "Name=uninst.exe\r\n"
    "Create name=uninst.exe\r\n"
    "Can uninstall=1\r\n";

inline const char* kGoodCatalogue =
    "[Main]\r\n0=Tiny Setup\r\n1026=Language\r\n1023=Folder\r\n1004=Browse\r\n1024=Group\r\n"
    "1025=Options\r\n1016=Press Install\r\n1007=Installing\r\n1001=Install\r\n1027=Exit\r\n2=Cancel\r\n"
    "complete=Done.\r\n[Options]\r\ndesktop=Desktop\r\nstartup=Startup\r\nexec=Start\r\nreadme=Readme\r\n"
    "[Browse]\r\n0=Choose\r\n1=OK\r\n2=Cancel\r\n";

class ProductTest : public ToolTest {
 protected:
  void WriteGoodProduct(const std::string& folder = "product") {
    Write(folder + "/Orvel.ini", kGoodConfig);
    Write(folder + "/English.clg", kGoodCatalogue);
    Write(folder + "/logo.bmp", TinyBitmap());
    Write(folder + "/bin/app.exe", std::string(3000, 'a') + "app");
    Write(folder + "/uninst.exe", "uninstaller");
  }
  // Replaces the first occurrence of from in a file of the product.
  void Edit(const std::string& name, const std::string& from, const std::string& to) {
    std::string text = ReadFile(dir_ / name);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    Write(name, text);
  }
  ToolRun Run(const std::vector<std::string>& args, const std::string& prefix = "SOURCE_DATE_EPOCH=1700000000") {
    return RunTool(args, dir_, prefix);
  }
};
