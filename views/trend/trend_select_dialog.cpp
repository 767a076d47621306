#include "views/trend/trend_select_dialog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/device_page.h"
#include "app/message_box.h"

using namespace kdw::trend;

namespace {

constexpr int kRowsPerColumn = 10;

kdw::trend::TrendSelectRunner& Runner() {
  static kdw::trend::TrendSelectRunner runner;
  return runner;
}

}  // namespace

CTrendSelectDialog::CTrendSelectDialog(TrendModel model, QWidget* parent)
    : CScreenDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("WaveForm Select"));
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  kdw::PaintWhite(this);

  // The span, "#INPUT" (7240), the feeders in columns of ten, and the note
  // with OK and CANCEL below them; the dialog is as large as they need.
  auto* layout = new QVBoxLayout(this);
  spanBox_ = new QComboBox(this);
  for (const char* t : kTrendSpanTexts) spanBox_->addItem(QString::fromLatin1(t));
  auto* spanRow = new QHBoxLayout;
  spanRow->addWidget(spanBox_);
  spanRow->addStretch(1);
  layout->addLayout(spanRow);
  if (model == TrendModel::M7240) {
    inputBox_ = new QCheckBox(QStringLiteral("#INPUT"), this);
    layout->addWidget(inputBox_);
  }
  auto* boxes = new QGridLayout;
  boxes->setHorizontalSpacing(12);
  const int feeders = TrendFeederCount(model);
  for (int n = 1; n <= feeders; ++n) {
    auto* box = new QCheckBox(QStringLiteral("#%1 Feeder").arg(n), this);
    boxes->addWidget(box, (n - 1) % kRowsPerColumn, (n - 1) / kRowsPerColumn);
    feederBoxes_.push_back(box);
  }
  layout->addLayout(boxes);
  layout->addStretch(1);

  auto* note = new QLabel(QStringLiteral("The maximum selection is 10 pieces."), this);
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("CANCEL"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(note);
  bottom->addStretch(1);
  bottom->addWidget(okButton_);
  bottom->addWidget(cancelButton_);
  layout->addLayout(bottom);
  connect(okButton_, &QPushButton::clicked, this, [this] { OnTrendSelectOk(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });   // CallOnCancel
  ShowMembers();
}

QCheckBox* CTrendSelectDialog::FeederBox(int feeder) const {
  return feeder >= 1 && feeder <= int(feederBoxes_.size()) ? feederBoxes_[size_t(feeder - 1)] : nullptr;
}

void CTrendSelectDialog::SetSelection(const TrendSelection& selection) {
  selection_ = selection;
  ShowMembers();
}

void CTrendSelectDialog::ShowMembers() {
  for (size_t i = 0; i < feederBoxes_.size(); ++i) feederBoxes_[i]->setChecked(selection_.feeders[i] == 1);
  if (inputBox_) inputBox_->setChecked(selection_.input == 1);
  spanBox_->setCurrentIndex(selection_.span >= 0 && selection_.span < kTrendSpanCount ? selection_.span : -1);
}

void CTrendSelectDialog::ReadControls() {
  for (size_t i = 0; i < feederBoxes_.size(); ++i) selection_.feeders[i] = feederBoxes_[i]->isChecked() ? 1 : 0;
  if (inputBox_) selection_.input = inputBox_->isChecked() ? 1 : 0;
  selection_.span = spanBox_->currentIndex();
}

void CTrendSelectDialog::OnTrendSelectOk() {
  ReadControls();
  if (CountSelected(model_, selection_) > kTrendSeries) {
    kdw::ShowMessage(QStringLiteral("Selection count Error."), this);
    return;
  }
  accept();
}

CDlgWaveFormORVA7240_SELECT::CDlgWaveFormORVA7240_SELECT(QWidget* parent)
    : CTrendSelectDialog(TrendModel::M7240, parent) {}

CDlgWaveFormORVA7460_SELECT::CDlgWaveFormORVA7460_SELECT(QWidget* parent)
    : CTrendSelectDialog(TrendModel::M7460, parent) {}

namespace kdw::trend {

TrendSelectRunner SetTrendSelectRunner(TrendSelectRunner runner) {
  TrendSelectRunner old = std::move(Runner());
  Runner() = std::move(runner);
  return old;
}

int RunTrendSelectDialog(CTrendSelectDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.exec();
}

}  // namespace kdw::trend
