/*
 * Handles item lists laid out as elements that each begin with a two-byte little-endian count,
 * which includes those two bytes; a count of 0 ends the list. Every reader is bounded by a span,
 * which IdListBlock takes from the allocator's block size. IdListConcat and IdListCopyFirst build
 * new zero-filled blocks from the allocator.
 */
#include "ui/idlist.h"

#include <cstring>

namespace orvel::ui {
namespace {

constexpr std::size_t kCountBytes = 2;

std::size_t CountAt(const std::uint8_t* p) {
  return static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8;
}

}  // namespace

IdListBytes IdListBlock(platform::ShellAllocator& allocator, platform::ConstIdList list) {
  if (!list) return {};
  return IdListBytes(list, allocator.SizeOf(list).value_or(0));
}

platform::ConstIdList IdListNext(IdListBytes bytes) {
  if (bytes.size() < kCountBytes) return nullptr;
  const std::size_t count = CountAt(bytes.data());
  // The count must be at least 2 and leave room for the next count. For example, with 10 bytes, a
  // count of 8 is accepted and a count of 9 gives null.
  if (count < kCountBytes || count > bytes.size() - kCountBytes) return nullptr;
  return bytes.data() + count;
}

std::optional<std::size_t> IdListSize(IdListBytes list) {
  // A null list measures 0, which IdListConcat treats as an empty parent.
  if (!list.data()) return 0;
  std::size_t position = 0;
  for (;;) {
    if (list.size() - position < kCountBytes) return std::nullopt;
    const std::size_t count = CountAt(list.data() + position);
    // The size includes the terminator. For example, one element of 6 bytes followed by 0 gives 8.
    if (count == 0) return position + kCountBytes;
    if (count < kCountBytes || count > list.size() - position) return std::nullopt;
    position += count;
  }
}

platform::IdList IdListAlloc(platform::ShellAllocator* allocator, std::size_t n) {
  if (!allocator || n == 0) return nullptr;
  auto* block = static_cast<platform::IdList>(allocator->Alloc(n));
  // Zero-filling means that unwritten trailing bytes read as a terminator.
  if (block) std::memset(block, 0, n);
  return block;
}

platform::IdList IdListConcat(platform::ShellAllocator& allocator, IdListBytes first,
                              IdListBytes second) {
  const std::optional<std::size_t> firstSize = IdListSize(first);
  const std::optional<std::size_t> secondSize = IdListSize(second);
  if (!firstSize || !secondSize || *secondSize == 0) return nullptr;
  // The first list's terminator is dropped. For example, with 8 bytes first and 10 bytes second,
  // the result has 6 + 10 = 16 bytes.
  const std::size_t firstElements = *firstSize == 0 ? 0 : *firstSize - kCountBytes;
  platform::IdList joined = IdListAlloc(&allocator, firstElements + *secondSize);
  if (!joined) return nullptr;
  if (firstElements) std::memcpy(joined, first.data(), firstElements);
  std::memcpy(joined + firstElements, second.data(), *secondSize);
  return joined;
}

platform::IdList IdListCopyFirst(platform::ShellAllocator& allocator, IdListBytes list) {
  if (!IdListNext(list)) return nullptr;
  const std::size_t count = CountAt(list.data());
  // The copy ends with a terminator of its own: whatever followed the first
  // element in the source stays behind, so the copy is always one element.
  platform::IdList copy = IdListAlloc(&allocator, count + kCountBytes);
  // Only the element is copied. The two zero bytes after it come from IdListAlloc's fill.
  if (copy) std::memcpy(copy, list.data(), count);
  return copy;
}

}  // namespace orvel::ui
