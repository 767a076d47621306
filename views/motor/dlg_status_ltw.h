#pragma once
// The relay status view (page kind 0, both relay models): a row of three tabs,
// CURRENT STATUS, PHYSICAL PARAMS and VECTOR. The view itself reads nothing
// and sends nothing; each tab page reads the device's register image on its
// own timer.
#include "views/motor/relay_tab_view.h"

class CDlgStatusSheetMain;
class CDlgStatusSheetPhysical;
class CDlgStatusSheetVector;

class CDlgStatusLTW : public CRelayTabView {
  Q_OBJECT

 public:
  static constexpr int kViewType = 0;
  // The tabs' captions, blanks and tabs included.
  static const char* const kCaptions[3];

  explicit CDlgStatusLTW(QWidget* parent = nullptr);
  ~CDlgStatusLTW() override;

  CDlgStatusSheetMain* MainPage() const { return main_; }
  CDlgStatusSheetPhysical* PhysicalPage() const { return physical_; }
  CDlgStatusSheetVector* VectorPage() const { return vector_; }

 protected:
  void CreatePages(int device, QTabWidget* tabs) override;

 private:
  CDlgStatusSheetMain* main_ = nullptr;
  CDlgStatusSheetPhysical* physical_ = nullptr;
  CDlgStatusSheetVector* vector_ = nullptr;
};
