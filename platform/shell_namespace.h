// The shell namespace: the desktop, its folders and their items, as the
// folder browser walks them.
//
// Items are named by identifier lists in the shell's own byte format: a run
// of elements, each beginning with its 16-bit little-endian byte count (the
// count included), ended by an element of count 0. A list relative to a
// folder names one of its items; a list from the desktop root names an item
// absolutely. Lists handed out here are allocated with the namespace's
// allocator (ShellAllocator) and freed by the caller with it.
//
// The objects (allocator, folders, enumerators, context menus) are counted
// references, as the system's are: a new object comes with one reference,
// AddRef takes another, Release gives one back, and the object goes when the
// last is gone. ShellRef holds one reference for a scope.
//
// Results: the operations that can fail for a reason worth showing return a
// ShellStatus, the system's 32-bit result code (negative: failure; 0: done;
// 1: done, but "no" or "nothing more"); the others return null, false or 0.
// Nothing here throws, prints or shows a message of its own.
//
// Everything runs on the dialog thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_handle.h"

namespace orvel::platform {

using IdList = std::uint8_t*;
using ConstIdList = const std::uint8_t*;

using ShellStatus = std::int32_t;
inline constexpr ShellStatus kShellOk = 0;
inline constexpr ShellStatus kShellFalse = 1;
inline constexpr ShellStatus kShellFail = static_cast<ShellStatus>(0x80004005u);
inline constexpr ShellStatus kShellNoInterface = static_cast<ShellStatus>(0x80004002u);
inline bool ShellSucceeded(ShellStatus status) { return status >= 0; }

// Item attributes; the values are the system's.
inline constexpr unsigned kAttrFileSystem = 0x40000000u;
inline constexpr unsigned kAttrFolder = 0x20000000u;
inline constexpr unsigned kAttrHasSubFolder = 0x80000000u;

// What an enumeration lists; the values are the system's.
inline constexpr unsigned kEnumFolders = 0x20u;
inline constexpr unsigned kEnumNonFolders = 0x40u;
inline constexpr unsigned kEnumHidden = 0x80u;

// Display-name forms; the values are the system's.
inline constexpr unsigned kNameNormal = 0x0u;
inline constexpr unsigned kNameInFolder = 0x1u;
inline constexpr unsigned kNameForParsing = 0x8000u;

// Icon requests for IconIndex; the values are the system's.
inline constexpr unsigned kIconOpen = 0x2u;
inline constexpr unsigned kIconSmall = 0x1u;
inline constexpr unsigned kIconSysIndex = 0x4000u;
inline constexpr unsigned kIconPidl = 0x8u;

// Context-menu requests; the values are the system's.
inline constexpr unsigned kMenuExplore = 0x4u;

// A display name as a folder answers it: one of three forms.
struct DisplayName {
  enum class Form { kWide, kOffset, kNarrow };
  Form form = Form::kNarrow;
  // kWide: the text in UTF-16. A vector rather than std::u16string: the
  // real backend only fills it, and a string class of its own for 16-bit
  // characters would add most of a kilobyte to setup.exe.
  std::vector<char16_t> wide;
  std::size_t offset = 0;  // kOffset: a zero-ended narrow text at this offset in the item's list
  std::string narrow;      // kNarrow: the text itself (at most 259 bytes)
};

// A popup menu; kNone stands for "no menu".
enum class MenuHandle : std::uintptr_t { kNone = 0 };
// The system's small-icon list; kNone stands for "no list".
enum class ImageListHandle : std::uintptr_t { kNone = 0 };

// Holds one reference to a counted object and gives it back at the end.
template <typename T>
class ShellRef {
 public:
  ShellRef() = default;
  // Takes over a reference the caller already holds.
  explicit ShellRef(T* object) : p_(object) {}
  ~ShellRef() { reset(); }
  ShellRef(ShellRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ShellRef& operator=(ShellRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ShellRef(const ShellRef&) = delete;
  ShellRef& operator=(const ShellRef&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class Counted {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~Counted() = default;
};

// The shell's task allocator: identifier lists and the folder browser's
// records come from it and go back to it.
class ShellAllocator : public Counted {
 public:
  // n bytes (contents undefined), or null.
  virtual void* Alloc(std::size_t n) = 0;
  // Gives a block back; null is ignored.
  virtual void Free(void* block) = 0;
  // The usable size of a block from this allocator, or nothing when the
  // allocator cannot tell (a block that is not its own).
  virtual std::optional<std::size_t> SizeOf(const void* block) = 0;
};

class ShellEnumerator : public Counted {
 public:
  // kShellOk with a one-element list in *element (the caller frees it with
  // the allocator); anything else ends the enumeration and leaves *element null.
  virtual ShellStatus Next(IdList* element) = 0;
};

// What a context menu's command is invoked with.
struct InvokeCommand {
  WindowHandle owner = WindowHandle::kNone;
  int verbOffset = 0;  // the chosen command's offset from the first identifier
  int show = 1;        // the show state (normal)
};

class ShellContextMenu : public Counted {
 public:
  // Adds the item's commands to menu at position index, with identifiers
  // from firstId to lastId.
  virtual ShellStatus QueryContextMenu(MenuHandle menu, unsigned index, unsigned firstId,
                                       unsigned lastId, unsigned flags) = 0;
  virtual ShellStatus Invoke(const InvokeCommand& command) = 0;
};

class ShellFolder : public Counted {
 public:
  // Lists the folder's items (kEnum* flags) for the owner window.
  virtual ShellStatus EnumObjects(WindowHandle owner, unsigned flags,
                                  ShellRef<ShellEnumerator>* out) = 0;
  // The sub-folder that a relative list names.
  virtual ShellStatus BindToFolder(ConstIdList relative, ShellRef<ShellFolder>* out) = 0;
  // Orders two relative lists by a column: on success the low 16 bits of the
  // code are the order as a signed number.
  virtual ShellStatus CompareIds(int column, ConstIdList a, ConstIdList b) = 0;
  // The asked kAttr* bits that hold for the item; 0 on failure.
  virtual unsigned Attributes(ConstIdList relative, unsigned asked) = 0;
  virtual ShellStatus GetContextMenu(WindowHandle owner, ConstIdList relative,
                                     ShellRef<ShellContextMenu>* out) = 0;
  virtual ShellStatus GetDisplayName(ConstIdList relative, unsigned form, DisplayName* out) = 0;
};

// The namespace's entry points and the few system services the browser
// needs beside it.
class ShellNamespace {
 public:
  virtual ~ShellNamespace() = default;

  virtual ShellStatus GetDesktop(ShellRef<ShellFolder>* out) = 0;
  virtual ShellStatus GetAllocator(ShellRef<ShellAllocator>* out) = 0;
  // The file-system path of an absolute list (at most 259 bytes), or nothing
  // for an item outside the file system.
  virtual std::optional<std::string> PathFromIdList(ConstIdList absolute) = 0;
  // The system icon index of an absolute list (kIcon* flags).
  virtual int IconIndex(ConstIdList absolute, unsigned flags) = 0;
  // The system's small-icon list, found through the icon of a path.
  virtual ImageListHandle SmallIconList(const std::string& path) = 0;
  // Text from UTF-16 to the system's ANSI code page, cut to fit a buffer of
  // capacity bytes with its terminator.
  virtual std::string WideToAnsi(std::u16string_view text, std::size_t capacity) = 0;

  // ---- Popup menus ----
  virtual MenuHandle CreatePopupMenu() = 0;
  // Shows the menu at a screen point, owned by owner, for the right button;
  // returns the chosen command's identifier, or 0.
  virtual unsigned TrackPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner) = 0;
  virtual void DestroyMenu(MenuHandle menu) = 0;

  // ---- The rest of the system ----
  // True when a file-system search for path finds a file or a folder. A
  // bare drive ("C:") stands for its root folder.
  virtual bool PathExists(const std::string& path) = 0;
  // The full path of the running program's file.
  virtual std::string ModuleFileName() = 0;
  // A modal message box with an OK button.
  virtual void ShowMessage(WindowHandle owner, const std::string& text) = 0;
  // Upper case by the active code page, multibyte characters included.
  virtual std::string UpperCase(const std::string& text) = 0;
};

}  // namespace orvel::platform
