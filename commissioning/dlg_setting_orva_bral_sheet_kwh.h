#pragma once
// The energy-counter presets: the "KWH         " tab of a meter's factory
// sheet. The grid shows every energy counter of the meter as the register
// image holds it; Refresh shows the image at once and reads every counter
// from the meter, and the grid is drawn again when that read has arrived.
// Factory staff type new starting values over them and SET writes every
// counter of the meter at once from the grid's texts. The 7240 page has the input's eleven counters and 99 feeders, the
// 7460 page (also the 7472's) 54 feeders. A value cell left as the last
// refresh showed it sends that refresh's copy of its counter: SET is refused
// while such a copy was taken from counters never read (the page opened
// before the meter's first reply), or a Read has failed to get them since.
#include <string>
#include <vector>

#include <QWidget>

class CGridCtrl;
class QPushButton;
class QTimer;
struct GridNotify;

class CKwhPresetPage : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kGridId = 1170;

  CKwhPresetPage(bool is7240, int device, QWidget* parent = nullptr);
  ~CKwhPresetPage() override;

  bool Is7240() const { return is7240_; }
  int DeviceIndex() const { return device_; }
  bool IsInitialised() const { return initialised_; }
  CGridCtrl* Grid() const { return grid_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* SetButton() const { return set_; }

  // Rewrites every value cell from the register image.
  void RefreshKwhGrid();
  // Refresh: the grid from the image, and the read of every counter.
  void OnKwhRefresh();
  // Draws the grid again once the read has arrived.
  void OnReadTimer();
  // Writes every counter of the meter from the grid's texts; nothing when a
  // text is not a counter.
  void OnKwhPresetSet();
  // End of an edit in the grid: an entry that is not a counter (negative, or
  // beyond 429496729.5) is refused, and the cell gets its old text back.
  long OnKwhCellEndEdit(int row, int column);

 private:
  void InitKwhGrid();
  // Whether the cell holds a counter (a value cell the preset reads).
  bool IsCounterCell(int row, int column) const;
  // The registers of the counter record shown in a value row.
  struct RowBlock {
    int first, count;
  };
  RowBlock CounterRow(int row) const;
  // False (with the read-first text) when a counter cell left as the last
  // refresh showed it holds a copy that was not read.
  bool CopiesWereRead();

  bool is7240_;
  int device_;
  bool initialised_ = false;
  CGridCtrl* grid_;
  QPushButton* refresh_;
  QPushButton* set_;
  QTimer* readTimer_;
  // What the last refresh wrote into each cell (row-major), and whether the
  // image held each row's counters when it did.
  std::vector<std::string> shown_;
  std::vector<char> rowHeld_;
};

class CDlgSettingORVA7240_BRAL_Sheet_KWH : public CKwhPresetPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7240_BRAL_Sheet_KWH(int device, QWidget* parent = nullptr)
      : CKwhPresetPage(true, device, parent) {}
};

class CDlgSettingORVA7460_BRAL_Sheet_KWH : public CKwhPresetPage {
  Q_OBJECT
 public:
  explicit CDlgSettingORVA7460_BRAL_Sheet_KWH(int device, QWidget* parent = nullptr)
      : CKwhPresetPage(false, device, parent) {}
};
