#pragma once
// The one way the user interface asks for a file name. By default a
// QFileDialog; tests install their own function to choose the file.
#include <functional>

#include <QString>

class QWidget;

namespace kdw {

struct FileDialogRequest {
  bool save = false;              // save dialog (asks before overwriting) or open dialog
  QString caption;
  QString directory;              // initial folder
  QString fileName;               // initial file name, e.g. "*.ini"
  QString filter;                 // Qt filter, e.g. "ini Files (*.ini);;All Files (*)"
  QString defaultSuffix;          // e.g. "ini"
  QWidget* parent = nullptr;
};

// The chosen path, or an empty string when the operator cancelled.
using FileDialogFunction = std::function<QString(const FileDialogRequest&)>;

QString ChooseFile(const FileDialogRequest& request);

// Replaces the dialog function; an empty function restores the default.
// Returns the previous one.
FileDialogFunction SetFileDialogFunction(FileDialogFunction function);

}  // namespace kdw
