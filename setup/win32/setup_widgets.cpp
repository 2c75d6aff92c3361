/*
 * Fits the setup dialog with its custom controls. AttachSetupWidgets builds a SetupDialogWidgets
 * only for the setup template, and its constructor subclasses each control by identifier. Picture
 * loading then reaches the logo view through SetPicture. ConfigureButtonClass sets the static
 * settings that every owner-drawn button shares.
 */
#include "setup/win32/setup_widgets.h"

#include "setup/dialog_template.h"
#include "ui/win32/bitmap_view.h"
#include "ui/win32/button_st.h"
#include "ui/win32/rot_bevel_line.h"

namespace orvel::setup {
namespace {

// Exit, the logo, Install, Cancel, Browse, and the product and copyright
// lines.
class SetupDialogWidgets final : public win32::DialogWidgets {
 public:
  explicit SetupDialogWidgets(HWND dialog) {
    exit_.SubclassDlgItem(IDC_EXIT, dialog);
    logo_.SubclassDlgItem(IDC_LOGO, dialog);
    install_.SubclassDlgItem(IDC_INSTALL, dialog);
    cancel_.SubclassDlgItem(IDC_CANCEL, dialog);
    browse_.SubclassDlgItem(IDC_BROWSE, dialog);
    product_.SubclassDlgItem(IDC_PRODUCT, dialog);
    copyright_.SubclassDlgItem(IDC_COPYRIGHT, dialog);
  }

  bool SetPicture(HWND control, std::span<const std::uint8_t> bytes) override {
    // Only the logo view takes a picture; false for any other control tells the caller that
    // nothing was placed.
    if (control != logo_.Handle()) return false;
    return logo_.LoadFromMemory(bytes.data(), bytes.size());
  }

 private:
  ui::CButtonST exit_;
  ui::CBitmapView logo_;
  ui::CButtonST install_, cancel_, browse_;
  ui::cdxCRotBevelLine product_, copyright_;
};

}  // namespace

void ConfigureButtonClass() {
  ui::CButtonST::s_aRingTable = ui::kSetupRingTable;
  ui::CButtonST::s_bUseTheme = false;
  ui::CButtonST::s_nFaceStyle = ui::kSetupFaceStyle;
}

std::unique_ptr<win32::DialogWidgets> AttachSetupWidgets(HWND dialog, int templateId) {
  // A null result leaves every other template with its plain controls.
  if (templateId != kSetupDialogResource) return nullptr;
  return std::make_unique<SetupDialogWidgets>(dialog);
}

}  // namespace orvel::setup
