#pragma once
// Helpers of the grid tests: a shown grid of a known client size with fixed
// sizes, and pixel probes.
#include "controls/grid/GridCtrl.h"
#include "tests/support/qt_app.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include <QMouseEvent>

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

namespace gridtest {

// Records every notification and answers per code (0 unless set).
struct Recorder {
  std::vector<GridNotify> notes;
  std::map<int, long> answers;
  void Attach(CGridCtrl& g) {
    g.SetNotifyHandler([this](const GridNotify& n) {
      notes.push_back(n);
      auto it = answers.find(n.hdr.code);
      return it == answers.end() ? 0L : it->second;
    });
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const auto& n : notes) c.push_back(n.hdr.code);
    return c;
  }
  int Count(int code) const {
    int k = 0;
    for (const auto& n : notes) k += n.hdr.code == code;
    return k;
  }
  const GridNotify* Last(int code) const {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if (it->hdr.code == code) return &*it;
    return nullptr;
  }
  void Clear() { notes.clear(); }
};

inline void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button,
                 Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}
inline void Press(CGridCtrl& g, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Send(g.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
}
inline void Release(CGridCtrl& g, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Send(g.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
}
inline void Click(CGridCtrl& g, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Press(g, p, mods);
  Release(g, p, mods);
}
inline void DragTo(CGridCtrl& g, QPoint p) {
  Send(g.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
inline void Hover(CGridCtrl& g, QPoint p) {
  Send(g.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
// Centre of a cell in client coordinates.
inline QPoint At(CGridCtrl& g, int row, int col) {
  QRect r;
  g.GetCellRect(row, col, &r);
  return r.center();
}
inline void Activate(CGridCtrl& g) {
  QApplication::setActiveWindow(&g);
  g.setFocus();
  QApplication::processEvents();
}

}  // namespace gridtest
