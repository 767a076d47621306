#pragma once
// The point select dialog of the historical trend view: the groups of the
// device's model (the relay itself, or the meter's input and its feeders),
// the points of the chosen group, and up to ten chosen (group, point) pairs.
// OK turns each pair into a feeder number, the column the minute logger
// stores the point in, and a legend label "<group> <point>".
#include "controls/widgets/screen_fit.h"
#include <QStringList>

#include "datafiles/history_samples.h"

class CGridCtrl;
class QPushButton;

class CDlgWaveFormZHV_History_Select : public CScreenDialog {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kMaxChosen = 10;
  static constexpr const char* kNoteText = "The maximum selection is 10 pieces.";

  CDlgWaveFormZHV_History_Select(int deviceType, int device, QWidget* parent = nullptr);

  // Group grid clicked: lists that group's points (the heading row of a
  // meter's group grid keeps the earlier list, with no point selected).
  void OnGroupClick(int row);
  void OnPointClick(int row);
  void OnChosenClick(int row);
  // ">>": adds the selected pair unless ten are chosen or it is chosen already.
  void AddHistoryPoint();
  // "<<": removes the selected chosen row.
  void RemoveHistoryPoint();
  // OK: fills Selection() and Labels(), then closes with Accepted.
  void AcceptHistorySelection();

  const kdw::history::HistoryPointSelection& Selection() const { return selection_; }
  const QStringList& Labels() const { return labels_; }

  CGridCtrl* GroupGrid() const { return groupGrid_; }
  CGridCtrl* PointGrid() const { return pointGrid_; }
  CGridCtrl* ChosenGrid() const { return chosenGrid_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  int SelectedGroupRow() const { return groupRow_; }
  int SelectedPointRow() const { return pointRow_; }

 private:
  void SetHistorySelectFonts();
  void FillGroupGrid();
  void FillPointGrid();
  void SetupChosenGrid();
  // The names of the points of every group of the device's model (the
  // feeders of a meter share theirs).
  QStringList PointNamesOfModel() const;
  bool IsRelay() const { return deviceType_ == 0 || deviceType_ == 1; }

  int deviceType_;
  int device_;
  kdw::history::HistoryPointSelection selection_;
  CGridCtrl* groupGrid_ = nullptr;
  CGridCtrl* pointGrid_ = nullptr;
  CGridCtrl* chosenGrid_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int groupRow_ = 1;
  int pointRow_ = 0;
  int chosenRow_ = 0;
  QStringList labels_;
};
