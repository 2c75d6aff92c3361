// The LZ codec: the archive's fast dictionary coder.
//
// Stream layout. Items are announced by flag bits packed into 16-bit
// little-endian flag words (taken from bit 0 upward); an item's data bytes
// follow all of its flag bits, so an item whose bits straddle two words has
// its data behind the second word. The stream starts with a flag word.
//
//   literal                 1          | v
//   short match             0 0 h l    | d            len 2*h+l+2, offset d-256
//   long match              0 1        | b1 b2        len (b2&7)+2 (b2&7 != 0)
//   long match, extended    0 1        | b1 b2 b3     len b3+1 (b2&7 == 0, b3>=2)
//   no-op                   0 1        | b1 b2 01
//   end of stream           0 1        | 01 00 00
//
// For the long forms the offset is b1 + 256*(b2>>3) - 8192 (window 8192
// bytes); matches run from 2 to 256 bytes and may overlap what they produce.
//
// Every call works on its own context, so several calls may run at once on
// different threads; a call's working storage stays below 64 KiB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/stream.h"

// Packs the source from its current position to its end into one LZ stream.
// Returns the number of bytes written to the destination, or -1 as soon as a
// write leaves the destination failed (what was written stays there). The
// output is fully determined by the input bytes. An empty source packs to the
// end item alone (02 00 01 00 00). Calls progress once for every 8192 input
// bytes beyond the first 16,384.
std::int32_t lzCompress(TByteSource& source, TByteSink& destination, ProgressCallback progress);

// Unpacks one LZ stream, read from the source's current position up to and
// including its end item, into dest[0, capacity). Never writes outside that
// range and never copies from before dest[0]. A stream that would produce
// more than capacity bytes stops with `overflow`; one whose source ends before
// the end item, or whose match reaches before the start of the data, stops
// with `truncated`; either way `written` bytes are valid. Calls progress once
// for every 8192 bytes delivered while more than 16,384 are pending, as the
// windowed decoder always did.
DecodeResult lzUncompress(TByteSource& source, std::uint8_t* dest, std::size_t capacity,
                          ProgressCallback progress);

// Unpacks one LZ stream, read from the source's current position up to and
// including its end item, into a sink, for callers that do not know the
// decoded size. Works through a window of its own (48 KiB: the 8192 bytes a
// match may reach back into, the rest staging for the sink) and hands the
// sink large blocks. overflow is never set; a stream that ends early or whose
// match reaches before the start of the data stops with `truncated`, after
// the bytes decoded before the fault went to the sink. A failed sink stops
// decoding (check destination.failed()). `written` counts the bytes handed to
// the sink. Progress calls come as for lzUncompress.
DecodeResult lzUncompressTo(TByteSource& source, TByteSink& destination, ProgressCallback progress);
