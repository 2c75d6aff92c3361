/*
 * Implements the platform interface over a simulated disk (in memory or below a host folder) and
 * an in-memory registry map, and writes each operation into record_ and its timeline. Most
 * operations take mutex_ first. The private helpers Resolve, Writable, Held, Faulty, DiskAppend
 * and RecordFile expect the caller to hold it already. Each counted change passes through Faulty,
 * which compares running counters with the injected faults. Files being written go through
 * SimMachine::File, registry keys through SimMachine::Key, and both call back into the machine
 * under the same lock. Held worker threads wait in held_ until ReleaseThreads runs them.
 */
#include "platform/sim/machine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/sim/sha256.h"

namespace orvel::sim {
namespace {

// An auto-reset event kept as one atomic flag. No lock is needed because each operation is a
// single atomic step.
class SimEvent final : public platform::Event {
 public:
  explicit SimEvent(bool signalled) : signalled_(signalled) {}
  void Set() override { signalled_.store(true); }
  void Reset() override { signalled_.store(false); }
  // exchange tests and clears in one step, so a single Set lets only one TryConsume return true.
  bool TryConsume() override { return signalled_.exchange(false); }

 private:
  std::atomic<bool> signalled_;
};

// Starts the work as soon as it is constructed.
class SimThread final : public platform::Thread {
 public:
  explicit SimThread(std::function<void()> work) : thread_(std::move(work)) {}
  // Destroying a joinable std::thread terminates the program, so the destructor waits for the work
  // instead.
  ~SimThread() override { Join(); }
  void Join() override {
    // The joinable check makes a second Join, or Join followed by the destructor, do nothing.
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// A thread whose work waits until the machine releases it; joining before the
// release runs nothing (the machine then runs it on release).
class HeldThread final : public platform::Thread {
 public:
  // The work sits in the machine's held_ list, not in this object, so there is nothing here to
  // wait for.
  void Join() override {}
};

}  // namespace

// Holds a reference to the machine, so it must not outlive it. Each call takes the machine's lock
// inside the called method.
class SimMachine::Key final : public platform::RegistryKey {
 public:
  Key(SimMachine& machine, std::string path) : machine_(machine), path_(std::move(path)) {}
  bool SetString(const std::string& name, const std::string& text) override {
    // Goes through SetValue, so it counts as a change and a registry write and can fail by an
    // injected fault.
    return machine_.SetValue(path_, name, text);
  }
  // The simulated registry holds strings only (type REG_SZ, 1): the raw
  // bytes are the text and its terminating zero.
  bool Read(const std::string& name, std::uint32_t& type, std::string& data) override {
    if (!machine_.ReadValue(path_, name, data)) return false;
    data += '\0';
    type = 1;
    return true;
  }
  // A null data removes the value. Otherwise the text is cut at the first zero, so the "abc\0"
  // that Read returns is restored as "abc". A text without a zero is kept whole. The type argument
  // is ignored.
  bool Restore(const std::string& name, const std::string* data, std::uint32_t) override {
    if (!data) return machine_.RestoreValue(path_, name, nullptr);
    const std::string text = data->substr(0, data->find('\0'));
    return machine_.RestoreValue(path_, name, &text);
  }

 private:
  SimMachine& machine_;
  std::string path_;
};

// Only the low ten bits take part. For example 0x0409 & 0x3FF gives 0x09, which is not listed, so
// the result is 1252.
int CodePageForLanguage(std::uint16_t languageId) {
  switch (languageId & 0x3FF) {  // the primary language
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F:  // bg, ru, uk, be, mk
      return 1251;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x24:
      return 1250;  // cs, hu, pl, ro, hr, sk, sl
    case 0x08: return 1253;
    case 0x1F: return 1254;
    default: return 1252;
  }
}

SimMachine::SimMachine(MachineDescription description, std::filesystem::path hostRoot,
                       HostNames hostNames)
    : description_(std::move(description)) {
  // An empty hostRoot keeps every drive in memory.
  disk_ = hostRoot.empty() ? MakeMemoryDisk(description_.drives, description_.keepFileContents)
                           : MakeHostDisk(description_.drives, hostRoot, std::move(hostNames));
  // Falls back to "C:" when the described current folder cannot be made canonical. current_ must
  // be set before Populate, which resolves relative paths against it.
  current_ = CanonicalPath(description_.currentFolder, "C:").value_or("C:");
  Populate();
}

SimMachine::~SimMachine() = default;

int SimMachine::codePage() const {
  // A non-zero codePage in the description overrides the one derived from the language.
  return description_.codePage ? description_.codePage
                               : CodePageForLanguage(description_.languageId);
}

// Creates the described state without recording it: the record holds only
// what the setup does.
void SimMachine::Populate() {
  // Collects the path and each ParentPath above it, then creates them outermost first, so each
  // parent exists before its child. A path that does not resolve is skipped silently.
  auto makeAll = [this](const std::string& path) {
    auto canonical = CanonicalPath(path, current_);
    if (!canonical) return;
    std::vector<std::string> chain;
    for (std::optional<std::string> p = canonical; p; p = ParentPath(*p)) chain.push_back(*p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) disk_->MakeFolder(*it);
  };
  makeAll(description_.windowsFolder);
  makeAll(description_.systemFolder);
  // Special folders that are described as absent (nullopt) are skipped.
  for (const auto* special : {&description_.programFiles, &description_.programs,
                              &description_.desktop, &description_.startup})
    if (*special) makeAll(**special);
  for (const std::string& folder : description_.folders) makeAll(folder);
  for (const auto& [path, contents] : description_.files) {
    auto canonical = CanonicalPath(path, current_);
    if (!canonical) continue;
    if (auto parent = ParentPath(*canonical)) makeAll(*parent);
    // Written straight to the disk, so these files pass no fault check and leave no FileWrite in
    // the record.
    disk_->Write(*canonical, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
  }
  for (const RegistryValue& value : description_.registry) {
    // Parent keys exist with their children, as on the system.
    for (std::size_t end = value.key.find('\\'); end != std::string::npos; end = value.key.find('\\', end + 1)) {
      RegKey& parent = registry_[FoldCase(value.key.substr(0, end))];
      // Only an empty path is set, so the first spelling met is the one kept.
      if (parent.path.empty()) parent.path = value.key.substr(0, end);
    }
    RegKey& key = registry_[FoldCase(value.key)];
    if (key.path.empty()) key.path = value.key;
    key.Set(value.name, value.data);
  }
  for (const std::string& path : description_.unwritable)
    if (auto canonical = CanonicalPath(path, current_)) unwritable_.insert(FoldCase(*canonical));
  // Must come after the loop and outside any lock. InjectFaults takes mutex_, which is not
  // recursive.
  InjectFaults(description_.faults);
}

// Both counters start at 0 and are raised before the comparison, so a limit of 0 never matches.
// With change = 3, the first two changes pass, the third fails and later ones pass again. A
// non-null counter is raised even when the overall count already fails.
bool SimMachine::Faulty(int* counter, int faultAt) {
  ++changes_;
  const bool kindFails = counter && ++*counter == faultAt;
  return changes_ == description_.faults.change || kindFails;
}

bool SimMachine::Held(const std::string& resolved) const {
  // Only the exact path counts; files inside a held folder are not held by this test.
  return heldOpen_.count(FoldCase(resolved)) != 0;
}

bool SimMachine::DiskAppend(DiskFile& file, std::span<const std::uint8_t> bytes) {
  const auto& limit = description_.faults.diskFullAfter;
  std::uint64_t room = bytes.size();
  // Caps the piece at the bytes left in the budget. With diskFullAfter 100, 90 bytes already
  // written and a 30-byte piece, 10 bytes are appended and the call fails. Once the budget is
  // spent, room is 0.
  if (limit) room = *limit > bytesWritten_ ? std::min<std::uint64_t>(room, *limit - bytesWritten_) : 0;
  const bool written = file.Append(bytes.first(static_cast<std::size_t>(room)));
  // The budget only shrinks when the disk accepted the append.
  bytesWritten_ += written ? room : 0;
  return written && room == bytes.size();
}

bool SimMachine::DiskWrite(const std::string& resolved, std::span<const std::uint8_t> bytes) {
  auto file = disk_->Create(resolved);
  // Close is reached only when every byte fit. There is no FileWrite to fill, so Close gets
  // nullptr.
  return file && DiskAppend(*file, bytes) && file->Close(nullptr);
}

void SimMachine::RecordFile(FileWrite write) {
  // The timeline line reads write.path before the write is moved into the list.
  record_.timeline.push_back(std::string(write.ok ? "file " : "file-failed ") + write.path);
  record_.files.push_back(std::move(write));
}

void SimMachine::InjectFaults(const MachineDescription::Faults& faults) {
  std::lock_guard lock(mutex_);
  description_.faults = faults;
  // Held paths are resolved against the current folder at the time of injection.
  heldOpen_.clear();
  for (const std::string& path : faults.heldOpen)
    if (auto canonical = CanonicalPath(path, current_)) heldOpen_.insert(FoldCase(*canonical));
  // The byte budget is also counted anew from here. knownFolders_ is kept.
  changes_ = fileWrites_ = registryWrites_ = removals_ = 0;
  bytesWritten_ = 0;
}

MachineDescription::Faults SimMachine::Counted() const {
  std::lock_guard lock(mutex_);
  // The counts go into the Faults fields in order: change, fileWrite, registryWrite and
  // diskFullAfter (as the bytes written). heldOpen stays empty and removal stays 0.
  return {changes_, fileWrites_, registryWrites_, bytesWritten_};
}

std::string SimMachine::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::string out;
  std::vector<std::string> pending;
  // Each drive root starts the walk, for example "C:".
  for (char drive : description_.drives) pending.push_back(std::string(1, drive) + ":");
  while (!pending.empty()) {
    // Taken from the back, so the walk goes depth first and the drive pushed last is walked first.
    const std::string folder = pending.back();
    pending.pop_back();
    out += "folder " + folder + "\n";
    for (const platform::FolderEntry& entry : disk_->List(folder)) {
      // Skipping these entries keeps the walk from revisiting a folder or its parent.
      if (entry.name == "." || entry.name == "..") continue;
      const std::string path = folder + "\\" + entry.name;
      if (entry.isDirectory) {
        pending.push_back(path);
      } else {
        // A file the disk gives no digest for is shown with a default FileDigest's size and hash.
        const FileDigest digest = disk_->Digest(path).value_or(FileDigest{});
        out += "file " + path + " " + std::to_string(digest.size) + " " +
               std::to_string(digest.hash) + "\n";
      }
    }
  }
  // Keys come in the map's order of folded paths, and each key's values in writing order.
  for (const auto& [folded, key] : registry_) {
    out += "key " + key.path + "\n";
    for (const auto& [name, data] : key.values) out += "value " + key.path + "|" + name + "|" + data + "\n";
  }
  return out;
}

void SimMachine::HoldThreads(bool hold) {
  std::lock_guard lock(mutex_);
  // Affects only threads started after this call. Work already held stays in held_.
  holdThreads_ = hold;
}

void SimMachine::ReleaseThreads() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    // The work is taken out under the lock but run outside it, because the work calls back into
    // the machine, which takes mutex_ again.
    work.swap(held_);
  }
  // Runs each piece on its own thread and joins it before starting the next, so held work never
  // runs in parallel.
  for (auto& w : work) std::thread(std::move(w)).join();
}

MachineRecord SimMachine::record() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so later changes do not show in the copy.
  return record_;
}

void SimMachine::Note(const std::string& line) {
  std::lock_guard lock(mutex_);
  record_.timeline.push_back(line);
}

std::vector<RegistryValue> SimMachine::RegistryValues(const std::string& key) const {
  std::lock_guard lock(mutex_);
  std::vector<RegistryValue> values;
  auto it = registry_.find(FoldCase(key));
  if (it != registry_.end())
    for (const auto& [name, data] : it->second.values) values.push_back({it->second.path, name, data});
  return values;
}

bool SimMachine::KeyExists(const std::string& key) {
  std::lock_guard lock(mutex_);
  return registry_.count(FoldCase(key)) != 0;
}

// As the system's: only a key without sub-keys goes.
bool SimMachine::DeleteKey(const std::string& subKey) {
  std::lock_guard lock(mutex_);
  const std::string folded = FoldCase(subKey);
  auto it = registry_.find(folded);
  // A missing key counts as removed, so running an undo step again still succeeds. Deletions are
  // not fault-counted.
  if (it == registry_.end()) return true;
  auto next = std::next(it);
  if (next != registry_.end() && next->first.starts_with(folded + "\\")) return false;
  registry_.erase(it);
  record_.timeline.push_back("key-removed " + subKey);
  return true;
}

std::optional<std::vector<std::uint8_t>> SimMachine::ReadFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  // A path that does not resolve gives nothing.
  return canonical ? disk_->Read(*canonical) : std::nullopt;
}

bool SimMachine::FolderExists(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  return canonical && disk_->Stat(*canonical) == Disk::Kind::kFolder;
}

std::string SimMachine::currentFolder() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::optional<std::string> SimMachine::Resolve(const std::string& path) const {
  // Reads current_, so the caller must hold mutex_.
  return CanonicalPath(path, current_);
}

bool SimMachine::Writable(const std::string& resolved) const {
  // Walks the path and each of its ancestors, so an unwritable folder covers everything below it.
  // With "C:\Locked" unwritable, "C:\Locked\a\b.txt" fails.
  if (unwritable_.empty()) return true;
  for (std::optional<std::string> p = resolved; p; p = ParentPath(*p))
    if (unwritable_.count(FoldCase(*p))) return false;
  return true;
}

bool SimMachine::CreateFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  // A folder seen once needs no second look until DeletePath removes it; an
  // installation asks for every parent of every file.
  if (!canonical || knownFolders_.count(*canonical)) return false;
  // Only creating a missing path counts as a change, and only in the overall count. A faulted call
  // makes nothing.
  if (disk_->Stat(*canonical) == Disk::Kind::kMissing && Faulty(nullptr, 0)) return false;
  if (!Writable(*canonical) || !disk_->MakeFolder(*canonical)) {
    // Remembers the path only if a folder is there now, so the next call returns false without a
    // disk look.
    if (disk_->Stat(*canonical) == Disk::Kind::kFolder) knownFolders_.insert(*canonical);
    return false;
  }
  knownFolders_.insert(*canonical);
  // The record keeps the path as the caller wrote it, not the canonical form.
  record_.folders.push_back(path);
  record_.timeline.push_back("folder " + path);
  return true;
}

// A file being written on the machine. Each piece takes the machine's lock,
// as the disk is shared with the other thread; the record gets the file when
// it is closed, fails or is abandoned.
class SimMachine::File final : public platform::OutputFile {
 public:
  File(SimMachine& machine, const std::string& path, std::unique_ptr<DiskFile> disk)
      : machine_(machine), disk_(std::move(disk)) {
    write_.path = path;
  }
  // A file destroyed without Close is recorded as failed. After Close, disk_ is null and Finish
  // records nothing more. This takes the machine's lock, so the File must not outlive the machine.
  ~File() override {
    std::lock_guard lock(machine_.mutex_);
    Finish(false);
  }
  bool Write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(machine_.mutex_);
    if (!disk_) return false;
    // Counts every byte given, including a part the disk had no room for.
    write_.size += bytes.size();
    // A failed piece ends the file as failed at once. Later Writes then return false because disk_
    // is null.
    if (!machine_.DiskAppend(*disk_, bytes)) return Finish(false);
    // Only pieces written in full reach the digest; the failure path above returns first.
    if (machine_.description_.digestFiles) digest_.Update(bytes);
    return true;
  }
  bool Close() override {
    std::lock_guard lock(machine_.mutex_);
    return Finish(true);
  }

 private:
  // Records the file once; closing says whether it ends well.
  bool Finish(bool closing) {
    if (!disk_) return false;
    // The disk's Close is called only when closing and receives write_. Abandoned or failed files
    // skip it.
    write_.ok = closing && disk_->Close(&write_);
    disk_.reset();
    // Only files that ended well get a digest.
    if (write_.ok && machine_.description_.digestFiles) write_.sha256 = digest_.HexDigest();
    // ok is saved first because write_ is moved out on the next line.
    const bool ok = write_.ok;
    machine_.RecordFile(std::move(write_));
    return ok;
  }

  SimMachine& machine_;
  std::unique_ptr<DiskFile> disk_;  // null once recorded
  FileWrite write_;
  Sha256 digest_;
};

std::unique_ptr<platform::OutputFile> SimMachine::OpenOutputFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  // Faulty is only reached for a resolved path and runs before Writable and Held. A write to an
  // unwritable or held path still uses up a change and a file-write count.
  std::unique_ptr<DiskFile> disk;
  if (canonical && !Faulty(&fileWrites_, description_.faults.fileWrite) && Writable(*canonical) &&
      !Held(*canonical))
    disk = disk_->Create(*canonical);
  if (!disk) {
    // A failed open is recorded at once with size 0 and ok false. A successful one is recorded
    // only when its File finishes.
    FileWrite failed;
    failed.path = path;
    RecordFile(std::move(failed));
    return nullptr;
  }
  return std::make_unique<File>(*this, path, std::move(disk));
}

bool SimMachine::SetNormalAttributes(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  // There are no attributes to change; it succeeds exactly when the path exists.
  return canonical && disk_->Stat(*canonical) != Disk::Kind::kMissing;
}

bool SimMachine::DoUndoOp(UndoOp op, const std::string& path, const std::string& to) {
  switch (op) {
    case UndoOp::kPathExists: return PathExists(path);
    // to is used only by the rename.
    case UndoOp::kRenamePath: return RenamePath(path, to);
    case UndoOp::kDeletePath: return DeletePath(path);
    case UndoOp::kKeyExists: return KeyExists(path);
    case UndoOp::kDeleteKey: return DeleteKey(path);
  }
  // Reached only for an UndoOp value not listed above.
  return false;
}

bool SimMachine::PathExists(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  return canonical && disk_->Stat(*canonical) != Disk::Kind::kMissing;
}

bool SimMachine::RenamePath(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  auto source = Resolve(from), target = Resolve(to);
  // Fault-counted only when both ends resolve. Both ends are checked for writability.
  const bool ok = source && target && !Faulty(nullptr, 0) && Writable(*source) &&
                  Writable(*target) && !Held(*source) && disk_->Rename(*source, *target);
  record_.timeline.push_back(std::string(ok ? "rename " : "rename-failed ") + from + " > " + to);
  return ok;
}

bool SimMachine::DeletePath(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(path);
  if (!canonical) return false;
  // A missing path counts as removed, without using a removal count.
  if (disk_->Stat(*canonical) == Disk::Kind::kMissing) return true;
  // The removal count rises before the Held and Remove checks, so with removal = 2 the second
  // deletion of an existing path fails.
  const bool ok = ++removals_ != description_.faults.removal && !Held(*canonical) &&
                  disk_->Remove(*canonical);
  // Forgetting the folder makes a later CreateFolder look at the disk again.
  if (ok) knownFolders_.erase(*canonical);
  record_.timeline.push_back(std::string(ok ? "removed " : "remove-failed ") + path);
  return ok;
}

std::vector<platform::FolderEntry> SimMachine::ListFolder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  auto canonical = Resolve(folder);
  // A folder that does not resolve gives an empty list.
  return canonical ? disk_->List(*canonical) : std::vector<platform::FolderEntry>{};
}

std::string SimMachine::WindowsFolder() { return description_.windowsFolder; }
std::string SimMachine::SystemFolder() { return description_.systemFolder; }

// Returns the described paths as written. A folder described as absent, or an unlisted value,
// gives nothing.
std::optional<std::string> SimMachine::SpecialFolderPath(platform::SpecialFolder folder) {
  switch (folder) {
    case platform::SpecialFolder::kPrograms: return description_.programs;
    case platform::SpecialFolder::kProgramFiles: return description_.programFiles;
    case platform::SpecialFolder::kDesktopDirectory: return description_.desktop;
    case platform::SpecialFolder::kStartup: return description_.startup;
  }
  return std::nullopt;
}

bool SimMachine::SetCurrentFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Logged before the check, so a failed change of folder also appears as "cd P", without a failed
  // marker.
  record_.timeline.push_back("cd " + path);
  auto canonical = Resolve(path);
  if (!canonical || disk_->Stat(*canonical) != Disk::Kind::kFolder) return false;
  // Only an existing folder is accepted. Later relative paths resolve against it.
  current_ = *canonical;
  return true;
}

std::unique_ptr<platform::RegistryKey> SimMachine::CreateKey(const std::string& subKey) {
  std::lock_guard lock(mutex_);
  // The system refuses a sub-key that starts with a separator.
  if (!subKey.empty() && subKey[0] == '\\') return nullptr;
  // Trailing separators are trimmed, so "Software\A\" opens "Software\A".
  std::string path = subKey;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // Missing parents are created with the key, as the system does.
  std::vector<std::string> missing;
  // Visits every prefix that ends before a separator, then the whole path once find gives npos.
  // "Software\A\B" yields "Software", "Software\A" and "Software\A\B".
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('\\', end + 1);
    std::string key = path.substr(0, end);
    if (!key.empty() && !registry_.count(FoldCase(key))) missing.push_back(std::move(key));
  }
  // Opening an existing key neither counts nor fails. On a fault none of the missing keys is made.
  if (!missing.empty() && Faulty(&registryWrites_, description_.faults.registryWrite)) return nullptr;
  for (const std::string& key : missing) {
    // Keys keep the spelling given and enter keysCreated outermost first.
    registry_[FoldCase(key)].path = key;
    record_.keysCreated.push_back(key);
  }
  return std::make_unique<Key>(*this, path);
}

// Names compare without regard to case; a value keeps its first place.
void SimMachine::RegKey::Set(const std::string& name, const std::string& data) {
  // byName maps a folded name to its index in values. Storing an existing name in any case
  // replaces the data but keeps the first name's spelling and place.
  auto [it, added] = byName.emplace(FoldCase(name), values.size());
  if (added) {
    values.emplace_back(name, data);
  } else {
    values[it->second].second = data;
  }
}

void SimMachine::RegKey::Remove(const std::string& name) {
  auto it = byName.find(FoldCase(name));
  if (it == byName.end()) return;
  // Erasing shifts every later value down, so the index is rebuilt. With three values, removing
  // index 1 makes the old index 2 become 1. A missing name changes nothing.
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
  byName.clear();
  for (std::size_t i = 0; i < values.size(); ++i) byName.emplace(FoldCase(values[i].first), i);
}

bool SimMachine::ReadValue(const std::string& keyPath, const std::string& name,
                           std::string& data) const {
  std::lock_guard lock(mutex_);
  auto key = registry_.find(FoldCase(keyPath));
  if (key == registry_.end()) return false;
  auto it = key->second.byName.find(FoldCase(name));
  if (it == key->second.byName.end()) return false;
  // A missing key or value returns false and leaves data untouched.
  data = key->second.values[it->second].second;
  return true;
}

bool SimMachine::RestoreValue(const std::string& keyPath, const std::string& name,
                              const std::string* data) {
  std::lock_guard lock(mutex_);
  auto key = registry_.find(FoldCase(keyPath));
  // Restoring never creates a key, and it is not fault-counted. It goes only to the timeline, not
  // to the values list.
  if (key == registry_.end()) return false;
  if (data) {
    key->second.Set(name, *data);
  } else {
    key->second.Remove(name);
  }
  record_.timeline.push_back(std::string(data ? "restored " : "value-removed ") + keyPath + "|" + name);
  return true;
}

bool SimMachine::SetValue(const std::string& keyPath, const std::string& name,
                          const std::string& data) {
  std::lock_guard lock(mutex_);
  // Counted as a change and a registry write before anything is stored.
  if (Faulty(&registryWrites_, description_.faults.registryWrite)) return false;
  registry_[FoldCase(keyPath)].Set(name, data);
  record_.values.push_back({keyPath, name, data});
  record_.timeline.push_back("value " + keyPath + "|" + name + "|" + data);
  return true;
}

bool SimMachine::CreateShellLink(const platform::ShellLink& link, const std::string& linkFile) {
  // The simulated link file is a short readable text, not the shell's binary
  // format: what matters here is that it exists where the real one would, and
  // that saving into a missing folder fails.
  std::string body = "[Shell link]\r\nDescription=" + link.description + "\r\nTarget=" +
                     link.target + "\r\nWorking folder=" + link.workingFolder +
                     "\r\nArguments=" + link.arguments + "\r\n";
  // The body is built before the lock is taken. ok is kept so the result can be returned after the
  // lock is released.
  bool ok;
  {
    std::lock_guard lock(mutex_);
    auto canonical = Resolve(linkFile);
    // The fault counts come before the Writable and Held checks. DiskWrite keeps to the disk-full
    // budget.
    ok = canonical && !Faulty(&fileWrites_, description_.faults.fileWrite) &&
         Writable(*canonical) && !Held(*canonical) &&
         DiskWrite(*canonical, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    // Recorded whether or not it succeeded.
    record_.links.push_back({linkFile, link, ok});
    record_.timeline.push_back(std::string(ok ? "link " : "link-failed ") + linkFile);
  }
  return ok;
}

bool SimMachine::OpenDocument(const std::string& path, platform::WindowHandle) {
  std::lock_guard lock(mutex_);
  // Recorded even when nothing is there to open. The result only says whether the path is an
  // existing file.
  record_.opened.push_back(path);
  record_.timeline.push_back("open " + path);
  auto canonical = Resolve(path);
  return canonical && disk_->Stat(*canonical) == Disk::Kind::kFile;
}

bool SimMachine::IsFile(const std::string& path) const {
  // Takes no lock because its callers already hold mutex_.
  auto canonical = Resolve(path);
  return canonical && disk_->Stat(*canonical) == Disk::Kind::kFile;
}

namespace {

// A program name as the system's search tries it: ".exe" is added when the
// file name has no extension.
std::string WithDefaultExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t dot = name.rfind('.');
  // Only a dot after the last separator counts. "C:\dir.v2\setup" becomes "C:\dir.v2\setup.exe",
  // while "p.exe" is kept as it is.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return hasExtension ? name : name + ".exe";
}

}  // namespace

// Without an application name the system takes the program from the command
// line. A quoted first word is the program. An unquoted line is tried word
// by word: each text that ends at a blank (and finally the whole line) names
// a candidate, in order, and the first one that is a file starts; so
// "C:\Program Files\P\p.exe /install" tries "C:\Program.exe" before
// "C:\Program Files\P\p.exe". Relative names resolve against the current
// folder only (the simulated machine has no search path).
std::optional<std::string> SimMachine::ProgramToStart(const std::string& program,
                                                      const std::string& commandLine) const {
  // A given program must itself be a file; no extension is added to it.
  if (!program.empty()) return IsFile(program) ? std::optional(program) : std::nullopt;
  if (!commandLine.empty() && commandLine[0] == '"') {
    // A quote that is never closed takes the rest of the line. "\"C:\P\p\" /s" tries "C:\P\p.exe".
    const std::size_t close = commandLine.find('"', 1);
    const std::string name = WithDefaultExtension(commandLine.substr(1, close == std::string::npos
                                                                            ? std::string::npos
                                                                            : close - 1));
    return IsFile(name) ? std::optional(name) : std::nullopt;
  }
  // end runs up to size inclusive, so the whole line is the last candidate.
  for (std::size_t end = 0; end <= commandLine.size(); ++end) {
    if (end < commandLine.size() && commandLine[end] != ' ' && commandLine[end] != '\t') continue;
    // A blank at the very start would give an empty candidate, so it is skipped.
    if (end == 0) continue;
    const std::string name = WithDefaultExtension(commandLine.substr(0, end));
    if (IsFile(name)) return name;
  }
  return std::nullopt;
}

bool SimMachine::RunAndWait(const std::string& program, const std::string& commandLine) {
  std::lock_guard lock(mutex_);
  const auto started = ProgramToStart(program, commandLine);
  // Nothing is run. The record keeps the command, the program found (or empty), wait true and show
  // 0.
  record_.processes.push_back({commandLine, started.value_or(""), true, started.has_value(), 0});
  record_.timeline.push_back(std::string(started ? "run " : "run-failed ") + commandLine);
  return started.has_value();
}

bool SimMachine::StartProgram(const std::string& program, const std::string& commandLine,
                              platform::ShowState show) {
  std::lock_guard lock(mutex_);
  const auto started = ProgramToStart(program, commandLine);
  record_.processes.push_back(
      {commandLine, started.value_or(""), false, started.has_value(), static_cast<int>(show)});
  record_.timeline.push_back(std::string(started ? "start " : "start-failed ") + commandLine);
  return started.has_value();
}

std::uint16_t SimMachine::DefaultLanguageId() { return description_.languageId; }

std::string SimMachine::ProgramPath() { return description_.programPath; }

std::unique_ptr<platform::Library> SimMachine::LoadSystemLibrary(const std::string&) { return nullptr; }

void SimMachine::ShowMessage(platform::WindowHandle, const std::string& text,
                             const std::string& caption, platform::MessageBoxStyle style) {
  std::lock_guard lock(mutex_);
  // Nothing is shown and no answer is waited for. The timeline keeps the text only.
  record_.messages.push_back({caption, text, style});
  record_.timeline.push_back("message " + text);
}

std::unique_ptr<platform::Event> SimMachine::CreateAutoResetEvent(bool initiallySignalled) {
  // Events are not tracked by the machine, so no lock is taken.
  return std::make_unique<SimEvent>(initiallySignalled);
}

std::unique_ptr<platform::Thread> SimMachine::StartThread(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // "thread" is logged whether the work is held or started.
  record_.timeline.push_back("thread");
  if (holdThreads_) {
    held_.push_back(std::move(work));
    // The returned handle's Join does not wait; only ReleaseThreads runs the held work.
    return std::make_unique<HeldThread>();
  }
  return std::make_unique<SimThread>(std::move(work));
}

}  // namespace orvel::sim
