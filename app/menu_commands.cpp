// The main frame's menu commands: the device list as a whole (write to and
// read from a chosen file, edit it), the grids' font size, and the tool
// windows (device status overview, protocol viewer, device finder, About).
#include "app/menu_commands.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

#include "app/device_finder.h"
#include "app/device_list_editor.h"
#include "app/device_list_file.h"
#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "app/menu_shell_dialogs.h"
#include "app/message_box.h"
#include "app/window_manager_dialog.h"
#include "comm/device_list.h"
#include "comm/viewer/com_view.h"
#include "controls/widgets/screen_fit.h"

namespace kdw {
namespace {

MenuDialogs& Dialogs() {
  static MenuDialogs dialogs;
  return dialogs;
}

QPointer<QDialog>& StatusDialog() {
  static QPointer<QDialog> dialog;
  return dialog;
}

int g_look = -1;        // the look in use; -1 until one was applied
int g_lookStyle = 215;  // the colour style: blue at start

bool DefaultDeviceListEditor(QWidget* owner) {
  CDlgOrvaComSetting dialog(owner);
  return dialog.exec() == QDialog::Accepted;
}

void DefaultIpFinder(QWidget* owner) {
  CDlgIP_Finder dialog(owner);
  dialog.exec();
}

FileDialogRequest DeviceListDialog(bool save, QWidget* owner) {
  FileDialogRequest request;
  request.save = save;
  request.caption = save ? QStringLiteral("DB Write") : QStringLiteral("DB Open");
  request.directory = QDir::currentPath();
  request.fileName = QStringLiteral("*.ini");
  request.filter = DeviceListFileFilter();
  request.defaultSuffix = QStringLiteral("ini");
  request.parent = owner;
  return request;
}

// A colour part of the way from `from` to `to` (0 none, 1 all of it).
QColor Blend(const QColor& from, const QColor& to, double part) {
  auto mix = [part](int a, int b) { return int(a + (b - a) * part + 0.5); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

QPalette LookPalette(int style) {
  QPalette palette = QApplication::style()->standardPalette();
  auto tint = [&palette](QColor window, QColor base, QColor text, QColor button, QColor highlight) {
    // The look's colours are those of live controls, in active and inactive
    // windows alike.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Window, window);
      palette.setColor(group, QPalette::WindowText, text);
      palette.setColor(group, QPalette::Base, base);
      palette.setColor(group, QPalette::Text, text);
      palette.setColor(group, QPalette::Button, button);
      palette.setColor(group, QPalette::ButtonText, text);
      palette.setColor(group, QPalette::Highlight, highlight);
    }
    // Disabled controls sit on the window's colour with their texts faded
    // halfway into it, so they never look as if they took clicks.
    const QColor faded = Blend(text, window, 0.5);
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    palette.setColor(QPalette::Disabled, QPalette::Text, faded);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Blend(text, button, 0.5));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Blend(highlight, window, 0.6));
  };
  switch (style) {
    case 216: tint(QColor(83, 83, 83), QColor(64, 64, 64), Qt::white, QColor(96, 96, 96), QColor(255, 180, 60)); break;
    case 217: tint(QColor(220, 222, 226), Qt::white, Qt::black, QColor(232, 233, 236), QColor(120, 140, 170)); break;
    case 218: tint(QColor(214, 232, 240), Qt::white, Qt::black, QColor(226, 240, 246), QColor(60, 150, 190)); break;
    default: tint(QColor(214, 225, 240), Qt::white, Qt::black, QColor(227, 236, 248), QColor(51, 102, 187)); break;
  }
  return palette;
}

}  // namespace

QString DeviceListFileFilter() { return QStringLiteral("ini Files (*.ini);;All Files (*)"); }

MenuDialogs SetMenuDialogs(MenuDialogs dialogs) {
  MenuDialogs previous = Dialogs();
  Dialogs() = std::move(dialogs);
  return previous;
}

QDialog* DeviceStatusDialog() { return StatusDialog().data(); }

int StoredApplicationLook() {
  return QSettings().value(QStringLiteral("ApplicationLook"), kDefaultApplicationLook).toInt();
}

int CurrentApplicationLook() { return g_look < 0 ? StoredApplicationLook() : g_look; }
int CurrentLookStyle() { return g_lookStyle; }

void OnApplicationLook(QMainWindow* frame, int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  g_look = id;
  if (id >= 215 && id <= 218) g_lookStyle = id;
  // One look for every window of the program, whatever the id.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(LookPalette(g_lookStyle));
  if (frame) {
    frame->update();
    frame->repaint();
  }
  // Written only when it changes: every copy of the operator's shares the
  // settings file, and a write waits (with growing pauses, up to half a
  // minute for a lock left by a killed copy) for the others' writes. At
  // start the look is the stored one: nothing to write, nothing to wait for.
  if (StoredApplicationLook() != id) QSettings().setValue(QStringLiteral("ApplicationLook"), id);
  QApplication::restoreOverrideCursor();
}

}  // namespace kdw

// --- the frame's menu handlers ----------------------------------------------

// File > Config Write: the whole list into a file the operator picks; later
// saves go there too. The workers keep running.
void CMainFrame::OnConfigWrite() {
  const QString path = kdw::ChooseFile(kdw::DeviceListDialog(true, this));
  if (path.isEmpty()) return;
  DeviceList& list = Devices();
  const std::string previous = list.DeviceListPath;
  list.DeviceListPath = path.toStdString();
  if (!kdw::SaveDevicesToAndTell(list.DeviceListPath, QStringLiteral("Config Write failed: %1").arg(path),
                                 this)) {
    // Nothing was written: later saves keep going to the file that works.
    list.DeviceListPath = previous;
  }
}

// File > Config Read: the list from a file the operator picks; the pages
// and the tree follow it at once, the workers half a second later (timer
// 21005).
void CMainFrame::OnConfigRead() {
  const QString path = kdw::ChooseFile(kdw::DeviceListDialog(false, this));
  if (path.isEmpty()) return;
  DeviceList& list = Devices();
  // A file that could not be read changes nothing: the list in use stays.
  DeviceList read = list;
  read.DeviceListPath = path.toStdString();
  LoadDeviceList(read.DeviceListPath, read);
  if (IsUnreadableDeviceList(read.DeviceListPath, read)) {
    kdw::TellDeviceListUnreadable(read, this);
    return;
  }
  // The devices of the file that were in the list already (same name, model
  // and link) keep what the program holds for them.
  CarryDeviceKeys(list, read);
  const DeviceList before = list;
  list = read;
  FollowDevices(before);
  RebuildDeviceTree();
  SetTimer(kTimerRestartWorkers, 500);
}

// File > Font Size Change: the grids' point size, saved with the list. Open
// pages keep their fonts; pages opened later use the new size.
void CMainFrame::OnFontSize() {
  DeviceList& list = Devices();
  int size = list.FontSize;  // the dialog shows the size as it stands
  if (list.FontSize < 5) list.FontSize = 5;
  const auto& ask = kdw::Dialogs().fontSize;
  const bool ok = ask ? ask(size, this) : kdw::RunFontSizeDialog(size, this);
  if (!ok) return;
  list.FontSize = size;
  kdw::SaveDevicesAndTell(this);  // raises a size below 5 to 5
}

// Device > Add/Remove: the device list editor; on OK the pages, the tree,
// the file and the workers follow the new list.
void CMainFrame::OnAddRemove() {
  const DeviceList before = Devices();
  const auto& edit = kdw::Dialogs().deviceListEditor;
  const bool ok = edit ? edit(this) : kdw::DefaultDeviceListEditor(this);
  if (!ok) return;
  // The rows the editor kept carry their keys; added rows get new ones.
  KeyDevices(Devices());
  FollowDevices(before);
  RebuildDeviceTree();
  kdw::SaveDevicesAndTell(this);
  RestartAllWorkers();
}

// Device > Status View: the overview is created once, then only shown again.
void CMainFrame::OnStatusView() {
  QPointer<QDialog>& dialog = kdw::StatusDialog();
  if (!dialog) {
    const auto& create = kdw::Dialogs().createStatusDialog;
    dialog = create ? create(this) : kdw::CreateDeviceStatusDialog(this);
    if (!dialog) return;
  }
  dialog->showNormal();
  dialog->raise();
  dialog->activateWindow();
}

// View > Communication Frame: the protocol viewer, created once.
void CMainFrame::OnCommunicationFrame() {
  if (CDlg_ORVA_Com_View* viewer = OpenProtocolViewer(this)) kdw::KeepWindowWithinScreen(viewer);
}

// Device > IP Finder.
void CMainFrame::OnIpFinder() {
  const auto& find = kdw::Dialogs().ipFinder;
  if (find)
    find(this);
  else
    kdw::DefaultIpFinder(this);
}

// Help > About.
void CMainFrame::OnAbout() {
  const auto& about = kdw::Dialogs().about;
  if (about)
    about(this);
  else
    kdw::RunAboutDialog(this);
}

// Window > Windows...: every open page, to activate, close or arrange.
void CMainFrame::OnWindowManager() { kdw::RunWindowsDialog(MdiArea(), this); }
