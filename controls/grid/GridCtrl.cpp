#include "controls/grid/GridCtrl.h"

#include "controls/grid/GridFontFit.h"
#include "controls/grid/InPlaceEdit.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QWheelEvent>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <new>

namespace {

std::uint32_t SelKey(int row, int col) {
  return (static_cast<std::uint32_t>(col) << 16) | (static_cast<std::uint32_t>(row) & 0xFFFFu);
}

}  // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  viewport()->setAcceptDrops(true);
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnScrollAction(false, action); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnScrollAction(true, action); });

  m_pRtcDefault = GridCellClassOf<CGridCell>();
  m_nRowsPerWheelNotch = QApplication::wheelScrollLines();

  ReadSystemColours();
  m_cellDefault = std::make_unique<CGridDefaultCell>();
  m_cellFixedColDef = std::make_unique<CGridDefaultCell>();
  m_cellFixedRowDef = std::make_unique<CGridDefaultCell>();
  m_cellFixedRowColDef = std::make_unique<CGridDefaultCell>();
  for (CGridDefaultCell* d : {m_cellDefault.get(), m_cellFixedColDef.get(), m_cellFixedRowDef.get(),
                              m_cellFixedRowColDef.get()}) {
    d->SetGrid(this);
    d->SetTextColour(m_crWindowText);
    d->SetBackColour(m_cr3DFace);
  }
  m_cellDefault->SetBackColour(m_crWindowColour);
  m_crGridBkColour = m_crShadow;
  m_TitleTip.SetParentWnd(viewport());

  SetRowCount(0);
  SetColumnCount(0);
  SetFixedRowCount(0);
  SetFixedColumnCount(0);
}

CGridCtrl::~CGridCtrl() {
  // An open editor goes without reporting to a grid that is going away.
  for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (dynamic_cast<CInPlaceEdit*>(w) || dynamic_cast<CInPlaceList*>(w)) delete w;
  m_ColGroups.clear();
  // Cells go without touching the selection (the widget is going away).
  m_RowData.clear();
  m_SelectedCellMap.clear();
  m_TitleTip.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Owner

void CGridCtrl::SetOwner(CGridOwner* owner) {
  m_pOwner = owner;
  if (owner) m_NotifyHandler = nullptr;
}

void CGridCtrl::SetNotifyHandler(std::function<long(const GridNotify&)> handler) {
  m_NotifyHandler = std::move(handler);
  if (m_NotifyHandler) m_pOwner = nullptr;
}

long CGridCtrl::NotifyOwner(int row, int col, int code) {
  GridNotify n;
  n.hdr.hwndFrom = this;
  n.hdr.idFrom = m_nCtrlId;
  n.hdr.code = code;
  n.iRow = row;
  n.iColumn = col;
  if (m_pOwner) return m_pOwner->OnGridNotify(*this, n);
  if (m_NotifyHandler) return m_NotifyHandler(n);
  return 0;
}

// ---------------------------------------------------------------------------
// Counts

bool CGridCtrl::SetRowCount(int n) {
  if (n < 0) return false;
  if (n == m_nRows) return true;
  ForgetTopLeft();
  if (n < m_nFixedRows) m_nFixedRows = n;
  if (m_idCurrentCell.row >= n) SetFocusCell(-1, -1);

  bool ok = true;
  try {
    if (n < m_nRows) {
      for (int row = n; row < m_nRows; ++row)
        for (int col = 0; col < m_nCols; ++col) DestroyCell(row, col);
      m_RowData.resize(static_cast<size_t>(n));
      m_nRows = n;
    }
    m_arRowHeights.resize(static_cast<size_t>(n));
    while (m_nRows < n) {
      const int row = m_nRows;
      m_arRowHeights[static_cast<size_t>(row)] = m_cellDefault->GetHeight();
      Row cells(static_cast<size_t>(m_nCols));
      for (int col = 0; col < m_nCols; ++col)
        cells[static_cast<size_t>(ColumnIndex(col))].reset(CreateCell(row, col));
      m_RowData.push_back(std::move(cells));
      ++m_nRows;
    }
  } catch (const std::bad_alloc&) {
    qWarning("Grid: out of memory while adding rows");
    m_arRowHeights.resize(static_cast<size_t>(m_nRows));
    ok = false;
  }
  UpdateScrollBars();
  viewport()->update();
  return ok;
}

bool CGridCtrl::SetColumnCount(int n) {
  if (n < 0) return false;
  if (n == m_nCols) return true;
  ForgetTopLeft();
  if (n < m_nFixedCols) m_nFixedCols = n;
  if (m_idCurrentCell.col >= n) SetFocusCell(-1, -1);

  bool ok = true;
  try {
    // The column order becomes the identity first, so stored index = column.
    m_arColOrder.resize(static_cast<size_t>(m_nCols));
    for (int i = 0; i < m_nCols; ++i) m_arColOrder[static_cast<size_t>(i)] = i;
    if (n < m_nCols) {
      for (int row = 0; row < m_nRows; ++row)
        for (int col = n; col < m_nCols; ++col) DestroyCell(row, col);
      for (Row& r : m_RowData) r.resize(static_cast<size_t>(n));
      m_arColWidths.resize(static_cast<size_t>(n));
      m_arColOrder.resize(static_cast<size_t>(n));
      m_nCols = n;
    }
    m_arColWidths.reserve(static_cast<size_t>(n));
    for (Row& r : m_RowData) r.reserve(static_cast<size_t>(n));
    while (m_nCols < n) {
      const int col = m_nCols;
      m_arColWidths.push_back(m_cellFixedColDef->GetWidth());
      m_arColOrder.push_back(col);
      for (int row = 0; row < m_nRows; ++row)
        m_RowData[static_cast<size_t>(row)].emplace_back(CreateCell(row, col));
      ++m_nCols;
    }
  } catch (const std::bad_alloc&) {
    qWarning("Grid: out of memory while adding columns");
    ok = false;
  }
  // Rows must all hold the same number of cells.
  for (Row& r : m_RowData) r.resize(static_cast<size_t>(m_nCols));
  m_arColWidths.resize(static_cast<size_t>(m_nCols));
  m_arColOrder.resize(static_cast<size_t>(m_nCols));
  UpdateScrollBars();
  viewport()->update();
  return ok;
}

bool CGridCtrl::SetFixedRowCount(int n) {
  if (n < 0) return false;
  if (n == m_nFixedRows) return true;
  ResetSelectedRange();
  ForgetTopLeft();
  if (n > m_nRows && !SetRowCount(n)) return false;
  const int old = m_nFixedRows;
  for (int row = std::min(old, n); row < std::max(old, n); ++row) {
    for (int col = 0; col < m_nCols; ++col) {
      CGridCellBase* cell = GetCell(row, col);
      if (!cell) continue;
      std::uint32_t state = cell->GetState();
      if (n > old) {
        state |= kdw::GVIS_FIXED | kdw::GVIS_FIXEDROW;
        cell->SetTextColour(kdw::CLR_DEFAULT);
        cell->SetBackColour(kdw::CLR_DEFAULT);
      } else if (col < m_nFixedCols) {
        state &= ~kdw::GVIS_FIXEDROW;
      } else {
        state &= ~(kdw::GVIS_FIXED | kdw::GVIS_FIXEDROW);
        cell->SetTextColour(kdw::CLR_DEFAULT);
        cell->SetBackColour(kdw::CLR_DEFAULT);
      }
      SetItemState(row, col, state);
    }
  }
  m_nFixedRows = n;
  // The fixed height changed, so did the scroll ranges.
  UpdateScrollBars();
  viewport()->update();
  return true;
}

bool CGridCtrl::SetFixedColumnCount(int n) {
  if (n < 0) return false;
  if (n == m_nFixedCols) return true;
  if (n > m_nCols && !SetColumnCount(n)) return false;
  ResetSelectedRange();
  ForgetTopLeft();
  const int old = m_nFixedCols;
  for (int col = std::min(old, n); col < std::max(old, n); ++col) {
    for (int row = 0; row < m_nRows; ++row) {
      CGridCellBase* cell = GetCell(row, col);
      if (!cell) continue;
      std::uint32_t state = cell->GetState();
      if (n > old) {
        state |= kdw::GVIS_FIXED | kdw::GVIS_FIXEDCOL;
        cell->SetTextColour(kdw::CLR_DEFAULT);
        cell->SetBackColour(kdw::CLR_DEFAULT);
      } else if (row < m_nFixedRows) {
        state &= ~kdw::GVIS_FIXEDCOL;
      } else {
        state &= ~(kdw::GVIS_FIXED | kdw::GVIS_FIXEDCOL);
        cell->SetTextColour(kdw::CLR_DEFAULT);
        cell->SetBackColour(kdw::CLR_DEFAULT);
      }
      SetItemState(row, col, state);
    }
  }
  m_nFixedCols = n;
  UpdateScrollBars();
  viewport()->update();
  return true;
}

int CGridCtrl::InsertRow(const QString& heading, int position) {
  if (position >= 0 && (position < m_nFixedRows || position >= m_nRows)) return -1;
  ForgetTopLeft();
  ResetSelectedRange();
  if (m_nCols == 0 && !SetColumnCount(1)) return -1;

  const int row = position < 0 ? m_nRows : position;
  try {
    Row cells(static_cast<size_t>(m_nCols));
    m_arRowHeights.insert(m_arRowHeights.begin() + row, 0);
    m_RowData.insert(m_RowData.begin() + row, std::move(cells));
    ++m_nRows;
    for (int col = 0; col < m_nCols; ++col)
      m_RowData[static_cast<size_t>(row)][static_cast<size_t>(ColumnIndex(col))].reset(
          CreateCell(row, col));
  } catch (const std::bad_alloc&) {
    qWarning("Grid: out of memory while inserting a row");
    return -1;
  }

  SetItemText(row, 0, heading);
  CGridCellBase* cell = GetCell(row, 0);
  if (!heading.isEmpty() && cell)
    m_arRowHeights[static_cast<size_t>(row)] = cell->GetTextExtent(heading).height();
  else
    m_arRowHeights[static_cast<size_t>(row)] = m_cellFixedRowDef->GetHeight();
  UpdateScrollBars();
  return row;
}

bool CGridCtrl::DeleteRow(int row) {
  if (row < 0 || row >= m_nRows) return false;
  ResetSelectedRange();
  for (int col = 0; col < m_nCols; ++col) DestroyCell(row, col);
  m_RowData.erase(m_RowData.begin() + row);
  m_arRowHeights.erase(m_arRowHeights.begin() + row);
  --m_nRows;
  if (row < m_nFixedRows) --m_nFixedRows;
  ForgetTopLeft();
  UpdateScrollBars();
  return true;
}

void CGridCtrl::DeleteAllItems() {
  ResetSelectedRange();
  m_ColGroups.clear();
  m_arRowHeights.clear();
  m_arColWidths.clear();
  for (int row = 0; row < m_nRows; ++row)
    for (int col = 0; col < m_nCols; ++col) DestroyCell(row, col);
  m_RowData.clear();
  m_arColOrder.clear();
  m_SelectedCellMap.clear();
  m_PrevSelectedCellMap.clear();
  m_idCurrentCell = CellId(-1, -1);
  m_nRows = m_nCols = m_nFixedRows = m_nFixedCols = 0;
  ForgetTopLeft();
  UpdateScrollBars();
  viewport()->update();
}

CGridCellBase* CGridCtrl::CreateCell(int row, int col) {
  if (!m_pRtcDefault) return nullptr;
  CGridCellBase* cell = m_pRtcDefault();
  if (!cell) return nullptr;
  cell->SetGrid(this);
  cell->SetCoords(row, col);
  std::uint32_t state = cell->GetState();
  if (col < m_nFixedCols) state |= kdw::GVIS_FIXED | kdw::GVIS_FIXEDCOL;
  if (row < m_nFixedRows) state |= kdw::GVIS_FIXED | kdw::GVIS_FIXEDROW;
  cell->SetState(state);
  cell->SetFormat(DefaultCellFor(row < m_nFixedRows, col < m_nFixedCols)->GetFormat());
  return cell;
}

void CGridCtrl::DestroyCell(int row, int col) {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return;
  Row& r = m_RowData[static_cast<size_t>(row)];
  const size_t idx = static_cast<size_t>(ColumnIndex(col));
  if (idx >= r.size() || !r[idx]) return;
  SetItemState(row, col, 0);
  r[idx].reset();
}

// ---------------------------------------------------------------------------
// Cells

bool CGridCtrl::SetCellClass(GridCellClass cellClass, int row, int col) {
  if (!cellClass || !IsValid(row, col)) return false;
  CGridCellBase* old = GetCell(row, col);
  std::unique_ptr<CGridCellBase> cell(cellClass());
  if (!cell) return false;
  if (old) {
    cell->CopyFrom(*old);
  } else {
    cell->SetGrid(this);
  }
  cell->SetCoords(row, col);
  m_RowData[static_cast<size_t>(row)][static_cast<size_t>(ColumnIndex(col))] = std::move(cell);
  return true;
}

CGridCellBase* CGridCtrl::GetCell(int row, int col) const {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
  const Row& r = m_RowData[static_cast<size_t>(row)];
  const size_t idx = static_cast<size_t>(m_arColOrder[static_cast<size_t>(col)]);
  return idx < r.size() ? r[idx].get() : nullptr;
}

CGridDefaultCell* CGridCtrl::DefaultCellFor(bool fixedRow, bool fixedCol) const {
  if (fixedRow && fixedCol) return m_cellFixedRowColDef.get();
  if (fixedRow) return m_cellFixedRowDef.get();
  if (fixedCol) return m_cellFixedColDef.get();
  return m_cellDefault.get();
}

QString CGridCtrl::GetItemText(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetText() : QString();
}

bool CGridCtrl::SetItemText(int row, int col, const QString& text) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  cell->SetText(text);
  MarkCellModified(row, col);
  return true;
}

std::uint32_t CGridCtrl::GetItemState(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetState() : 0;
}

bool CGridCtrl::SetItemState(int row, int col, std::uint32_t state) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  const std::uint32_t key = SelKey(row, col);
  if (state & kdw::GVIS_SELECTED)
    m_SelectedCellMap[key] = CellId(row, col);
  else
    m_SelectedCellMap.erase(key);
  cell->SetState(state);
  return true;
}

bool CGridCtrl::SetItemBackColour(int row, int col, kdw::COLORREF colour) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  cell->SetBackColour(colour);
  return true;
}

bool CGridCtrl::SetItemTextColour(int row, int col, kdw::COLORREF colour) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  cell->SetTextColour(colour);
  return true;
}

bool CGridCtrl::SetItemFormat(int row, int col, std::uint32_t format) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  cell->SetFormat(format);
  return true;
}

std::uint32_t CGridCtrl::GetItemFormat(int row, int col) const {
  const CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->GetFormat() : 0;
}

bool CGridCtrl::SetItemFont(int row, int col, const QFont* font) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  cell->SetFont(font);
  return true;
}

bool CGridCtrl::SetGridItem(const GridItem& item) {
  CGridCellBase* cell = GetCell(item.row, item.col);
  if (!cell) return false;
  MarkCellModified(item.row, item.col);
  if (item.mask & kdw::GVIF_TEXT) cell->SetText(item.strText);
  if (item.mask & kdw::GVIF_PARAM) cell->SetData(item.lParam);
  if (item.mask & kdw::GVIF_IMAGE) cell->SetImage(item.iImage);
  if (item.mask & kdw::GVIF_STATE) SetItemState(item.row, item.col, item.state);
  if (item.mask & kdw::GVIF_FORMAT) cell->SetFormat(item.nFormat);
  if (item.mask & kdw::GVIF_BKCLR) cell->SetBackColour(item.crBkClr);
  if (item.mask & kdw::GVIF_FGCLR) cell->SetTextColour(item.crFgClr);
  if (item.mask & kdw::GVIF_FONT) cell->SetFont(&item.lfFont);
  if (item.mask & kdw::GVIF_MARGIN) cell->SetMargin(item.nMargin);
  return true;
}

void CGridCtrl::MarkCellModified(int row, int col) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return;
  SetItemState(row, col, cell->GetState() | kdw::GVIS_MODIFIED);
}

// ---------------------------------------------------------------------------
// Sizes

int CGridCtrl::GetRowHeight(int row) const {
  if (row < 0 || row >= m_nRows) return -1;
  return m_arRowHeights[static_cast<size_t>(row)];
}

int CGridCtrl::GetColumnWidth(int col) const {
  if (col < 0 || col >= m_nCols) return -1;
  return m_arColWidths[static_cast<size_t>(ColumnIndex(col))];
}

bool CGridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= m_nRows || height < 0) return false;
  m_arRowHeights[static_cast<size_t>(row)] = height;
  UpdateScrollBars();
  return true;
}

bool CGridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= m_nCols || width < 0) return false;
  m_arColWidths[static_cast<size_t>(ColumnIndex(col))] = width;
  UpdateScrollBars();
  return true;
}

int CGridCtrl::GetFixedRowHeight() const {
  int h = 0;
  for (int i = 0; i < m_nFixedRows; ++i) h += GetRowHeight(i);
  return h;
}

int CGridCtrl::GetFixedColumnWidth() const {
  int w = 0;
  for (int i = 0; i < m_nFixedCols; ++i) w += GetColumnWidth(i);
  return w;
}

int CGridCtrl::GetScrollBarExtent() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

int CGridCtrl::GetColumnArea() const {
  const QRect full = contentsRect();
  const bool rowsFit = GetVirtualHeight() <= full.height();
  return std::max(0, full.width() - (rowsFit ? 0 : GetScrollBarExtent()));
}

int CGridCtrl::GetVirtualHeight() const {
  int h = 0;
  for (int v : m_arRowHeights) h += v;
  return h;
}

int CGridCtrl::GetVirtualWidth() const {
  int w = 0;
  for (int v : m_arColWidths) w += v;
  return w;
}

QSize CGridCtrl::sizeHint() const {
  const int frame = 2 * frameWidth();
  if (sizeAdjustPolicy() == QAbstractScrollArea::AdjustToContents)
    return QSize(kdw::WidthForColumns(*this), GetVirtualHeight() + frame);
  return QSize(GetVirtualWidth() + frame, GetVirtualHeight() + frame);
}

QSize CGridCtrl::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  const int bar = GetScrollBarExtent();
  // The fixed columns (or the first column of a grid without any), and the
  // vertical bar where the rows then do not all show.
  int width = 0;
  for (int c = 0; c < m_nCols; ++c) {
    if (c >= m_nFixedCols && (m_nFixedCols > 0 || width > 0)) break;
    width += GetColumnWidth(c);
  }
  int height = 0, values = 0;
  for (int r = 0; r < m_nRows; ++r) {
    const int h = GetRowHeight(r);
    if (h <= 0) continue;
    if (r >= m_nFixedRows && values++ == 1) break;
    height += h;
  }
  const bool rowsHidden = GetVirtualHeight() > height;
  const bool columnsHidden = GetVirtualWidth() > width;
  return QSize(width + frame + (rowsHidden ? bar : 0), height + frame + (columnsHidden ? bar : 0));
}

void CGridCtrl::AutoSize() {
  const int first = (m_nAutoSizeColumnStyle & GVS_HEADER) ? 0 : m_nFixedRows;
  const int last = (m_nAutoSizeColumnStyle & GVS_DATA) ? m_nRows - 1 : m_nFixedRows - 1;
  for (int row = first; row <= last; ++row)
    if (GetRowHeight(row) > 0) m_arRowHeights[static_cast<size_t>(row)] = 1;
  for (int col = 0; col < m_nCols; ++col) {
    if (GetColumnWidth(col) <= 0) continue;
    int& width = m_arColWidths[static_cast<size_t>(ColumnIndex(col))];
    width = 0;
    for (int row = first; row <= last; ++row) {
      if (GetRowHeight(row) <= 0) continue;
      const CGridCellBase* cell = GetCell(row, col);
      if (!cell) continue;
      const QSize s = cell->GetCellExtent(nullptr);
      width = std::max(width, s.width());
      int& height = m_arRowHeights[static_cast<size_t>(row)];
      height = std::max(height, s.height());
    }
  }
  UpdateScrollBars();
  viewport()->update();
}

bool CGridCtrl::AutoSizeColumn(int col, unsigned style, bool update) {
  if (col < 0 || col >= m_nCols || GetColumnWidth(col) == 0) return false;
  if (style == 0) style = m_nAutoSizeColumnStyle;
  const int first = (style & GVS_HEADER) ? 0 : m_nFixedRows;
  const int last = (style & GVS_DATA) ? m_nRows - 1 : m_nFixedRows - 1;
  int width = 0;
  for (int row = first; row <= last; ++row) {
    const CGridCellBase* cell = GetCell(row, col);
    if (cell) width = std::max(width, cell->GetCellExtent(nullptr).width());
  }
  m_arColWidths[static_cast<size_t>(ColumnIndex(col))] = width;
  if (update) UpdateScrollBars();
  return true;
}

int CGridCtrl::GetColumnTextWidth(int col) const {
  int width = 0;
  for (int row = 0; row < m_nRows && col >= 0 && col < m_nCols; ++row)
    if (const CGridCellBase* cell = GetCell(row, col); cell && !cell->GetText().isEmpty())
      width = std::max(width, cell->GetTextExtent(cell->GetText(), nullptr).width());
  return width;
}

bool CGridCtrl::AutoSizeRow(int row) {
  if (row < 0 || row >= m_nRows || GetRowHeight(row) == 0) return false;
  int height = 0;
  for (int col = 0; col < m_nCols; ++col) {
    const CGridCellBase* cell = GetCell(row, col);
    if (cell) height = std::max(height, cell->GetCellExtent(nullptr).height());
  }
  m_arRowHeights[static_cast<size_t>(row)] = height;
  UpdateScrollBars();
  return true;
}

// ---------------------------------------------------------------------------
// Look

void CGridCtrl::SetGridBackColour(kdw::COLORREF c) {
  m_crGridBkColour = c;
  viewport()->update();
}

void CGridCtrl::SetGridLineColour(kdw::COLORREF c) {
  m_crGridLineColour = c;
  viewport()->update();
}

void CGridCtrl::SetFixedBackColour(kdw::COLORREF c) {
  m_cellFixedRowDef->SetBackColour(c);
  m_cellFixedColDef->SetBackColour(c);
  m_cellFixedRowColDef->SetBackColour(c);
  viewport()->update();
}

void CGridCtrl::SetGridLines(int mode) {
  m_nGridLines = mode;
  viewport()->update();
}

void CGridCtrl::SetSuppressHorzScroll(bool on) {
  m_bHScrollSuppressed = on;
  UpdateScrollBars();
}

void CGridCtrl::SetTitleTipColours(kdw::COLORREF text, kdw::COLORREF back) {
  m_crTTipTextColour = text;
  m_crTTipBackColour = back;
}

QFont CGridCtrl::GetFont() const { return *m_cellDefault->GetFontObject(); }

void CGridCtrl::SetFont(const QFont& font) {
  setFont(font);
  // An equal font sends no change event; the default cells still take it.
  for (CGridDefaultCell* d : {m_cellDefault.get(), m_cellFixedColDef.get(), m_cellFixedRowDef.get(),
                              m_cellFixedRowColDef.get()})
    d->SetFont(&font);
  viewport()->update();
}

void CGridCtrl::InvalidateGrid() { viewport()->update(); }

void CGridCtrl::ReadSystemColours() {
  const QPalette& pal = palette();
  m_crWindowText = kdw::FromQColor(pal.color(QPalette::Text));
  m_crWindowColour = kdw::FromQColor(pal.color(QPalette::Base));
  m_cr3DFace = kdw::FromQColor(pal.color(QPalette::Button));
  m_crShadow = kdw::FromQColor(pal.color(QPalette::Dark));
}

void CGridCtrl::OnSysColourChange() {
  const kdw::COLORREF oldText = m_crWindowText, oldWindow = m_crWindowColour,
                      oldShadow = m_crShadow;
  ReadSystemColours();
  for (CGridDefaultCell* d : {m_cellDefault.get(), m_cellFixedColDef.get(), m_cellFixedRowDef.get(),
                              m_cellFixedRowColDef.get()}) {
    if (d->GetTextColour() == oldText) d->SetTextColour(m_crWindowText);
    if (d->GetBackColour() == oldWindow) d->SetBackColour(m_crWindowColour);
  }
  if (m_crGridBkColour == oldShadow) m_crGridBkColour = m_crShadow;
  viewport()->update();
}

void CGridCtrl::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    const QFont f = font();
    for (CGridDefaultCell* d : {m_cellDefault.get(), m_cellFixedColDef.get(),
                                m_cellFixedRowDef.get(), m_cellFixedRowColDef.get()})
      if (d) d->SetFont(&f);
    viewport()->update();
  } else if (e->type() == QEvent::PaletteChange) {
    if (m_cellDefault) OnSysColourChange();
  }
}

// ---------------------------------------------------------------------------
// Selection and focus

void CGridCtrl::SetWholeRowSelection(bool on) {
  ResetSelectedRange();
  m_bListMode = on;
  m_bFixedColumnSelection = false;
  viewport()->update();
}

void CGridCtrl::DisableSelection() {
  ResetSelectedRange();
  m_bEnableSelection = false;
  ResetSelectedRange();
}

CellId CGridCtrl::SetFocusCell(int row, int col) {
  if (row == m_idCurrentCell.row && col == m_idCurrentCell.col) return m_idCurrentCell;
  if (row != -1 && row < m_nFixedRows) row = m_nFixedRows;
  if (col != -1 && col < m_nFixedCols) col = m_nFixedCols;
  const CellId prev = m_idCurrentCell;
  m_idCurrentCell = CellId(row, col);

  if (IsValid(prev)) {
    if (CGridCellBase* cell = GetCell(prev.row, prev.col))
      SetItemState(prev.row, prev.col, cell->GetState() & ~kdw::GVIS_FOCUSED);
    RedrawCell(prev.row, prev.col);
    if (prev.col != col)
      for (int r = 0; r < m_nFixedRows; ++r) RedrawCell(r, prev.col);
    if (prev.row != row)
      for (int c = 0; c < m_nFixedCols; ++c) RedrawCell(prev.row, c);
  }
  if (IsValid(m_idCurrentCell)) {
    if (CGridCellBase* cell = GetCell(row, col))
      SetItemState(row, col, cell->GetState() | kdw::GVIS_FOCUSED);
    RedrawCell(row, col);
    if (prev.col != col)
      for (int r = 0; r < m_nFixedRows; ++r) RedrawCell(r, col);
    if (prev.row != row)
      for (int c = 0; c < m_nFixedCols; ++c) RedrawCell(row, c);
  }
  return prev;
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol,
                                 bool forceRepaint, bool select) {
  (void)forceRepaint;  // repaints are coalesced by the window system anyway
  if (!m_bEnableSelection) return;
  // The wait cursor for the whole operation, however it ends.
  struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  } waitCursor;
  if (minRow >= 0 && minRow < m_nFixedRows) minRow = m_nFixedRows;
  if (maxRow >= 0 && maxRow < m_nFixedRows) maxRow = m_nFixedRows;
  if (minCol >= 0 && minCol < m_nFixedCols) minCol = m_nFixedCols;
  if (maxCol >= 0 && maxCol < m_nFixedCols) maxCol = m_nFixedCols;
  const CellRange range(minRow, minCol, maxRow, maxCol);

  if (select) {
    const auto old = m_SelectedCellMap;
    m_SelectedCellMap.clear();
    for (const auto& [key, id] : old) {
      (void)key;
      CGridCellBase* cell = GetCell(id.row, id.col);
      if (!cell) continue;
      cell->SetState(cell->GetState() & ~kdw::GVIS_SELECTED);
      if (!range.InRange(id)) InvalidateCell(id.row, id.col);
    }
    if (minRow < 0) return;
    for (const auto& [key, id] : m_PrevSelectedCellMap) {
      (void)key;
      CGridCellBase* cell = GetCell(id.row, id.col);
      if (!cell) continue;
      SetItemState(id.row, id.col, cell->GetState() | kdw::GVIS_SELECTED);
      InvalidateCell(id.row, id.col);
    }
  }
  if (minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0 && maxRow < m_nRows &&
      maxCol < m_nCols && maxCol >= minCol) {
    for (int row = minRow; row <= maxRow; ++row) {
      for (int col = minCol; col <= maxCol; ++col) {
        CGridCellBase* cell = GetCell(row, col);
        if (!cell) continue;
        const std::uint32_t state = cell->GetState();
        if (static_cast<bool>(state & kdw::GVIS_SELECTED) == select) continue;
        SetItemState(row, col,
                     select ? (state | kdw::GVIS_SELECTED) : (state & ~kdw::GVIS_SELECTED));
        InvalidateCell(row, col);
      }
    }
  }
}

void CGridCtrl::ResetSelectedRange() {
  m_PrevSelectedCellMap.clear();
  SetSelectedRange(-1, -1, -1, -1, false, true);
  SetFocusCell(-1, -1);
}

CellRange CGridCtrl::GetSelectedCellRange() const {
  if (m_SelectedCellMap.empty()) return CellRange(m_nRows, m_nCols, -1, -1);
  CellRange r(m_nRows, m_nCols, -1, -1);
  for (const auto& [key, id] : m_SelectedCellMap) {
    (void)key;
    r.minRow = std::min(r.minRow, id.row);
    r.minCol = std::min(r.minCol, id.col);
    r.maxRow = std::max(r.maxRow, id.row);
    r.maxCol = std::max(r.maxCol, id.col);
  }
  return r;
}

bool CGridCtrl::IsCellSelected(int row, int col) const {
  return m_bEnableSelection && (GetItemState(row, col) & kdw::GVIS_SELECTED);
}

// ---------------------------------------------------------------------------
// Geometry

bool CGridCtrl::IsValid(int row, int col) const {
  return row >= 0 && row < m_nRows && col >= 0 && col < m_nCols;
}

bool CGridCtrl::IsValid(const CellRange& r) const {
  return r.IsValid() && r.maxRow < m_nRows && r.maxCol < m_nCols;
}

QRect CGridCtrl::GetClientRect() const { return viewport()->rect(); }

CellId CGridCtrl::GetTopLeftNonFixedCell(bool forceRecalc) {
  if (!forceRecalc && m_idTopLeftCell.row != -1 && m_idTopLeftCell.col != -1)
    return m_idTopLeftCell;
  const int hpos = horizontalScrollBar()->value();
  const int vpos = verticalScrollBar()->value();
  int col = m_nFixedCols, right = 0;
  while (right < hpos && col < m_nCols - 1) {
    right += GetColumnWidth(col);
    ++col;
  }
  int row = m_nFixedRows, bottom = 0;
  if (vpos > 0) {
    while (bottom < vpos && row < m_nRows - 1) {
      bottom += GetRowHeight(row);
      ++row;
    }
  }
  m_idTopLeftCell = CellId(row, col);
  return m_idTopLeftCell;
}

CellRange CGridCtrl::GetVisibleNonFixedRange(QRect* rect, bool forceRecalc) {
  const CellId tl = GetTopLeftNonFixedCell(forceRecalc);
  const int clientRight = viewport()->width();
  const int clientBottom = viewport()->height();
  int bottom = GetFixedRowHeight();
  int row = tl.row;
  for (; row < m_nRows; ++row) {
    bottom += GetRowHeight(row);
    if (bottom >= clientBottom) {
      bottom = clientBottom;
      break;
    }
  }
  const int maxRow = std::min(row, m_nRows - 1);
  int right = GetFixedColumnWidth();
  int col = tl.col;
  for (; col < m_nCols; ++col) {
    right += GetColumnWidth(col);
    if (right >= clientRight) {
      right = clientRight;
      break;
    }
  }
  const int maxCol = std::min(col, m_nCols - 1);
  // right and bottom here are DrawText-style exclusive edges.
  if (rect) rect->setCoords(0, 0, right, bottom);
  return CellRange(tl.row, tl.col, maxRow, maxCol);
}

bool CGridCtrl::GetCellOrigin(int row, int col, QPoint* p) {
  if (!IsValid(row, col)) return false;
  const CellId tl = GetTopLeftNonFixedCell();
  if (row >= m_nFixedRows && row < tl.row) return false;
  if (col >= m_nFixedCols && col < tl.col) return false;
  int x = 0, y = 0;
  if (col < m_nFixedCols) {
    for (int i = 0; i < col; ++i) x += GetColumnWidth(i);
  } else {
    x = GetFixedColumnWidth();
    for (int i = tl.col; i < col; ++i) x += GetColumnWidth(i);
  }
  if (row < m_nFixedRows) {
    for (int i = 0; i < row; ++i) y += GetRowHeight(i);
  } else {
    y = GetFixedRowHeight();
    for (int i = tl.row; i < row; ++i) y += GetRowHeight(i);
  }
  if (p) *p = QPoint(x, y);
  return true;
}

bool CGridCtrl::GetCellRect(int row, int col, QRect* rect) {
  QPoint p;
  if (!GetCellOrigin(row, col, &p)) return false;
  if (rect) *rect = QRect(p.x(), p.y(), GetColumnWidth(col), GetRowHeight(row));
  return true;
}

CellId CGridCtrl::GetCellFromPoint(QPoint point, bool allowFixed) {
  const CellId tl = GetTopLeftNonFixedCell();
  if (!allowFixed && !IsValid(tl)) return CellId(-1, -1);
  CellId id;
  const int W = GetFixedColumnWidth();
  if (point.x() < 0) {
    id.col = -1;
  } else if (point.x() < W) {
    id.col = -1;
    if (allowFixed) {
      int x = 0;
      for (int c = 0; c < m_nFixedCols; ++c) {
        x += GetColumnWidth(c);
        if (point.x() < x) {
          id.col = c;
          break;
        }
      }
    }
  } else {
    int x = W, c = tl.col;
    for (; c < m_nCols; ++c) {
      x += GetColumnWidth(c);
      if (x > point.x()) break;
    }
    id.col = c < m_nCols ? c : -1;
  }
  const int H = GetFixedRowHeight();
  if (point.y() < 0) {
    id.row = -1;
  } else if (point.y() < H) {
    id.row = -1;
    if (allowFixed) {
      int y = 0;
      for (int r = 0; r < m_nFixedRows; ++r) {
        y += GetRowHeight(r);
        if (point.y() < y) {
          id.row = r;
          break;
        }
      }
    }
  } else {
    int y = H, r = tl.row;
    for (; r < m_nRows; ++r) {
      y += GetRowHeight(r);
      if (y > point.y()) break;
    }
    id.row = r < m_nRows ? r : -1;
  }
  return id;
}

bool CGridCtrl::IsCellVisible(int row, int col) {
  const CellId tl = GetTopLeftNonFixedCell();
  if (row >= m_nFixedRows && row < tl.row) return false;
  if (col >= m_nFixedCols && col < tl.col) return false;
  if (col >= 0) {
    int x = 0;
    if (col < m_nFixedCols) {
      for (int i = 0; i < col; ++i) x += GetColumnWidth(i);
    } else {
      x = GetFixedColumnWidth();
      for (int i = tl.col; i < col; ++i) x += GetColumnWidth(i);
    }
    if (x >= viewport()->width()) return false;
  }
  if (row >= 0) {
    int y = 0;
    if (row < m_nFixedRows) {
      for (int i = 0; i < row; ++i) y += GetRowHeight(i);
    } else {
      y = GetFixedRowHeight();
      for (int i = tl.row; i < row; ++i) y += GetRowHeight(i);
    }
    if (y >= viewport()->height()) return false;
  }
  return true;
}

bool CGridCtrl::InvalidateCell(int row, int col) {
  if (!IsValid(row, col) || !IsCellVisible(row, col)) return false;
  QRect r;
  if (!GetCellRect(row, col, &r)) return false;
  viewport()->update(r.adjusted(0, 0, 1, 1));
  return true;
}

bool CGridCtrl::RedrawCell(int row, int col, QPainter* dc) {
  if (!IsValid(row, col) || !IsCellVisible(row, col)) return false;
  QRect rect;
  if (!GetCellRect(row, col, &rect)) return false;
  if (!dc) {
    // Painting happens in the paint event; have the cell repainted there.
    viewport()->update(rect.adjusted(0, 0, 1, 1));
    return true;
  }
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return false;
  const bool drawn = cell->Draw(dc, row, col, rect, true);
  if (!IsCellFixed(row, col)) {
    const QColor line = kdw::ToQColor(m_crGridLineColour);
    if (m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH)
      dc->fillRect(QRect(rect.left(), rect.bottom(), rect.width() + 1, 1), line);
    if (m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH)
      dc->fillRect(QRect(rect.right(), rect.top(), 1, rect.height() + 1), line);
  }
  return drawn;
}

void CGridCtrl::EnsureCellVisible(int row, int col) {
  if (!IsValid(row, col)) return;
  QWidget* focus = QApplication::focusWidget();
  const CellRange vis = GetVisibleNonFixedRange();
  const bool nonFixedCol = col >= m_nFixedCols;
  const bool nonFixedRow = row >= m_nFixedRows;
  if (nonFixedCol && col > vis.maxCol) {
    for (int i = vis.maxCol + 1; i <= col; ++i)
      if (GetColumnWidth(i) > 0) OnHScroll(SB_LINERIGHT);
  } else if (nonFixedCol && col < vis.minCol) {
    for (int i = col; i < vis.minCol; ++i)
      if (GetColumnWidth(i) > 0) OnHScroll(SB_LINELEFT);
  }
  if (nonFixedRow && row > vis.maxRow) {
    for (int i = vis.maxRow + 1; i <= row; ++i)
      if (GetRowHeight(i) > 0) OnVScroll(SB_LINEDOWN);
  } else if (nonFixedRow && row < vis.minRow) {
    for (int i = row; i < vis.minRow; ++i)
      if (GetRowHeight(i) > 0) OnVScroll(SB_LINEUP);
  }
  // Then as far as needed for the cell's far edges to show.
  QRect r;
  for (int guard = 0; guard < m_nCols && GetCellRect(row, col, &r); ++guard) {
    if (!(r.right() >= viewport()->width() && r.left() > GetFixedColumnWidth() && m_bHBarShown))
      break;
    const int before = horizontalScrollBar()->value();
    OnHScroll(SB_LINERIGHT);
    if (horizontalScrollBar()->value() == before) break;
  }
  for (int guard = 0; guard < m_nRows && GetCellRect(row, col, &r); ++guard) {
    if (!(r.bottom() >= viewport()->height() && r.top() > GetFixedRowHeight() && m_bVBarShown))
      break;
    const int before = verticalScrollBar()->value();
    OnVScroll(SB_LINEDOWN);
    if (verticalScrollBar()->value() == before) break;
  }
  if (focus && focus != QApplication::focusWidget()) focus->setFocus();
}

void CGridCtrl::UpdateScrollBars() {
  ++m_nScrollBarUpdates;
  // Rows or columns that changed change the room the grid asks for: its
  // page lays it out again.
  if (sizeHint() != m_AskedSize || minimumSizeHint() != m_AskedLeast) {
    m_AskedSize = sizeHint();
    m_AskedLeast = minimumSizeHint();
    updateGeometry();
  }
  ForgetTopLeft();
  if (m_bInUpdateScrollBars) return;
  // The whole client area, with the room of any shown bar given back.
  const QRect full = contentsRect();
  if (full.isEmpty()) return;
  m_bInUpdateScrollBars = true;
  const int H = GetFixedRowHeight();
  const int W = GetFixedColumnWidth();
  bool needV = false, needH = false;
  int usableRight = full.width(), usableBottom = full.height();
  int vrange = 0, hrange = 0;
  if (usableRight > W && usableBottom > H) {
    vrange = GetVirtualHeight() - H;
    hrange = GetVirtualWidth() - W;
    const int extentV = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int extentH = extentV;
    if (usableBottom - H < vrange) {
      needV = true;
      usableRight -= extentV;
    }
    if (usableRight - W < hrange && !m_bHScrollSuppressed) {
      needH = true;
      usableBottom -= extentH;
      // A horizontal bar can take the room the last rows needed; then the
      // vertical bar is needed too, or those rows could never be reached.
      if (!needV && usableBottom - H < vrange) {
        needV = true;
        usableRight -= extentV;
      }
    }
  }
  m_bVBarShown = needV;
  m_bHBarShown = needH;
  const int vpage = std::max(0, usableBottom - H);
  const int hpage = std::max(0, usableRight - W);
  m_nVScrollMax = needV ? std::max(0, vrange - vpage) : 0;
  m_nHScrollMax = needH ? std::max(0, hrange - hpage) : 0;
  setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setRange(0, m_nVScrollMax);
  verticalScrollBar()->setPageStep(std::max(1, vpage));
  horizontalScrollBar()->setRange(0, m_nHScrollMax);
  horizontalScrollBar()->setPageStep(std::max(1, hpage));
  m_bInUpdateScrollBars = false;
  ForgetTopLeft();
}

int CGridCtrl::GetScrollPos(int bar) const {
  return bar == SB_VERT ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

void CGridCtrl::SetScrollPosition(int bar, int pos) {
  (bar == SB_VERT ? verticalScrollBar() : horizontalScrollBar())->setValue(pos);
  ForgetTopLeft();
}

int CGridCtrl::GetScrollLimit(int bar) const {
  return bar == SB_VERT ? m_nVScrollMax : m_nHScrollMax;
}

bool CGridCtrl::IsScrollBarShown(int bar) const {
  return bar == SB_VERT ? m_bVBarShown : m_bHBarShown;
}

int CGridCtrl::ComputeScroll(bool vertical, int code, int pos, int trackPos) {
  const int max = vertical ? m_nVScrollMax : m_nHScrollMax;
  const CellId tl = GetTopLeftNonFixedCell();
  const int page = vertical ? viewport()->height() - GetFixedRowHeight()
                            : viewport()->width() - GetFixedColumnWidth();
  const int count = vertical ? m_nRows : m_nCols;
  const int firstNonFixed = vertical ? m_nFixedRows : m_nFixedCols;
  auto size = [&](int i) { return vertical ? GetRowHeight(i) : GetColumnWidth(i); };
  switch (code) {
    case SB_LINEDOWN:
      if (pos < max) {
        int i = vertical ? tl.row : tl.col;
        while (i < count - 1 && size(i) == 0) ++i;
        if (i >= 0 && i < count) pos = std::min(max, pos + size(i));
      }
      break;
    case SB_LINEUP:
      if (pos > 0 && (vertical ? tl.row : tl.col) > firstNonFixed) {
        int i = (vertical ? tl.row : tl.col) - 1;
        while (i > firstNonFixed && size(i) == 0) --i;
        pos = std::max(0, pos - size(i));
      }
      break;
    case SB_PAGEDOWN:
      if (pos < max) pos = std::min(max, pos + page);
      break;
    case SB_PAGEUP:
      if (pos > 0) pos = std::max(0, pos - page);
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      pos = max;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      pos = std::clamp(trackPos, 0, max);
      break;
    default:
      break;
  }
  return pos;
}

void CGridCtrl::OnHScroll(int code) {
  EndEditFocusCell();
  m_TitleTip.Hide();
  QScrollBar* bar = horizontalScrollBar();
  const int pos = ComputeScroll(false, code, bar->value(), bar->sliderPosition());
  if (pos != bar->value()) bar->setValue(pos);
}

void CGridCtrl::OnVScroll(int code) {
  EndEditFocusCell();
  m_TitleTip.Hide();
  QScrollBar* bar = verticalScrollBar();
  const int pos = ComputeScroll(true, code, bar->value(), bar->sliderPosition());
  if (pos != bar->value()) bar->setValue(pos);
}

void CGridCtrl::OnScrollAction(bool vertical, int action) {
  EndEditFocusCell();
  m_TitleTip.Hide();
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  int code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
  }
  // The slider position already moved by the bar's own step; the grid's step
  // starts from the value before it.
  const int pos = ComputeScroll(vertical, code, bar->value(), bar->sliderPosition());
  bar->setSliderPosition(pos);
}

void CGridCtrl::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  if (m_bFollowsOuterScrolling || m_ColGroups.empty()) return;
  // A column group's caption stands over the part of its columns in view: a
  // window that scrolls the grid moves what is drawn, so the heading row is
  // drawn anew after every such scroll.
  m_bFollowsOuterScrolling = true;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
      for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this,
                [this] { viewport()->update(QRect(0, 0, viewport()->width(), GetFixedRowHeight())); });
}

void CGridCtrl::scrollContentsBy(int, int) {
  ForgetTopLeft();
  viewport()->update();
}

void CGridCtrl::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  const int lines = m_nRowsPerWheelNotch;
  if (lines == -1) {
    const int pages = delta / 120;
    for (int i = 0; i < pages; ++i) OnVScroll(SB_PAGEUP);
    for (int i = 0; i < -pages; ++i) OnVScroll(SB_PAGEDOWN);
  } else {
    const int k = (lines * delta) / 120;
    for (int i = 0; i < k; ++i) OnVScroll(SB_LINEUP);
    for (int i = 0; i < -k; ++i) OnVScroll(SB_LINEDOWN);
  }
  e->accept();
}

void CGridCtrl::resizeEvent(QResizeEvent* e) {
  if (m_bInSize) return;
  m_bInSize = true;
  EndEditFocusCell();
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
  m_bInSize = false;
}

// ---------------------------------------------------------------------------
// Painting

void CGridCtrl::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  try {
    DrawGrid(&p, e->rect());
  } catch (const std::exception& ex) {
    // One bad cell must not keep the window from painting.
    qWarning("Grid: painting failed: %s", ex.what());
  }
  if (m_nResizeBar >= 0 && (m_MouseMode == MOUSE_SIZING_COL || m_MouseMode == MOUSE_SIZING_ROW)) {
    // The inverted bar that follows the pointer while a size is dragged.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QRect c = viewport()->rect();
    if (m_MouseMode == MOUSE_SIZING_COL)
      p.fillRect(QRect(m_nResizeBar, 0, 2, c.height()), Qt::white);
    else
      p.fillRect(QRect(0, m_nResizeBar, c.width(), 2), Qt::white);
  }
}

void CGridCtrl::EraseBackground(QPainter* dc, const QRect& clip) {
  // Edges here are exclusive on the right and bottom.
  const int kl = clip.left(), kt = clip.top(), kr = clip.right() + 1, kb = clip.bottom() + 1;
  QRect vr;
  GetVisibleNonFixedRange(&vr);
  const int vRight = vr.right(), vBottom = vr.bottom();
  const int W = GetFixedColumnWidth(), H = GetFixedRowHeight();
  auto fill = [dc](int l, int t, int r, int b, kdw::COLORREF c) {
    if (r > l && b > t) dc->fillRect(QRect(l, t, r - l, b - t), kdw::ToQColor(c));
  };
  if (kl < W && kt < H) fill(kl, kt, W, H, m_cellFixedRowColDef->GetBackColour());
  if (kl < W && kt < vBottom) fill(kl, kt, W, vBottom, m_cellFixedColDef->GetBackColour());
  if (kt < H && W < kr && kl < vRight) fill(W - 1, kt, vRight, H, m_cellFixedRowDef->GetBackColour());
  {
    const int l = std::max({kl, W}), t = std::max({kt, H});
    const int r = std::min(kr, vRight), b = std::min(kb, vBottom);
    fill(l, t, r, b, m_cellDefault->GetBackColour());
  }
  if (vRight < kr) fill(vRight, kt, kr, kb, m_crGridBkColour);
  if (vBottom < kb && kl < vRight) fill(kl, vBottom, vRight, kb, m_crGridBkColour);
}

void CGridCtrl::DrawGrid(QPainter* dc, const QRect& clip) {
  if (clip.isEmpty()) return;
  EraseBackground(dc, clip);
  const int H = GetFixedRowHeight(), W = GetFixedColumnWidth();
  const CellId tl = GetTopLeftNonFixedCell();
  QRect vr;
  const CellRange vis = GetVisibleNonFixedRange(&vr);

  auto drawCell = [&](int row, int col, const QRect& r) {
    if (CGridCellBase* cell = GetCell(row, col)) cell->Draw(dc, row, col, r, false);
  };

  // Corner cells.
  int y = 0;
  for (int row = 0; row < m_nFixedRows; ++row) {
    const int h = GetRowHeight(row);
    if (h == 0) continue;
    int x = 0;
    for (int col = 0; col < m_nFixedCols; ++col) {
      const int w = GetColumnWidth(col);
      if (w == 0) continue;
      drawCell(row, col, QRect(x, y, w, h));
      x += w;
    }
    y += h;
  }

  // Walks rows [r0, r1] from y0 and columns [c0, c1] from x0, skipping hidden
  // ones and whatever lies outside the clip box.
  auto pass = [&](int r0, int r1, int y0, int c0, int c1, int x0) {
    int yy = y0;
    for (int row = r0; row <= r1; ++row) {
      const int h = GetRowHeight(row);
      if (h <= 0) continue;
      const int top = yy, bottom = yy + h - 1;
      yy += h;
      if (top > clip.bottom()) break;
      if (bottom < clip.top()) continue;
      int xx = x0;
      for (int col = c0; col <= c1; ++col) {
        const int w = GetColumnWidth(col);
        if (w <= 0) continue;
        const int left = xx, right = xx + w - 1;
        xx += w;
        if (left > clip.right()) break;
        if (right < clip.left()) continue;
        drawCell(row, col, QRect(QPoint(left, top), QPoint(right, bottom)));
      }
    }
  };
  if (vis.maxRow >= tl.row) pass(tl.row, vis.maxRow, H, 0, m_nFixedCols - 1, 0);
  if (vis.maxCol >= tl.col) pass(0, m_nFixedRows - 1, 0, tl.col, vis.maxCol, W);
  if (vis.maxRow >= tl.row && vis.maxCol >= tl.col)
    pass(tl.row, vis.maxRow, H, tl.col, vis.maxCol, W);

  // Grid lines over the non-fixed area.
  const QColor line = kdw::ToQColor(m_crGridLineColour);
  if (m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH) {
    int x = W;
    for (int col = tl.col; col <= vis.maxCol && col >= 0; ++col) {
      const int w = GetColumnWidth(col);
      if (w <= 0) continue;
      x += w;
      if (vr.bottom() > H) dc->fillRect(QRect(x - 1, H, 1, vr.bottom() - H), line);
    }
  }
  if (m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH) {
    int yy = H;
    for (int row = tl.row; row <= vis.maxRow && row >= 0; ++row) {
      const int h = GetRowHeight(row);
      if (h <= 0) continue;
      yy += h;
      if (vr.right() > W) dc->fillRect(QRect(W, yy - 1, vr.right() - W, 1), line);
    }
  }
}

// ---------------------------------------------------------------------------
// Title tips

void CGridCtrl::ShowTitleTipFor(QPoint point) {
  if (!m_bTitleTips) return;
  if (m_TitleTip.IsVisible()) {
    const QPoint tipPoint = m_TitleTip.Window()->mapFromGlobal(viewport()->mapToGlobal(point));
    if (m_TitleTip.HoverRect().contains(tipPoint)) return;
    m_TitleTip.Hide();
  }
  const CellId id = GetCellFromPoint(point);
  CGridCellBase* cell = GetCell(id.row, id.col);
  if (!cell) return;
  cell->OnMouseOver();
  if (cell->GetTipText().isEmpty() || cell->IsEditing()) return;
  QRect cellRect, tipRect;
  if (!GetCellRect(id.row, id.col, &cellRect)) return;
  tipRect = cellRect;
  if (!cell->GetTipTextRect(tipRect)) return;
  m_TitleTip.Show(tipRect, cell->GetTipText(), cell->GetFont(), m_crTTipTextColour,
                  m_crTTipBackColour, &cellRect);
}

// ---------------------------------------------------------------------------
// Column groups

void CGridCtrl::AddColumnGroup(const std::vector<unsigned>& columns, int count,
                               const QString& caption) {
  try {
    auto group = std::make_unique<CColGroupObject>();
    group->m_nCount = count;
    group->m_strCaption = caption;
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), columns.size()) : 0;
    group->m_arrColumns.assign(columns.begin(), columns.begin() + static_cast<long>(n));
    m_ColGroups.push_back(std::move(group));
  } catch (const std::bad_alloc&) {
    qWarning("Grid: out of memory while adding a column group");
  }
  viewport()->update();
}

bool CGridCtrl::FindColumnGroup(int col, int* position, int* first, int* last,
                                QString* caption) const {
  if (col < 0) return false;
  for (const auto& g : m_ColGroups) {
    if (g->m_nCount <= 0 || static_cast<size_t>(g->m_nCount) > g->m_arrColumns.size()) continue;
    const int n = g->m_nCount;
    for (int i = 0; i < n; ++i) {
      if (g->m_arrColumns[static_cast<size_t>(i)] != static_cast<unsigned>(col)) continue;
      if (position) *position = (i == n - 1) ? -1 : i;
      if (first) *first = static_cast<int>(g->m_arrColumns[0]);
      if (last) *last = static_cast<int>(g->m_arrColumns[static_cast<size_t>(n - 1)]);
      if (caption) *caption = g->m_strCaption;
      return true;
    }
  }
  return false;
}
