#pragma once
// The Window menu's list of open pages and its "Windows..." dialog, in which
// the operator finds any page among many, activates it, or closes, minimises
// and arranges several at once.
#include <functional>

#include "controls/widgets/screen_fit.h"

class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// "Windows": every page of the MDI area in the order they were opened, the
// active one chosen when the dialog opens; several can be chosen at once.
class CWindowsManagerDialog : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CWindowsManagerDialog(QMdiArea* area, QWidget* parent = nullptr);

  QListWidget* List() const { return list_; }
  // Fills the list again from the area's pages.
  void FillList();

  // Activate and OK: the current page becomes the active one (restored when
  // it was minimised) and the dialog closes.
  void OnActivate();
  // Closes the chosen pages; the dialog stays open with the rest.
  void OnCloseWindows();
  // Minimises the chosen pages.
  void OnMinimize();
  // Arranges every page that is not minimised.
  void OnCascade();
  void OnTileHorizontally();   // one above the other, each as wide as the area (above the icons)
  void OnTileVertically();     // side by side, each as high as the room above the icons

 private:
  QList<QMdiSubWindow*> Chosen() const;
  void Tile(bool horizontally);

  QMdiArea* area_;
  QListWidget* list_;
};

namespace kdw {

// Puts the open pages into the Window menu after its fixed items: at most
// nine, numbered "&1 title" .. "&9 title" in the order they were opened, the
// active one always among them and checked; then "&Windows...", which runs
// `openWindowsDialog`. Call it each time the menu is about to show.
void UpdateWindowListMenu(QMenu* menu, QMdiArea* area, const std::function<void()>& openWindowsDialog);

// Runs the "Windows" dialog modally.
void RunWindowsDialog(QMdiArea* area, QWidget* owner);

}  // namespace kdw
