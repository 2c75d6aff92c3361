// The identifier-list helpers: sizes, joining and copying byte for byte, and
// malformed lists refused without reading past their block.
#include "ui/idlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sim/shell.h"

namespace orvel::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

// A block of the simulated allocator holding exactly these bytes, so that a
// read past them is outside the block (and caught by AddressSanitizer).
class Blocks {
 public:
  // Tests the identifier-list helpers on byte lists made of elements, each led by a two-byte
  // count, low byte first. The count covers itself and its data, and the list ends with a zero
  // count. Blocks copies each list into an allocator block of exactly its size, so the helpers
  // learn the size through IdListBlock. Lists the helpers return are read back and freed with
  // Take. Every malformed list must come back as nullopt or nullptr.
  Blocks() : shell_(sim::ShellDescription{}) { shell_.GetAllocator(&allocator_); }
  // Frees only the blocks Make created, so a block also passed to Take would be freed twice.
  ~Blocks() {
    for (platform::IdList list : owned_) allocator_->Free(list);
  }
  // The returned view spans the whole block, which may hold bytes after the list's terminator.
  IdListBytes Make(const Bytes& bytes) {
    auto* block = static_cast<platform::IdList>(allocator_->Alloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    owned_.push_back(block);
    return IdListBlock(*allocator_, block);
  }
  // Copies the bytes out through the block view before freeing, so the comparison never reads
  // freed memory.
  Bytes Take(platform::IdList list) {
    const IdListBytes block = IdListBlock(*allocator_, list);
    Bytes bytes(block.begin(), block.end());
    allocator_->Free(list);
    return bytes;
  }
  platform::ShellAllocator& allocator() { return *allocator_; }
  sim::SimShell& shell() { return shell_; }

 private:
  sim::SimShell shell_;
  platform::ShellRef<platform::ShellAllocator> allocator_;
  std::vector<platform::IdList> owned_;
};

// kOne is count 5 (2 count bytes plus abc) then the terminator; kTwo has elements of 4 and 3 bytes
// at offsets 0 and 4, with the terminator at 7.
const Bytes kOne = {5, 0, 'a', 'b', 'c', 0, 0};
const Bytes kTwo = {4, 0, 'x', 'y', 3, 0, 'z', 0, 0};
const Bytes kEmpty = {0, 0};

struct SizeCase {
  const char* name;
  Bytes bytes;
  std::optional<std::size_t> size;
};

TEST(IdListSize, CountsEveryElementAndTheTerminatorAndRefusesMalformedLists) {
  // Sizes include the terminator: kTwo gives 4 + 3 + 2 = 9. A list is refused when a count is
  // below 2, when a count runs past the block (3 + 200 in a 7-byte block), or when fewer than two
  // bytes remain for the next count.
  const SizeCase cases[] = {
      {"empty list", kEmpty, 2},
      {"one element", kOne, 7},
      {"two elements", kTwo, 9},
      {"block larger than the list", {3, 0, 'a', 0, 0, 9, 9}, 5},
      {"no terminator", {3, 0, 'a'}, std::nullopt},
      {"terminator cut in half", {3, 0, 'a', 0}, std::nullopt},
      {"count runs past the block", {9, 0, 'a', 0, 0}, std::nullopt},
      {"second count runs past", {3, 0, 'a', 200, 0, 0, 0}, std::nullopt},
      {"count of one", {1, 0, 0, 0}, std::nullopt},
      {"block of one byte", {0}, std::nullopt},
  };
  Blocks blocks;
  for (const SizeCase& c : cases) EXPECT_EQ(IdListSize(blocks.Make(c.bytes)), c.size) << c.name;
  // An absent list has size 0, unlike a one-byte block, which is refused.
  EXPECT_EQ(IdListSize({}), std::optional<std::size_t>(0)) << "absent list";
}

TEST(IdListSize, AListWhoseBlockSizeIsUnknownIsRefused) {
  Blocks blocks;
  const Bytes foreign = kOne;  // not a block of the allocator
  // Memory the allocator did not hand out gets an empty view, which the size check then refuses.
  EXPECT_EQ(IdListBlock(blocks.allocator(), foreign.data()).size(), 0u);
  EXPECT_EQ(IdListSize(IdListBlock(blocks.allocator(), foreign.data())), std::nullopt);
}

TEST(IdListNext, StepsByTheCountOnlyWhenTheNextCountFits) {
  Blocks blocks;
  const IdListBytes two = blocks.Make(kTwo);
  // Each step adds the current count: 0 + 4 = 4, then 4 + 3 = 7, where the terminator sits.
  EXPECT_EQ(IdListNext(two), two.data() + 4);
  EXPECT_EQ(IdListNext(two.subspan(4)), two.data() + 7);
  EXPECT_EQ(IdListNext(two.subspan(7)), nullptr) << "the terminator has no next";
  EXPECT_EQ(IdListNext(blocks.Make({4, 0, 'x', 'y', 0})), nullptr) << "next count cut";
  EXPECT_EQ(IdListNext(blocks.Make({1, 0, 0, 0})), nullptr) << "count shorter than itself";
}

TEST(IdListAlloc, GivesZeroedBlocksOrNull) {
  Blocks blocks;
  platform::IdList list = IdListAlloc(&blocks.allocator(), 6);
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(blocks.Take(list), ElementsAreArray(Bytes(6, 0)));
  EXPECT_EQ(IdListAlloc(nullptr, 6), nullptr);
  // Makes every later allocation fail, so IdListAlloc must return null.
  blocks.shell().description().failAllocationFrom = 1;
  EXPECT_EQ(IdListAlloc(&blocks.allocator(), 6), nullptr);
}

struct ConcatCase {
  const char* name;
  std::optional<Bytes> first;  // nothing: absent
  std::optional<Bytes> second;
  std::optional<Bytes> joined;  // nothing: refused
};

TEST(IdListConcat, JoinsTheFirstWithoutItsTerminatorAndAllOfTheSecond) {
  // Bytes after the first list's terminator are ignored, so {3, 0, q, 0, 0, 7, 7} contributes only
  // its 3-byte element before kOne. An absent or empty first list yields a copy of the second.
  const ConcatCase cases[] = {
      {"two lists", kOne, kTwo, Bytes{5, 0, 'a', 'b', 'c', 4, 0, 'x', 'y', 3, 0, 'z', 0, 0}},
      {"absent first", std::nullopt, kOne, kOne},
      {"empty first", kEmpty, kOne, kOne},
      {"empty second", kOne, kEmpty, kOne},
      {"first block longer than its list", Bytes{3, 0, 'q', 0, 0, 7, 7}, kOne,
       Bytes{3, 0, 'q', 5, 0, 'a', 'b', 'c', 0, 0}},
      {"absent second", kOne, std::nullopt, std::nullopt},
      {"malformed first", Bytes{9, 0, 'a', 0, 0}, kOne, std::nullopt},
      {"malformed second", kOne, Bytes{3, 0, 'a'}, std::nullopt},
  };
  for (const ConcatCase& c : cases) {
    Blocks blocks;
    const IdListBytes first = c.first ? blocks.Make(*c.first) : IdListBytes{};
    const IdListBytes second = c.second ? blocks.Make(*c.second) : IdListBytes{};
    platform::IdList joined = IdListConcat(blocks.allocator(), first, second);
    if (!c.joined) {
      EXPECT_EQ(joined, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(joined, nullptr) << c.name;
    EXPECT_THAT(blocks.Take(joined), ElementsAreArray(*c.joined)) << c.name;
  }
}

TEST(IdListConcat, FailsWhenTheAllocationFails) {
  Blocks blocks;
  const IdListBytes one = blocks.Make(kOne);
  blocks.shell().description().failAllocationFrom = 1;
  EXPECT_EQ(IdListConcat(blocks.allocator(), one, one), nullptr);
}

struct CopyCase {
  const char* name;
  Bytes list;
  std::optional<Bytes> copy;
};

TEST(IdListCopyFirst, CopiesTheFirstElementAsAOneElementList) {
  // The copy is the first element plus a terminator: kTwo gives {4, 0, x, y, 0, 0}. An empty list
  // has no first element and is refused.
  const CopyCase cases[] = {
      {"one element", kOne, kOne},
      {"first of two", kTwo, Bytes{4, 0, 'x', 'y', 0, 0}},
      {"empty list: no first element", kEmpty, std::nullopt},
      {"count past the block", {9, 0, 'a', 0, 0}, std::nullopt},
      {"no room for the terminator", {3, 0, 'a'}, std::nullopt},
      {"count of one", {1, 0, 0, 0}, std::nullopt},
  };
  for (const CopyCase& c : cases) {
    Blocks blocks;
    platform::IdList copy = IdListCopyFirst(blocks.allocator(), blocks.Make(c.list));
    if (!c.copy) {
      EXPECT_EQ(copy, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(copy, nullptr) << c.name;
    EXPECT_THAT(blocks.Take(copy), ElementsAreArray(*c.copy)) << c.name;
  }
  Blocks blocks;
  EXPECT_EQ(IdListCopyFirst(blocks.allocator(), {}), nullptr) << "absent list";
}

}  // namespace
}  // namespace orvel::ui
