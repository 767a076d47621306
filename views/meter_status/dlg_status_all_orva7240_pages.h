#pragma once
// The tab pages of the 7240 "Status All" sheet: All, Simple, Total, R, S, T
// and Simple Data. Every page has a system grid (the input) over a feeder grid
// (99 feeders), read-only: the system grid shows its heading and values
// whole and the feeder grid takes the rest of the page. It refreshes itself from the device's register
// image every second on its own timer, whether its tab is shown or not. What
// the grids show comes from status_all_7240_model.h.
#include <QWidget>

#include "views/meter_status/status_all_7240_model.h"

class CGridCtrl;
class QTimer;

class CDlgStatusAllORVA7240_Page : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kFeederGridId = 1227;
  static constexpr int kSystemGridId = 1228;
  static constexpr int kRefreshMs = 1000;

  // Sets the grids up, fills them once and starts the refresh timer.
  CDlgStatusAllORVA7240_Page(kdw::meter_status::Page7240 page, int device,
                             QWidget* parent = nullptr);
  ~CDlgStatusAllORVA7240_Page() override;

  kdw::meter_status::Page7240 Kind() const { return kind_; }
  int DeviceIndex() const { return device_; }
  int ViewType() const { return 25; }
  int TimerId() const;
  bool IsDialogInitialised() const { return dialogInitialised_; }
  bool IsGridReady() const { return gridReady_; }
  CGridCtrl* SystemGrid() const { return systemGrid_; }
  CGridCtrl* FeederGrid() const { return feederGrid_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // The page's timer: its own id refreshes the grids; others do nothing.
  void OnTimer(int id);
  // Sets every data cell from the register image and repaints both grids.
  void Refresh();

 private:
  void SetUpGrid(CGridCtrl& grid, const kdw::meter_status::GridLayout& layout, bool feederGrid);

  kdw::meter_status::Page7240 kind_;
  int device_;
  bool dialogInitialised_ = false;
  bool gridReady_ = false;
  CGridCtrl* feederGrid_;
  CGridCtrl* systemGrid_;
  QTimer* timer_;
  kdw::meter_status::RowTexts row_;   // reused by every refresh
};

// The seven page classes of the sheet.
#define KDW_STATUS_ALL_7240_PAGE(Class, Kind)                                          \
  class Class : public CDlgStatusAllORVA7240_Page {                                    \
   public:                                                                             \
    explicit Class(int device, QWidget* parent = nullptr)                              \
        : CDlgStatusAllORVA7240_Page(kdw::meter_status::Page7240::Kind, device, parent) {} \
  };
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetAll, All)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetSimple, Simple)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetTotal, Total)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetR, R)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetS, S)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetT, T)
KDW_STATUS_ALL_7240_PAGE(CDlgStatusAllORVA7240_SheetSimpleVindo, SimpleData)
#undef KDW_STATUS_ALL_7240_PAGE
