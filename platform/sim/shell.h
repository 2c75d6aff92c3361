// A simulated shell namespace: the ShellNamespace backend for tests.
//
// The namespace is described up front as a tree of items below the desktop:
// drives, folders and files with paths, virtual folders without a path (the
// computer, the control panel), items shown under a display name that
// differs from their name on disk, hidden items, folders that cannot be
// enumerated or bound, and items without a context menu. Its identifier
// lists have the shell's byte format; each element holds the item's name and
// display name, so the "offset" display-name form points into it.
//
// The allocator counts every block it hands out and takes back, and refuses
// blocks that are not its own; the counted objects (folders, enumerators,
// context menus, the allocator's references) are counted too. A test checks
// after the work that nothing is left (Leaks() is empty).
//
// Text is ANSI in code page 1252 or 1251, the two the setup's catalogues use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_namespace.h"

namespace orvel::sim {

struct ShellNode {
  enum class Enumeration { kWorks, kFails, kNoEnumerator };

  std::string name;     // the name on disk, or a virtual item's own name
  std::string display;  // the name shown; empty: the same as name
  // The file-system path; empty: the parent's path joined with name, or none
  // at all below a virtual folder. Set for drives ("C:\") and for folders
  // that live elsewhere on disk than the namespace shows them.
  std::string path;
  bool folder = true;
  bool isVirtual = false;  // no file-system path
  bool hidden = false;
  Enumeration enumeration = Enumeration::kWorks;
  bool bindable = true;
  bool contextMenu = true;
  bool displayNameFails = false;
  platform::DisplayName::Form nameForm = platform::DisplayName::Form::kNarrow;
  int rank = 0;  // the namespace's own order comes first, then the display name
  std::vector<ShellNode> children;
};

// Builders for descriptions.
ShellNode SimFolder(std::string name, std::vector<ShellNode> children = {});
ShellNode SimFile(std::string name);
ShellNode SimDrive(char letter, std::vector<ShellNode> children = {});
ShellNode SimVirtual(std::string name, std::vector<ShellNode> children = {});

struct ShellDescription {
  std::vector<ShellNode> desktop;
  std::string moduleFileName = "C:\\Setup\\setup.exe";
  int codePage = 1252;
  bool smallIconList = true;
  bool desktopFails = false;
  bool allocatorFails = false;
  // Allocation number n (from 1) and every later one fail; 0: none fails.
  int failAllocationFrom = 0;
  // The menu command TrackPopupMenu returns (0: the user chose nothing).
  unsigned menuChoice = 0;
  platform::ShellStatus contextMenuFailure = platform::kShellNoInterface;
  platform::ShellStatus invokeResult = platform::kShellOk;
};

// What happened, for the test to look at.
struct ShellRecord {
  std::vector<std::string> messages;
  std::vector<unsigned> enumFlags;  // the flags of every enumeration
  std::vector<std::string> enumerated;  // paths or names of enumerated folders, in order
  struct Menu {
    unsigned commands = 0;  // commands the context menu added
    int x = 0, y = 0;
    platform::WindowHandle owner = platform::WindowHandle::kNone;
  };
  std::vector<Menu> menus;
  std::vector<platform::InvokeCommand> invoked;
  std::vector<std::string> iconListPaths;
};

class SimShell final : public platform::ShellNamespace {
 public:
  explicit SimShell(ShellDescription description);
  ~SimShell() override;
  SimShell(const SimShell&) = delete;
  SimShell& operator=(const SimShell&) = delete;

  const ShellRecord& record() const { return record_; }
  ShellDescription& description() { return description_; }

  // An absolute identifier list for a chain of item names below the desktop
  // ({"My Computer", "C:", "Windows"}), allocated with the allocator; null
  // when an item does not exist.
  platform::IdList MakeList(const std::vector<std::string>& names);

  // ---- Counting ----
  std::size_t allocations() const { return allocations_; }
  std::size_t frees() const { return frees_; }
  std::size_t liveBlocks() const { return blocks_.size(); }
  std::size_t foreignFrees() const { return foreignFrees_; }
  int liveObjects() const { return liveObjects_; }
  int allocatorReferences() const { return allocatorReferences_; }
  int liveMenus() const { return liveMenus_; }
  // One line per thing left or done wrong; empty when all is well.
  std::vector<std::string> Leaks() const;

  // platform::ShellNamespace
  platform::ShellStatus GetDesktop(platform::ShellRef<platform::ShellFolder>* out) override;
  platform::ShellStatus GetAllocator(platform::ShellRef<platform::ShellAllocator>* out) override;
  std::optional<std::string> PathFromIdList(platform::ConstIdList absolute) override;
  int IconIndex(platform::ConstIdList absolute, unsigned flags) override;
  platform::ImageListHandle SmallIconList(const std::string& path) override;
  std::string WideToAnsi(std::u16string_view text, std::size_t capacity) override;
  platform::MenuHandle CreatePopupMenu() override;
  unsigned TrackPopupMenu(platform::MenuHandle menu, int x, int y,
                          platform::WindowHandle owner) override;
  void DestroyMenu(platform::MenuHandle menu) override;
  bool PathExists(const std::string& path) override;
  std::string ModuleFileName() override;
  void ShowMessage(platform::WindowHandle owner, const std::string& text) override;
  std::string UpperCase(const std::string& text) override;

  // Used by the simulated objects.
  std::u16string AnsiToWide(const std::string& text) const;
  const ShellNode* Lookup(const ShellNode& parent, platform::ConstIdList element) const;
  platform::IdList MakeElement(const ShellNode& node);
  std::optional<std::string> PathOf(const ShellNode& node) const;
  const ShellNode& root() const { return root_; }
  void NoteEnumeration(const ShellNode& node, unsigned flags);
  void NoteMenuCommands(platform::MenuHandle menu, unsigned commands);
  void NoteInvoke(const platform::InvokeCommand& command) { record_.invoked.push_back(command); }
  void ObjectCreated() { ++liveObjects_; }
  void ObjectDestroyed() { --liveObjects_; }

 private:
  class Allocator;
  void IndexPaths(const ShellNode& node, const std::optional<std::string>& path);

  ShellDescription description_;
  ShellNode root_;  // the desktop
  std::map<const ShellNode*, std::optional<std::string>> paths_;
  std::map<std::string, bool> fileSystem_;  // upper-case path -> is a folder
  std::unique_ptr<Allocator> allocator_;
  std::map<const void*, std::size_t> blocks_;
  std::size_t allocations_ = 0;
  std::size_t frees_ = 0;
  std::size_t foreignFrees_ = 0;
  int liveObjects_ = 0;
  int allocatorReferences_ = 0;
  int liveMenus_ = 0;
  std::uintptr_t nextMenu_ = 1;
  std::map<std::uintptr_t, unsigned> menus_;
  ShellRecord record_;
};

}  // namespace orvel::sim
