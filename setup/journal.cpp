/*
 * Records installation changes as packed strings, in order: MakeRoomFor, KeysToCreate and
 * ValueToWrite each add one through Add before the caller makes the change, Undo replays them
 * newest first and splits each at its zero bytes, and Commit deletes the files renamed aside. Both
 * Undo and Commit end by clearing the records.
 */
#include "setup/journal.h"

#include <cstring>

#include "setup/join.h"

namespace orvel::setup {

void Journal::Add(Kind kind, const std::string& path, const std::string& other, char type,
                  const std::string& data) {
  const char head[2] = {kind, type};
  // The literal's terminating zero as a one-byte view: the separator after path and after other.
  const std::string_view zero("", 1);
  records_.push_back(Join({std::string_view(head, 2), path, zero, other, zero, data}));
}

bool Journal::MakeRoomFor(const std::string& path) {
  if (!platform_.PathExists(path)) {
    Add(kCreated, path);
    return true;
  }
  // Beside the file, so that the rename stays on its volume; a name taken by
  // something else gets one more "~".
  std::string aside = path + ".~";
  while (platform_.PathExists(aside)) aside += '~';
  if (!platform_.RenamePath(path, aside)) return false;
  Add(kReplaced, path, aside);
  return true;
}

void Journal::KeysToCreate(const std::string& subKey) {
  for (std::size_t end = 0; end != std::string::npos;) {
    // Each backslash after the first character ends a prefix, and npos gives the whole key and
    // stops the loop: "A\B\C" journals "A", "A\B", then "A\B\C" when missing, so Undo deletes
    // children before parents.
    end = subKey.find('\\', end + 1);
    const std::string key = subKey.substr(0, end);
    if (!platform_.KeyExists(key)) Add(kKey, key);
  }
}

void Journal::ValueToWrite(const std::string& keyPath, platform::RegistryKey& key,
                           const std::string& name) {
  std::uint32_t type = 0;
  std::string data;
  // A missing value becomes kNoValue so that Undo deletes it; the type keeps only its low byte.
  const bool had = key.Read(name, type, data);
  Add(had ? kValue : kNoValue, keyPath, name, static_cast<char>(type), data);
}

void Journal::Undo(std::vector<std::string>& out) {
  for (auto r = records_.rbegin(); r != records_.rend(); ++r) {
    const Kind kind = static_cast<Kind>((*r)[0]);
    const std::string path(r->c_str() + 2);
    const std::string other(r->c_str() + 3 + path.size());
    bool undone;
    if (kind == kCreated) {
      undone = platform_.DeletePath(path);
    } else if (kind == kReplaced) {
      undone = platform_.DeletePath(path) && platform_.RenamePath(other, path);
    } else if (kind == kKey) {
      undone = platform_.DeleteKey(path);
    } else {
      // The data starts after the two header bytes and the two zeros: path "K" and name "V" put it
      // at 4 + 1 + 1 = 6.
      const std::string data = r->substr(4 + path.size() + other.size());
      auto key = platform_.CreateKey(path);
      undone = key && key->Restore(other, kind == kValue ? &data : nullptr,
                                   static_cast<unsigned char>((*r)[1]));
    }
    if (!undone) {
      const bool kept = kind == kReplaced;
      out.push_back(Join({path, kept ? " (not put back, kept as " : " (not undone", kept ? other : "", ")"}));
    }
  }
  records_.clear();
}

// An older file still in use (a running program) stays aside; it is not
// part of the product any more.
void Journal::Commit() {
  for (const std::string& r : records_)
    if (r[0] == kReplaced) platform_.DeletePath(r.c_str() + 3 + std::strlen(r.c_str() + 2));
  records_.clear();
}

}  // namespace orvel::setup
