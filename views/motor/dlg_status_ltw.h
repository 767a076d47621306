#pragma once
// The relay status view (page kind 0, both relay models): a row of three tabs,
// CURRENT STATUS, PHYSICAL PARAMS and VECTOR. The view itself reads nothing
// and sends nothing; each tab page reads the device's register image on its
// own timer.
#include "app/device_page.h"

class CDlgStatusSheetMain;
class CDlgStatusSheetPhysical;
class CDlgStatusSheetVector;
class QTabWidget;

class CDlgStatusLTW : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 0;
  // The tabs' captions, blanks and tabs included.
  static const char* const kCaptions[3];

  explicit CDlgStatusLTW(QWidget* parent = nullptr);
  ~CDlgStatusLTW() override;

  QTabWidget* Tabs() const { return tabs_; }
  CDlgStatusSheetMain* MainPage() const { return main_; }
  CDlgStatusSheetPhysical* PhysicalPage() const { return physical_; }
  CDlgStatusSheetVector* VectorPage() const { return vector_; }
  bool PagesCreated() const { return pagesCreated_; }

  // Lays the tabs and the pages' grids out for a view of width x height;
  // nothing before the pages exist.
  void LayOut(int width, int height);

 protected:
  bool OnCreatePage() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool pagesCreated_ = false;
  QTabWidget* tabs_ = nullptr;
  CDlgStatusSheetMain* main_ = nullptr;
  CDlgStatusSheetPhysical* physical_ = nullptr;
  CDlgStatusSheetVector* vector_ = nullptr;
};
