// The shell namespace and the tree-view control over the real system.
//
// Win32Shell wraps the desktop folder, enumerators, context menus and the
// task allocator of the shell in the counted objects of
// platform/shell_namespace.h; each wrapper holds one reference to the
// system's object. Win32TreeView works a tree-view control through its
// messages. Dialog thread only; the shell's component model is set up on
// that thread for as long as a Win32Shell lives.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/shell_namespace.h"
#include "platform/tree_view.h"
#include "platform/win32/com.h"

namespace orvel::win32 {

class Win32Shell final : public platform::ShellNamespace {
 public:
  Win32Shell();
  ~Win32Shell() override;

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

 private:
  std::unique_ptr<ComApartment> apartment_;
};

class Win32TreeView final : public platform::TreeView {
 public:
  explicit Win32TreeView(HWND tree) : tree_(tree) {}

  platform::WindowHandle Owner() override;
  void DeleteAll() override;
  platform::TreeItem Insert(const platform::TreeInsert& insert) override;
  bool Expand(platform::TreeItem item) override;
  platform::TreeItem FirstRoot() override;
  platform::TreeItem FirstChild(platform::TreeItem item) override;
  platform::TreeItem NextSibling(platform::TreeItem item) override;
  platform::TreeItem Caret() override;
  bool Select(platform::TreeItem item) override;
  void EnsureVisible(platform::TreeItem item) override;
  std::optional<std::uintptr_t> Param(platform::TreeItem item) override;
  std::string Text(platform::TreeItem item) override;
  unsigned State(platform::TreeItem item) override;
  void AddState(platform::TreeItem item, unsigned flags) override;
  platform::TreeHit HitTest(platform::Point client) override;
  void SortChildren(platform::TreeItem item,
                    const std::function<int(std::uintptr_t, std::uintptr_t)>& compare) override;
  void SetImageList(platform::ImageListHandle list) override;
  void ScrollToTop() override;
  void Redraw() override;
  platform::Point CursorPos() override;
  platform::Point ScreenToClient(platform::Point screen) override;
  platform::Point ClientToScreen(platform::Point client) override;

 private:
  HWND tree_;
};

// Hands a tree-view notification (WM_NOTIFY from the control) to listener.
// True when it was one of the four the folder browser handles; the caller
// then answers the message with 0.
bool ForwardTreeNotification(const NMHDR* header, platform::TreeListener& listener);

}  // namespace orvel::win32
