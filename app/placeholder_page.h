#pragma once
// The page shown for a page kind whose page is not built yet: it follows the
// registration rule like every page and says which device and kind it stands
// for.
#include "app/device_page.h"

struct DocTemplate;
class QLabel;

class CPlaceholderPage : public CDevicePage {
  Q_OBJECT

 public:
  CPlaceholderPage(const DocTemplate& source, int viewType, QWidget* parent = nullptr);
  QString Text() const;

 private:
  QLabel* label_;
};
