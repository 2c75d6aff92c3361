// What an installation changed, in the order it changed it, so that a failed
// installation can be undone and a complete one can drop the older files it
// kept aside.
//
// Each change is journaled before it is made: a file, shortcut or folder that
// is created; a file that is replaced, whose older version is first renamed
// beside it (on its volume, never copied); a registry key that is created
// (each missing parent too); a value that is stored, with its older type and
// bytes or its absence. Undoing a change that was never completed finds
// nothing to undo, so a write that fails half-way is undone like any other.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvel::setup {

class Journal {
 public:
  explicit Journal(platform::Platform& platform) : platform_(platform) {}

  // A folder that was just created.
  void FolderCreated(const std::string& path) { Add(kCreated, path); }
  // Before a file or shortcut is written to path: an older file there is
  // renamed aside, otherwise the new file is journaled as created. False
  // when the older file cannot be moved (another process holds it open).
  bool MakeRoomFor(const std::string& path);
  // Before subKey is created or opened: journals the keys it will create.
  void KeysToCreate(const std::string& subKey);
  // Before a value of key (at keyPath) is stored: journals its older data.
  void ValueToWrite(const std::string& keyPath, platform::RegistryKey& key, const std::string& name);

  // Undoes every change, newest first, going on past those that fail; adds
  // to out a line for each that could not be undone, saying so (a replaced
  // file with the place its older version is kept).
  void Undo(std::vector<std::string>& out);
  // The installation is complete: the older files kept aside go.
  void Commit();

 private:
  enum Kind : char { kCreated, kReplaced, kKey, kValue, kNoValue };

  // One record is one string, so that the journal needs no code of its own
  // for its list: the kind, the value's type (one byte: the system's types
  // are small numbers), the path, a zero, the other text (where the older
  // file is kept, or the value's name), a zero, and the value's older bytes.
  void Add(Kind kind, const std::string& path, const std::string& other = {},
           char type = 0, const std::string& data = {});

  platform::Platform& platform_;
  std::vector<std::string> records_;
};

}  // namespace orvel::setup
