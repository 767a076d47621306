#pragma once
// The main menu's commands (File, Device, View, Help) and the application
// look. The handlers are CMainFrame's slots; this header offers what they
// use besides the frame: the dialogs they run (replaceable, so tests give
// the answers) and the look.
#include <functional>

#include <QString>

class QDialog;
class QMainWindow;
class QWidget;

namespace kdw {

// Command ids of the main menu.
enum MenuCommandId {
  kCmdConfigWrite = 32817,
  kCmdConfigRead = 32818,
  kCmdFontSize = 32816,
  kCmdAppExit = 57665,
  kCmdAddRemove = 32773,
  kCmdStatusView = 32797,
  kCmdIpFinder = 32843,
  kCmdCommunicationFrame = 32781,
  kCmdAbout = 32825,
  kCmdWindowManager = 131,   // Window > Windows...
};

// The filter, default extension and initial name of both device list dialogs.
QString DeviceListFileFilter();

// The dialogs the menu commands run. An empty member keeps the default,
// which runs the real dialog modally.
struct MenuDialogs {
  // The font size dialog, showing `size`; true for OK with the entered number
  // in `size`.
  std::function<bool(int& size, QWidget* owner)> fontSize;
  // The device list editor; true for OK.
  std::function<bool(QWidget* owner)> deviceListEditor;
  // The network device finder.
  std::function<void(QWidget* owner)> ipFinder;
  // The About box.
  std::function<void(QWidget* owner)> about;
  // Creates the modeless device status overview (shown by the caller).
  std::function<QDialog*(QWidget* owner)> createStatusDialog;
};
// Replaces the dialogs; returns the previous set.
MenuDialogs SetMenuDialogs(MenuDialogs dialogs);

// The device status overview if Status View created it, else null.
QDialog* DeviceStatusDialog();

// Application look: ids 210 .. 218 (215 blue, 216 black, 217 silver,
// 218 aqua; others keep the colour style in use), kept in the settings
// value "ApplicationLook" (214 when none is stored).
constexpr int kDefaultApplicationLook = 214;
int StoredApplicationLook();
int CurrentApplicationLook();
// The colour style of the look in use: 215 .. 218.
int CurrentLookStyle();
// Stores the id, picks the colour style and redraws the window.
void OnApplicationLook(QMainWindow* frame, int id);

}  // namespace kdw
