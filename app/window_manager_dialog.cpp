#include "app/window_manager_dialog.h"

#include "app/child_frame.h"
#include "controls/widgets/window_title.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWindowListSize = 9;
// Marks the actions the window list added, so the next update replaces them.
constexpr char kWindowListProperty[] = "kdwWindowList";

QMdiSubWindow* SubWindowOf(const QListWidgetItem* item) {
  return item ? qobject_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<QObject*>()) : nullptr;
}

// A page title as a menu item shows it: an "&" in a device name stays an
// "&", not a shortcut mark.
QString MenuText(QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); }

void Activate(QMdiArea* area, QMdiSubWindow* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  area->setActiveSubWindow(window);
}

}  // namespace

CWindowsManagerDialog::CWindowsManagerDialog(QMdiArea* area, QWidget* parent)
    : CScreenDialog(parent), area_(area), list_(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Windows"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(list_, &QListWidget::itemDoubleClicked, this, &CWindowsManagerDialog::OnActivate);

  auto* buttons = new QVBoxLayout;
  auto add = [this, buttons](const QString& text, void (CWindowsManagerDialog::*slot)()) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, slot);
    buttons->addWidget(button);
    return button;
  };
  add(QStringLiteral("&Activate"), &CWindowsManagerDialog::OnActivate)->setDefault(true);
  add(QStringLiteral("OK"), &CWindowsManagerDialog::OnActivate);
  add(QStringLiteral("&Close Window(s)"), &CWindowsManagerDialog::OnCloseWindows);
  add(QStringLiteral("Casca&de"), &CWindowsManagerDialog::OnCascade);
  add(QStringLiteral("Tile &Horizontally"), &CWindowsManagerDialog::OnTileHorizontally);
  add(QStringLiteral("Tile &Vertically"), &CWindowsManagerDialog::OnTileVertically);
  add(QStringLiteral("&Minimize"), &CWindowsManagerDialog::OnMinimize);
  buttons->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  FillList();
  // As wide as the longest title and as tall as the buttons or the titles
  // need, whichever is more (the screen bounds it as the dialog shows).
  list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  list_->setMinimumSize(160, 120);
  resize(sizeHint());
}

void CWindowsManagerDialog::FillList() {
  list_->clear();
  QMdiSubWindow* active = area_->activeSubWindow();
  for (QMdiSubWindow* window : area_->subWindowList(QMdiArea::CreationOrder)) {
    auto* item = new QListWidgetItem(kdw::WindowTitleText(window), list_);
    item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(window));
    if (window == active) list_->setCurrentItem(item);
  }
}

QList<QMdiSubWindow*> CWindowsManagerDialog::Chosen() const {
  QList<QMdiSubWindow*> chosen;
  for (QListWidgetItem* item : list_->selectedItems())
    if (QMdiSubWindow* window = SubWindowOf(item)) chosen << window;
  return chosen;
}

void CWindowsManagerDialog::OnActivate() {
  QMdiSubWindow* window = SubWindowOf(list_->currentItem());
  if (!window) return;
  Activate(area_, window);
  accept();
}

void CWindowsManagerDialog::OnCloseWindows() {
  QList<QPointer<QMdiSubWindow>> chosen;
  for (QMdiSubWindow* window : Chosen()) chosen << window;
  for (const QPointer<QMdiSubWindow>& window : chosen)
    if (window) window->close();
  FillList();
}

void CWindowsManagerDialog::OnMinimize() {
  for (QMdiSubWindow* window : Chosen()) window->showMinimized();
}

void CWindowsManagerDialog::OnCascade() { CascadeChildFrames(area_); }
void CWindowsManagerDialog::OnTileHorizontally() { Tile(true); }
void CWindowsManagerDialog::OnTileVertically() { Tile(false); }

void CWindowsManagerDialog::Tile(bool horizontally) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area_->subWindowList(QMdiArea::CreationOrder))
    if (!window->isMinimized()) windows << window;
  ArrangeIconicChildFrames(area_);
  if (windows.isEmpty()) return;
  // The pages share the room above the minimised pages' icons.
  const QRect visible = ChildFrameArrangeArea(area_);
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* window = windows[i];
    if (window->isMaximized()) window->showNormal();
    if (horizontally) {
      const int top = visible.top() + visible.height() * i / n;
      const int bottom = visible.top() + visible.height() * (i + 1) / n;
      window->setGeometry(visible.left(), top, visible.width(), std::max(1, bottom - top));
    } else {
      const int left = visible.left() + visible.width() * i / n;
      const int right = visible.left() + visible.width() * (i + 1) / n;
      window->setGeometry(left, visible.top(), std::max(1, right - left), visible.height());
    }
  }
}

namespace kdw {

void UpdateWindowListMenu(QMenu* menu, QMdiArea* area, const std::function<void()>& openWindowsDialog) {
  for (QAction* action : menu->actions()) {
    if (action->property(kWindowListProperty).toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  auto mark = [](QAction* action) {
    action->setProperty(kWindowListProperty, true);
    return action;
  };

  const QList<QMdiSubWindow*> all = area->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = area->activeSubWindow();
  QList<QMdiSubWindow*> shown = all.mid(0, kWindowListSize);
  // The active page is always listed: it takes the last place when the
  // first nine do not hold it.
  if (active && !shown.contains(active)) shown.last() = active;

  mark(menu->addSeparator());
  for (int i = 0; i < shown.size(); ++i) {
    QPointer<QMdiSubWindow> window = shown[i];
    QAction* action =
        mark(menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(MenuText(kdw::WindowTitleText(window)))));
    action->setCheckable(true);
    action->setChecked(window == active);
    QObject::connect(action, &QAction::triggered, area, [area, window] { Activate(area, window); });
  }
  QAction* windows = mark(menu->addAction(QStringLiteral("&Windows...")));
  QObject::connect(windows, &QAction::triggered, area, openWindowsDialog);
}

void RunWindowsDialog(QMdiArea* area, QWidget* owner) {
  CWindowsManagerDialog dialog(area, owner);
  dialog.exec();
}

}  // namespace kdw
