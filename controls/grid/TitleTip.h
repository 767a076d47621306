#pragma once
// CTitleTip: a small frameless tool window that shows a cell's whole text over
// the cell when the text does not fit its column. Clicks and moves on it pass
// through to the window underneath, also in a modal dialog (the tip's window
// is owned by its parent's). CMemDCA: an off-screen picture of a paint
// area that lands on its target at the same place.
#include "controls/grid/GridTypes.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QPainter;
class QWheelEvent;

class CTitleTip {
 public:
  CTitleTip();
  ~CTitleTip();
  CTitleTip(const CTitleTip&) = delete;
  CTitleTip& operator=(const CTitleTip&) = delete;

  // Creates the (hidden) tip window for parent; true when it exists.
  bool Create(QWidget* parent);
  void SetParentWnd(QWidget* parent) { m_pParentWnd = parent; }
  QWidget* GetParentWnd() const { return m_pParentWnd; }
  bool DestroyWindow();
  // Shows text over titleRect (parent client coordinates) when it does not fit
  // there. hover: the area within which mouse moves keep the tip (titleRect
  // when null).
  void Show(QRect titleRect, const QString& text, const QFont* font = nullptr,
            kdw::COLORREF textColour = kdw::CLR_DEFAULT, kdw::COLORREF backColour = kdw::CLR_DEFAULT,
            const QRect* hover = nullptr);
  void Hide();

  bool IsCreated() const { return m_bCreated; }
  bool IsVisible() const;
  // The tip's window (null before Create); its geometry is in screen terms.
  QWidget* Window() const { return m_pWnd; }
  QString ShownText() const { return m_strShown; }
  QRect HoverRect() const { return m_rectHover; }

  // Handlers of the tip window's input (public for the window class).
  void OnMouseMove(QPoint tipPoint, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
  void OnButtonDown(QPoint tipPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers mods);
  void OnButtonUp(QPoint tipPoint, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods);
  void OnWheel(QWheelEvent* e);
  void PaintTip(QPainter& p);

 private:
  QWidget* WindowUnder(QPoint global) const;
  void KeepWithParent();

  QPointer<QWidget> m_pParentWnd;
  QRect m_rectHover;  // tip client coordinates
  std::uint32_t m_dwLastLButtonDown = 0xFFFFFFFFu;
  std::uint32_t m_dwDblClickMsecs = 400;
  bool m_bCreated = false;
  QPointer<QWidget> m_pWnd;
  QPointer<QWidget> m_pPressTarget;
  // Keeps the mouse with the window a press was handed to until its release.
  std::unique_ptr<QObject> m_pHolder;

  QString m_strShown;
  QFont m_Font;
  QColor m_TextColour;
  QColor m_BackColour;
  bool m_bOwnBack = false;
  bool m_bOwnText = false;
};

// Off-screen drawing context: Painter() draws into a picture of the target's
// clip box in the target's own coordinates; the destructor copies the picture
// onto the target at the same place.
class CMemDCA {
 public:
  CMemDCA(QPainter* target, const QRect& clipBox, const QColor& background);
  ~CMemDCA();
  CMemDCA(const CMemDCA&) = delete;
  CMemDCA& operator=(const CMemDCA&) = delete;
  QPainter* Painter() { return m_pPainter.get(); }
  QRect Rect() const { return m_rect; }

 private:
  QPixmap m_bitmap;
  std::unique_ptr<QPainter> m_pPainter;
  QPainter* m_pTarget;
  QRect m_rect;
};
