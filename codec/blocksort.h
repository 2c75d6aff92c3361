// The block-sorting codec: the strong compression method of the archive.
//
// A stream starts with "ResJ" and holds blocks of up to 900,000 bytes, each
// run-length pre-coded, sorted by rotations and sent as move-to-front values
// through an adaptive arithmetic coder. The stream carries no length and no
// checksum; the archive keeps both in its directory.
//
// Every call works on its own context, so several calls may run at once on
// different threads. Damaged input never makes the decoder read or write
// outside its buffers; the faults the format treats as fatal ("Compressed
// stream EOF", "Block overrun during decompression", "Unblock error") end the
// process through runtimeError with the unit "compress".
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/stream.h"

// Reads source to its end and writes one stream to destination. The same
// input always gives the same bytes. On return the error states of both
// streams are cleared.
void blockSortCompress(TByteSource& source, TByteSink& destination, ProgressCallback progress);

// Decodes one stream into dest[0, capacity). Never writes outside it.
// A stream that would decode to more than capacity bytes keeps the first
// capacity bytes and sets overflow. truncated is set for a stream that ends
// before its end mark, one whose header is not a block-sorting header, and
// one that is damaged in a way the decoder can see without a fatal fault (an
// origin row outside its block, a run of four without its length byte). The progress
// callback runs once before each block. On return the source's error state is
// cleared.
DecodeResult blockSortUncompress(TByteSource& source, std::uint8_t* dest, std::size_t capacity,
                                 ProgressCallback progress);

// Decodes one stream into a sink, block by block, for callers that do not know
// the decoded size; working storage stays that of one block. overflow is never
// set; a failed sink stops decoding (check destination.failed()).
DecodeResult blockSortUncompressTo(TByteSource& source, TByteSink& destination,
                                   ProgressCallback progress);
