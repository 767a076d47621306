#include "views/trend/trend_select_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/device_page.h"
#include "app/message_box.h"
#include "views/dialog_units.h"

using namespace kdw::trend;
using kdw::DluRect;
using kdw::Dx;
using kdw::Dy;

namespace {

constexpr int kMargin = 7;
constexpr int kFirstRowTop = 40;   // below the span box and "#INPUT"
constexpr int kBottomBand = 30;    // the note and the buttons
constexpr int kRowsPerColumn = 10;

kdw::trend::TrendSelectRunner& Runner() {
  static kdw::trend::TrendSelectRunner runner;
  return runner;
}

}  // namespace

CTrendSelectDialog::CTrendSelectDialog(TrendModel model, int widthUnits, int heightUnits, QWidget* parent)
    : CScreenDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("WaveForm Select"));
  QFont f = font();
  f.setPointSize(8);
  setFont(f);
  kdw::PaintWhite(this);
  setFixedSize(Dx(widthUnits), Dy(heightUnits));

  spanBox_ = new QComboBox(this);
  for (const char* t : kTrendSpanTexts) spanBox_->addItem(QString::fromLatin1(t));
  spanBox_->setGeometry(DluRect(kMargin, kMargin, 60, 12));

  const int feeders = TrendFeederCount(model);
  const int columns = (feeders + kRowsPerColumn - 1) / kRowsPerColumn;
  const int columnWidth = (widthUnits - 2 * kMargin) / columns;
  const int rowHeight = (heightUnits - kFirstRowTop - kBottomBand) / kRowsPerColumn;
  if (model == TrendModel::M7240) {
    inputBox_ = new QCheckBox(QStringLiteral("#INPUT"), this);
    inputBox_->setGeometry(DluRect(kMargin, 24, columnWidth - 4, 10));
  }
  for (int n = 1; n <= feeders; ++n) {
    const int column = (n - 1) / kRowsPerColumn, row = (n - 1) % kRowsPerColumn;
    auto* box = new QCheckBox(QStringLiteral("#%1 Feeder").arg(n), this);
    box->setGeometry(
        DluRect(kMargin + column * columnWidth, kFirstRowTop + row * rowHeight, columnWidth - 4, 10));
    feederBoxes_.push_back(box);
  }

  const int bottom = heightUnits - kMargin - 14;
  auto* note = new QLabel(QStringLiteral("The maximum selection is 10 pieces."), this);
  note->setGeometry(DluRect(kMargin, bottom + 2, 160, 10));
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setGeometry(DluRect(widthUnits - kMargin - 2 * 50 - 4, bottom, 50, 14));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("CANCEL"), this);
  cancelButton_->setGeometry(DluRect(widthUnits - kMargin - 50, bottom, 50, 14));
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
    : CTrendSelectDialog(TrendModel::M7240, 606, 284, parent) {}

CDlgWaveFormORVA7460_SELECT::CDlgWaveFormORVA7460_SELECT(QWidget* parent)
    : CTrendSelectDialog(TrendModel::M7460, 404, 268, parent) {}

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
