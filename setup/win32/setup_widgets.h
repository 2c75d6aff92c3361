// The widgets that draw the setup dialog (template 102): the owner-drawn
// buttons, the logo view and the two etched lines, attached to the
// template's controls while the dialog runs.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/win32/win32_windows.h"

namespace orvel::setup {

// The owner-drawn buttons' class-wide settings for the setup: no theme, the
// setup's face style and ring table. Call before any dialog exists.
void ConfigureButtonClass();

// The WidgetFactory of the setup program: widgets for the setup dialog, none
// for other templates.
std::unique_ptr<win32::DialogWidgets> AttachSetupWidgets(HWND dialog, int templateId);

}  // namespace orvel::setup
