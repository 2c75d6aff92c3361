// TResDirectory against a plain model: a std::map of the names with a map
// iterator as the walk's place, which is how the archive kept its directory
// before. Random runs of additions, replacements, removals and walk steps
// must give the same records in the same order; records keep their
// addresses; loading in any order sorts and keeps a name's last record.
#include "archive/resfile_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The model: name -> the record the directory handed out for it.
using Model = std::map<std::string, TResEntry*, std::less<>>;

// Names that differ in case, in bytes above 0x7F (which std::string orders
// as unsigned bytes, after every ASCII byte), by a prefix, and by a byte 1.
const std::vector<std::string> kNames = {
    "A",  "a",  "B",  "b",   "ab",  "aB",   "Ab",   "a\x01", "a b",     "\x7F",
    "\x80", "\xC8\xED", "\xFF", "a\xFF", "a\x80", "setup.ini", "Setup.ini", "z", "zz", "",
};

std::vector<std::string> walk(TResDirectory& directory) {
  std::vector<std::string> names;
  for (TResEntry* e = directory.First(); e != nullptr; e = directory.Next()) names.push_back(e->name);
  return names;
}

TEST(ResDirectory, NamesAreInTheOrderStdStringComparesThem) {
  TResDirectory directory;
  Model model;
  for (const std::string& name : kNames) model[name] = &directory.Enter(name);
  std::vector<std::string> expected;
  for (const auto& [name, entry] : model) expected.push_back(name);
  EXPECT_EQ(walk(directory), expected);
  EXPECT_EQ(directory.Count(), kNames.size());
  for (std::size_t k = 0; k < directory.Count(); ++k) EXPECT_EQ(directory.At(k).name, expected[k]);
  // Bytes above 0x7F come after every ASCII name, not before.
  EXPECT_EQ(expected.front(), "");
  EXPECT_EQ(expected.back(), "\xFF");
}

// Every step is done on the directory and on the model; the walk's next
// record, the lookups and the addresses must agree throughout.
TEST(ResDirectory, RandomChangesDuringWalksMatchTheModel) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TResDirectory directory;
    Model model;
    auto cursor = model.end();
    bool walking = false;
    for (int step = 0; step < 600; ++step) {
      const std::string& name = kNames[rng() % kNames.size()];
      switch (rng() % 6) {
        case 0:
        case 1: {  // add, or find the record already there
          const bool existed = model.count(name) != 0;
          TResEntry& entry = directory.Enter(name);
          EXPECT_EQ(entry.name, name);
          if (existed) {
            EXPECT_EQ(&entry, model[name]) << "a replaced record keeps its address";
          } else {
            model[name] = &entry;
          }
          break;
        }
        case 2: {  // remove
          auto it = model.find(name);
          EXPECT_EQ(directory.Remove(name), it != model.end());
          if (it != model.end()) {
            if (cursor == it) ++cursor;
            model.erase(it);
          }
          break;
        }
        case 3: {  // start a walk
          TResEntry* got = directory.First();
          cursor = model.begin();
          walking = true;
          if (cursor == model.end()) {
            EXPECT_EQ(got, nullptr);
          } else {
            EXPECT_EQ(got, cursor->second);
            ++cursor;
          }
          break;
        }
        default: {  // the walk's next record
          if (!walking) break;
          TResEntry* got = directory.Next();
          if (cursor == model.end()) {
            EXPECT_EQ(got, nullptr);
          } else {
            EXPECT_EQ(got, cursor->second) << "expected " << cursor->first;
            ++cursor;
          }
          break;
        }
      }
      ASSERT_EQ(directory.Count(), model.size());
      EXPECT_EQ(directory.Find(name), model.count(name) ? model[name] : nullptr);
    }
    for (const auto& [name, entry] : model) EXPECT_EQ(directory.Find(name), entry);
  }
}

// The walk's place is the record Next hands out: what is added in front of
// that record is not met, what is added behind it is; removing it moves the
// place on to the record behind.
TEST(ResDirectory, AWalkKeepsItsPlaceThroughChanges) {
  TResDirectory directory;
  for (const char* name : {"b", "d", "f", "h"}) directory.Enter(name);
  std::vector<std::string> seen;
  for (TResEntry* e = directory.First(); e != nullptr; e = directory.Next()) {
    seen.push_back(e->name);
    if (e->name == "b") {
      directory.Enter("a");  // in front of what was handed out: not met
      directory.Enter("c");  // in front of the place (d): not met
      directory.Enter("e");  // behind the place: met
      directory.Enter("d");  // already there: met once
    } else if (e->name == "d") {
      directory.Remove("d");  // the record just handed out
      directory.Remove("c");  // one never met
      directory.Remove("e");  // the place itself: it moves on to f
    } else if (e->name == "f") {
      directory.Enter("g");  // in front of the place (h): not met
      directory.Enter("i");  // behind it: met
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "d", "f", "h", "i"}));
  EXPECT_EQ(walk(directory), (std::vector<std::string>{"a", "b", "f", "g", "h", "i"}));
  EXPECT_EQ(directory.Next(), nullptr);
  directory.Enter("j");  // a finished walk stays finished
  EXPECT_EQ(directory.Next(), nullptr);
}

// Loading: records come in file order, sorted once by Order; of several
// records of a name the last one counts. The walk then stands at the end.
TEST(ResDirectory, OrderSortsAndKeepsTheLastRecordOfAName) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TResDirectory directory;
    std::map<std::string, std::uint32_t> model;  // name -> the last record's offset
    const std::size_t records = rng() % 70;
    for (std::uint32_t k = 0; k < records; ++k) {
      const std::string& name = kNames[rng() % kNames.size()];
      TResEntry& entry = directory.Append();
      entry.name = name;
      entry.offset = k;
      model[name] = k;
    }
    directory.Order();
    EXPECT_EQ(directory.Next(), nullptr);
    ASSERT_EQ(directory.Count(), model.size());
    std::size_t k = 0;
    for (const auto& [name, offset] : model) {
      EXPECT_EQ(directory.At(k).name, name);
      EXPECT_EQ(directory.At(k).offset, offset) << name;
      ++k;
      ASSERT_NE(directory.Find(name), nullptr) << name;
      EXPECT_EQ(directory.Find(name)->offset, offset);
    }
  }
}

// Many records listed in reverse: the merge sort's passes over lengths that
// are not powers of two.
TEST(ResDirectory, AReversedListingSortsIntoNameOrder) {
  TResDirectory directory;
  const int n = 50000;
  for (int k = n - 1; k >= 0; --k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d", k);
    directory.Append().name = name;
  }
  directory.Order();
  ASSERT_EQ(directory.Count(), static_cast<std::size_t>(n));
  for (int k = 0; k < n; k += 997) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d", k);
    EXPECT_EQ(directory.At(static_cast<std::size_t>(k)).name, name);
  }
  EXPECT_EQ(directory.Find("f049999"), &directory.At(n - 1));
  EXPECT_EQ(directory.Find("f05"), nullptr);
}

}  // namespace
