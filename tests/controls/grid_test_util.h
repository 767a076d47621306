#pragma once
// Helpers of the grid tests: a shown grid of a known client size with fixed
// sizes, and pixel probes.
#include "controls/grid/GridCtrl.h"
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

namespace gridtest {

// A grid without a frame whose client area is w x h, shown on the offscreen
// screen, rows x cols of cells each colW x rowH pixels.
inline std::unique_ptr<CGridCtrl> MakeGrid(int w, int h, int rows, int cols, int fixedRows,
                                           int fixedCols, int colW = 50, int rowH = 20) {
  kdw::test::EnsureQApplication();
  auto g = std::make_unique<CGridCtrl>();
  g->setFrameShape(QFrame::NoFrame);
  g->resize(w, h);
  g->SetRowCount(rows);
  g->SetColumnCount(cols);
  g->SetFixedRowCount(fixedRows);
  g->SetFixedColumnCount(fixedCols);
  for (int c = 0; c < cols; ++c) g->SetColumnWidth(c, colW);
  for (int r = 0; r < rows; ++r) g->SetRowHeight(r, rowH);
  g->show();
  QApplication::processEvents();
  return g;
}

// The client area as it would be painted now.
inline QImage Snap(CGridCtrl& g) {
  QApplication::processEvents();
  return g.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(kdw::COLORREF c) { return qRgb(kdw::GetRValue(c), kdw::GetGValue(c), kdw::GetBValue(c)); }

inline bool Near(QRgb a, QRgb b, int tol = 40) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Pixels in r (inclusive) that differ from background by more than tol.
inline int Ink(const QImage& img, const QRect& r, QRgb background, int tol = 60) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.rect().contains(x, y) && !Near(img.pixel(x, y), background, tol)) ++n;
  return n;
}

}  // namespace gridtest
