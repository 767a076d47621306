#pragma once
// "Device Add/Remove": the device list in a grid, where the operator adds
// and deletes devices and edits each one's name, type, settings file and
// switches. Link settings are edited in the link dialogs instead.
//
// The dialog edits a copy of the list: every grid row carries all of its
// device's settings, so deleting a row in the middle takes that device's
// settings with it and the later devices keep theirs. OK writes the copy
// into the device list; CANCEL leaves the list as it was.
#include <vector>

#include "controls/widgets/screen_fit.h"
#include <QString>
#include <QStringList>

#include "comm/device_list.h"

class CGridCtrl;
class QPushButton;
struct GridNotify;

class CDlgOrvaComSetting : public CScreenDialog {
  Q_OBJECT

 public:
  // Grid columns.
  enum Column { kColNumber, kColName, kColType, kColCsvFile, kColFileRead, kColTrend, kColLogFile, kColumns };

  // `list` is the device list the dialog edits (the main frame's by default).
  explicit CDlgOrvaComSetting(QWidget* parent = nullptr, DeviceList& list = Devices());

  CGridCtrl* Grid() const { return grid_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  int Count() const { return count_; }
  int ClickedRow() const { return clickedRow_; }
  // The settings the dialog holds for grid row r (1 .. Count()).
  const DeviceConfig& RowSettings(int r) const { return rows_[static_cast<size_t>(r - 1)].config; }

  // The DeviceType a type text stands for: "reserve1" 0, "reserve2" 1,
  // "Vanto KDW" 2, "reserve3" 3, "reserve4" 4, anything else 0.
  static int DeviceTypeOfText(const QString& text);
  // The texts the type cells offer.
  static QStringList TypeOptions();

  // The grid's notifications: a click remembers the row (and in the file
  // column of a meter opens the file dialog); the end of an edit stores it.
  long OnGridNotify(const GridNotify& note);
  void OnCellClick(int row, int col);
  void OnEndEdit(int row, int col);

  void OnAdd();
  void OnDelete();
  void OnOK();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    DeviceConfig config;
    bool typeEdited = false;  // the operator changed the type cell's text
    QString shownType;        // the type text the row showed when filled
    QString shownName;        // the name as the row showed it when filled
  };

  void FillGrid();
  void FitColumns();
  int WidthForColumns() const;
  int HeightForRows(int width) const;
  void FillRow(int r);
  void ShowFileColumns(int r);
  int EffectiveType(int r) const;
  static bool IsMeterType(int type) { return type >= 2 && type <= 4; }

  DeviceList& list_;
  std::vector<Row> rows_;
  int count_ = 0;
  int clickedRow_ = 0;
  // Rows of the list when the dialog opened; an added row beyond them takes
  // the settings its slot still holds.
  int openedCount_ = 0;

  CGridCtrl* grid_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
