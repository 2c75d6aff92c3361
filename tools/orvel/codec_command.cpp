// orvel compress / orvel decompress: raw codec streams of whole files.
//
//   orvel compress   --method lz|bs IN OUT
//   orvel decompress --method lz|bs IN OUT
//
// "-" stands for standard input or output. Exit status 0 on success, 1 when
// the input stream is damaged, 2 for usage and file errors; failures print
// one line on standard error naming the file. A failed run removes its
// partial output file.
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codec/blocksort.h"
#include "codec/lz.h"
#include "runtime/error.h"
#include "tools/orvel/command.h"

namespace {

// A C stream as a codec source; reads through the C library's buffer.
class StdioSource final : public TByteSource {
 public:
  explicit StdioSource(std::FILE* file) : file_(file) {}
  std::size_t read(std::uint8_t* buffer, std::size_t count) override {
    if (failed_) return 0;
    std::size_t n = std::fread(buffer, 1, count, file_);
    if (n < count) noteShort();
    return n;
  }
  int get() override {
    if (failed_) return -1;
    int c = std::getc(file_);
    last_ = c;
    if (c == EOF) noteShort();
    return c == EOF ? -1 : c;
  }
  void unget() override {
    // Only ever the byte get() just delivered.
    if (last_ >= 0) std::ungetc(last_, file_);
    last_ = -1;
    eof_ = failed_ = false;
  }
  bool eof() const override { return eof_; }
  bool failed() const override { return failed_; }
  bool bad() const override { return bad_; }
  void clear() override { eof_ = failed_ = bad_ = false; }

 private:
  void noteShort() {
    failed_ = true;
    eof_ = std::feof(file_) != 0;
    bad_ = std::ferror(file_) != 0;
  }
  std::FILE* file_;
  int last_ = -1;
  bool eof_ = false;
  bool failed_ = false;
  bool bad_ = false;
};

class StdioSink final : public TByteSink {
 public:
  explicit StdioSink(std::FILE* file) : file_(file) {}
  void write(const std::uint8_t* buffer, std::size_t count) override {
    if (std::fwrite(buffer, 1, count, file_) != count) failed_ = true;
  }
  void flush() override {
    if (std::fflush(file_) != 0) failed_ = true;
  }
  bool failed() const override { return failed_; }
  void clear() override { failed_ = false; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

struct CodecOptions {
  std::string method = "bs";
  std::string input;
  std::string output;
};

// The verb's files; the fatal-error presenter needs them too.
struct Job {
  const char* verb = "";
  std::string input;
  std::string output;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};
Job job;

std::string displayName(const std::string& path, const char* standard) {
  return path == "-" ? std::string(standard) : path;
}

void removePartialOutput() {
  if (job.out != nullptr && job.out != stdout) {
    std::fclose(job.out);
    job.out = nullptr;
    std::remove(job.output.c_str());
  }
}

int fail(int status, const std::string& file, const char* what) {
  std::fprintf(stderr, "orvel %s: %s: %s\n", job.verb, file.c_str(), what);
  removePartialOutput();
  return status;
}

// A fatal codec fault ends the process with status 1 (damaged input); say so
// on one line instead of the report's several.
void presentCodecFault(const char*, const char* text) {
  const char* message = std::strchr(text, '\n');
  message = message != nullptr ? message + 1 : text;
  std::size_t length = std::strcspn(message, "\n");
  std::fprintf(stderr, "orvel %s: %s: damaged stream (%.*s)\n", job.verb,
               displayName(job.input, "<stdin>").c_str(), static_cast<int>(length), message);
  std::fflush(stderr);
  removePartialOutput();
}

bool openFiles(const CodecOptions& options, int& status) {
  job.input = options.input;
  job.output = options.output;
  job.in = options.input == "-" ? stdin : std::fopen(options.input.c_str(), "rb");
  if (job.in == nullptr) {
    status = fail(kExitUsage, options.input, "cannot open for reading");
    return false;
  }
  job.out = options.output == "-" ? stdout : std::fopen(options.output.c_str(), "wb");
  if (job.out == nullptr) {
    status = fail(kExitUsage, options.output, "cannot open for writing");
    return false;
  }
  return true;
}

int closeFiles() {
  if (job.in != stdin) std::fclose(job.in);
  int closed = job.out == stdout ? std::fflush(job.out) : std::fclose(job.out);
  job.out = nullptr;
  if (closed != 0) return fail(kExitUsage, displayName(job.output, "<stdout>"), "cannot write");
  return kExitOk;
}

int runCompress(const CodecOptions& options) {
  int status = kExitOk;
  if (!openFiles(options, status)) return status;
  StdioSource source(job.in);
  StdioSink sink(job.out);
  if (options.method == "lz") {
    lzCompress(source, sink, noProgress);
  } else {
    blockSortCompress(source, sink, noProgress);
  }
  if (std::ferror(job.in) != 0) return fail(kExitUsage, displayName(job.input, "<stdin>"), "read error");
  sink.flush();
  if (sink.failed()) return fail(kExitUsage, displayName(job.output, "<stdout>"), "cannot write");
  return closeFiles();
}

// LZ streams carry no length: decode into a buffer that grows until the
// stream fits. An LZ item never stands for more than about 80 times its own size.
int decompressLz(StdioSink& sink) {
  std::vector<std::uint8_t> input;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, job.in)) > 0;) {
    input.insert(input.end(), chunk, chunk + n);
  }
  if (std::ferror(job.in) != 0) return fail(kExitUsage, displayName(job.input, "<stdin>"), "read error");
  const std::size_t limit = input.size() * 160 + (1U << 20);
  std::size_t capacity = input.size() * 4 + 65536;
  // Left uninitialised: only the pages the decoder writes become resident.
  std::unique_ptr<std::uint8_t[]> output;
  DecodeResult result;
  while (true) {
    output.reset();
    output.reset(new std::uint8_t[capacity]);
    TMemorySource source(input.data(), input.size());
    result = lzUncompress(source, output.get(), capacity, noProgress);
    if (!result.overflow || capacity >= limit) break;
    capacity = std::min(limit, capacity * 2);
  }
  if (!result.ok()) return fail(kExitDamaged, displayName(job.input, "<stdin>"), "damaged stream");
  sink.write(output.get(), result.written);
  return kExitOk;
}

int runDecompress(const CodecOptions& options) {
  int status = kExitOk;
  if (!openFiles(options, status)) return status;
  setRuntimeErrorPresenter(presentCodecFault);
  StdioSink sink(job.out);
  if (options.method == "lz") {
    status = decompressLz(sink);
    if (status != kExitOk) return status;
  } else {
    StdioSource source(job.in);
    DecodeResult result = blockSortUncompressTo(source, sink, noProgress);
    if (std::ferror(job.in) != 0) return fail(kExitUsage, displayName(job.input, "<stdin>"), "read error");
    if (!sink.failed() && !result.ok()) {
      return fail(kExitDamaged, displayName(job.input, "<stdin>"), "damaged stream");
    }
  }
  sink.flush();
  if (sink.failed()) return fail(kExitUsage, displayName(job.output, "<stdout>"), "cannot write");
  return closeFiles();
}

void addCodecVerb(CLI::App& app, const char* verb, const char* description,
                  int (*run)(const CodecOptions&)) {
  auto options = std::make_shared<CodecOptions>();
  CLI::App* command = app.add_subcommand(verb, description);
  command->add_option("--method", options->method, "codec: lz (fast) or bs (block-sorting)")
      ->check(CLI::IsMember({"lz", "bs"}))
      ->default_val("bs");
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
