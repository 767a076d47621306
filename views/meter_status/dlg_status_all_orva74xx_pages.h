#pragma once
// The tab pages of the 7460 and 7472 "Status All" sheets: All, Simple, Total,
// R, S, T and Min Max. Every page has one read-only grid and refreshes it from
// the device's register image every second on its own timer, whether its tab
// is shown or not. What the grids show comes from status_all_7460_model.h; a
// page class differs from its sibling of the other model only in that data.
#include <QWidget>

#include "views/meter_status/status_all_7460_model.h"

class CGridCtrl;
class QTimer;

class CDlgStatusAllORVA74xx_Page : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kGridId = 1227;
  static constexpr int kRefreshMs = 1000;

  // Sets the grid up, fills it once and starts the refresh timer.
  CDlgStatusAllORVA74xx_Page(kdw::meter_status::MeterModel model,
                             kdw::meter_status::Page7460 page, int device,
                             QWidget* parent = nullptr);
  ~CDlgStatusAllORVA74xx_Page() override;

  kdw::meter_status::MeterModel Model() const { return model_; }
  kdw::meter_status::Page7460 Kind() const { return kind_; }
  const kdw::meter_status::PageLayout7460& Layout() const;
  int DeviceIndex() const { return device_; }
  int TimerId() const;
  bool IsDialogInitialised() const { return dialogInitialised_; }
  CGridCtrl* Grid() const { return grid_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // The page's timer: its own id refreshes the grid; others do nothing.
  void OnTimer(int id);
  // Sets every value cell from the register image and repaints the grid.
  void Refresh();

 private:
  void RefreshFeeders();
  void RefreshMinMax();

  kdw::meter_status::MeterModel model_;
  kdw::meter_status::Page7460 kind_;
  int device_;
  bool dialogInitialised_ = false;
  CGridCtrl* grid_;
  QTimer* timer_;
  kdw::meter_status::RowTexts row_;   // reused by every refresh
};

// The page classes of the two sheets. The 7472 sheet shows the 7460's Min Max
// page.
#define KDW_STATUS_ALL_74XX_PAGE(Class, Model, Kind)                                        \
  class Class : public CDlgStatusAllORVA74xx_Page {                                         \
   public:                                                                                  \
    explicit Class(int device, QWidget* parent = nullptr)                                   \
        : CDlgStatusAllORVA74xx_Page(kdw::meter_status::MeterModel::Model,                  \
                                     kdw::meter_status::Page7460::Kind, device, parent) {}  \
  };
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetAll, M7460, All)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetSimple, M7460, Simple)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetTotal, M7460, Total)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetR, M7460, R)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetS, M7460, S)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetT, M7460, T)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7460_SheetMinMax, M7460, MinMax)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetAll, M7472, All)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetSimple, M7472, Simple)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetTotal, M7472, Total)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetR, M7472, R)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetS, M7472, S)
KDW_STATUS_ALL_74XX_PAGE(CDlgStatusAllORVA7472_SheetT, M7472, T)
#undef KDW_STATUS_ALL_74XX_PAGE

// Makes the page class of a model's sheet that shows `page`.
CDlgStatusAllORVA74xx_Page* MakeStatusAllPage74xx(kdw::meter_status::MeterModel model,
                                                 kdw::meter_status::Page7460 page, int device,
                                                 QWidget* parent);
