#pragma once
// Window titles that hold an outside text (a device's name, a file's name)
// show it as it is. A title's "[*]" is the window system's mark of unsaved
// changes, dropped from the title while the window holds none: a name that
// holds those three characters would lose them. Every window title made of
// an outside text is set and read through these.
#include <QString>

class QWidget;

namespace kdw {

// `text` as a window title that shows it as it is ("[*]" doubled).
QString TitleOfText(const QString& text);

// The text a title made by TitleOfText shows.
QString TextOfTitle(const QString& title);

// Sets `window`'s title to show `text` as it is.
void SetWindowTitleText(QWidget* window, const QString& text);

// The text `window`'s title shows (for a menu item or a list naming it).
QString WindowTitleText(const QWidget* window);

}  // namespace kdw
