// Helpers for the shell's identifier lists, bounded by the block that holds
// a list.
//
// A list is a run of elements, each beginning with its 16-bit little-endian
// byte count (the count included), ended by an element of count 0 (the
// 2-byte terminator). Lists live in blocks of the shell's task allocator,
// whose size the allocator can tell; every helper walks a list only inside
// its block. A list whose counts run past the block, whose terminator is
// missing, or that has an element of count 1 (shorter than its own count) is
// malformed and refused: the helpers return nothing or null rather than read
// beyond the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/shell_namespace.h"

namespace orvel::ui {

// A list together with the bytes it may occupy. A null data() is an absent
// list; a list whose block size is unknown has size 0 and is malformed.
using IdListBytes = std::span<const std::uint8_t>;

// The block of a list from allocator (see above for unknown sizes).
IdListBytes IdListBlock(platform::ShellAllocator& allocator, platform::ConstIdList list);

// The element after the first element of bytes, or null when the first
// element is the terminator or malformed, or the next element's count does
// not fit in bytes.
platform::ConstIdList IdListNext(IdListBytes bytes);

// 0 for an absent list; otherwise 2 (the terminator) plus the sum of all
// element counts. Nothing for a malformed list.
std::optional<std::size_t> IdListSize(IdListBytes list);

// n zeroed bytes from allocator, or null when there is no allocator, n is 0
// or the allocation fails.
platform::IdList IdListAlloc(platform::ShellAllocator* allocator, std::size_t n);

// A new list: the elements of first (absent: none) followed by all of second,
// terminator included. Null when second is absent, either list is malformed
// or allocation fails.
platform::IdList IdListConcat(platform::ShellAllocator& allocator, IdListBytes first,
                              IdListBytes second);

// A new one-element list holding the first element of list and a
// terminator. Null when list is absent, malformed or begins with the
// terminator, or allocation fails.
platform::IdList IdListCopyFirst(platform::ShellAllocator& allocator, IdListBytes list);

}  // namespace orvel::ui
