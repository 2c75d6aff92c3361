// The setup dialog is written twice: as resource 102 in resources/setup.rc,
// which the real program shows, and as SetupDialogTemplate(), which the
// simulated machine and `orvel simulate` build their dialog from. This check
// reads the resource script and compares the two control by control, so that
// a change to one that is not made to the other fails here instead of making
// the previews lie about the real program.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "setup/dialog_template.h"

namespace orvel::setup::testing {
namespace {

using platform::ControlKind;

// The script is found relative to the test data directory that the build passes in as
// ORVEL_TEST_DATA_DIR. When the file is absent, ReadScript returns an empty string, and both tests
// turn that into a failed assertion that names this path.
const std::string kScript = std::string(ORVEL_TEST_DATA_DIR) + "/../../resources/setup.rc";

// What the comparison needs from one control statement of the script. visible and enabled stay
// true unless the style names NOT WS_VISIBLE or WS_DISABLED.
struct RcControl {
  int id = 0;
  ControlKind kind = ControlKind::kStatic;
  std::string text;
  bool visible = true;
  bool enabled = true;
};

// The caption and controls of one DIALOGEX block. Controls are kept in statement order because
// Differences pairs them by index with the template's controls.
struct RcDialog {
  std::string caption;
  std::vector<RcControl> controls;
};

// The bytes of a quoted resource-script string ("" is a quote; \ooo, \xhh,
// \n, \t and \\ escapes), or nothing when field is not one.
std::optional<std::string> Unquote(const std::string& field) {
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::nullopt;
  std::string out;
  // Walks the bytes between the outer quotes. Each escape consumes its own characters by advancing
  // i, so the loop's ++i always lands on the next unread byte.
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    char c = field[i];
    if (c == '"') {
      ++i;  // "" inside a string
      out += '"';
    } else if (c == '\\' && i + 2 < field.size()) {
      char e = field[++i];
      if (e >= '0' && e <= '7') {
        int value = 0;
        // Takes up to three octal digits: \101 gives 65, and \18 stops after the 1, giving 1, with
        // the 8 then copied as a plain character. i is left one past the last digit, and the --i
        // below undoes that for the loop's ++i.
        for (int n = 0; n < 3 && field[i] >= '0' && field[i] <= '7'; ++n) value = value * 8 + (field[i++] - '0');
        --i;
        out += static_cast<char>(value);
      } else if (e == 'x') {
        // Exactly two hex digits follow the x; i += 2 moves onto the second digit, so the loop's
        // ++i steps past it.
        out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  // Strips spaces, tabs and carriage returns at both ends. The script is read in binary mode, so a
  // CR left at a line's end would otherwise break comparisons such as line == "END".
  size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits a statement's arguments at commas outside quotes.
std::vector<std::string> Fields(const std::string& arguments) {
  // Starts with one empty field, so an argument list without commas yields exactly one field and
  // an empty list yields one empty field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : arguments) {
    // Toggling on every quote also copes with doubled quotes: in "a ""b"", c" the six quotes flip
    // the flag back and forth and leave it set at the inner comma, so that comma does not split.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // Trimming removes the blank after the keyword and after each comma; Unquote needs the quotes at
  // both ends and stoi needs a clean number.
  for (std::string& f : fields) f = Trim(f);
  return fields;
}

// Compares each trimmed part whole. In "BS_OWNERDRAW | NOT WS_VISIBLE | WS_TABSTOP" one part is
// exactly NOT WS_VISIBLE, while a plain WS_VISIBLE part never matches that flag.
bool HasFlag(const std::string& style, const std::string& flag) {
  std::stringstream parts(style);
  std::string part;
  while (std::getline(parts, part, '|'))
    if (Trim(part) == flag) return true;
  return false;
}

// One control statement, or a message saying why it cannot be read.
std::string ParseControl(const std::string& line, RcControl& control) {
  // The keyword runs to the first space or tab; everything after it, leading blank included, is
  // the argument list.
  std::string keyword = line.substr(0, line.find_first_of(" \t"));
  std::vector<std::string> f = Fields(line.substr(keyword.size()));
  // Optional trailing fields such as the style read as empty when the statement leaves them out,
  // and HasFlag then finds no flags in them.
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  std::string style;
  if (keyword == "CONTROL") {
    // CONTROL takes text, id, class, style and four coordinates, which makes eight fields.
    if (f.size() < 8) return "too few arguments";
    const std::optional<std::string> text = Unquote(f[0]), cls = Unquote(f[2]);
    if (!text || !cls) return "text or class is not a string";
    control.text = *text;
    control.id = std::stoi(f[1]);
    style = f[3];
    // A plain static written as a control is the frame a picture is drawn in.
    if (*cls == "Button") control.kind = ControlKind::kButton;
    else if (*cls == "Static") control.kind = ControlKind::kPicture;
    else if (*cls == "Edit") control.kind = ControlKind::kEdit;
    else if (*cls == "SysListView32") control.kind = ControlKind::kListView;
    else if (*cls == "msctls_progress32") control.kind = ControlKind::kProgressBar;
    else return "control class " + *cls + " is not known here";
  } else if (keyword == "EDITTEXT" || keyword == "COMBOBOX") {
    // EDITTEXT and COMBOBOX take an id and four coordinates, then an optional style at index 5. A
    // COMBOBOX with CBS_DROPDOWNLIST becomes a drop-down list; any other COMBOBOX becomes a combo
    // box.
    if (f.size() < 5) return "too few arguments";
    control.id = std::stoi(f[0]);
    style = field(5);
    control.kind = keyword == "EDITTEXT"                  ? ControlKind::kEdit
                   : HasFlag(style, "CBS_DROPDOWNLIST") ? ControlKind::kDropDownList
                                                          : ControlKind::kComboBox;
  } else if (keyword == "LTEXT" || keyword == "RTEXT" || keyword == "CTEXT" ||
             keyword == "PUSHBUTTON" || keyword == "DEFPUSHBUTTON") {
    // These take text, id and four coordinates, then an optional style at index 6.
    if (f.size() < 6) return "too few arguments";
    const std::optional<std::string> text = Unquote(f[0]);
    if (!text) return "text is not a string";
    control.text = *text;
    control.id = std::stoi(f[1]);
    style = field(6);
    // LTEXT, RTEXT and CTEXT end in T and become statics; PUSHBUTTON and DEFPUSHBUTTON end in N
    // and become buttons.
    control.kind = keyword.back() == 'T' ? ControlKind::kStatic : ControlKind::kButton;
  } else {
    return "statement " + keyword + " is not known here";
  }
  // Reached only when the statement was read; an early return leaves the control with whatever was
  // filled in so far.
  control.visible = !HasFlag(style, "NOT WS_VISIBLE");
  control.enabled = !HasFlag(style, "WS_DISABLED");
  // An empty message means the statement was read.
  return "";
}

// Dialog resourceId of script; problems go to errors.
RcDialog ParseDialog(const std::string& script, int resourceId, std::vector<std::string>& errors) {
  RcDialog dialog;
  std::istringstream lines(script);
  std::string line;
  // For resource 102, the block starts at a trimmed line that begins with "102 DIALOGEX".
  const std::string head = std::to_string(resourceId) + " DIALOGEX";
  bool found = false;
  while (std::getline(lines, line) && !found) found = Trim(line).rfind(head, 0) == 0;
  if (!found) {
    errors.push_back("no dialog " + std::to_string(resourceId));
    return dialog;
  }
  bool inside = false;
  while (std::getline(lines, line)) {
    line = Trim(line);
    // Blank lines and lines starting with // are skipped both before BEGIN and inside the block.
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (!inside) {
      // Lines between the header and BEGIN other than CAPTION are passed over; a caption that is
      // not a quoted string reads as ?.
      if (line.rfind("CAPTION", 0) == 0) dialog.caption = Unquote(Trim(line.substr(7))).value_or("?");
      inside = line == "BEGIN";
      continue;
    }
    // The first END after BEGIN closes the dialog.
    if (line == "END") return dialog;
    RcControl control;
    std::string problem = ParseControl(line, control);
    if (!problem.empty()) errors.push_back(line + ": " + problem);
    // The control is kept even when its statement could not be read, so later controls keep their
    // index and the count still matches the number of statements.
    dialog.controls.push_back(control);
  }
  // Running out of script inside the block is reported, yet the controls read so far are still
  // returned for comparison.
  errors.push_back("dialog " + std::to_string(resourceId) + " has no END");
  return dialog;
}

// Every way the two definitions differ, one line each.
std::vector<std::string> Differences(const std::string& script, const platform::DialogTemplate& t) {
  std::vector<std::string> out;
  // Parse problems go straight into the returned list, so an unreadable statement is reported like
  // any other difference. The script's dialog is looked up by the template's own resourceId.
  const RcDialog rc = ParseDialog(script, t.resourceId, out);
  if (rc.caption != t.caption) out.push_back("caption: script \"" + rc.caption + "\", template \"" + t.caption + "\"");
  if (rc.controls.size() != t.controls.size())
    out.push_back("controls: script " + std::to_string(rc.controls.size()) + ", template " +
                  std::to_string(t.controls.size()));
  // Pairs controls by position up to the shorter list. A control missing on one side therefore
  // shifts every later pair, and those pairs then report their own id differences too. Each
  // message is labelled with the index and the template's id, as in "control 3 (1012): ".
  for (size_t i = 0; i < rc.controls.size() && i < t.controls.size(); ++i) {
    const RcControl& a = rc.controls[i];
    const platform::ControlTemplate& b = t.controls[i];
    const std::string at = "control " + std::to_string(i) + " (" + std::to_string(b.id) + "): ";
    if (a.id != b.id) out.push_back(at + "script has id " + std::to_string(a.id));
    if (a.kind != b.kind) out.push_back(at + "kinds differ");
    if (a.text != b.text) out.push_back(at + "texts differ");
    if (a.visible != b.visible) out.push_back(at + "visibility differs");
    if (a.enabled != b.enabled) out.push_back(at + "enabled state differs");
    // Every control in the script is a direct child of the dialog, so any template control whose
    // parent id is not 0 counts as a difference.
    if (b.parentId != 0) out.push_back(at + "the script's controls are all children of the dialog");
  }
  return out;
}

std::string ReadScript() {
  // Binary mode passes the bytes through unchanged; a missing file leaves the stream empty and the
  // result is an empty string.
  std::ifstream in(kScript, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

TEST(DialogResourceTest, TheScriptAndTheTemplateAgreeControlByControl) {
  const std::string script = ReadScript();
  ASSERT_FALSE(script.empty()) << "cannot read " << kScript;
  const std::vector<std::string> differences = Differences(script, SetupDialogTemplate());
  // Joined puts every difference on its own line of the failure message.
  EXPECT_TRUE(differences.empty()) << Joined(differences);
}

// Each edit of the script alone must be caught, naming what differs.
TEST(DialogResourceTest, AChangeToOneSideAloneIsCaught) {
  // Each case replaces the single occurrence of from with to in the real script. It then expects
  // the text in reported among the differences.
  struct Case {
    const char* what;
    std::string from, to;
    const char* reported;
    bool toFront = false;  // the text removed is put back as the first control
  };
  // Each from string must occur exactly once in setup.rc. Removing one control gives 17 script
  // controls against the template's 18. In the order case the Language label comes back as the
  // first control, so index 0 pairs script id 1026 with the template's first id, 1018.
  const Case cases[] = {
      {"caption", "CAPTION \"Setup\"", "CAPTION \"Install\"", "caption"},
      {"text", "\"Copyright\", 1009", "\"Copyleft\", 1009", "(1009): texts differ"},
      {"visibility", "BS_OWNERDRAW | NOT WS_VISIBLE | WS_TABSTOP, 221", "BS_OWNERDRAW | WS_TABSTOP, 221",
       "(2): visibility differs"},
      {"enabled", "1012, 6, 5, 269, 8, WS_DISABLED", "1012, 6, 5, 269, 8", "(1012): enabled state differs"},
      {"kind", "CBS_DROPDOWNLIST", "CBS_DROPDOWN", "(1010): kinds differ"},
      {"id", "1016, 94, 145", "1017, 94, 145", "(1016): script has id 1017"},
      {"missing control", "  LTEXT \"Language\", 1026, 94, 19, 34, 8\n", "", "controls: script 17, template 18"},
      {"order", "  LTEXT \"Language\", 1026, 94, 19, 34, 8\n", "", "(1018): script has id 1026", true},
      {"unknown control", "\"SysListView32\"", "\"SysTreeView32\"", "is not known here"},
  };
  const std::string script = ReadScript();
  ASSERT_FALSE(script.empty()) << "cannot read " << kScript;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = script;
    const size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    // A second match would make the edit ambiguous, so the case fails instead of editing one place
    // and leaving the other.
    ASSERT_EQ(changed.find(c.from, at + 1), std::string::npos) << "not unique: " << c.from;
    changed.replace(at, c.from.size(), c.to);
    if (c.toFront) {
      // The insertion point is just after the BEGIN line that follows the 102 DIALOGEX header; 6
      // is the length of "BEGIN" plus its newline.
      const size_t begin = changed.find("BEGIN\n", changed.find("102 DIALOGEX")) + 6;
      changed.insert(begin, c.from);
    }
    const std::string differences = Joined(Differences(changed, SetupDialogTemplate()));
    EXPECT_FALSE(differences.empty());
    // Looking for the named message, and not just any difference, shows the edit was caught for
    // the right reason.
    EXPECT_NE(differences.find(c.reported), std::string::npos) << differences;
  }
}

}  // namespace
}  // namespace orvel::setup::testing
