/*
 * Simulates the shell namespace for tests over a tree of ShellNode items that the SimShell
 * constructor copies from the description and indexes once, mapping each node's address to its
 * optional file-system path and filling an upper-cased path table for PathExists. Identifier-list
 * elements are byte blocks built by MakeElement through the counting Allocator and read back by
 * ElementName and Lookup, which match them against a parent's direct children. The folders,
 * enumerators and context menus are reference-counted objects that hold a reference to SimShell
 * and point into its tree, so SimShell must outlive them and the tree must not change after
 * construction. Every allocation, free, object, menu and allocator reference is counted, and Leaks
 * reports whatever is left over.
 */
#include "platform/sim/shell.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace orvel::sim {
namespace {

using platform::ConstIdList;
using platform::IdList;
using platform::ShellRef;
using platform::ShellStatus;

// An element: count (2 bytes), the tag 'S', the name, a zero, the display
// name, a zero.
constexpr std::uint8_t kTag = 'S';
// The name starts after the two count bytes and the tag; the count covers the whole element, these
// three bytes included.
constexpr std::size_t kNameOffset = 3;

// The count is little-endian: bytes 0x16 0x00 give 22.
std::size_t CountAt(ConstIdList p) { return p[0] | std::size_t{p[1]} << 8; }

// An empty display falls back to the name, both for sorting and for the bytes written into an
// element.
const std::string& Shown(const ShellNode& node) {
  return node.display.empty() ? node.name : node.display;
}

// The name an element carries, read inside the element only.
std::optional<std::string> ElementName(ConstIdList element) {
  // The name is only searched for within the element's own count, so an element with no zero after
  // its name, or with a count of 3 or less, names nothing.
  if (!element) return std::nullopt;
  const std::size_t count = CountAt(element);
  if (count <= kNameOffset || element[2] != kTag) return std::nullopt;
  const auto* begin = reinterpret_cast<const char*>(element + kNameOffset);
  const auto* end = static_cast<const char*>(std::memchr(begin, 0, count - kNameOffset));
  if (!end) return std::nullopt;
  return std::string(begin, end);
}

// Only ASCII letters and the lower-case range of the code page are changed. For example, 'c'
// (0x63) becomes 'C' (0x43). In code page 1251, bytes from 0xE0 up move down by 0x20 and 0xB8
// becomes 0xA8. Otherwise 0xE0–0xFE move down, except 0xF7.
std::string Upper(std::string text, int codePage) {
  for (char& c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') b -= 0x20;
    else if (codePage == 1251 && b >= 0xE0) b -= 0x20;
    else if (codePage == 1251 && b == 0xB8) b = 0xA8;
    else if (codePage != 1251 && b >= 0xE0 && b <= 0xFE && b != 0xF7) b -= 0x20;
    c = static_cast<char>(b);
  }
  return text;
}

}  // namespace

ShellNode SimFolder(std::string name, std::vector<ShellNode> children) {
  ShellNode node;
  node.name = std::move(name);
  node.children = std::move(children);
  return node;
}

ShellNode SimFile(std::string name) {
  ShellNode node;
  node.name = std::move(name);
  node.folder = false;
  return node;
}

// The explicit path makes IndexPaths start the drive's subtree at "D:\" even below a virtual
// parent. The display reads "Local Disk (D:)".
ShellNode SimDrive(char letter, std::vector<ShellNode> children) {
  ShellNode node;
  node.name = std::string(1, letter) + ":";
  node.display = "Local Disk (" + node.name + ")";
  node.path = node.name + "\\";
  node.children = std::move(children);
  return node;
}

// A virtual node gets no path, so its descendants get none either unless they carry their own
// path.
ShellNode SimVirtual(std::string name, std::vector<ShellNode> children) {
  ShellNode node;
  node.name = std::move(name);
  node.isVirtual = true;
  node.children = std::move(children);
  return node;
}

// ---- The counted objects ----

class SimShell::Allocator final : public platform::ShellAllocator {
 public:
  explicit Allocator(SimShell& shell) : shell_(shell) {}
  // The allocator belongs to SimShell through a unique_ptr, so these calls only move the count
  // that Leaks checks, and Release never deletes.
  void AddRef() override { ++shell_.allocatorReferences_; }
  void Release() override { --shell_.allocatorReferences_; }
  void* Alloc(std::size_t n) override {
    // A refused allocation takes its number back, so the next attempt gets the same number and
    // fails again. With failAllocationFrom 3, the first two succeed and every later call returns
    // null while allocations_ stays at 2.
    const int number = static_cast<int>(++shell_.allocations_);
    const int failFrom = shell_.description_.failAllocationFrom;
    if (failFrom > 0 && number >= failFrom) {
      --shell_.allocations_;
      return nullptr;
    }
    // One byte is asked for on a request of zero, so that even an empty block gets a distinct
    // address to track; the recorded size stays 0.
    void* block = std::malloc(n ? n : 1);
    if (!block) return nullptr;
    shell_.blocks_[block] = n;
    return block;
  }
  void Free(void* block) override {
    if (!block) return;
    auto it = shell_.blocks_.find(block);
    if (it == shell_.blocks_.end()) {
      // Neither the block nor the map is touched, and the count shows up in Leaks.
      ++shell_.foreignFrees_;  // not ours, or freed twice: leave it alone
      return;
    }
    shell_.blocks_.erase(it);
    ++shell_.frees_;
    std::free(block);
  }
  // Only the exact start of a block is known; a pointer into the middle of one gives nullopt.
  std::optional<std::size_t> SizeOf(const void* block) override {
    auto it = shell_.blocks_.find(block);
    if (it == shell_.blocks_.end()) return std::nullopt;
    return it->second;
  }

 private:
  SimShell& shell_;
};

namespace {

// Shared reference counting: the object goes when the last reference does.
template <typename Interface>
class SimCounted : public Interface {
 public:
  // The count starts at one for the creator. The Release that brings it to zero deletes the
  // object, and the destructor lowers the live-object count that Leaks reports.
  explicit SimCounted(SimShell& shell) : shell_(shell) { shell_.ObjectCreated(); }
  ~SimCounted() override { shell_.ObjectDestroyed(); }
  void AddRef() override { ++references_; }
  void Release() override {
    if (--references_ == 0) delete this;
  }

 protected:
  SimShell& shell_;

 private:
  int references_ = 1;
};

class SimEnumerator final : public SimCounted<platform::ShellEnumerator> {
 public:
  SimEnumerator(SimShell& shell, std::vector<const ShellNode*> items)
      : SimCounted(shell), items_(std::move(items)) {}
  // Each element is freshly allocated through the shell's allocator for the caller to free.
  // kShellFalse means the list is done. kShellFail comes from a refused allocation, after that
  // item has already been passed.
  ShellStatus Next(IdList* element) override {
    *element = nullptr;
    if (next_ >= items_.size()) return platform::kShellFalse;
    *element = shell_.MakeElement(*items_[next_++]);
    return *element ? platform::kShellOk : platform::kShellFail;
  }

 private:
  std::vector<const ShellNode*> items_;
  std::size_t next_ = 0;
};

class SimContextMenu final : public SimCounted<platform::ShellContextMenu> {
 public:
  using SimCounted::SimCounted;
  ShellStatus QueryContextMenu(platform::MenuHandle menu, unsigned, unsigned firstId,
                               unsigned lastId, unsigned) override {
    // The range must hold at least three ids: firstId 1 with lastId 3 passes, and lastId 2 fails.
    if (lastId < firstId + 2) return platform::kShellFail;
    shell_.NoteMenuCommands(menu, 3);  // open, explore, properties
    // The status carries the number of commands added, and the same three are recorded against the
    // menu for TrackPopupMenu.
    return 3;
  }
  ShellStatus Invoke(const platform::InvokeCommand& command) override {
    shell_.NoteInvoke(command);
    return shell_.description().invokeResult;
  }
};

class SimShellFolder final : public SimCounted<platform::ShellFolder> {
 public:
  SimShellFolder(SimShell& shell, const ShellNode& node) : SimCounted(shell), node_(node) {}

  ShellStatus EnumObjects(platform::WindowHandle, unsigned flags,
                          ShellRef<platform::ShellEnumerator>* out) override {
    *out = {};
    // The call is recorded before the failure cases, so failed enumerations appear in the record
    // too.
    shell_.NoteEnumeration(node_, flags);
    if (node_.enumeration == ShellNode::Enumeration::kFails) return platform::kShellFail;
    // Like an empty removable drive: "nothing to list" without an enumerator.
    if (node_.enumeration == ShellNode::Enumeration::kNoEnumerator) return platform::kShellFalse;
    std::vector<const ShellNode*> items;
    for (const ShellNode& child : node_.children) {
      if (child.hidden && !(flags & platform::kEnumHidden)) continue;
      // Hidden children need kEnumHidden, and each child must also match the folder or non-folder
      // flag; with neither flag set, nothing is listed.
      if (!(flags & (child.folder ? platform::kEnumFolders : platform::kEnumNonFolders))) continue;
      items.push_back(&child);
    }
    *out = ShellRef<platform::ShellEnumerator>(new SimEnumerator(shell_, std::move(items)));
    return platform::kShellOk;
  }

  // Only a single element is resolved, against this folder's direct children, and it must name a
  // folder that is bindable.
  ShellStatus BindToFolder(ConstIdList relative, ShellRef<platform::ShellFolder>* out) override {
    *out = {};
    const ShellNode* child = shell_.Lookup(node_, relative);
    if (!child || !child->folder || !child->bindable) return platform::kShellFail;
    *out = ShellRef<platform::ShellFolder>(new SimShellFolder(shell_, *child));
    return platform::kShellOk;
  }

  // The code's low 16 bits carry the order, as the system's do.
  ShellStatus CompareIds(int, ConstIdList a, ConstIdList b) override {
    const ShellNode* x = shell_.Lookup(node_, a);
    const ShellNode* y = shell_.Lookup(node_, b);
    if (!x || !y) return platform::kShellFail;
    auto key = [this](const ShellNode* n) {
      return std::tuple(n->rank, Upper(Shown(*n), shell_.description().codePage));
    };
    // Rank sorts first, then the upper-cased shown name, so rank 0 "zeta" comes before rank 1
    // "alpha". An order of -1 becomes 0xFFFF in the low 16 bits.
    const int order = key(x) < key(y) ? -1 : key(y) < key(x) ? 1 : 0;
    return static_cast<ShellStatus>(static_cast<std::uint16_t>(order));
  }

  // The returned bits are filtered by the caller's mask. kAttrFileSystem depends on the node
  // having an indexed path, and kAttrHasSubFolder on at least one child folder that is not hidden.
  unsigned Attributes(ConstIdList relative, unsigned asked) override {
    const ShellNode* child = shell_.Lookup(node_, relative);
    if (!child) return 0;
    unsigned attributes = 0;
    if (child->folder) attributes |= platform::kAttrFolder;
    if (shell_.PathOf(*child)) attributes |= platform::kAttrFileSystem;
    for (const ShellNode& grandchild : child->children)
      if (grandchild.folder && !grandchild.hidden) attributes |= platform::kAttrHasSubFolder;
    return attributes & asked;
  }

  ShellStatus GetContextMenu(platform::WindowHandle, ConstIdList relative,
                             ShellRef<platform::ShellContextMenu>* out) override {
    *out = {};
    const ShellNode* child = shell_.Lookup(node_, relative);
    // A missing child also yields the configured failure status, not kShellFail.
    if (!child || !child->contextMenu) return shell_.description().contextMenuFailure;
    *out = ShellRef<platform::ShellContextMenu>(new SimContextMenu(shell_));
    return platform::kShellOk;
  }

  ShellStatus GetDisplayName(ConstIdList relative, unsigned,
                             platform::DisplayName* out) override {
    const ShellNode* child = shell_.Lookup(node_, relative);
    if (!child || child->displayNameFails) return platform::kShellFail;
    *out = {};
    out->form = child->nameForm;
    switch (child->nameForm) {
      case platform::DisplayName::Form::kWide: {
        const std::u16string wide = shell_.AnsiToWide(Shown(*child));
        out->wide.assign(wide.begin(), wide.end());
        break;
      }
      case platform::DisplayName::Form::kOffset:
        // The offset counts from the start of the element to the display name written by
        // MakeElement: for "C:" it is 3 + 2 + 1 = 6, where "Local Disk (C:)" begins.
        out->offset = kNameOffset + child->name.size() + 1;
        break;
      case platform::DisplayName::Form::kNarrow: out->narrow = Shown(*child); break;
    }
    return platform::kShellOk;
  }

 private:
  const ShellNode& node_;
};

}  // namespace

// ---- The namespace ----

SimShell::SimShell(ShellDescription description)
    : description_(std::move(description)), allocator_(std::make_unique<Allocator>(*this)) {
  root_.name = "Desktop";
  root_.isVirtual = true;
  // The desktop is copied, so later changes to description().desktop do not reach the tree. paths_
  // keys on node addresses, so root_.children must keep its elements in place.
  root_.children = description_.desktop;
  IndexPaths(root_, std::nullopt);
}

SimShell::~SimShell() {
  // Blocks a test never freed are released here, without touching the counters.
  for (auto& [block, size] : blocks_) std::free(const_cast<void*>(block));
}

void SimShell::IndexPaths(const ShellNode& node, const std::optional<std::string>& parentPath) {
  std::optional<std::string> path;
  if (!node.path.empty()) {
    path = node.path;
  } else if (!node.isVirtual && parentPath) {
    // An explicit path wins. Otherwise, a parent "C:\" joined with "Windows" gives "C:\Windows",
    // and then "C:\Windows\System32".
    path = *parentPath + (parentPath->back() == '\\' ? "" : "\\") + node.name;
  }
  // The root gets no entry, so PathOf gives nullopt for the desktop itself.
  if (&node != &root_) paths_[&node] = path;
  if (path) {
    std::string key = Upper(*path, description_.codePage);
    // A trailing backslash is dropped except on a drive root, so keys read "C:\" and "C:\WINDOWS".
    if (key.size() > 3 && key.back() == '\\') key.pop_back();
    fileSystem_[key] = node.folder;
  }
  for (const ShellNode& child : node.children) IndexPaths(child, path);
}

std::optional<std::string> SimShell::PathOf(const ShellNode& node) const {
  auto it = paths_.find(&node);
  return it == paths_.end() ? std::nullopt : it->second;
}

const ShellNode* SimShell::Lookup(const ShellNode& parent, ConstIdList element) const {
  const std::optional<std::string> name = ElementName(element);
  if (!name) return nullptr;
  // Names compare exactly, case included, and the first of several equal names wins.
  for (const ShellNode& child : parent.children)
    if (child.name == *name) return &child;
  return nullptr;
}

IdList SimShell::MakeElement(const ShellNode& node) {
  // For "C:" shown as "Local Disk (C:)", the count is 3 + 2 + 1 + 15 + 1 = 22. The block gets 24
  // bytes, and its last two zero bytes end the list, so a lone element is also a valid one-item
  // list.
  const std::size_t count = kNameOffset + node.name.size() + 1 + Shown(node).size() + 1;
  auto* element = static_cast<IdList>(allocator_->Alloc(count + 2));
  if (!element) return nullptr;
  std::memset(element, 0, count + 2);
  element[0] = static_cast<std::uint8_t>(count);
  element[1] = static_cast<std::uint8_t>(count >> 8);
  element[2] = kTag;
  std::memcpy(element + kNameOffset, node.name.data(), node.name.size());
  std::memcpy(element + kNameOffset + node.name.size() + 1, Shown(node).data(), Shown(node).size());
  return element;
}

IdList SimShell::MakeList(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> bytes;
  const ShellNode* node = &root_;
  for (const std::string& name : names) {
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const ShellNode& child) { return child.name == name; });
    if (it == node->children.end()) return nullptr;
    node = &*it;
    IdList element = MakeElement(*node);
    if (!element) return nullptr;
    // Each element is copied without its trailing zeros and then freed, so only the final list
    // stays allocated. An unknown name returns null with nothing left outstanding.
    bytes.insert(bytes.end(), element, element + CountAt(element));
    allocator_->Free(element);
  }
  // The two zero bytes end the list; an empty names vector gives a list of just these two bytes.
  bytes.push_back(0);
  bytes.push_back(0);
  auto* list = static_cast<IdList>(allocator_->Alloc(bytes.size()));
  if (list) std::memcpy(list, bytes.data(), bytes.size());
  return list;
}

std::vector<std::string> SimShell::Leaks() const {
  std::vector<std::string> leaks;
  if (!blocks_.empty()) leaks.push_back(std::to_string(blocks_.size()) + " blocks not freed");
  if (foreignFrees_) leaks.push_back(std::to_string(foreignFrees_) + " frees of unknown blocks");
  if (liveObjects_) leaks.push_back(std::to_string(liveObjects_) + " shell objects not released");
  if (allocatorReferences_)
    leaks.push_back(std::to_string(allocatorReferences_) + " allocator references not released");
  if (liveMenus_) leaks.push_back(std::to_string(liveMenus_) + " menus not destroyed");
  return leaks;
}

ShellStatus SimShell::GetDesktop(ShellRef<platform::ShellFolder>* out) {
  *out = {};
  if (description_.desktopFails) return platform::kShellFail;
  *out = ShellRef<platform::ShellFolder>(new SimShellFolder(*this, root_));
  return platform::kShellOk;
}

ShellStatus SimShell::GetAllocator(ShellRef<platform::ShellAllocator>* out) {
  *out = {};
  if (description_.allocatorFails) return platform::kShellFail;
  // Each successful call adds a reference that the caller must release, or Leaks reports it.
  allocator_->AddRef();
  *out = ShellRef<platform::ShellAllocator>(allocator_.get());
  return platform::kShellOk;
}

// Walks the list from the desktop; an element that names nothing, or a list
// without a terminator inside a block of the allocator, gives no path.
std::optional<std::string> SimShell::PathFromIdList(ConstIdList absolute) {
  if (!absolute) return std::nullopt;
  auto block = allocator_->SizeOf(absolute);
  // A pointer that is not the start of a block is scanned up to this fixed limit instead.
  const std::size_t size = block.value_or(0x10000);
  const ShellNode* node = &root_;
  std::size_t position = 0;
  while (position + 2 <= size) {
    const std::size_t count = CountAt(absolute + position);
    if (count == 0) break;
    // A count below 2 would not move past its own count bytes, and a count running past the block
    // is rejected.
    if (count < 2 || position + count > size) return std::nullopt;
    node = Lookup(*node, absolute + position);
    if (!node) return std::nullopt;
    position += count;
  }
  // An empty list stops at the desktop, which has no path.
  if (node == &root_) return std::nullopt;
  return PathOf(*node);
}

int SimShell::IconIndex(ConstIdList absolute, unsigned flags) {
  if (!absolute) return 0;
  // An item with a path under kIconOpen gives 3 + 1 = 4; one without a path gives 15 or 16.
  return (PathFromIdList(absolute) ? 3 : 15) + ((flags & platform::kIconOpen) ? 1 : 0);
}

platform::ImageListHandle SimShell::SmallIconList(const std::string& path) {
  record_.iconListPaths.push_back(path);
  // The call is recorded whatever is returned.
  return description_.smallIconList ? static_cast<platform::ImageListHandle>(0x51) 
                                    : platform::ImageListHandle::kNone;
}

std::u16string SimShell::AnsiToWide(const std::string& text) const {
  std::u16string wide;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // In code page 1252, bytes below 0x80 and from 0xA0 up pass through, and 0x80–0x9F become '?'.
    // In 1251, 0xC0 maps to U+0410 and onward, 0xA8 to U+0401, and 0xB8 to U+0451.
    if (b < 0x80 || (description_.codePage != 1251 && b >= 0xA0)) wide.push_back(b);
    else if (description_.codePage == 1251 && b >= 0xC0) wide.push_back(0x0410 + (b - 0xC0));
    else if (description_.codePage == 1251 && b == 0xA8) wide.push_back(0x0401);
    else if (description_.codePage == 1251 && b == 0xB8) wide.push_back(0x0451);
    else wide.push_back(u'?');
  }
  return wide;
}

std::string SimShell::WideToAnsi(std::u16string_view text, std::size_t capacity) {
  std::string ansi;
  for (char16_t c : text) {
    // The capacity keeps room for a terminator: capacity 4 turns "abcdef" into "abc", and a
    // capacity of 0 or 1 gives an empty string.
    if (ansi.size() + 1 >= capacity) break;
    if (c < 0x80 || (description_.codePage != 1251 && c >= 0xA0 && c <= 0xFF))
      ansi.push_back(static_cast<char>(c));
    else if (description_.codePage == 1251 && c >= 0x0410 && c <= 0x044F)
      ansi.push_back(static_cast<char>(0xC0 + (c - 0x0410)));
    else if (description_.codePage == 1251 && c == 0x0401) ansi.push_back('\xA8');
    else if (description_.codePage == 1251 && c == 0x0451) ansi.push_back('\xB8');
    else ansi.push_back('?');
  }
  return ansi;
}

platform::MenuHandle SimShell::CreatePopupMenu() {
  ++liveMenus_;
  // Handles start at 1 and are never reused. Each one maps to the number of commands added to it.
  const std::uintptr_t handle = nextMenu_++;
  menus_[handle] = 0;
  return static_cast<platform::MenuHandle>(handle);
}

void SimShell::NoteMenuCommands(platform::MenuHandle menu, unsigned commands) {
  auto it = menus_.find(static_cast<std::uintptr_t>(menu));
  // Commands for an unknown or destroyed handle are dropped.
  if (it != menus_.end()) it->second += commands;
}

unsigned SimShell::TrackPopupMenu(platform::MenuHandle menu, int x, int y,
                                  platform::WindowHandle owner) {
  auto it = menus_.find(static_cast<std::uintptr_t>(menu));
  if (it == menus_.end()) return 0;
  record_.menus.push_back({it->second, x, y, owner});
  // The configured choice is returned only if the menu has that many commands: with three
  // commands, a choice of 2 gives 2 and a choice of 5 gives 0.
  return description_.menuChoice <= it->second ? description_.menuChoice : 0;
}

void SimShell::DestroyMenu(platform::MenuHandle menu) {
  // Only a known handle lowers the count, so a second destroy of the same handle changes nothing.
  if (menus_.erase(static_cast<std::uintptr_t>(menu))) --liveMenus_;
}

void SimShell::NoteEnumeration(const ShellNode& node, unsigned flags) {
  record_.enumFlags.push_back(flags);
  // The desktop is recorded as "Desktop", a virtual node by its bare name, and any other node by
  // its path.
  record_.enumerated.push_back(&node == &root_ ? "Desktop" : PathOf(node).value_or(node.name));
}

bool SimShell::PathExists(const std::string& path) {
  std::string key = Upper(path, description_.codePage);
  std::replace(key.begin(), key.end(), '/', '\\');
  // Slashes are normalised before this check. "C:\Games\" is false, "C:\" is false, and "c:"
  // becomes "C:\", which is true when a drive C: is indexed.
  if (key.size() > 3 && key.back() == '\\') return false;  // a search names no entry
  if (key.size() == 3 && key[1] == ':' && key[2] == '\\') return false;
  if (key.size() == 2 && key[1] == ':') key += '\\';  // the drive's current folder: its root here
  return fileSystem_.count(key) != 0;
}

std::string SimShell::ModuleFileName() { return description_.moduleFileName; }

void SimShell::ShowMessage(platform::WindowHandle, const std::string& text) {
  record_.messages.push_back(text);
}

// The same folding is used as for sorting and path keys, so callers compare names the way the
// namespace does.
std::string SimShell::UpperCase(const std::string& text) {
  return Upper(text, description_.codePage);
}

}  // namespace orvel::sim
