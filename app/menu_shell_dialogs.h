#pragma once
// The shell dialogs the main menu runs by default: the font size dialog, the
// About box and the device status overview.
class QDialog;
class QWidget;

namespace kdw {

// Runs the font size dialog showing `size`; true for OK with the entered
// number in `size`.
bool RunFontSizeDialog(int& size, QWidget* owner);
// Runs the About box modally.
void RunAboutDialog(QWidget* owner);
// Creates the modeless device status overview (not shown yet); null when the
// program has none.
QDialog* CreateDeviceStatusDialog(QWidget* owner);

}  // namespace kdw
