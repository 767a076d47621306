#pragma once
// The one way the program hands a file to the desktop to open with the
// program the desktop associates with it (a spreadsheet for a workbook). By
// default QDesktopServices; tests install their own function, so no test ever
// starts another program.
#include <functional>

#include <QString>

namespace kdw {

// True when the desktop took the file.
using DesktopOpenFunction = std::function<bool(const QString& path)>;

bool OpenWithDesktop(const QString& path);

// Replaces the function; an empty function restores the default. Returns the
// previous one.
DesktopOpenFunction SetDesktopOpenFunction(DesktopOpenFunction function);

}  // namespace kdw
