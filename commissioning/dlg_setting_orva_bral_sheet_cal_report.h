#pragma once
// The Report dialog of the calibration bench: the template and new file
// names and the header values of the test report, pre-filled, for the
// operator to change before the workbook is written. The 7460 dialog (also
// the 7472's) adds the serial number.
#include <functional>

#include "controls/widgets/screen_fit.h"

#include "commissioning/calibration_report_model.h"

class QLineEdit;
class QPushButton;

class CCalibrationReportDialog : public CScreenDialog {
  Q_OBJECT

 public:
  enum class Field { TemplateFile, NewFile, Mac, Serial, Tester, Checker, Model };

  CCalibrationReportDialog(kdw::commissioning::BenchModel model, const kdw::commissioning::ReportValues& values,
                           QWidget* parent = nullptr);

  // The edit of a field; null for the serial number of the 7240 dialog.
  QLineEdit* Edit(Field field) const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // The texts as they stand in the edits.
  kdw::commissioning::ReportValues Values() const;

 private:
  kdw::commissioning::BenchModel model_;
  QLineEdit* edits_[7] = {};
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class CDlgSettingORVA7240_BRAL_Sheet_CAL_REPORT : public CCalibrationReportDialog {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7240_BRAL_Sheet_CAL_REPORT(const kdw::commissioning::ReportValues& values,
                                                     QWidget* parent = nullptr)
      : CCalibrationReportDialog(kdw::commissioning::BenchModel::k7240, values, parent) {}
};

class CDlgSettingORVA7460_BRAL_Sheet_CAL_REPORT : public CCalibrationReportDialog {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_BRAL_Sheet_CAL_REPORT(const kdw::commissioning::ReportValues& values,
                                                     QWidget* parent = nullptr)
      : CCalibrationReportDialog(kdw::commissioning::BenchModel::k7460, values, parent) {}
};

namespace kdw {

// Runs a report dialog and returns its result (QDialog::Accepted or
// Rejected). By default exec(); tests install their own to work the edits.
using ReportDialogRunner = std::function<int(CCalibrationReportDialog& dialog)>;
ReportDialogRunner SetReportDialogRunner(ReportDialogRunner runner);
int RunReportDialog(CCalibrationReportDialog& dialog);

}  // namespace kdw
