#include "setup/dialog_template.h"

namespace orvel::setup {

// Built-in texts are in code page 1251, the setup's home code page; every
// one of them is replaced by the catalogue chosen at start.
const platform::DialogTemplate& SetupDialogTemplate() {
  using K = platform::ControlKind;
  // Static storage keeps the table alive after the call, since the returned template refers to it.
  static constexpr platform::ControlTemplate kControls[] = {
          {IDC_LOGO, K::kPicture, "", true, true, 0},
          {IDC_PATH, K::kEdit, "", true, true, 0},
          {IDC_BROWSE, K::kButton, "\xCE\xE1\xE7\xEE\xF0 ...", true, true, 0},
          {IDC_GROUP, K::kComboBox, "", true, true, 0},
          {IDC_OPTIONS, K::kListView, "", true, true, 0},
          {IDC_INSTALL, K::kButton, "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC", true, true, 0},
          {IDC_EXIT, K::kButton, "\xC2\xFB\xF5\xEE\xE4", true, true, 0},
          {IDC_PATH_LABEL, K::kStatic, "\xCF\xF3\xF2\xFC \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8", true,
           true, 0},
          {IDC_GROUP_LABEL, K::kStatic,
           "\xC3\xF0\xF3\xEF\xEF\xE0 \xE2 \xEC\xE5\xED\xFE "
           "'\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB'",
           true, true, 0},
          {IDC_PROGRESS_TEXT, K::kStatic,
           "\xC2\xFB\xEF\xEE\xEB\xED\xFF\xE5\xF2\xF1\xFF \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 ...",
           false, true, 0},
          {IDC_PROGRESS, K::kProgressBar, "", false, true, 0},
          {IDC_COPYRIGHT, K::kStatic, "Copyright", true, false, 0},
          {IDC_PRODUCT, K::kStatic, "Product", true, false, 0},
          {IDC_HINT, K::kStatic,
           "\xC4\xEB\xFF \xED\xE0\xF7\xE0\xEB\xE0 \xEF\xF0\xEE\xF6\xE5\xF1\xF1\xE0 "
           "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8 \xED\xE0\xE6\xEC\xE8\xF2\xE5 "
           "\xEA\xED\xEE\xEF\xEA\xF3 '\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC'",
           true, true, 0},
          {IDC_CANCEL, K::kButton, "\xCE\xF2\xEC\xE5\xED\xE0", false, true, 0},
          {IDC_OPTIONS_LABEL, K::kStatic,
           "\xC4\xEE\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC\xED\xFB\xE5 \xEE\xEF\xF6\xE8\xE8", true,
           true, 0},
          {IDC_LANGUAGE, K::kDropDownList, "", true, true, 0},
          {IDC_LANGUAGE_LABEL, K::kStatic, "Language", true, true, 0},
  };
  // Static as well, so the reference returned stays valid for the whole program and each call
  // gives the same object.
  static constexpr platform::DialogTemplate kDialog{kSetupDialogResource, "Setup", kControls};
  return kDialog;
}

}  // namespace orvel::setup
