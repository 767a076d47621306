#pragma once
// Painting of the phasor diagrams with QPainter, from the computed geometry.

#include "controls/widgets/phasor_geometry.h"

#include <QSize>

#include <memory>

class QFrame;
class QImage;
class QPainter;
class QRect;
class QWidget;

namespace kdw::phasor {

// White fill, the outer circle, three dotted circles and twelve dotted spokes.
void PaintGrid(QPainter& p, const Frame& f);
// One arrow with its filled head and its label (black on white).
void PaintArrow(QPainter& p, const Phasor& ph);
// Grid, arrows and the "Reverse Phase" text; nothing when !pic.drawn.
void PaintPicture(QPainter& p, const Picture& pic);

// Draws a picture into an off-screen surface of the client size. A surface
// that is null or of another size is left as it is.
void PaintSurface(QImage* surface, const Picture& pic);

// Window set-up shared by the diagram windows: places the frame over rect
// (left, top, right, bottom in the parent's client coordinates) with a sunken
// client edge, stores the client rectangle from (0, 0) and builds a white
// surface of the client size. False when a surface exists already or cannot
// be made.
bool CreateDiagramWindow(QFrame* w, QWidget* parent, const Rect& rect, Rect& client,
                         std::unique_ptr<QImage>& surface);
// A diagram window resized: the client rectangle and a white surface take
// its new client size, so that the picture is drawn at it (nothing before
// the window was made).
void ResizeDiagramSurface(const QFrame* w, Rect& client, std::unique_ptr<QImage>& surface);
// The least size of a diagram window made at `made`: half of it, at least
// 100 x 100 (the labels round the circle), never more than `made`.
QSize DiagramLeastSize(const QSize& made);
// Copies the surface to the client area cr (nothing without a surface).
void BlitSurface(QPainter& p, const QRect& cr, const QImage* surface);

}  // namespace kdw::phasor
