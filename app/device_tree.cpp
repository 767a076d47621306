#include "app/device_tree.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"

int BlinkPhase = 0;

namespace kdw {

int LeadingNumber(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > 1'000'000'000) break;
  }
  return int(negative ? -value : value);
}

}  // namespace kdw

namespace {

const QString kFeeder = QStringLiteral("Feeder");
constexpr QRgb kLinkUp = qRgb(0, 128, 64);
constexpr QRgb kLinkDown = qRgb(255, 0, 0);
constexpr QRgb kAlarm = qRgb(255, 0, 128);
constexpr QRgb kOpenedFeeder = qRgb(0, 128, 255);

int Level(const QTreeWidgetItem* item) {
  int level = 0;
  for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++level;
  return level;
}

const QTreeWidgetItem* DeviceItemOf(const QTreeWidgetItem* item) {
  while (item && item->parent()) item = item->parent();
  return item;
}

bool ValidDevice(int d) { return d >= 0 && d < kMaxDevices; }

// Draws each item in the colour the tree gives it.
class TreeColourDelegate : public QStyledItemDelegate {
 public:
  explicit TreeColourDelegate(CViewTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QTreeWidgetItem* item = tree_->itemFromIndex(index);
    if (!item) return;
    if (!item->parent()) tree_->CurrentDrawDevice = kdw::LeadingNumber(item->text(0)) - 1;
    const QColor colour = tree_->ItemTextColour(item);
    if (colour.isValid()) option->palette.setColor(QPalette::Text, colour);
  }

 private:
  CViewTree* tree_;
};

QPixmap DrawImage(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  switch (image) {
    case CORVA_TreeView::kImageDevice:   // a folder
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(QRectF(1.5, 4.5, 13, 9));
      p.drawRect(QRectF(1.5, 2.5, 5, 2));
      break;
    case CORVA_TreeView::kImageStatus:   // a gauge
      p.setBrush(QColor(220, 235, 255));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.drawLine(QPointF(8, 8), QPointF(12, 4));
      break;
    case CORVA_TreeView::kImageSetup:    // a sheet with lines
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 1.5, 11, 13));
      for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(5, y), QPointF(11, y));
      break;
    case CORVA_TreeView::kImageWave:     // a wave
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setPen(QPen(QColor(0, 120, 200), 1.5));
      p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(5, 4), QPointF(8, 12), QPointF(11, 4),
                                QPointF(13, 8)}));
      break;
    case CORVA_TreeView::kImageEvent:    // a list
      p.setBrush(QColor(235, 235, 235));
      p.drawRect(QRectF(2.5, 1.5, 11, 13));
      p.setBrush(QColor(0, 128, 64));
      for (int y = 4; y <= 12; y += 4) p.drawRect(QRectF(4, y - 1, 2, 2));
      break;
    case CORVA_TreeView::kImageAlarm:    // a bell
    default:
      p.setBrush(QColor(255, 80, 80));
      p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(13, 12), QPointF(3, 12)}));
      p.drawEllipse(QRectF(6.5, 12, 3, 3));
      break;
  }
  return pixmap;
}

// Connect: a green arrow; DisConnect: a red square.
QIcon LinkIcon(bool connect) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  if (connect) {
    p.setBrush(QColor(0, 170, 70));
    p.drawPolygon(QPolygonF({QPointF(3.5, 2.5), QPointF(13.5, 8), QPointF(3.5, 13.5)}));
  } else {
    p.setBrush(QColor(220, 40, 40));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
  }
  return QIcon(pixmap);
}

// The ViewType of a page item of a device row, -1 for none. Sets the row's
// SelectedFeeder for a feeder item and decides the child frame's caption.
int PageViewType(int device, int deviceType, const QString& t, bool inFolder, QString& title) {
  const QString name = QString::fromStdString(Devices().Rows[device].Name);
  const int blank = t.indexOf(QLatin1Char(' '));
  const QString rest = blank >= 0 ? t.mid(blank + 1) : QString();
  switch (deviceType) {
    case 0:
    case 1:
      if (t == QLatin1String("Status")) return 0;
      if (t == QLatin1String("Setup")) return 3;
      if (t == QLatin1String("Waveform")) return 6;
      if (t == QLatin1String("Event History")) return 10;
      if (t == QLatin1String("Alarm")) return 13;
      if (t == QLatin1String("Historical Trend")) return 49;
      return -1;
    case 2:
    case 4:
      if (inFolder) {
        title = name + QLatin1Char('_') + t;
        Frame().SelectedFeeder[device] = kdw::LeadingNumber(t);
        return rest == kFeeder ? 16 : -1;
      }
      if (t == QLatin1String("Status All")) return deviceType == 2 ? 17 : 42;
      if (t == QLatin1String("Calibration")) return 37;
      if (t == QLatin1String("Setup")) return deviceType == 2 ? 31 : 41;
      if (t == QLatin1String("RealTime Trend")) return 22;
      if (t == QLatin1String("Historical Trend")) return 49;
      return -1;
    case 3:
      if (inFolder) {
        if (t == QLatin1String("Input Status")) {
          Frame().SelectedFeeder[device] = 0;
          return 24;
        }
        Frame().SelectedFeeder[device] = kdw::LeadingNumber(t);
        return rest == kFeeder ? 24 : -1;
      }
      if (t == QLatin1String("Status All")) return 25;
      if (t == QLatin1String("Calibration")) return 43;
      if (t == QLatin1String("Setup")) return 27;
      if (t == QLatin1String("RealTime Trend")) return 29;
      if (t == QLatin1String("Historical Trend")) return 49;
      return -1;
    default:
      return -1;
  }
}

}  // namespace

QString kdw::TreePageTitle(int device, int viewType, int feeder) {
  if (device < 0 || device >= kMaxDevices) return {};
  const DeviceConfig& row = Devices().Rows[device];
  const QString name = QString::fromStdString(row.Name);
  // The item texts of a device's own pages, looked up the way a double-click
  // on the item looks them up.
  static const char* const kItems[] = {"Status",      "Setup",          "Waveform",
                                       "Event History", "Alarm",        "Historical Trend",
                                       "Status All",  "Calibration",    "RealTime Trend"};
  QString title;
  for (const char* item : kItems) {
    title = name + QLatin1Char('_') + QLatin1String(item);
    if (PageViewType(device, row.DeviceType, QLatin1String(item), false, title) == viewType) return title;
  }
  // Feeder pages, opened from the items of the Feeder folder.
  if (feeder < 0) feeder = Frame().SelectedFeeder[device];
  if ((row.DeviceType == 2 || row.DeviceType == 4) && viewType == 16)
    return name + QLatin1Char('_') + QStringLiteral("%1 Feeder").arg(feeder);
  if (row.DeviceType == 3 && viewType == 24) {
    return name + QLatin1Char('_') +
           (feeder == 0 ? QStringLiteral("Input Status") : QStringLiteral("%1 Feeder").arg(feeder));
  }
  return {};
}

// --- the tree control ---------------------------------------------------------

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setColumnCount(1);
  setItemDelegate(new TreeColourDelegate(this));
  setIconSize(QSize(16, 16));
  setExpandsOnDoubleClick(true);
}

QColor CViewTree::ItemTextColour(const QTreeWidgetItem* item) const {
  if (!item) return {};
  const int level = Level(item);
  const int device = kdw::LeadingNumber(DeviceItemOf(item)->text(0)) - 1;
  if (!ValidDevice(device)) return level == 0 ? QColor(Qt::black) : QColor();
  const FrameState& state = Frame();
  const QString text = item->text(0);
  switch (level) {
    case 0:
      switch (DeviceLinkState[device].load()) {
        case 1: return QColor(kLinkUp);
        case 2: return QColor(kLinkDown);
        default: return QColor(Qt::black);
      }
    case 1:
      if (BlinkPhase != 0) return {};
      if (text == QLatin1String("Alarm"))
        return state.MotorAlarmFlag[device] == 1 ? QColor(kAlarm) : QColor(Qt::black);
      if (text == QLatin1String("Status")) {
        const int shown = state.ShownAlarmState[device];
        return shown >= 2 && shown <= 5 ? QColor(kAlarm) : QColor(Qt::black);
      }
      return {};
    case 2: {
      const int number = text == QLatin1String("Input Status") ? 0 : kdw::LeadingNumber(text);
      if (number == state.SelectedFeeder[device]) return QColor(kOpenedFeeder);
      return {};
    }
    default:
      return {};
  }
}

QColor CViewTree::DrawnTextColour(const QTreeWidgetItem* item) const {
  const QColor colour = ItemTextColour(item);
  return colour.isValid() ? colour : palette().color(QPalette::Text);
}

void CViewTree::contextMenuEvent(QContextMenuEvent* event) {
  const bool fromMouse = event->reason() == QContextMenuEvent::Mouse;
  emit contextMenuRequested(fromMouse ? event->globalPos()
                                      : viewport()->mapToGlobal(visualItemRect(currentItem()).center()),
                            fromMouse);
  event->accept();
}

// --- the pane's toolbar ----------------------------------------------------------

CORVA_TreeViewToolBar::CORVA_TreeViewToolBar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(16, 16));
}

// --- the pane -------------------------------------------------------------------

CORVA_TreeView::CORVA_TreeView(QWidget* parent)
    : QWidget(parent),
      tree_(new CViewTree(this)),
      toolBar_(new CORVA_TreeViewToolBar(this)),
      blinkTimer_(new QTimer(this)) {
  for (int i = 0; i < kImageCount; ++i) images_[i] = QIcon(DrawImage(i));
  tree_->setObjectName(QStringLiteral("DeviceTree"));
  tree_->setProperty("controlId", kTreeControlId);
  tree_->setFrameShape(QFrame::NoFrame);
  setFocusProxy(tree_);   // the pane's focus goes to the tree

  // The toolbar's commands act on the selected device, like the menu's.
  auto addCommand = [this](const QIcon& icon, const QString& text, int id) {
    QAction* action = toolBar_->addAction(icon, text);
    action->setToolTip(text);
    connect(action, &QAction::triggered, this, [this, id] { RunDeviceCommand(id, this); });
  };
  addCommand(LinkIcon(true), QStringLiteral("Connect"), kCmdConnect);
  addCommand(LinkIcon(false), QStringLiteral("DisConnect"), kCmdDisconnect);
  addCommand(ItemImage(kImageSetup), QStringLiteral("Connect Setup"), kCmdConnectSetup);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    if (!rebuilding_) SelectDeviceFromTree();
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { OpenPageFromTree(); });
  connect(tree_, &CViewTree::contextMenuRequested, this, &CORVA_TreeView::ShowDeviceCommandMenu);

  RebuildDeviceTree();
  Layout();
  connect(blinkTimer_, &QTimer::timeout, this, [this] { OnTimer(kTimerBlink); });
  blinkTimer_->start(3000);
}

CORVA_TreeView::~CORVA_TreeView() = default;

// Every item shares its kind's icon: drawing a fresh one per item was most
// of the time a rebuild of a long list took.
const QIcon& CORVA_TreeView::ItemImage(int image) const {
  return images_[image >= 0 && image < kImageCount ? image : kImageAlarm];
}

void CORVA_TreeView::Layout() {
  const int barHeight = toolBar_->sizeHint().height();
  toolBar_->setGeometry(0, 0, width(), barHeight);
  tree_->setGeometry(1, barHeight + 1, qMax(0, width() - 2), qMax(0, height() - barHeight - 2));
}

void CORVA_TreeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void CORVA_TreeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(tree_->geometry().adjusted(-1, -1, 0, 0));
}

QTreeWidgetItem* CORVA_TreeView::AddItem(QTreeWidgetItem* parent, const QString& text, int image,
                                         bool bold) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  item->setText(0, text);
  item->setIcon(0, ItemImage(image));
  if (bold) {
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
  }
  return item;
}

void CORVA_TreeView::AddDeviceToTree(int index, int deviceType) {
  static const char* const kLabels[] = {"%1 KDW 8600 (%2)", "%1 KDW 8620 (%2)", "%1 Vanto KDW (%2)",
                                        "%1 KDW 7240 (%2)", "%1 KDW 7472 (%2)"};
  if (deviceType < 0 || deviceType > 4 || !ValidDevice(index)) return;
  const QString name = QString::fromStdString(Devices().Rows[index].Name);
  QTreeWidgetItem* device =
      AddItem(nullptr, QString::fromLatin1(kLabels[deviceType]).arg(index + 1).arg(name),
              kImageDevice, true);
  if (index == 0) firstItem_ = device;

  if (deviceType == 0 || deviceType == 1) {
    AddItem(device, QStringLiteral("Status"), kImageStatus, false);
    AddItem(device, QStringLiteral("Setup"), kImageSetup, false);
    AddItem(device, QStringLiteral("Waveform"), kImageWave, false);
    AddItem(device, QStringLiteral("Historical Trend"), kImageWave, false);
    AddItem(device, QStringLiteral("Event History"), kImageEvent, false);
    AddItem(device, QStringLiteral("Alarm"), kImageAlarm, false);
  } else {
    const int cap = deviceType == 2 ? 54 : deviceType == 3 ? 99 : 12;
    const int feeders = qBound(0, Frame().FeederCount[index], cap);
    QTreeWidgetItem* folder = AddItem(device, kFeeder, kImageDevice, true);
    if (deviceType == 3) AddItem(folder, QStringLiteral("Input Status"), kImageStatus, false);
    for (int f = 1; f <= feeders; ++f)
      AddItem(folder, QStringLiteral("%1 Feeder").arg(f), kImageStatus, false);
    AddItem(device, QStringLiteral("Status All"), kImageStatus, false);
    AddItem(device, QStringLiteral("Calibration"), kImageEvent, false);
    AddItem(device, QStringLiteral("Setup"), kImageSetup, false);
    AddItem(device, QStringLiteral("RealTime Trend"), kImageWave, false);
    AddItem(device, QStringLiteral("Historical Trend"), kImageWave, false);
    folder->setExpanded(false);
  }
  device->setExpanded(true);
}

// Deleting the items must not move the commands' target: the selection
// handler is held off while the items are rebuilt, and the device that was
// selected is selected again when it is still in the list.
void CORVA_TreeView::RebuildDeviceTree() {
  rebuilding_ = true;
  tree_->clear();
  firstItem_ = nullptr;
  const DeviceList& list = Devices();
  const int rows = list.RowsInUse();
  for (int i = 0; i < rows; ++i) AddDeviceToTree(i, list.Rows[i].DeviceType);
  QTreeWidgetItem* selected = DeviceItem(Frame().SelectedDevice);
  tree_->setCurrentItem(selected);
  rebuilding_ = false;
  if (!selected) Frame().SelectedDevice = 0;
  if (firstItem_) tree_->scrollToItem(firstItem_);
}

QTreeWidgetItem* CORVA_TreeView::DeviceItem(int device) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    if (kdw::LeadingNumber(item->text(0)) - 1 == device) return item;
  }
  return nullptr;
}

QTreeWidgetItem* CORVA_TreeView::FindChild(QTreeWidgetItem* parent, const QString& text) const {
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

void CORVA_TreeView::SelectDeviceFromTree() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) {
    Frame().SelectedDevice = 0;
    return;
  }
  const QString t = item->text(0);
  if (t == kFeeder) return;
  QTreeWidgetItem* parent = item->parent();
  QString p = parent ? parent->text(0) : t;
  if (parent && p == kFeeder) p = parent->parent() ? parent->parent()->text(0) : QString();
  const int n = kdw::LeadingNumber(p);
  Frame().SelectedDevice = n > 0 && n <= kMaxDevices ? n - 1 : 0;
}

void CORVA_TreeView::OpenPageFromTree() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  const QString t = item->text(0);
  if (t == kFeeder) return;
  QTreeWidgetItem* parent = item->parent();
  if (!parent) return;   // a device item only expands or collapses
  QString p = parent->text(0);
  const bool inFolder = p == kFeeder;
  if (inFolder) p = parent->parent() ? parent->parent()->text(0) : QString();
  if (p.isEmpty()) return;
  const int n = kdw::LeadingNumber(p);
  if (n < 1 || n > kMaxDevices) return;
  const DeviceConfig& row = Devices().Rows[n - 1];
  QString title = QString::fromStdString(row.Name) + QLatin1Char('_') + t;
  const int viewType = PageViewType(n - 1, row.DeviceType, t, inFolder, title);
  tree_->viewport()->update();
  if (viewType < 0) return;
  ChildFrameTitle = title;
  if (CMainFrame* frame = GetMainFrame()) frame->OpenDeviceView(viewType, n);
}

QMenu* CORVA_TreeView::CreateDeviceCommandMenu() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item || item->parent()) return nullptr;
  const int n = kdw::LeadingNumber(item->text(0));
  if (n < 1 || n > kMaxDevices) return nullptr;
  return BuildDeviceCommandMenu(Devices().Rows[n - 1].DeviceType, this);
}

void CORVA_TreeView::ShowDeviceCommandMenu(QPoint globalPos, bool fromMouse) {
  if (fromMouse) {
    if (QTreeWidgetItem* hit = tree_->itemAt(tree_->viewport()->mapFromGlobal(globalPos)))
      tree_->setCurrentItem(hit);
  }
  tree_->setFocus();
  QPointer<QMenu> menu = CreateDeviceCommandMenu();
  if (!menu) return;
  // The chosen command, from the menu or one of its submenus.
  int id = 0;
  QList<QMenu*> menus = menu->findChildren<QMenu*>();
  menus << menu.data();
  for (QMenu* m : menus)
    connect(m, &QMenu::triggered, this, [&id](QAction* a) {
      if (id == 0) id = a->data().toInt();
    });
  menu->exec(globalPos);
  delete menu.data();
  if (id != 0) RunDeviceCommand(id, this);
}

void CORVA_TreeView::OnTimer(int id) {
  if (id != kTimerBlink) return;
  BlinkPhase = 1 - BlinkPhase;
  tree_->viewport()->update();
}
