#include "app/file_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace kdw {
namespace {

QString DefaultDialog(const FileDialogRequest& request) {
  QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.fileName.isEmpty() && !request.fileName.contains('*'))
    dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

FileDialogFunction& Current() {
  static FileDialogFunction function;
  return function;
}

}  // namespace

QString ChooseFile(const FileDialogRequest& request) {
  FileDialogFunction function = Current();
  if (function) return function(request);
  return DefaultDialog(request);
}

FileDialogFunction SetFileDialogFunction(FileDialogFunction function) {
  FileDialogFunction previous = std::move(Current());
  Current() = std::move(function);
  return previous;
}

}  // namespace kdw
