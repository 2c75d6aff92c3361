// The setup dialog's template 102: control identifiers, kinds, built-in
// texts and initial states, in template (tab) order.
#pragma once

#include "platform/windows.h"

namespace orvel::setup {

// Control identifiers of the setup dialog.
enum SetupControl : int {
  IDC_CANCEL = 2,
  IDC_INSTALL = 1001,
  IDC_PATH = 1002,
  IDC_BROWSE = 1004,
  IDC_GROUP = 1006,
  IDC_PROGRESS_TEXT = 1007,
  IDC_PROGRESS = 1008,
  IDC_COPYRIGHT = 1009,
  IDC_LANGUAGE = 1010,
  IDC_OPTIONS = 1011,
  IDC_PRODUCT = 1012,
  IDC_HINT = 1016,
  IDC_LOGO = 1018,
  IDC_PATH_LABEL = 1023,
  IDC_GROUP_LABEL = 1024,
  IDC_OPTIONS_LABEL = 1025,
  IDC_LANGUAGE_LABEL = 1026,
  IDC_EXIT = 1027,
};

inline constexpr int kSetupDialogResource = 102;
// The dialog's icons: the big one (also drawn while minimised) and the small one.
inline constexpr int kBigIconResource = 128;
inline constexpr int kSmallIconResource = 133;

const platform::DialogTemplate& SetupDialogTemplate();

}  // namespace orvel::setup
