// The folder tree and the browser's path handling on a simulated shell
// namespace and tree view: lazy filling, sorting, the path search, the path
// composition, right clicks, failures, and that every record, list and
// reference goes back (the simulated allocator counts them).
#include "ui/folder_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/sim/shell.h"
#include "platform/sim/tree_view.h"
#include "ui/folder_picker.h"

namespace orvel::ui {
namespace {

using platform::TreeItem;
using sim::ShellNode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a simulated shell namespace from ShellNode descriptions, and Browser wraps it with a
// simulated tree view and the FolderPicker. The tests drive the tree as a user or the dialog
// would: opening at a start path, expanding, selecting and right-clicking items. Each test checks
// the tree's texts, caret and states, the path the picker reports through its callback, and what
// the simulated shell recorded. Items exist only after Open, so lookups follow it. The leak check
// follows Close, because the tests expect every record to be returned once the tree deletes its
// items.
ShellNode Shown(ShellNode node, std::string display) {
  node.display = std::move(display);
  return node;
}
// Each builder takes the node by value and returns the changed copy, so builders nest around a sim
// node, as in Shown(At(...), ...).
ShellNode Ranked(ShellNode node, int rank) {
  node.rank = rank;
  return node;
}
ShellNode WithForm(ShellNode node, platform::DisplayName::Form form) {
  node.nameForm = form;
  return node;
}
ShellNode At(ShellNode node, std::string path) {
  node.path = std::move(path);
  return node;
}
ShellNode Hidden(ShellNode node) {
  node.hidden = true;
  return node;
}
// AFolderThatCannotBeListedStaysEmpty uses both Enumeration values and expects the same empty
// result from each.
ShellNode Unlisted(ShellNode node, ShellNode::Enumeration how) {
  node.enumeration = how;
  return node;
}

// A desktop like a user's: the computer with three drives (E: cannot be
// listed, like an empty CD drive) and the control panel, the documents folder
// that lives below C:, the network (no listing at all), a file. Items are
// described out of order; the namespace's comparison sorts them.
sim::ShellDescription Desktop() {
  using platform::DisplayName;
  // A selection reports this node's path, not its display text: choosing the top-level My
  // Documents shows C:\Users\User\Documents\Product.
  ShellNode documents = Shown(At(sim::SimFolder("Documents", {sim::SimFolder("Letters", {sim::SimFolder("2024")})}),
                                 "C:\\Users\\User\\Documents"),
                              "My Documents");
  sim::ShellDescription d;
  // Later tests index this vector directly: 2 is the documents folder and 3 the computer, whose
  // child 2 is drive C:. Ranks 0, 1 and 3 sort the top level as computer, documents, network.
  // Control Panel's rank of 1 places it after the drives.
  d.desktop = {
      sim::SimFile("readme.txt"),
      Ranked(sim::SimVirtual("Network"), 3),
      Ranked(documents, 1),
      Ranked(sim::SimVirtual("My Computer",
                             {Ranked(sim::SimVirtual("Control Panel", {sim::SimVirtual("Fonts")}), 1),
                              sim::SimDrive('D', {Shown(sim::SimFolder("Games", {sim::SimFolder("Old")}), "My Games"),
                                                  sim::SimFolder("Apps"), Hidden(sim::SimFolder("Secret")),
                                                  sim::SimFolder("\xC8\xE3\xF0\xFB")}),  // "Игры"
                              WithForm(sim::SimDrive('C', {
                                  sim::SimFolder("Windows", {sim::SimFolder("System32")}),
                                  WithForm(sim::SimFolder("Program Files", {sim::SimFolder("Common Files"),
                                                                            sim::SimFile("desktop.ini")}),
                                           DisplayName::Form::kOffset),
                                  sim::SimFolder("Users", {sim::SimFolder("User", {sim::SimFolder("Documents",
                                      {sim::SimFolder("Letters", {sim::SimFolder("2024")})})})}),
                                  sim::SimFolder("Setup", {sim::SimFile("setup.exe")}),
                              }), DisplayName::Form::kWide),
                              Unlisted(sim::SimDrive('E'), ShellNode::Enumeration::kFails)}),
             0),
  };
  d.codePage = 1251;
  return d;
}

// The browser as its dialog runs it: the tree's notifications go to the
// picker, the path the dialog would show is kept in `shown`.
class Browser {
 public:
  // Members are initialised in declaration order. picker is declared last because it is built from
  // shell and tree and its callback writes shown. shown starts as the start path, which is what
  // the tests expect when no folder with a path gets selected.
  Browser(sim::ShellDescription description, std::string start, std::string name = "Product")
      : shell(std::move(description)),
        shown(start),
        start_(start),
        picker(shell, tree, std::move(name), [this](const std::string& p) { shown = p; }) {
    tree.SetListener(&picker);
  }
  void Open() { picker.Open(start_); }
  // The control goes with the dialog and reports every item's deletion.
  void Close() { tree.DeleteAll(); }

  TreeItem Item(const std::vector<std::string>& texts) const { return tree.Find(texts); }
  // Walks from the caret up through the parents, inserting at the front, so the result reads from
  // the top level down as kDriveC does; an empty vector means there is no caret.
  std::vector<std::string> SelectedTexts() {
    std::vector<std::string> texts;
    for (TreeItem at = tree.Caret(); at != TreeItem::kNone; at = tree.ParentOf(at))
      texts.insert(texts.begin(), tree.Text(at));
    return texts;
  }
  // Counts how often `what` appears in the shell's record of listed folders; the tests ask both by
  // display text and by path.
  int Listings(const std::string& what) const {
    const auto& listed = shell.record().enumerated;
    return static_cast<int>(std::count(listed.begin(), listed.end(), what));
  }

  sim::SimShell shell;
  sim::SimTreeView tree;
  std::string shown;
  std::string start_;
  FolderPicker picker;
};

// Item paths are display texts from the top level down, the form Find and SelectedTexts use.
const std::vector<std::string> kComputer = {"My Computer"};
const std::vector<std::string> kDriveC = {"My Computer", "Local Disk (C:)"};
const std::vector<std::string> kDriveD = {"My Computer", "Local Disk (D:)"};

TEST(FolderTree, OpensWithTheDesktopsFoldersSortedAndTheFirstTwoFilled) {
  Browser b(Desktop(), "X:\\Product");  // a start path that leads nowhere
  b.Open();
  // The namespace's ranks give this order, not the description's, and the desktop file is left
  // out.
  EXPECT_THAT(b.tree.ChildTexts(TreeItem::kNone),
              ElementsAre("My Computer", "My Documents", "Network"));
  // The first two top-level items are filled at open; their children, such as drive C:, are shown
  // but not listed, as the zero counts below check under both forms.
  EXPECT_THAT(b.tree.ChildTexts(b.Item(kComputer)),
              ElementsAre("Local Disk (C:)", "Local Disk (D:)", "Local Disk (E:)", "Control Panel"));
  EXPECT_THAT(b.tree.ChildTexts(b.Item({"My Documents"})), ElementsAre("Letters"));
  EXPECT_THAT(b.tree.ChildTexts(b.Item(kDriveC)), IsEmpty()) << "the third level waits";
  EXPECT_EQ(b.Listings("Local Disk (C:)"), 0);
  EXPECT_EQ(b.Listings("C:\\"), 0);
  EXPECT_TRUE(b.tree.HasButton(b.Item(kDriveC))) << "sub-folders announced before filling";
  EXPECT_FALSE(b.tree.HasButton(b.Item({"Network"})));
  EXPECT_EQ(b.tree.imageList(), static_cast<platform::ImageListHandle>(0x51));
  // The small icon list is asked for once, for C:\, and its handle is handed to the tree.
  EXPECT_THAT(b.shell.record().iconListPaths, ElementsAre("C:\\"));
  for (unsigned flags : b.shell.record().enumFlags)
    EXPECT_EQ(flags, platform::kEnumFolders | platform::kEnumNonFolders) << "hidden never asked";
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

TEST(FolderTree, ShowsFoldersOnlyWithTheirNamesIconsAndTheNamespacesOrder) {
  Browser b(Desktop(), "");
  b.Open();
  b.tree.UserExpand(b.Item(kDriveC));
  b.tree.UserExpand(b.Item(kDriveD));
  // Drives list in the namespace's order, and folders with a display text show that text.
  EXPECT_THAT(b.tree.ChildTexts(b.Item(kDriveC)), ElementsAre("Program Files", "Setup", "Users", "Windows"));
  EXPECT_THAT(b.tree.ChildTexts(b.Item(kDriveD)), ElementsAre("Apps", "My Games", "\xC8\xE3\xF0\xFB"))
      << "no hidden folder";
  const TreeItem files = b.Item({"My Computer", "Local Disk (C:)", "Program Files"});
  // Program Files stays unlisted until its own expansion, even though its drive is listed;
  // afterwards its desktop.ini file is skipped.
  EXPECT_THAT(b.tree.ChildTexts(files), IsEmpty());
  b.tree.UserExpand(files);
  EXPECT_THAT(b.tree.ChildTexts(files), ElementsAre("Common Files")) << "no file";
  EXPECT_EQ(b.tree.Image(files, false), 3);
  EXPECT_EQ(b.tree.Image(files, true), 4);
  EXPECT_EQ(b.tree.Image(b.Item(kComputer), false), 15);
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

// Each step works the tree as a user would; then the folder must have been
// listed exactly once and show its children once.
struct FillCase {
  const char* name;
  // Drives the tree on the D: item; expanded tells whether the item should be left open
  // afterwards.
  std::function<void(Browser&, TreeItem)> steps;
  bool expanded;
};

TEST(FolderTree, FillsEachFolderOnceOnItsFirstExpansionOrSelection) {
  const FillCase cases[] = {
      {"expanded", [](Browser& b, TreeItem i) { b.tree.UserExpand(i); }, true},
      {"expanded, collapsed, expanded",
       [](Browser& b, TreeItem i) {
         b.tree.UserExpand(i);
         b.tree.UserCollapse(i);
         b.tree.UserExpand(i);
       },
       true},
      {"selected", [](Browser& b, TreeItem i) { b.tree.Select(i); }, false},
      {"selected, then expanded",
       [](Browser& b, TreeItem i) {
         b.tree.Select(i);
         b.tree.UserExpand(i);
       },
       true},
      {"expanded, then selected",
       [](Browser& b, TreeItem i) {
         b.tree.UserExpand(i);
         b.tree.Select(i);
       },
       true},
      {"expanded by the program twice",
       [](Browser& b, TreeItem i) {
         b.tree.Expand(i);
         b.tree.Expand(i);
       },
       true},
  };
  for (const FillCase& c : cases) {
    // A fresh browser per case, so listing counts and leaks do not carry over between cases.
    Browser b(Desktop(), "");
    b.Open();
    const TreeItem drive = b.Item(kDriveD);
    c.steps(b, drive);
    EXPECT_EQ(b.Listings("D:\\"), 1) << c.name;
    EXPECT_THAT(b.tree.ChildTexts(drive), ElementsAre("Apps", "My Games", "\xC8\xE3\xF0\xFB")) << c.name;
    EXPECT_EQ((b.tree.State(drive) & platform::kTreeExpanded) != 0, c.expanded) << c.name;
    EXPECT_TRUE(b.tree.State(drive) & platform::kTreeExpandedOnce) << c.name;
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty()) << c.name;
  }
}

// The dialog opens at the start path's parent; its edit then shows the
// chosen folder, "\" and the program folder name, or the start path when
// nothing with a path was selected.
struct OpenCase {
  const char* name;
  std::string start;
  std::vector<std::string> selected;  // empty: nothing selected
  std::string shown;
};

TEST(FolderBrowser, OpensAtTheStartPathsParent) {
  const OpenCase cases[] = {
      {"program files", "C:\\Program Files\\Product", {"My Computer", "Local Disk (C:)", "Program Files"},
       "C:\\Program Files\\Product"},
      {"drive root: no doubled separator", "C:\\Product", kDriveC, "C:\\Product"},
      {"other drive root", "D:\\Product", kDriveD, "D:\\Product"},
      {"letter case ignored", "c:\\PROGRAM FILES\\Product",
       {"My Computer", "Local Disk (C:)", "Program Files"}, "C:\\Program Files\\Product"},
      {"deep path opens each level", "C:\\Users\\User\\Documents\\Letters\\2024\\Product",
       {"My Computer", "Local Disk (C:)", "Users", "User", "Documents", "Letters", "2024"},
       "C:\\Users\\User\\Documents\\Letters\\2024\\Product"},
      {"display text differs from the name on disk", "D:\\Games\\Product", {}, "D:\\Games\\Product"},
      {"found by display text", "D:\\My Games\\Product", {}, "D:\\My Games\\Product"},
      {"code page letters, other case", "d:\\\xE8\xE3\xF0\xFB\\Product",
       {"My Computer", "Local Disk (D:)", "\xC8\xE3\xF0\xFB"}, "D:\\\xC8\xE3\xF0\xFB\\Product"},
      {"parent does not exist", "C:\\Nowhere\\Deeper\\Product", {}, "C:\\Nowhere\\Deeper\\Product"},
      {"only the last level is new", "C:\\Windows\\New\\Product", {}, "C:\\Windows\\New\\Product"},
      {"drive the namespace lacks", "F:\\Product", {}, "F:\\Product"},
      {"drive that cannot be listed", "E:\\Product", {"My Computer", "Local Disk (E:)"}, "E:\\Product"},
      {"no separator: the program's own file", "Product", {}, "Product"},
      {"empty start path", "", {}, ""},
  };
  // Matching ignores letter case, also for the code-page name under D:, and the shown path takes
  // the tree's spelling. A parent that matches only in part, such as C:\Windows\New, selects
  // nothing rather than its deepest existing level. The D: folder shown as My Games is found
  // neither by Games nor by My Games. A drive that cannot be listed is still selected.
  for (const OpenCase& c : cases) {
    Browser b(Desktop(), c.start);
    b.Open();
    EXPECT_EQ(b.SelectedTexts(), c.selected) << c.name;
    // When nothing is selected, shown equals the start path, which is also the value Browser gave
    // it.
    EXPECT_EQ(b.shown, c.shown) << c.name;
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty()) << c.name;
  }
}

TEST(FolderBrowser, TheSearchOpensEachLevelOnTheWayAndSelectsTheLast) {
  Browser b(Desktop(), "C:\\Windows\\System32\\Product");
  b.Open();
  // Every level on the way to the parent is expanded, not only filled.
  for (const auto& level : {kDriveC, std::vector<std::string>{"My Computer", "Local Disk (C:)", "Windows"}})
    EXPECT_TRUE(b.tree.State(b.Item(level)) & platform::kTreeExpanded);
  EXPECT_EQ(b.tree.Caret(), b.Item({"My Computer", "Local Disk (C:)", "Windows", "System32"}));
  EXPECT_EQ(b.shown, "C:\\Windows\\System32\\Product");
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

TEST(FolderBrowser, TheSearchReachesOnlyDrivesUnderFilledTopLevelItems) {
  sim::ShellDescription d = Desktop();
  // The computer sorts third now, so Populate does not fill it.
  d.desktop[3].rank = 9;
  Browser b(d, "C:\\Program Files\\Product");
  b.Open();
  // With the computer unfilled its drives have no items, so the search finds nothing and the start
  // path stays.
  EXPECT_THAT(b.SelectedTexts(), IsEmpty());
  EXPECT_EQ(b.shown, "C:\\Program Files\\Product");
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

struct SelectCase {
  const char* name;
  std::vector<std::string> item;
  // Appended after the separator. An empty name leaves the path ending in the separator, as in
  // D:\Games\.
  std::string folderName;
  std::string shown;
};

TEST(FolderBrowser, ASelectedFolderBecomesTheFolderASeparatorAndTheProgramFolderName) {
  const SelectCase cases[] = {
      {"nested folder", {"My Computer", "Local Disk (D:)", "My Games"}, "Product", "D:\\Games\\Product"},
      {"empty program folder name", {"My Computer", "Local Disk (D:)", "My Games"}, "", "D:\\Games\\"},
      {"drive root", kDriveD, "Product", "D:\\Product"},
      {"folder elsewhere on disk", {"My Documents"}, "Product", "C:\\Users\\User\\Documents\\Product"},
      {"virtual folder: unchanged", kComputer, "Product", "typed"},
      {"virtual folder inside: unchanged", {"My Computer", "Control Panel"}, "Product", "typed"},
  };
  for (const SelectCase& c : cases) {
    // The start path is a plain word, so a selection that changes nothing leaves "typed" visible.
    Browser b(Desktop(), "typed", c.folderName);
    b.Open();
    // D: has no folder items until it is expanded, and the My Games cases need one.
    b.tree.UserExpand(b.Item(kDriveD));
    b.tree.Select(b.Item(c.item));
    EXPECT_EQ(b.shown, c.shown) << c.name;
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty()) << c.name;
  }
}

TEST(FolderBrowser, AVirtualSelectionAfterARealOneKeepsTheLastPath) {
  Browser b(Desktop(), "C:\\Program Files\\Product");
  b.Open();
  // Network has no path, so the path from the search at open is kept.
  b.tree.Select(b.Item({"Network"}));
  EXPECT_EQ(b.shown, "C:\\Program Files\\Product");
  // Letters exists already, because the documents folder was filled at open.
  b.tree.Select(b.Item({"My Documents", "Letters"}));
  EXPECT_EQ(b.shown, "C:\\Users\\User\\Documents\\Letters\\Product");
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

struct ClickCase {
  const char* name;
  std::vector<std::string> item;  // empty: below the last row
  int part;                       // SimTreeView::PointOn's parts
  // The command the simulated menu returns; 0 means nothing was chosen, and nothing is invoked.
  unsigned choice;
  bool selected, menu;
  std::vector<std::string> messages;
  // A choice of 2 is invoked as offset 1, and a choice of 1 as offset 0, so offsets are the
  // command number minus one.
  std::vector<int> verbs;
};

TEST(FolderTree, RightClickSelectsAndShowsTheContextMenuOnIconOrLabel) {
  const std::vector<std::string> games = {"My Computer", "Local Disk (D:)", "My Games"};
  const ClickCase cases[] = {
      {"empty space", {}, 0, 0, false, false, {}, {}},
      {"indentation", games, 0, 0, true, false, {}, {}},
      {"right of the label", games, 3, 0, true, false, {}, {}},
      {"icon, nothing chosen", games, 1, 0, true, true, {}, {}},
      {"label, second command", games, 2, 2, true, true, {}, {1}},
  };
  for (const ClickCase& c : cases) {
    Browser b(Desktop(), "D:\\Apps\\Product");
    // Set on the shell's live description before Open, so the menu returns it when it is shown.
    b.shell.description().menuChoice = c.choice;
    b.Open();
    b.tree.UserExpand(b.Item(kDriveD));
    const TreeItem item = c.item.empty() ? TreeItem::kNone : b.Item(c.item);
    // A point far below the rows stands for empty space; any other point is on the part of the
    // item's row that the case names.
    const platform::Point at = item == TreeItem::kNone ? platform::Point{5, 5000} : b.tree.PointOn(item, c.part);
    b.tree.RightClickAt(at);
    // A right click on any part of a row moves the caret there, but only the icon and label parts
    // open a menu.
    EXPECT_EQ(b.tree.Caret(), c.selected ? item : TreeItem::kNone) << c.name;
    ASSERT_EQ(b.shell.record().menus.size(), c.menu ? 1u : 0u) << c.name;
    if (c.menu) {
      const auto& menu = b.shell.record().menus[0];
      EXPECT_EQ(menu.commands, 3u) << c.name;
      // The menu goes to screen coordinates: the client point plus the control's client origin.
      EXPECT_EQ(menu.x, at.x + sim::SimTreeView::kClientOrigin.x) << c.name;
      EXPECT_EQ(menu.y, at.y + sim::SimTreeView::kClientOrigin.y) << c.name;
      EXPECT_EQ(menu.owner, b.tree.Owner()) << c.name;
    }
    std::vector<int> verbs;
    for (const auto& invoked : b.shell.record().invoked) {
      verbs.push_back(invoked.verbOffset);
      EXPECT_EQ(invoked.show, 1);
      EXPECT_EQ(invoked.owner, b.tree.Owner());
    }
    EXPECT_EQ(verbs, c.verbs) << c.name;
    EXPECT_THAT(b.shell.record().messages, IsEmpty()) << c.name;
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty()) << c.name;
  }
}

TEST(FolderTree, ContextMenuFailuresAreShownWithTheirCodes) {
  {
    sim::ShellDescription d = Desktop();
    d.desktop[2].contextMenu = false;  // My Documents
    Browser b(d, "");
    b.Open();
    b.tree.RightClickAt(b.tree.PointOn(b.Item({"My Documents"}), 2));
    // The failing call and its result code are reported as a message, and no menu is built.
    EXPECT_THAT(b.shell.record().messages, ElementsAre("GetUIObjectOf failed! hr=80004002"));
    EXPECT_THAT(b.shell.record().menus, IsEmpty());
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty());
  }
  {
    Browser b(Desktop(), "");
    b.shell.description().menuChoice = 1;
    b.shell.description().invokeResult = platform::kShellFail;
    b.Open();
    b.tree.RightClickAt(b.tree.PointOn(b.Item({"My Documents"}), 1));
    EXPECT_THAT(b.shell.record().messages, ElementsAre("InvokeCommand failed. hr=80004005"));
    // The invoke failed, yet it was attempted with offset 0 for the chosen command 1.
    EXPECT_EQ(b.shell.record().invoked.at(0).verbOffset, 0);
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty());
  }
}

TEST(FolderTree, DisplayNamesComeInEachOfTheirForms) {
  // C: answers wide text, Program Files an offset into its list, the rest
  // narrow text; the wide form goes through the code page.
  sim::ShellDescription d = Desktop();
  d.desktop[3].children[2].display = "\xC4\xE8\xF1\xEA C:";  // "Диск C:"
  Browser b(d, "C:\\Program Files\\Product");
  b.Open();
  // The tree shows the drive's display text while the shown path still starts with C:\, so paths
  // do not come from display texts.
  EXPECT_THAT(b.SelectedTexts(), ElementsAre("My Computer", "\xC4\xE8\xF1\xEA C:", "Program Files"));
  EXPECT_EQ(b.shown, "C:\\Program Files\\Product");
  b.Close();
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

struct FailureCase {
  const char* name;
  // Changes a fresh description before the browser is built; topLevel is what the top level should
  // hold afterwards.
  std::function<void(sim::ShellDescription&)> setUp;
  std::vector<std::string> topLevel;
};

TEST(FolderTree, FailuresLeaveLevelsEmptyOrCutShortAndLeakNothing) {
  // The allocation numbers follow the order in the comment above: the file takes 1, Network 2 to
  // 6, the documents folder 7 to 11, so failing from 12 stops at the computer and keeps the two
  // folders already added. Listing runs in description order, so a failed name on the documents
  // folder cuts it after Network and loses the computer too.
  const FailureCase cases[] = {
      {"no desktop", [](sim::ShellDescription& d) { d.desktopFails = true; }, {}},
      {"no allocator", [](sim::ShellDescription& d) { d.allocatorFails = true; }, {}},
      {"second item's name fails", [](sim::ShellDescription& d) { d.desktop[2].displayNameFails = true; },
       {"Network"}},
      // Allocations in order: the file's element (1, freed), then per item
      // its element, record, icon list, relative and absolute list.
      {"first folder's element", [](sim::ShellDescription& d) { d.failAllocationFrom = 2; }, {}},
      {"first record", [](sim::ShellDescription& d) { d.failAllocationFrom = 3; }, {}},
      {"first list copy", [](sim::ShellDescription& d) { d.failAllocationFrom = 5; }, {}},
      {"third folder's element", [](sim::ShellDescription& d) { d.failAllocationFrom = 12; },
       {"My Documents", "Network"}},
      {"no icon list", [](sim::ShellDescription& d) { d.smallIconList = false; },
       {"My Computer", "My Documents", "Network"}},
  };
  for (const FailureCase& c : cases) {
    sim::ShellDescription d = Desktop();
    c.setUp(d);
    Browser b(d, "C:\\Program Files\\Product");
    b.Open();
    std::vector<std::string> top = b.tree.ChildTexts(TreeItem::kNone);
    EXPECT_EQ(top, c.topLevel) << c.name;
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty()) << c.name;
  }
}

TEST(FolderTree, AFolderThatCannotBeListedStaysEmpty) {
  for (auto how : {ShellNode::Enumeration::kFails, ShellNode::Enumeration::kNoEnumerator}) {
    sim::ShellDescription d = Desktop();
    // The computer stays on the top level; only its listing fails, so nothing lies below it and
    // the search for C:\Program Files finds nothing.
    d.desktop[3] = Unlisted(d.desktop[3], how);
    Browser b(d, "C:\\Program Files\\Product");
    b.Open();
    EXPECT_THAT(b.tree.ChildTexts(b.Item(kComputer)), IsEmpty());
    EXPECT_THAT(b.SelectedTexts(), IsEmpty());
    b.Close();
    EXPECT_THAT(b.shell.Leaks(), IsEmpty());
  }
}

TEST(FolderTree, PopulatingAgainFreesTheItemsItReplaces) {
  Browser b(Desktop(), "C:\\Program Files\\Product");
  b.Open();
  // Open has left blocks live; their count is only checked to be positive.
  const std::size_t blocks = b.shell.liveBlocks();
  EXPECT_GT(blocks, 0u);
  // A second run replaces the whole tree. The count that follows holds no leftovers: 3 top-level
  // items, 4 under the computer and 1 under the documents folder.
  b.picker.tree().Populate();
  EXPECT_EQ(b.tree.ItemCount(), 3u + 4u + 1u);
  b.Close();
  EXPECT_EQ(b.shell.liveBlocks(), 0u);
  // Every allocation was matched by a free once the items were deleted.
  EXPECT_EQ(b.shell.allocations(), b.shell.frees());
  EXPECT_THAT(b.shell.Leaks(), IsEmpty());
}

}  // namespace
}  // namespace orvel::ui
