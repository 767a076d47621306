#pragma once
// CGridCtrl: the owner-drawn grid that pages, sheets and dialogs use to show
// and edit tables. Rows of cells, of which the first rows and columns may be
// fixed (headings); per-row heights and per-column widths in pixels; four
// default cells that supply what a cell leaves unset; column groups with a
// caption over the heading row; a focus cell and a selected-cell map.
//
// Rows and columns out of range are never an error: readers answer null, "",
// 0 or -1, writers answer false and change nothing.
//
// The owner receives notifications (GVN_* codes) through one callback that may
// veto: either implement CGridOwner and SetOwner(), or SetNotifyHandler().
//
// A page sets a grid up and fills it like this:
//   grid.SetFont(pageFont);                 // the default cells take its size
//   grid.SetGridBackColour(kdw::RGB(255, 255, 255));
//   grid.SetRowCount(100); grid.SetColumnCount(8);
//   grid.SetFixedRowCount(1); grid.SetFixedColumnCount(1);
//   grid.SetItemText(0, 1, "Voltage");
//   grid.GetCell(0, 1)->SetFormat(kdw::DT_CENTER | kdw::DT_VCENTER | kdw::DT_SINGLELINE);
//   grid.AutoSize();
//   grid.SetNotifyHandler([](const GridNotify& n) { ...; return 0L; });
// and on its timer sets texts and colours, then calls InvalidateGrid() once.
// Colours are kdw::COLORREF (kdw::RGB; kdw::CLR_DEFAULT takes the default).
#include "controls/grid/GridCell.h"
#include "controls/grid/GridCellCombo.h"
#include "controls/grid/GridTypes.h"
#include "controls/grid/TitleTip.h"

#include <QAbstractScrollArea>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CGridCtrl;

// The owner's side of the grid's notifications. The answer matters for
// GVN_BEGINLABELEDIT and GVN_ENDLABELEDIT: below 0 vetoes.
class CGridOwner {
 public:
  virtual ~CGridOwner() = default;
  virtual long OnGridNotify(CGridCtrl& grid, const GridNotify& note) = 0;
};

// One column group: a caption over several columns of the heading row.
class CColGroupObject {
 public:
  int m_nCount = 0;
  std::vector<unsigned> m_arrColumns;
  QString m_strCaption;
};

class CGridCtrl : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CGridCtrl(QWidget* parent = nullptr);
  ~CGridCtrl() override;

  // Scroll bar codes for OnHScroll / OnVScroll.
  enum ScrollCode {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
  };
  enum { SB_HORZ = 0, SB_VERT = 1 };
  // Grid-lines modes.
  enum { GVL_NONE = 0, GVL_HORZ = 1, GVL_VERT = 2, GVL_BOTH = 3 };
  // Auto-size style bits.
  enum { GVS_HEADER = 1, GVS_DATA = 2, GVS_BOTH = 3 };

  // --- owner and identity ---
  void SetOwner(CGridOwner* owner);
  void SetNotifyHandler(std::function<long(const GridNotify&)> handler);
  void SetDlgCtrlID(int id) { m_nCtrlId = id; }
  int GetDlgCtrlID() const { return m_nCtrlId; }
  // Sends a notification to the owner; its answer, 0 without an owner.
  long NotifyOwner(int row, int col, int code);

  // --- counts ---
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  int GetFixedRowCount() const { return m_nFixedRows; }
  int GetFixedColumnCount() const { return m_nFixedCols; }
  bool SetRowCount(int n);
  bool SetColumnCount(int n);
  bool SetFixedRowCount(int n);
  bool SetFixedColumnCount(int n);
  // Inserts a row before position (-1 appends); its index, or -1 when refused.
  int InsertRow(const QString& heading, int position = -1);
  bool DeleteRow(int row);
  void DeleteAllItems();

  // --- cells ---
  bool SetCellClass(GridCellClass cellClass, int row, int col);
  CGridCellBase* GetCell(int row, int col) const;
  CGridDefaultCell* DefaultCellFor(bool fixedRow, bool fixedCol) const;
  QString GetItemText(int row, int col) const;
  bool SetItemText(int row, int col, const QString& text);
  std::uint32_t GetItemState(int row, int col) const;
  bool SetItemState(int row, int col, std::uint32_t state);
  bool SetItemBackColour(int row, int col, kdw::COLORREF colour);
  bool SetItemTextColour(int row, int col, kdw::COLORREF colour);
  bool SetItemFormat(int row, int col, std::uint32_t format);
  std::uint32_t GetItemFormat(int row, int col) const;
  bool SetItemFont(int row, int col, const QFont* font);
  bool SetGridItem(const GridItem& item);
  void MarkCellModified(int row, int col);

  // --- sizes ---
  int GetRowHeight(int row) const;
  int GetColumnWidth(int col) const;
  bool SetRowHeight(int row, int height);
  bool SetColumnWidth(int col, int width);
  int GetFixedRowHeight() const;
  int GetFixedColumnWidth() const;
  int GetVirtualHeight() const;
  // The width the columns may fill without running under the vertical
  // scroll bar: the inside of the frame, less the bar when the rows do not
  // fit the present height.
  int GetColumnArea() const;
  // The width of the vertical scroll bar.
  int GetScrollBarExtent() const;
  int GetVirtualWidth() const;
  // The grid's whole size: every row and column with its frame. With the
  // size adjust policy AdjustToContents the vertical scroll bar's room
  // beside them too (so that its columns stay whole where its rows do not
  // fit); the grid asks again whenever rows or columns change.
  QSize sizeHint() const override;
  // The grid's least size: its headings and one row of values, its fixed
  // columns (the first column of a grid without any), and the scroll bars
  // it then needs.
  QSize minimumSizeHint() const override;
  void AutoSize();
  bool AutoSizeColumn(int col, unsigned style = 0, bool update = true);
  // The width of the column's widest text with its cell margins (every
  // row), what the column needs so that no text is cut.
  int GetColumnTextWidth(int col) const;
  bool AutoSizeRow(int row);

  // --- look ---
  void SetGridBackColour(kdw::COLORREF c);
  kdw::COLORREF GetGridBackColour() const { return m_crGridBkColour; }
  void SetGridLineColour(kdw::COLORREF c);
  kdw::COLORREF GetGridLineColour() const { return m_crGridLineColour; }
  // SetBackColour on the fixed-row, fixed-column and corner default cells.
  void SetFixedBackColour(kdw::COLORREF c);
  void SetGridLines(int mode);
  int GetGridLines() const { return m_nGridLines; }
  void SetSuppressHorzScroll(bool on);
  bool IsHorzScrollSuppressed() const { return m_bHScrollSuppressed; }
  void SetTitleTipColours(kdw::COLORREF text, kdw::COLORREF back);
  void SetEditable(bool on) { m_bEditable = on; }
  bool IsEditable() const { return m_bEditable; }
  bool GetFrameFocusCell() const { return m_bFrameFocus; }
  bool GetTrackFocusCell() const { return m_bTrackFocusCell; }
  unsigned GetAutoSizeStyle() const { return m_nAutoSizeColumnStyle; }
  // Lines per wheel notch, -1 for a page; Qt's desktop setting at construction.
  int GetWheelScrollLines() const { return m_nRowsPerWheelNotch; }
  void SetWheelScrollLines(int lines) { m_nRowsPerWheelNotch = lines; }
  // The font of the normal default cell. Setting the widget's font gives its
  // description to all four default cells.
  QFont GetFont() const;
  void SetFont(const QFont& font);
  void InvalidateGrid();

  // --- selection and focus ---
  void SetWholeRowSelection(bool on);
  bool GetWholeRowSelection() const { return m_bListMode; }
  void DisableSelection();
  bool IsSelectable() const { return m_bEnableSelection; }
  CellId SetFocusCell(int row, int col);
  CellId SetFocusCell(CellId cell) { return SetFocusCell(cell.row, cell.col); }
  CellId GetFocusCell() const { return m_idCurrentCell; }
  void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol, bool forceRepaint = false,
                        bool select = true);
  void SetSelectedRange(const CellRange& r, bool forceRepaint = false, bool select = true) {
    SetSelectedRange(r.minRow, r.minCol, r.maxRow, r.maxCol, forceRepaint, select);
  }
  void ResetSelectedRange();
  CellRange GetSelectedCellRange() const;
  bool IsCellSelected(int row, int col) const;
  int GetSelectedCount() const { return static_cast<int>(m_SelectedCellMap.size()); }

  CellId GetSelectionStartCell() const { return m_SelectionStartCell; }
  void SetSelectionStartCell(CellId c) { m_SelectionStartCell = c; }
  void SelectAllCells();
  void SelectColumns(int col);
  void SelectRows(int row, bool forceRepaint = false, bool select = true);
  void SelectCells(CellId cell, bool forceRepaint = false, bool select = true);
  void OnSelecting(CellId cell);
  bool IsCellEditable(int row, int col) const;
  virtual void SelectAll();
  virtual void OnFixedRowClick(CellId& cell);
  virtual void OnFixedColumnClick(CellId& cell);

  // --- keyboard and mouse ---
  // Mouse modes.
  enum {
    MOUSE_NOTHING = 0,
    MOUSE_SELECT_ALL = 1,
    MOUSE_SELECT_COL = 2,
    MOUSE_SELECT_ROW = 3,
    MOUSE_SELECT_CELLS = 4,
    MOUSE_OVER_ROW_DIVIDE = 6,
    MOUSE_SIZING_ROW = 7,
    MOUSE_OVER_COL_DIVIDE = 8,
    MOUSE_SIZING_COL = 9,
    MOUSE_PREPARE_EDIT = 10,
    MOUSE_PREPARE_DRAG = 11,
  };
  int GetMouseMode() const { return m_MouseMode; }
  static constexpr int kAutoScrollTimerId = 513;
  bool IsAutoScrolling() const { return m_nTimerID != 0; }
  // A key as the keyboard gives it (virtual key and modifiers); true when the
  // grid handled it.
  bool OnKeyDown(unsigned vk, Qt::KeyboardModifiers mods);
  // A typed character; false when it is not the grid's (Esc, control keys).
  bool OnChar(unsigned ch, Qt::KeyboardModifiers mods);
  // Ctrl+Tab and Ctrl+Shift+Tab: the focus goes to the window's next
  // (previous) control, out of the grid; true when it moved.
  bool FocusNextControl(bool next);
  void OnTimer(int id);

  // --- editing ---
  // key: the virtual key or character that starts the edit (VK_LBUTTON for a
  // mouse start and F2); point relative to the cell, or (-1, -1).
  virtual void StartEditCell(int row, int col, QPoint point, unsigned key);
  virtual void EndEditCell(int row, int col, const QString& text);
  virtual bool ValidateEdit(int row, int col, const QString& text);
  // An edit by paste or clear: passes the owner's veto before and after.
  void ApplyCellEdit(int row, int col, const QString& text);
  // The in-place editor's end-of-edit report.
  void OnEndInPlaceEdit(const GridDispInfo& info, Qt::KeyboardModifiers mods = Qt::NoModifier);
  static constexpr int kInPlaceEditId = 8;

  // --- clipboard ---
  // The selected cells as text: a tab between columns, CR LF between rows.
  virtual std::optional<QString> CopySelection();
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void PasteFromClipboard();
  virtual void ClearSelectedCells();
  // Pastes lines of tab- or comma-separated fields from (row, col) on, each
  // through the edit path; never grows the grid.
  virtual bool PasteTextAt(int row, int col, const QString& text, bool selectPasted = true);
  // The standard edit commands and whether each is available now.
  enum { ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_SELECT_ALL = 57642 };
  bool IsEditCommandEnabled(int id) const;
  void OnEditCommand(int id);

  // --- drop target (the grid accepts no drop) ---
  Qt::DropAction OnDragEnter(QPoint point);
  Qt::DropAction OnDragOver(QPoint point, Qt::KeyboardModifiers mods);
  void OnDragLeave();
  bool OnDrop();
  CellId GetLastDragOverCell() const { return m_LastDragOverCell; }

  // --- geometry and scrolling ---
  bool IsValid(int row, int col) const;
  bool IsValid(const CellId& c) const { return IsValid(c.row, c.col); }
  bool IsValid(const CellRange& r) const;
  bool IsValidCell(const CellId& c) const { return IsValid(c.row, c.col); }
  bool IsCellFixed(int row, int col) const { return row < m_nFixedRows || col < m_nFixedCols; }
  CellId GetTopLeftNonFixedCell(bool forceRecalc = false);
  CellRange GetVisibleNonFixedRange(QRect* rect = nullptr, bool forceRecalc = false);
  bool GetCellOrigin(int row, int col, QPoint* p);
  bool GetCellRect(int row, int col, QRect* rect);
  CellId GetCellFromPoint(QPoint point, bool allowFixed = true);
  bool IsCellVisible(int row, int col);
  bool InvalidateCell(int row, int col);
  bool RedrawCell(int row, int col, QPainter* dc = nullptr);
  void EnsureCellVisible(int row, int col);
  void UpdateScrollBars();
  int GetScrollPos(int bar) const;
  void SetScrollPosition(int bar, int pos);
  // The largest position of a bar (0 while it is hidden).
  int GetScrollLimit(int bar) const;
  bool IsScrollBarShown(int bar) const;
  void OnHScroll(int code);
  void OnVScroll(int code);
  QRect GetClientRect() const;

  // Ends the edit of the focus cell, if one is open.
  virtual void EndEditFocusCell();

  // --- column groups ---
  void AddColumnGroup(const std::vector<unsigned>& columns, int count, const QString& caption);
  // For the first group holding col: position within the group (-1 for its
  // last entry), first and last column and caption.
  bool FindColumnGroup(int col, int* position, int* first, int* last, QString* caption) const;
  int GetColumnGroupCount() const { return static_cast<int>(m_ColGroups.size()); }

  // --- painting ---
  virtual void DrawGrid(QPainter* dc, const QRect& clipBox);
  CTitleTip& GetTitleTip() { return m_TitleTip; }
  // How often the scroll bars were laid out (for checks that a refresh never
  // relayouts).
  int GetScrollBarUpdateCount() const { return m_nScrollBarUpdates; }

 signals:
  // Posted after the left button went up on a cell (the owner's click command).
  void clicked();

 protected:
  virtual CGridCellBase* CreateCell(int row, int col);
  virtual void DestroyCell(int row, int col);

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool IsColumnResizeArea(QPoint point);
  bool IsRowResizeArea(QPoint point);
  void OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods);
  void OnLButtonUp(QPoint point);
  void OnLButtonDblClk(QPoint point);
  void OnRButtonUp(QPoint point);
  void OnMouseMoveHeld(QPoint point);
  void StopAutoScroll();
  bool PointInCellText(CellId cell, QPoint point);
  int ColumnLeft(int col);
  int RowTop(int row);
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

  void EraseBackground(QPainter* dc, const QRect& clipBox);
  int ComputeScroll(bool vertical, int code, int pos, int trackPos);
  void OnScrollAction(bool vertical, int action);
  void ReadSystemColours();
  void OnSysColourChange();
  int ColumnIndex(int col) const { return m_arColOrder[static_cast<size_t>(col)]; }
  void ForgetTopLeft() { m_idTopLeftCell = CellId(-1, -1); }
  void ShowTitleTipFor(QPoint point);

  using Row = std::vector<std::unique_ptr<CGridCellBase>>;

  int m_nRows = 0;
  int m_nCols = 0;
  int m_nFixedRows = 0;
  int m_nFixedCols = 0;
  std::vector<Row> m_RowData;
  std::vector<int> m_arRowHeights;
  std::vector<int> m_arColWidths;
  std::vector<int> m_arColOrder;
  GridCellClass m_pRtcDefault = nullptr;
  std::unique_ptr<CGridDefaultCell> m_cellDefault, m_cellFixedColDef, m_cellFixedRowDef,
      m_cellFixedRowColDef;
  std::vector<std::unique_ptr<CColGroupObject>> m_ColGroups;

  kdw::COLORREF m_crGridBkColour = 0;
  kdw::COLORREF m_crGridLineColour = kdw::RGB(192, 192, 192);
  bool m_bHScrollSuppressed = false;
  bool m_bListMode = false;
  bool m_bEnableSelection = true;
  bool m_bFixedColumnSelection = true;
  bool m_bFixedRowSelection = true;
  int m_nGridLines = GVL_BOTH;
  kdw::COLORREF m_crTTipTextColour = kdw::CLR_DEFAULT;
  kdw::COLORREF m_crTTipBackColour = kdw::CLR_DEFAULT;
  kdw::COLORREF m_crWindowText = 0, m_crWindowColour = 0, m_cr3DFace = 0, m_crShadow = 0;
  unsigned m_nAutoSizeColumnStyle = GVS_BOTH;
  int m_nRowsPerWheelNotch = 3;
  bool m_bEditable = true;
  bool m_bFrameFocus = true;
  bool m_bTrackFocusCell = true;
  bool m_bTitleTips = true;
  int m_nResizeCaptureRange = 3;
  int m_nAutoScrollPeriod = 25;

  CellId m_idCurrentCell;
  CellId m_SelectionStartCell;
  CellId m_LeftClickDownCell;
  QPoint m_LeftClickDownPoint;
  QPoint m_LastMousePoint;
  CellId m_idTopLeftCell;
  int m_MouseMode = 0;
  bool m_bLMouseButtonDown = false;
  int m_nTimerID = 0;
  CellId m_LastDragOverCell;
  std::unordered_map<std::uint32_t, CellId> m_SelectedCellMap;
  std::unordered_map<std::uint32_t, CellId> m_PrevSelectedCellMap;

  CGridOwner* m_pOwner = nullptr;
  std::function<long(const GridNotify&)> m_NotifyHandler;
  int m_nCtrlId = 0;

  bool m_bHBarShown = false;
  bool m_bVBarShown = false;
  int m_nHScrollMax = 0;
  int m_nVScrollMax = 0;
  bool m_bInUpdateScrollBars = false;
  bool m_bInSize = false;
  int m_nScrollBarUpdates = 0;
  QSize m_AskedSize;    // the last whole size asked for
  QSize m_AskedLeast;   // the last least size asked for
  bool m_bFollowsOuterScrolling = false;

  CTitleTip m_TitleTip;
  QTimer m_AutoScrollTimer;
  int m_nResizeBar = -1;  // position of the sizing bar while resizing
};
