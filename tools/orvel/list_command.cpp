// orvel list [--tsv] ARCHIVE
//
// The table shows per entry its size, packed size, ratio, CRC, method, flags,
// time (UTC) and name, in name order; its last line the totals, where stored
// bytes that several entries share count once (a built setup stores equal
// files once). --tsv prints one line per entry: name, offset, packed size,
// size, CRC (8 lower-case hex digits), time (Unix seconds) and flags (0x and
// lower-case hex), separated by tabs; a backslash, tab, line feed or carriage
// return in a name is written as \\, \t, \n or \r so that every entry stays
// on its line.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

#include "tools/orvel/archive_common.h"
#include "tools/orvel/command.h"

namespace {

struct ListOptions {
  std::string archive;
  bool tsv = false;
};

std::string escapedName(const std::string& name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string timeText(std::uint32_t time) {
  if (time == 0xFFFFFFFFu) return "-";
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "-";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string ratioText(std::uint64_t packed, std::uint64_t size) {
  if (size == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(packed) / static_cast<double>(size));
  return text;
}

void printTable(TResFile& archive) {
  std::printf("%10s %10s %7s %-8s %-6s %-10s %-19s  %s\n", "Size", "Packed", "Ratio", "CRC",
              "Method", "Flags", "Time (UTC)", "Name");
  std::uint64_t size = 0;
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%" PRIx32, e->flags);
    std::printf("%10" PRIu32 " %10" PRIu32 " %7s %08" PRIx32 " %-6s %-10s %-19s  %s\n", e->size,
                e->packedSize, ratioText(e->packedSize, e->size).c_str(), e->crc,
                orvel::methodName(e->flags), flags, timeText(e->time).c_str(),
                escapedName(e->name).c_str());
    size += e->size;
  }
  // Stored bytes that several entries name count once.
  const orvel::StoredBytes stored = orvel::storedBytes(archive);
  std::printf("%10" PRIu64 " %10" PRIu64 " %7s  %d %s%s\n", size, stored.packed,
              ratioText(stored.packed, size).c_str(), archive.Count(),
              archive.Count() == 1 ? "entry" : "entries", orvel::sharingText(stored.shared).c_str());
}

void printTsv(TResFile& archive) {
  for (TResEntry* e = archive.FirstEntry(); e != nullptr; e = archive.NextEntry()) {
    std::printf("%s\t%" PRIu32 "\t%" PRIu32 "\t%" PRIu32 "\t%08" PRIx32 "\t%" PRIu32 "\t0x%" PRIx32 "\n",
                escapedName(e->name).c_str(), e->offset, e->packedSize, e->size, e->crc, e->time,
                e->flags);
  }
}

ExitStatus runList(const ListOptions& o) {
  ExitStatus status = kExitOk;
  auto archive = orvel::openArchive("list", o.archive, orvel::Access::kRead, status);
  if (!archive) return status;
  if (o.tsv) {
    printTsv(*archive);
  } else {
    printTable(*archive);
  }
  std::fflush(stdout);
  return kExitOk;
}

void setupList(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* cmd = app.add_subcommand("list", "List the entries of an archive in name order");
  cmd->add_option("ARCHIVE", options->archive, "Archive file (or a file with an archive behind it)")
      ->required();
  cmd->add_flag("--tsv", options->tsv, "Tab-separated lines for scripts");
  cmd->callback([options] { commandExitStatus() = runList(*options); });
}

const OrvelCommand registerList(setupList);

}  // namespace
