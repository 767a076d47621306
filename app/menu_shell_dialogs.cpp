#include "app/menu_shell_dialogs.h"

#include <QDialog>
#include <QInputDialog>

#include "app/message_box.h"

#if __has_include("app/shell_dialogs.h")
#include "app/shell_dialogs.h"
#define KDW_HAVE_SHELL_DIALOGS 1
#endif

namespace kdw {

#ifdef KDW_HAVE_SHELL_DIALOGS

bool RunFontSizeDialog(int& size, QWidget* owner) {
  CDlgFontSize dialog(owner);
  dialog.Value = size;
  if (dialog.exec() != QDialog::Accepted) return false;
  size = dialog.Value;
  return true;
}

void RunAboutDialog(QWidget* owner) {
  CAboutHistory dialog(owner);
  dialog.exec();
}

QDialog* CreateDeviceStatusDialog(QWidget* owner) { return new CDlgORVA_Device_Status(owner); }

#else

// Until the shell dialogs are part of the program: a plain number entry, a
// plain About message and no overview.
bool RunFontSizeDialog(int& size, QWidget* owner) {
  bool ok = false;
  const int value = QInputDialog::getInt(owner, QStringLiteral("Font Size"), QStringLiteral("FontSize"), size,
                                         INT_MIN, INT_MAX, 1, &ok);
  if (ok) size = value;
  return ok;
}

void RunAboutDialog(QWidget* owner) { ShowMessage(ApplicationTitle(), owner); }

QDialog* CreateDeviceStatusDialog(QWidget*) { return nullptr; }

#endif

}  // namespace kdw
