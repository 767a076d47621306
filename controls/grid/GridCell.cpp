#include "controls/grid/GridCell.h"

#include "controls/grid/GridCtrl.h"
#include "controls/grid/InPlaceEdit.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QRawFont>

#include <algorithm>
#include <array>

namespace kdw {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

namespace {

int ToQtFlags(std::uint32_t format) {
  int f = 0;
  if (format & DT_RIGHT)
    f |= Qt::AlignRight;
  else if (format & DT_CENTER)
    f |= Qt::AlignHCenter;
  else
    f |= Qt::AlignLeft;
  if (format & DT_SINGLELINE) {
    f |= Qt::TextSingleLine;
    if (format & DT_BOTTOM)
      f |= Qt::AlignBottom;
    else if (format & DT_VCENTER)
      f |= Qt::AlignVCenter;
    else
      f |= Qt::AlignTop;
  } else {
    f |= Qt::AlignTop;
    if (format & DT_WORDBREAK) f |= Qt::TextWordWrap;
  }
  return f;
}

// Glyphs and advances of the Latin-1 characters of one font, so that plain
// texts (numbers, most labels) are drawn without shaping them each time.
struct Latin1Glyphs {
  QRawFont raw;
  std::array<quint32, 256> glyph{};
  std::array<qreal, 256> advance{};
  qreal ascent = 0, descent = 0, height = 0;
  bool ok = false;
};

const Latin1Glyphs& GlyphsFor(const QFont& font) {
  // Cells of a grid mostly share one font: remember the last one asked for.
  // Kept for the life of the process (never destroyed after the fonts are).
  static QFont& lastFont = *new QFont;
  static const Latin1Glyphs* last = nullptr;
  if (last && font == lastFont) return *last;
  static QHash<QString, Latin1Glyphs*>& cache = *new QHash<QString, Latin1Glyphs*>;
  const QString key = font.key();
  if (Latin1Glyphs* g = cache.value(key)) {
    lastFont = font;
    last = g;
    return *g;
  }
  auto* g = new Latin1Glyphs;
  g->raw = QRawFont::fromFont(font);
  if (g->raw.isValid()) {
    QString all;
    for (int c = 0; c < 256; ++c) all.append(QChar(c < 32 ? ' ' : c));
    const QList<quint32> idx = g->raw.glyphIndexesForString(all);
    if (idx.size() == 256) {
      const QList<QPointF> adv = g->raw.advancesForGlyphIndexes(idx, QRawFont::UseDesignMetrics);
      for (int c = 0; c < 256; ++c) {
        g->glyph[size_t(c)] = idx[c];
        g->advance[size_t(c)] = adv[c].x();
      }
      const QFontMetricsF fm(font);
      g->ascent = fm.ascent();
      g->descent = fm.descent();
      g->height = fm.height();
      g->ok = true;
      // Characters the font lacks go the shaping way (with font fallback).
      for (int c = 32; c < 256; ++c)
        if (c != 0xA0 && c != 0xAD && g->glyph[size_t(c)] == 0) g->advance[size_t(c)] = -1;
    }
  }
  if (cache.size() > 64) {  // fonts come and go with pages; keep the cache small
    qDeleteAll(cache);
    cache.clear();
    last = nullptr;
  }
  cache.insert(key, g);
  lastFont = font;
  last = g;
  return *g;
}

// Draws a single line of Latin-1 text from cached glyphs when it fits the
// rectangle; false when the text needs the general path.
bool DrawPlainLine(QPainter* dc, const QString& text, const QRect& r, std::uint32_t format) {
  if (text.size() > 256) return false;
  const Latin1Glyphs& g = GlyphsFor(dc->font());
  if (!g.ok || g.height > r.height()) return false;
  std::array<quint32, 256> glyphs;
  std::array<QPointF, 256> pos;
  qreal x = 0;
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 32 || c > 255 || g.advance[c] < 0) return false;
    glyphs[size_t(i)] = g.glyph[c];
    pos[size_t(i)] = QPointF(x, 0);
    x += g.advance[c];
  }
  if (x > r.width()) return false;
  qreal left = r.left();
  if (format & DT_RIGHT)
    left = r.left() + r.width() - x;
  else if (format & DT_CENTER)
    left = r.left() + (r.width() - x) / 2;
  qreal base = r.top() + g.ascent;
  if (format & DT_BOTTOM)
    base = r.top() + r.height() - g.descent;
  else if (format & DT_VCENTER)
    base = r.top() + (r.height() - g.height) / 2 + g.ascent;
  QGlyphRun run;
  run.setRawFont(g.raw);
  run.setRawData(glyphs.data(), pos.data(), n);
  dc->drawGlyphRun(QPointF(qRound(left), qRound(base)), run);
  return true;
}

}  // namespace

QString WithoutTrailingBlanks(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
  return end == text.size() ? text : text.left(end);
}

void DrawCellText(QPainter* dc, const QString& textAsSet, int left, int top, int rightExcl,
                  int bottomExcl, std::uint32_t format) {
  // Blanks after a text drawn from the left show nothing: a column as wide
  // as the text before them shows it whole, with no ellipsis.
  const QString text = (format & (DT_CENTER | DT_RIGHT)) ? textAsSet : WithoutTrailingBlanks(textAsSet);
  if (text.isEmpty()) return;
  const QRect r(left, top, rightExcl - left, bottomExcl - top);
  if (r.width() <= 0 || r.height() <= 0) return;
  if (((format & DT_SINGLELINE) || !(format & DT_WORDBREAK)) && DrawPlainLine(dc, text, r, format))
    return;
  const int flags = ToQtFlags(format);
  const bool clip = !(format & DT_NOCLIP);
  if (format & DT_END_ELLIPSIS) {
    const QFontMetrics fm = dc->fontMetrics();
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      QString shown = text;
      if (format & DT_SINGLELINE) shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
      if (fm.horizontalAdvance(shown) > r.width())
        shown = fm.elidedText(shown, Qt::ElideRight, r.width());
      dc->drawText(r, clip ? flags : flags | Qt::TextDontClip, shown);
      return;
    }
  }
  dc->drawText(r, clip ? flags : flags | Qt::TextDontClip, text);
}

}  // namespace kdw

// ---------------------------------------------------------------------------
// CGridCellBase

CGridCellBase* CGridCellBase::GetDefaultCell() const {
  CGridCtrl* grid = GetGrid();
  if (!grid) return nullptr;
  return grid->DefaultCellFor(IsFixedRow(), IsFixedCol());
}

void CGridCellBase::CopyFrom(const CGridCellBase& src) {
  if (&src == this) return;
  SetGrid(src.GetGrid());
  SetText(src.GetText());
  SetImage(src.GetImage());
  SetData(src.GetData());
  SetState(src.GetState());
  SetFormat(src.GetFormat());
  SetTextColour(src.GetTextColour());
  SetBackColour(src.GetBackColour());
  SetFont(src.IsDefaultFont() ? nullptr : src.GetFont());
  SetMargin(src.GetMargin());
}

bool CGridCellBase::GetTextRect(QRect&) const { return true; }

bool CGridCellBase::StartEdit(int, int, QRect, QPoint, int, unsigned) { return false; }

bool CGridCellBase::ValidateEdit(const QString&) { return true; }

bool CGridCellBase::OnSetCursor() {
  if (CGridCtrl* grid = GetGrid()) grid->viewport()->setCursor(Qt::ArrowCursor);
  return true;
}

QSize CGridCellBase::GetTextExtent(const QString& text, QPainter* dc) const {
  auto* def = dynamic_cast<CGridDefaultCell*>(GetDefaultCell());
  if (text.isEmpty()) {
    if (!def) return QSize(0, 0);
    return QSize(def->GetWidth(), def->GetHeight());
  }
  (void)dc;
  const QFont* font = GetFontObject();
  const QFontMetrics fm(font ? *font : QApplication::font());
  const std::uint32_t format = GetFormat();
  QSize size;
  if ((format & kdw::DT_WORDBREAK) && !(format & kdw::DT_SINGLELINE)) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, fm.horizontalAdvance(line));
    const QRect r = fm.boundingRect(QRect(0, 0, widest + 1, 0),
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    size = r.size();
  } else {
    QString one = text;
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    size = QSize(fm.horizontalAdvance(one), fm.height());
  }
  const int m = static_cast<int>(GetMargin());
  return QSize(size.width() + 2 * m, size.height() + 2 * m);
}

QSize CGridCellBase::GetCellExtent(QPainter* dc) const {
  QSize s = GetTextExtent(GetText(), dc);
  s += QSize(1, 1);
  if (IsFixed()) s += QSize(1, 1);
  return s;
}

QColor KeyboardFocusFrameColour(const QPalette& palette) {
  return palette.color(QPalette::Highlight).darker(170);
}

bool CGridCellBase::Draw(QPainter* dc, int row, int col, QRect rect, bool erase) {
  CGridCtrl* grid = GetGrid();
  if (!grid || !dc) return false;
  if (rect.right() - rect.left() <= 0 || rect.bottom() - rect.top() <= 0) return false;

  // Working edges, inclusive as the grid gives them.
  int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();

  int groupPos = 0, groupFirst = -1, groupLast = -1;
  QString caption;
  const bool grouped =
      row == 0 && grid->FindColumnGroup(col, &groupPos, &groupFirst, &groupLast, &caption);
  int half = 0;
  if (grouped) {
    half = (bottom - top) / 2;
    top += half + 1;
  }

  const QPalette& pal = grid->palette();
  CGridCellBase* def = GetDefaultCell();
  QColor textClr = GetTextColour() == kdw::CLR_DEFAULT
                       ? (def ? kdw::ToQColor(def->GetTextColour()) : pal.color(QPalette::Text))
                       : kdw::ToQColor(GetTextColour());
  QColor backClr;
  if (GetBackColour() == kdw::CLR_DEFAULT) {
    backClr = def ? kdw::ToQColor(def->GetBackColour()) : pal.color(QPalette::Base);
  } else {
    backClr = kdw::ToQColor(GetBackColour());
    erase = true;
  }

  const int gridLines = grid->GetGridLines();
  const std::uint32_t state = GetState();
  if ((state & kdw::GVIS_FOCUSED) || (state & kdw::GVIS_DROPHILITED)) {
    if (state & kdw::GVIS_SELECTED) {
      backClr = pal.color(QPalette::Highlight);
      textClr = pal.color(QPalette::HighlightedText);
      erase = true;
    }
    // Exclusive edges from here, as the fill and the frame take them.
    right += 1;
    bottom += 1;
    if (erase) dc->fillRect(QRect(left, top, right - left, bottom - top), backClr);
    if (gridLines != CGridCtrl::GVL_NONE) {
      right -= 1;
      bottom -= 1;
    }
    // In a grid that has the keyboard focus the focus cell stands out: a
    // frame two pixels wide in a dark highlight colour (the highlighted text
    // colour on a selected cell), so that the keyboard's place shows on the
    // pages' light cell colours.
    const bool keyboard = (state & kdw::GVIS_FOCUSED) && grid->hasFocus();
    if (grid->GetFrameFocusCell() || keyboard) {
      const int w = right - left, h = bottom - top;
      const int t = keyboard ? std::min(2, std::min(w, h) / 2) : 1;
      const QColor frame = keyboard && !(state & kdw::GVIS_SELECTED) ? KeyboardFocusFrameColour(pal) : textClr;
      if (w > 0 && h > 0 && t > 0) {
        dc->fillRect(QRect(left, top, w, t), frame);
        dc->fillRect(QRect(left, bottom - t, w, t), frame);
        dc->fillRect(QRect(left, top, t, h), frame);
        dc->fillRect(QRect(right - t, top, t, h), frame);
      }
    }
    if (gridLines == CGridCtrl::GVL_NONE) {
      right -= 1;
      bottom -= 1;
    }
  } else if (state & kdw::GVIS_SELECTED) {
    dc->fillRect(QRect(left, top, right - left + 1, bottom - top + 1),
                 pal.color(QPalette::Highlight));
    textClr = pal.color(QPalette::HighlightedText);
  } else if (erase) {
    dc->fillRect(QRect(left, top, right - left + 1, bottom - top + 1), backClr);
  }

  if (IsFixed() && gridLines != CGridCtrl::GVL_NONE) {
    const CellId focus = grid->GetFocusCell();
    if (grid->GetTrackFocusCell() && grid->IsValid(focus) &&
        (focus.row == row || focus.col == col)) {
      // Sunken: dark shadow on top and left, light on right and bottom.
      right += 1;
      bottom += 1;
      dc->fillRect(QRect(left, top, right - left, 1), pal.color(QPalette::Shadow));
      dc->fillRect(QRect(left, top, 1, bottom - top), pal.color(QPalette::Shadow));
      dc->fillRect(QRect(left, bottom - 1, right - left, 1), pal.color(QPalette::Midlight));
      dc->fillRect(QRect(right - 1, top, 1, bottom - top), pal.color(QPalette::Midlight));
      left += 1;
      top += 1;
      right -= 1;
      bottom -= 1;
    } else {
      // Raised: highlight on top and left, dark shadow on right and bottom.
      const QColor light = pal.color(QPalette::Light);
      const QColor dark = pal.color(QPalette::Shadow);
      if (right > left) dc->fillRect(QRect(left + 1, top, right - left, 1), light);
      if (bottom > top) dc->fillRect(QRect(left, top, 1, bottom - top), light);
      if (bottom > top) dc->fillRect(QRect(right, top, 1, bottom - top), dark);
      if (right > left) dc->fillRect(QRect(left + 1, bottom, right - left, 1), dark);
      left += 1;
      top += 1;
      right -= 1;
      bottom -= 1;
    }
  }

  if (const QFont* f = GetFontObject(); f && !(dc->font() == *f)) dc->setFont(*f);
  if (dc->pen().color() != textClr || dc->pen().style() != Qt::SolidLine) dc->setPen(textClr);

  const int m = static_cast<int>(GetMargin());
  QRect text(QPoint(left + m, top + m), QPoint(right - m + 1, bottom - m + 1));
  GetTextRect(text);
  // DrawText's rectangle: one more pixel right and below, exclusive edges.
  const std::uint32_t format = GetFormat() | kdw::DT_NOPREFIX;
  kdw::DrawCellText(dc, GetText(), text.left(), text.top(), text.right() + 1, text.bottom() + 1,
                    format);

  if (grouped) {
    const CellId topLeft = grid->GetTopLeftNonFixedCell();
    const int first = std::max(groupFirst, topLeft.col);
    QRect r1, r2;
    if (grid->GetCellRect(0, first, &r1) && grid->GetCellRect(0, groupLast, &r2) && r2.right() > r1.left()) {
      // The caption stands over the part of its columns in view: the grid's
      // own scrolling or a page that scrolls the grid may hide the rest.
      QRect shown = grid->viewport()->visibleRegion().boundingRect();
      if (shown.isEmpty()) shown = grid->viewport()->rect();
      const int bl = std::max(r1.left(), shown.left()), bt = r1.top();
      const int br = std::max(bl + 1, std::min(r2.right(), shown.right())), bb = r1.bottom() - half - 1;
      const QColor light = pal.color(QPalette::Light);
      const QColor dark = pal.color(QPalette::Shadow);
      if (br > bl) dc->fillRect(QRect(bl + 1, bt, br - bl, 1), light);
      if (bb > bt) dc->fillRect(QRect(bl, bt, 1, bb - bt), light);
      if (bb > bt) dc->fillRect(QRect(br, bt, 1, bb - bt), dark);
      if (br > bl) dc->fillRect(QRect(bl + 1, bb, br - bl, 1), dark);
      dc->setPen(textClr);
      kdw::DrawCellText(dc, caption, bl, bt, br, bb, GetFormat() | kdw::DT_NOPREFIX);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// CGridCell

CGridCell::~CGridCell() = default;

void CGridCell::SetFont(const QFont* font) {
  if (!font) {
    m_plfFont.reset();
    return;
  }
  if (!m_plfFont)
    m_plfFont = std::make_unique<QFont>(*font);
  else
    *m_plfFont = *font;
}

std::uint32_t CGridCell::GetFormat() const {
  if (m_nFormat != 0xFFFFFFFFu) return m_nFormat;
  CGridCellBase* def = GetDefaultCell();
  return def ? def->GetFormat() : 0;
}

const QFont* CGridCell::GetFont() const {
  if (m_plfFont) return m_plfFont.get();
  CGridCellBase* def = GetDefaultCell();
  return def ? def->GetFont() : nullptr;
}

const QFont* CGridCell::GetFontObject() const {
  if (m_plfFont) return m_plfFont.get();
  CGridCellBase* def = GetDefaultCell();
  return def ? def->GetFontObject() : nullptr;
}

QWidget* CGridCell::GetEditWnd() const { return m_pEditWnd.data(); }

std::uint32_t CGridCell::GetMargin() const {
  if (m_nMargin != 0xFFFFFFFFu) return m_nMargin;
  CGridCellBase* def = GetDefaultCell();
  return def ? def->GetMargin() : 0;
}

bool CGridCell::StartEdit(int row, int col, QRect rect, QPoint, int id, unsigned key) {
  if (m_bEditing) {
    if (auto* edit = dynamic_cast<CInPlaceEdit*>(m_pEditWnd.data())) edit->TakeKey(key);
    return true;
  }
  CGridCtrl* grid = GetGrid();
  if (!grid) return false;
  const std::uint32_t format = GetFormat();
  const Qt::Alignment align = (format & kdw::DT_RIGHT)    ? Qt::AlignRight
                              : (format & kdw::DT_CENTER) ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
  m_bEditing = true;
  m_pEditWnd = new CInPlaceEdit(grid, rect, align, id, row, col, GetText(), key);
  return true;
}

void CGridCell::EndEdit() {
  if (auto* edit = dynamic_cast<CInPlaceEdit*>(m_pEditWnd.data())) edit->EndEdit();
}

void CGridCell::OnEndEdit() {
  m_bEditing = false;
  m_pEditWnd = nullptr;
}

// ---------------------------------------------------------------------------
// CGridDefaultCell

CGridDefaultCell::CGridDefaultCell() {
  m_nFormat = kdw::DT_LEFT | kdw::DT_VCENTER | kdw::DT_SINGLELINE | kdw::DT_NOPREFIX |
              kdw::DT_END_ELLIPSIS;
  const QFont f = QApplication::font();
  SetFont(&f);
}

void CGridDefaultCell::SetFont(const QFont* font) {
  if (!font) return;
  m_Font = *font;
  CGridCell::SetFont(font);
  if (!qApp) {
    m_nMargin = 3;
    m_nWidth = 40;
    m_nHeight = 16;
    return;
  }
  const QFontMetrics fm(m_Font);
  m_nMargin = static_cast<std::uint32_t>(fm.horizontalAdvance(QLatin1Char(' ')));
  m_nWidth = fm.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX "));
  m_nHeight = fm.height() * 3 / 2;
}
