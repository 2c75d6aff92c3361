// orvel compress / orvel decompress: raw codec streams of whole files.
//
//   orvel compress   --method lz|bs IN OUT
//   orvel decompress --method lz|bs IN OUT
//
// "-" stands for standard input or output. Exit status 0 on success, 1 when
// the input stream is damaged, 2 for usage and file errors; failures print
// one line on standard error naming the file. A failed run removes its
// partial output when that is a regular file. Both directions stream: memory
// stays that of the codec and two 64 KiB blocks, whatever the file size.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "codec/blocksort.h"
#include "codec/lz.h"
#include "tools/orvel/command.h"

namespace {

// Both directions move data in blocks of this size: few calls into the C
// library per megabyte, and still small next to the codecs' own storage.
constexpr std::size_t kBlock = 64 * 1024;

// A C stream as a codec source, read in large blocks into a buffer of its
// own, whose bytes the decoders take straight through buffered() and skip().
class StdioSource final : public TByteSource {
 public:
  explicit StdioSource(std::FILE* file) : file_(file), buffer_(new std::uint8_t[kBlock]) {}
  std::size_t read(std::uint8_t* to, std::size_t count) override {
    if (failed_) return 0;
    std::size_t got = 0;
    while (got < count) {
      if (pos_ == end_) {
        // What the buffer could not hold goes straight to the caller.
        if (count - got >= kBlock) {
          const std::size_t n = std::fread(to + got, 1, count - got, file_);
          got += n;
          if (n == 0) break;
          continue;
        }
        if (!refill()) break;
      }
      const std::size_t n = std::min(count - got, end_ - pos_);
      std::memcpy(to + got, buffer_.get() + pos_, n);
      pos_ += n;
      got += n;
    }
    if (got < count) noteShort();
    lastGot_ = false;
    return got;
  }
  int get() override {
    if (failed_) return -1;
    if (pos_ == end_ && !refill()) {
      noteShort();
      lastGot_ = false;
      return -1;
    }
    lastGot_ = true;
    return buffer_[pos_++];
  }
  void unget() override {
    // Only ever the byte get() just delivered, which is still in the buffer.
    if (lastGot_) --pos_;
    lastGot_ = false;
    eof_ = failed_ = false;
  }
  bool eof() const override { return eof_; }
  bool failed() const override { return failed_; }
  bool bad() const override { return bad_; }
  void clear() override { eof_ = failed_ = bad_ = false; }
  std::span<const std::uint8_t> buffered() const override {
    if (failed_) return {};
    return {buffer_.get() + pos_, end_ - pos_};
  }
  void skip(std::size_t count) override {
    pos_ += std::min(count, end_ - pos_);
    lastGot_ = false;
  }

 private:
  bool refill() {
    pos_ = 0;
    end_ = std::fread(buffer_.get(), 1, kBlock, file_);
    return end_ > 0;
  }
  void noteShort() {
    failed_ = true;
    eof_ = std::feof(file_) != 0;
    bad_ = std::ferror(file_) != 0;
  }
  std::FILE* file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool lastGot_ = false;
  bool eof_ = false;
  bool failed_ = false;
  bool bad_ = false;
};

// A C stream as a codec sink. The LZ encoder writes one small group at a
// time; those gather in a buffer of the sink's own, while the decoders' large
// blocks go straight through. A write that fails shows in failed() once the
// buffer goes out.
class StdioSink final : public TByteSink {
 public:
  static constexpr std::size_t kDirect = 8 * 1024;

  explicit StdioSink(std::FILE* file) : file_(file), buffer_(new std::uint8_t[kBlock]) {}
  void write(const std::uint8_t* data, std::size_t count) override {
    if (held_ + count > kBlock || count >= kDirect) emptyBuffer();
    if (count >= kDirect) {
      if (std::fwrite(data, 1, count, file_) != count) failed_ = true;
      return;
    }
    std::memcpy(buffer_.get() + held_, data, count);
    held_ += count;
  }
  void flush() override {
    emptyBuffer();
    if (std::fflush(file_) != 0) failed_ = true;
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }

 private:
  void emptyBuffer() {
    if (held_ > 0 && std::fwrite(buffer_.get(), 1, held_, file_) != held_) failed_ = true;
    held_ = 0;
  }
  std::FILE* file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t held_ = 0;
  bool failed_ = false;
};

struct CodecOptions {
  std::string method = "bs";
  std::string input;
  std::string output;
  int threads = 2;  // block-sorting compression and decoding
};

// The verb's files; the fatal-error presenter needs them too.
struct Job {
  const char* verb = "";
  std::string input;
  std::string output;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  // Only a regular file is ours to remove: an output such as /dev/null, a
  // pipe or a terminal must outlive a failed run.
  bool removable = false;
};
Job job;

std::string displayName(const std::string& path, const char* standard) {
  return path == "-" ? std::string(standard) : path;
}

void removePartialOutput() {
  if (job.out != nullptr && job.out != stdout) {
    std::fclose(job.out);
    job.out = nullptr;
    if (job.removable) std::remove(job.output.c_str());
  }
}

ExitStatus fail(ExitStatus status, const std::string& file, const std::string& what) {
  orvel::diagnose(job.verb, file, what, status);
  removePartialOutput();
  return status;
}

bool openFiles(const CodecOptions& options, ExitStatus& status) {
  job.input = options.input;
  job.output = options.output;
  job.in = options.input == "-" ? stdin : std::fopen(options.input.c_str(), "rb");
  if (job.in == nullptr) {
    status = fail(kExitUsageOrIo, options.input, "cannot open for reading");
    return false;
  }
  job.out = options.output == "-" ? stdout : std::fopen(options.output.c_str(), "wb");
  if (job.out == nullptr) {
    status = fail(kExitUsageOrIo, options.output, "cannot open for writing");
    return false;
  }
  struct stat st {};
  job.removable = job.out != stdout && ::fstat(::fileno(job.out), &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

ExitStatus closeFiles() {
  if (job.in != stdin) std::fclose(job.in);
  int closed = job.out == stdout ? std::fflush(job.out) : std::fclose(job.out);
  job.out = nullptr;
  if (closed != 0) return fail(kExitUsageOrIo, displayName(job.output, "<stdout>"), "cannot write");
  return kExitOk;
}

ExitStatus runCompress(const CodecOptions& options) {
  ExitStatus status = kExitOk;
  if (!openFiles(options, status)) return status;
  StdioSource source(job.in);
  StdioSink sink(job.out);
  if (options.method == "lz") {
    lzCompress(source, sink, noProgress);
  } else {
    // both faults are looked at below
    (void)blockSortCompress(source, sink, noProgress,
                            options.threads == 1 ? CompressThreads::one : CompressThreads::two);
  }
  if (std::ferror(job.in) != 0) return fail(kExitUsageOrIo, displayName(job.input, "<stdin>"), "read error");
  sink.flush();
  if (sink.failed()) return fail(kExitUsageOrIo, displayName(job.output, "<stdout>"), "cannot write");
  return closeFiles();
}

// Both decoders stream: they hold their window and hand the output on in
// blocks, whatever the size of the data.
ExitStatus runDecompress(const CodecOptions& options) {
  ExitStatus status = kExitOk;
  if (!openFiles(options, status)) return status;
  StdioSource source(job.in);
  StdioSink sink(job.out);
  const DecodeResult result = options.method == "lz" ? lzUncompressTo(source, sink, noProgress)
                                                     : blockSortUncompressTo(source, sink, noProgress,
                                                                             options.threads == 1
                                                                                 ? DecodeThreads::one
                                                                                 : DecodeThreads::two);
  if (std::ferror(job.in) != 0) return fail(kExitUsageOrIo, displayName(job.input, "<stdin>"), "read error");
  if (!sink.failed() && !result.ok()) {
    return fail(kExitDamaged, displayName(job.input, "<stdin>"),
                std::string("damaged stream (") + result.what() + ")");
  }
  sink.flush();
  if (sink.failed()) return fail(kExitUsageOrIo, displayName(job.output, "<stdout>"), "cannot write");
  return closeFiles();
}

void addCodecVerb(CLI::App& app, const char* verb, const char* description,
                  ExitStatus (*run)(const CodecOptions&)) {
  auto options = std::make_shared<CodecOptions>();
  CLI::App* command = app.add_subcommand(verb, description);
  command->add_option("--method", options->method, "codec: lz (fast) or bs (block-sorting)")
      ->check(CLI::IsMember({"lz", "bs"}))
      ->default_val("bs");
  command->add_option("--threads", options->threads,
                      run == runDecompress ? "bs: decode on 1 or 2 threads" : "bs: sort on 1 or 2 threads")
      ->check(CLI::Range(1, 2))
      ->default_val(2);
  command->add_option("IN", options->input, "input file, - for standard input")->required();
  command->add_option("OUT", options->output, "output file, - for standard output")->required();
  command->callback([options, verb, run] {
    job.verb = verb;
    commandExitStatus() = run(*options);
  });
}

const OrvelCommand registerCodecVerbs([](CLI::App& app) {
  addCodecVerb(app, "compress", "Compress a whole file into one raw codec stream", runCompress);
  addCodecVerb(app, "decompress", "Decompress one raw codec stream into a file", runDecompress);
});

}  // namespace
