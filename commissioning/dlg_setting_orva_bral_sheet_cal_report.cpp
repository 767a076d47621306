#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kdw::commissioning;

namespace {

struct FieldSpec {
  CCalibrationReportDialog::Field field;
  const char* label;
};

// In the order the dialog shows them.
constexpr FieldSpec kFields[] = {
    {CCalibrationReportDialog::Field::TemplateFile, "원본 파일명"},
    {CCalibrationReportDialog::Field::NewFile, "생성 파일명"},
    {CCalibrationReportDialog::Field::Mac, "Mac No."},
    {CCalibrationReportDialog::Field::Serial, "Serial No."},
    {CCalibrationReportDialog::Field::Tester, "시험자"},
    {CCalibrationReportDialog::Field::Checker, "확인자"},
    {CCalibrationReportDialog::Field::Model, "모델명"},
};

kdw::ReportDialogRunner& Runner() {
  static kdw::ReportDialogRunner runner;
  return runner;
}

}  // namespace

CCalibrationReportDialog::CCalibrationReportDialog(BenchModel model, const ReportValues& values, QWidget* parent)
    : CScreenDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Report"));
  setModal(true);
  const std::string* texts[7] = {&values.templateFile, &values.newFile, &values.mac,  &values.serial,
                                 &values.tester,       &values.checker, &values.model};
  auto* grid = new QGridLayout;
  int row = 0;
  for (const FieldSpec& f : kFields) {
    if (f.field == Field::Serial && model_ == BenchModel::k7240) continue;
    auto* edit = new QLineEdit(QString::fromStdString(*texts[int(f.field)]), this);
    edit->setMinimumWidth(f.field == Field::TemplateFile || f.field == Field::NewFile ? 360 : 160);
    grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), row, 0);
    grid->addWidget(edit, row, 1);
    edits_[int(f.field)] = edit;
    ++row;
  }
  ok_ = new QPushButton(QStringLiteral("확인"), this);
  cancel_ = new QPushButton(QStringLiteral("취소"), this);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

QLineEdit* CCalibrationReportDialog::Edit(Field field) const { return edits_[int(field)]; }

ReportValues CCalibrationReportDialog::Values() const {
  auto text = [this](Field f) { return Edit(f) ? Edit(f)->text().toStdString() : std::string(); };
  ReportValues v;
  v.templateFile = text(Field::TemplateFile);
  v.newFile = text(Field::NewFile);
  v.mac = text(Field::Mac);
  v.serial = text(Field::Serial);
  v.tester = text(Field::Tester);
  v.checker = text(Field::Checker);
  v.model = text(Field::Model);
  return v;
}

namespace kdw {

ReportDialogRunner SetReportDialogRunner(ReportDialogRunner runner) {
  ReportDialogRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

int RunReportDialog(CCalibrationReportDialog& dialog) {
  return Runner() ? Runner()(dialog) : dialog.exec();
}

}  // namespace kdw
