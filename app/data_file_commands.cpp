#include "app/data_file_commands.h"

#include <QDir>
#include <QString>

#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "comm/frame_state.h"
#include "datafiles/data_messages.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/trend_log_thread.h"

namespace {

constexpr int kViewSetting7460 = 31;
constexpr int kViewSetting7472 = 41;

// The chosen path, or empty when the operator cancelled.
std::string AskForCsvFile(bool save, const char* caption) {
  kdw::FileDialogRequest request;
  request.save = save;
  request.caption = QString::fromUtf8(caption);
  request.directory = QDir::currentPath();
  request.fileName = QStringLiteral("*.csv");
  request.filter = QStringLiteral("csv Files(*.csv);;All Files(*.*)");
  request.defaultSuffix = QStringLiteral("csv");
  request.parent = GetMainFrame();
  return kdw::ChooseFile(request).toStdString();
}

int SelectedDevice() { return Frame().SelectedDevice; }

}  // namespace

void InstallDataFileHooks(CMainFrame* frame) {
  kdw::SetDataMessageHandler([](const std::string& text) {
    kdw::ShowMessage(QString::fromStdString(text), GetMainFrame());
  });
  if (frame) frame->SetTrendLoggerHook([frame] { kdw::SubmitTrendsForAllDevices(frame->TrendLogger()); });
}

void OnReadSettingsCsv7460() {
  const std::string path = AskForCsvFile(false, "DB Open");
  if (path.empty()) return;
  ReadSettingsCsv7460(path, SelectedDevice());
}

void OnReadSettingsCsv7240() {
  const std::string path = AskForCsvFile(false, "DB Open");
  if (path.empty()) return;
  ReadSettingsCsv7240(path, SelectedDevice());
}

// A settings file holds only what the device holds: settings never read are
// refused before a file is asked for (and again by the write, should a Read
// have failed to get them meanwhile).
void OnWriteSettingsCsv7460() {
  const int d = SelectedDevice();
  // The device's open settings sheet keeps the main page's edits in the cache.
  CMainFrame* frame = GetMainFrame();
  const bool sheetOpen = frame && (frame->IsDeviceViewOpen(d, kViewSetting7460) ||
                                   frame->IsDeviceViewOpen(d, kViewSetting7472));
  if (!SettingsFileBlocksRead7460(d, sheetOpen)) {
    kdw::ShowDataMessage(kdw::kReadFirstMessage);
    return;
  }
  const std::string path = AskForCsvFile(true, "DB Write");
  if (path.empty()) return;
  WriteSettingsCsv7460(path, d, sheetOpen);
}

void OnWriteSettingsCsv7240() {
  const int d = SelectedDevice();
  if (!SettingsFileBlocksRead7240(d)) {
    kdw::ShowDataMessage(kdw::kReadFirstMessage);
    return;
  }
  const std::string path = AskForCsvFile(true, "DB Write");
  if (path.empty()) return;
  WriteSettingsCsv7240(path, d);
}

void WriteMotorSettingFile() {
  const int d = SelectedDevice();
  if (!MotorSettingFileBlocksRead(d)) {
    kdw::ShowDataMessage(kdw::kReadFirstRelayMessage);
    return;
  }
  const std::string path = TrimTrailingBlanks(AskForCsvFile(true, "Setting File Write"));
  if (path.empty()) return;
  WriteMotorSettingFileTo(path, d);
}

void ReadMotorSettingFile() {
  const std::string path = TrimTrailingBlanks(AskForCsvFile(false, "Setting File Open"));
  if (path.empty()) return;
  ReadMotorSettingFileFrom(path, SelectedDevice());
}
