#pragma once
// The "WaveForm Select" dialogs of the real-time trend panes: the operator
// ticks a pane's sources (the 7240's "#INPUT" and its 99 feeders, or the
// 7460's 54 feeders) and picks the span; OK refuses more than ten ticks with
// "Selection count Error." and leaves the dialog open with the ticks.
//
// The caller fills the members with SetSelection before running the dialog
// (RunTrendSelectDialog) and, on Accepted only, reads them back.
#include "controls/widgets/screen_fit.h"

#include <array>
#include <functional>
#include <vector>

#include "views/trend/trend_sampling.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CTrendSelectDialog : public CScreenDialog {
  Q_OBJECT

 public:
  static constexpr int kSpanComboId = 1008;
  static constexpr int kInputBoxId = 1173;

  // The members, shown by the controls.
  void SetSelection(const kdw::trend::TrendSelection& selection);
  const kdw::trend::TrendSelection& Selection() const { return selection_; }

  // OK: reads the controls; more than ten ticks shows "Selection count
  // Error." and keeps the dialog open, else it closes with Accepted.
  void OnTrendSelectOk();

  kdw::trend::TrendModel Model() const { return model_; }
  // Feeder n's check box (1-based); the input's is null on the 7460.
  QCheckBox* FeederBox(int feeder) const;
  QCheckBox* InputBox() const { return inputBox_; }
  QComboBox* SpanBox() const { return spanBox_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  // The check box id of feeder n: 1172 for the first, 1174 on for the rest.
  static int FeederBoxId(int feeder) { return feeder == 1 ? 1172 : 1172 + feeder; }

 protected:
  CTrendSelectDialog(kdw::trend::TrendModel model, QWidget* parent);

 private:
  void ReadControls();
  void ShowMembers();

  kdw::trend::TrendModel model_;
  kdw::trend::TrendSelection selection_;
  std::vector<QCheckBox*> feederBoxes_;
  QCheckBox* inputBox_ = nullptr;
  QComboBox* spanBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// The 7240's: "#INPUT" above ten columns of ten feeders (99).
class CDlgWaveFormORVA7240_SELECT : public CTrendSelectDialog {
  Q_OBJECT
 public:
  explicit CDlgWaveFormORVA7240_SELECT(QWidget* parent = nullptr);
};

// The 7460's (and 7472's): six columns of ten feeders (54).
class CDlgWaveFormORVA7460_SELECT : public CTrendSelectDialog {
  Q_OBJECT
 public:
  explicit CDlgWaveFormORVA7460_SELECT(QWidget* parent = nullptr);
};

namespace kdw::trend {

// Runs a select dialog modally and returns its result (QDialog::Accepted or
// Rejected). By default exec(); tests install their own to work the controls.
using TrendSelectRunner = std::function<int(CTrendSelectDialog& dialog)>;
TrendSelectRunner SetTrendSelectRunner(TrendSelectRunner runner);
int RunTrendSelectDialog(CTrendSelectDialog& dialog);

}  // namespace kdw::trend
