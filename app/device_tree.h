#pragma once
// The device tree: the dockable pane on the left of the main frame with one
// item per configured device, its page items and (meters) its feeder items.
// Selecting an item selects its device; double-clicking a page item opens the
// page; right-clicking a device item offers the device's commands. Item texts
// are coloured by link state, relay alarms (blinking every 3 s) and the
// feeder whose page was opened last.
#include <QColor>
#include <QIcon>
#include <QPoint>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

class QMenu;
class QTimer;

// The tree's blink phase: the alarm highlights show in phase 0 only.
extern int BlinkPhase;

// The tree control. Keeps the device index of the last device item it drew.
class CViewTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CViewTree(QWidget* parent = nullptr);

  int CurrentDrawDevice = 0;

  // The text colour the item is drawn with now; invalid for the default.
  QColor ItemTextColour(const QTreeWidgetItem* item) const;
  // The colour of an item as drawn (ItemTextColour, or the palette's text).
  QColor DrawnTextColour(const QTreeWidgetItem* item) const;

 signals:
  // A context-menu request: global position and whether the mouse asked.
  void contextMenuRequested(QPoint globalPos, bool fromMouse);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class CORVA_TreeViewToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit CORVA_TreeViewToolBar(QWidget* parent = nullptr);
};

class CORVA_TreeView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTreeControlId = 101;
  static constexpr int kTimerBlink = 100;
  // Images of the items, by the index of the image list.
  enum Image { kImageDevice = 0, kImageStatus, kImageSetup, kImageWave, kImageEvent, kImageAlarm };

  explicit CORVA_TreeView(QWidget* parent = nullptr);
  ~CORVA_TreeView() override;

  CViewTree* Tree() const { return tree_; }
  CORVA_TreeViewToolBar* ToolBar() const { return toolBar_; }
  QTreeWidgetItem* FirstItem() const { return firstItem_; }

  // Deletes every item and adds the devices of the list again.
  void RebuildDeviceTree();
  // Appends the device item of row `index` with its children.
  void AddDeviceToTree(int index, int deviceType);

  // Selection changed: SelectedDevice follows the item's device.
  void SelectDeviceFromTree();
  // Double click: opens the page of the selected item.
  void OpenPageFromTree();
  // The context menu of the selected item's device, or null when the
  // selected item is not a device item. The caller owns the menu.
  QMenu* CreateDeviceCommandMenu();
  // Context-menu request: selects the item under a mouse position, then
  // shows the device's menu and runs the chosen command.
  void ShowDeviceCommandMenu(QPoint globalPos, bool fromMouse);
  void OnTimer(int id);

  // The device and page item of a device row (null when absent).
  QTreeWidgetItem* DeviceItem(int device) const;
  QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& text) const;

  // The image list: each image drawn once, when the pane is made.
  const QIcon& ItemImage(int image) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image, bool bold);
  void Layout();

  static constexpr int kImageCount = 6;
  QIcon images_[kImageCount];
  CViewTree* tree_;
  CORVA_TreeViewToolBar* toolBar_;
  QTreeWidgetItem* firstItem_ = nullptr;
  QTimer* blinkTimer_;
  bool rebuilding_ = false;
};

namespace kdw {
// The integer at the start of a text (0 when there is none).
int LeadingNumber(const QString& text);
// The caption the tree gives a page of kind viewType of device (0-based): the
// device name, "_" and the text of the item that opens it (a 7460 or 7472
// feeder page: the name alone; a 7240 feeder page: the item of `feeder`, or
// of the device's SelectedFeeder when it is -1). Empty for a page kind no
// item of the device opens.
QString TreePageTitle(int device, int viewType, int feeder = -1);
}  // namespace kdw
