// The folder tree on the real shell and a real tree-view control (under
// Wine in the Windows builds): what the simulated namespace stands in for.
// The control lives in a hidden window whose notifications go to the picker,
// as they do in the browser dialog.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/shell_namespace.h"
#include "platform/win32/window.h"
#include "ui/folder_picker.h"

namespace orvel::ui {
namespace {

using platform::TreeItem;

// Notifications from the tree go to the listener stored in the host's user data; until it is
// stored, or when forwarding declines a notification, the default procedure handles it.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* listener = reinterpret_cast<platform::TreeListener*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (listener && win32::ForwardTreeNotification(reinterpret_cast<NMHDR*>(lParam), *listener)) return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class RealBrowser {
 public:
  RealBrowser(const std::string& start, const std::string& name) {
    // The tree-view class must be registered before the WC_TREEVIEWA window below can be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA host = {};
    host.lpfnWndProc = HostProc;
    host.hInstance = GetModuleHandleA(nullptr);
    host.lpszClassName = "OrvelTreeHost";
    // A later RealBrowser finds the class already registered; the failed registration is ignored
    // and the existing class is used.
    RegisterClassA(&host);
    host_ = CreateWindowExA(0, "OrvelTreeHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr,
                            nullptr, host.hInstance, nullptr);
    tree_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                            WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS,
                            0, 0, 380, 380, host_, reinterpret_cast<HMENU>(1002), host.hInstance, nullptr);
    view_ = std::make_unique<win32::Win32TreeView>(tree_);
    // shown starts as the start path, so a test still sees that path if the picker never reports
    // another.
    shown = start;
    start_ = start;
    picker_ = std::make_unique<FolderPicker>(shell_, *view_, name,
                                             [this](const std::string& p) { shown = p; });
    // The picker is stored only once it exists; notifications sent while the tree was being
    // created reach DefWindowProcA.
    SetWindowLongPtrA(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picker_.get()));
  }
  // The body runs before the members are destroyed, so picker_ and view_ still exist when the
  // deletion notifications arrive.
  ~RealBrowser() {
    // Destroying the control reports every item's deletion to the host.
    DestroyWindow(host_);
  }
  bool Created() const { return host_ && tree_; }
  void Open() { picker_->Open(start_); }
  platform::TreeView& view() { return *view_; }

  std::vector<std::string> Texts(TreeItem parent) {
    std::vector<std::string> texts;
    // kNone as the parent stands for the top level, whose first item comes from FirstRoot.
    TreeItem at = parent == TreeItem::kNone ? view_->FirstRoot() : view_->FirstChild(parent);
    for (; at != TreeItem::kNone; at = view_->NextSibling(at)) texts.push_back(view_->Text(at));
    return texts;
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> texts;
    // Walks from the selection up through its parents, inserting at the front, so the result reads
    // from the root down; it is empty when nothing is selected.
    for (HTREEITEM at = TreeView_GetSelection(tree_); at; at = TreeView_GetParent(tree_, at))
      texts.insert(texts.begin(), view_->Text(static_cast<TreeItem>(reinterpret_cast<std::uintptr_t>(at))));
    return texts;
  }

  std::string shown;

 private:
  win32::Win32Shell shell_;
  HWND host_ = nullptr;
  HWND tree_ = nullptr;
  std::unique_ptr<win32::Win32TreeView> view_;
  std::unique_ptr<FolderPicker> picker_;
  std::string start_;
};

// Texts are separated by " | " with none before the first; an empty vector gives "".
std::string Join(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : " | ") + text;
  return joined;
}

std::string WindowsFolder() {
  // The zero-filled buffer makes the result an empty string if GetWindowsDirectoryA fails.
  char path[MAX_PATH] = {};
  GetWindowsDirectoryA(path, MAX_PATH);
  return path;
}

TEST(RealFolderTree, OpensWithTheDesktopAndFindsTheWindowsFolder) {
  const std::string windows = WindowsFolder();  // "C:\windows"
  RealBrowser b(windows + "\\Product", "Product");
  ASSERT_TRUE(b.Created());
  b.Open();
  const std::vector<std::string> top = b.Texts(TreeItem::kNone);
  std::printf("top level: %s\n", Join(top).c_str());
  // Each top-level item is printed with its children's texts, for diagnosis when the checks below
  // fail.
  for (TreeItem at = b.view().FirstRoot(); at != TreeItem::kNone; at = b.view().NextSibling(at))
    std::printf("  %s: %s\n", b.view().Text(at).c_str(), Join(b.Texts(at)).c_str());
  std::printf("selected: %s\n", Join(b.Selected()).c_str());
  EXPECT_FALSE(top.empty());
  ASSERT_FALSE(b.Selected().empty());
  // The comparison ignores letter case because the shell's display name may differ in case from
  // the folder name.
  EXPECT_EQ(_stricmp(b.Selected().back().c_str(), "windows"), 0) << Join(b.Selected());
  EXPECT_EQ(_stricmp(b.shown.c_str(), (windows + "\\Product").c_str()), 0) << b.shown;
}

struct RealCase {
  const char* name;
  std::string start;
  std::string shown;  // "" : the start path unchanged
  bool selected;
};

TEST(RealFolderTree, OpensAtTheStartPathsParent) {
  const std::string windows = WindowsFolder();
  // A start path whose parent exists is selected and shown with the letter case of the real
  // folders; a missing folder or drive selects nothing and leaves the start path shown.
  const RealCase cases[] = {
      {"drive root", "C:\\Product", "C:\\Product", true},
      {"letter case ignored", "c:\\WINDOWS\\system32\\Product", windows + "\\system32\\Product", true},
      {"missing parent", "C:\\Orvel Nowhere\\Deeper\\Product", "", false},
      {"drive that does not exist", "Q:\\Product", "", false},
  };
  for (const RealCase& c : cases) {
    RealBrowser b(c.start, "Product");
    b.Open();
    std::printf("%s: selected %s, shown %s\n", c.name, Join(b.Selected()).c_str(), b.shown.c_str());
    EXPECT_EQ(!b.Selected().empty(), c.selected) << c.name;
    // An empty shown field means the start path is expected unchanged.
    const std::string expected = c.shown.empty() ? c.start : c.shown;
    EXPECT_EQ(_stricmp(b.shown.c_str(), expected.c_str()), 0) << c.name << ": " << b.shown;
  }
}

TEST(RealFolderTree, SelectingAFolderFillsItWithoutExpandingIt) {
  const std::string windows = WindowsFolder();
  RealBrowser b("C:\\Product", "Product");
  b.Open();
  const TreeItem drive = b.view().Caret();
  ASSERT_NE(drive, TreeItem::kNone);
  TreeItem folder = b.view().FirstChild(drive);
  for (; folder != TreeItem::kNone; folder = b.view().NextSibling(folder))
    if (_stricmp(b.view().Text(folder).c_str(), "windows") == 0) break;
  ASSERT_NE(folder, TreeItem::kNone) << Join(b.Texts(drive));
  // Before selection the folder has no child items: its children are added only when needed.
  EXPECT_EQ(b.view().FirstChild(folder), TreeItem::kNone);
  b.view().Select(folder);
  EXPECT_NE(b.view().FirstChild(folder), TreeItem::kNone) << "filled on selection";
  EXPECT_FALSE(b.view().State(folder) & platform::kTreeExpanded);
  // Filling on selection marks the item as expanded once without expanding it.
  EXPECT_TRUE(b.view().State(folder) & platform::kTreeExpandedOnce);
  const std::size_t children = b.Texts(folder).size();
  b.view().Expand(folder);
  // Expanding a folder that was already filled must not add its children a second time.
  EXPECT_EQ(b.Texts(folder).size(), children) << "nothing added twice";
  EXPECT_EQ(_stricmp(b.shown.c_str(), (windows + "\\Product").c_str()), 0) << b.shown;
}

}  // namespace
}  // namespace orvel::ui
