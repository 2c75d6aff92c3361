// The block-sorting codec: the strong compression method of the archive.
//
// A stream starts with "ResJ" and holds blocks of up to 900,000 bytes, each
// run-length pre-coded, sorted by rotations and sent as move-to-front values
// through an adaptive arithmetic coder. The stream carries no length and no
// checksum; the archive keeps both in its directory.
//
// Every call works on its own context, so several calls may run at once on
// different threads. Damaged input never makes the decoder read or write
// outside its buffers, and no damaged or failing stream ends the process:
// the decoder returns the fault ("Compressed stream EOF", "Block overrun
// during decompression", "Unblock error", ...) and the compressor a failed
// write ("EOF!") or a source that went bad ("streamBad!") to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/stream.h"

// Reads source to its end and writes one stream to destination. The same
// input always gives the same bytes. Returns null, or the fault's text when a
// write failed (the stream is then incomplete) or the source went bad (a read
// error, not its end). On return the error states of both streams are cleared.
[[nodiscard]] const char* blockSortCompress(TByteSource& source, TByteSink& destination,
                                            ProgressCallback progress,
                                            CompressThreads threads = CompressThreads::one);

// Decodes one stream into dest[0, capacity). Never writes outside it.
// A stream that would decode to more than capacity bytes keeps the first
// capacity bytes and sets overflow. truncated is set for a stream that ends
// before its end mark, one whose header is not a block-sorting header, and
// one whose block is damaged in a way the decoder can see (an origin row
// outside its block, a run of four without its length byte). A block longer
// than its header allows, or a last block without its terminator, stops with
// only the fault's text. Every such result carries the text in `fault`. The
// progress callback runs once before each block. On return the source's
// error state is cleared.
DecodeResult blockSortUncompress(TByteSource& source, std::uint8_t* dest, std::size_t capacity,
                                 ProgressCallback progress,
                                 DecodeThreads threads = DecodeThreads::two);

// Decodes one stream into a sink, block by block, for callers that do not know
// the decoded size; working storage stays that of one block (two columns with
// two threads). overflow is never
// set; a failed sink stops decoding with the fault "EOF!".
DecodeResult blockSortUncompressTo(TByteSource& source, TByteSink& destination,
                                   ProgressCallback progress,
                                   DecodeThreads threads = DecodeThreads::two);
