#pragma once
// The base of every device page (an MDI child's view).
//
// The page-registration rule: when a page is created it takes the device
// selected in the tree (SelectedDevice) as its device for its whole life,
// together with its own page kind (ViewType); once its creation has succeeded
// it enters itself in its document's OpenViewTable at (device, ViewType); when
// it is destroyed it clears that slot again, so the tree opens a fresh page
// next time. Pages are drawn on white.
#include <memory>

#include <QWidget>

class CORVA_DedodudDoc;

namespace kdw {
// Paints a page, tab page or dialog and every control on it on white.
void PaintWhite(QWidget* widget);
}  // namespace kdw

class CDevicePage : public QWidget {
  Q_OBJECT

 public:
  // viewType: the slot under which the page enters itself; -1 for the few
  // page kinds that never enter the table.
  explicit CDevicePage(int viewType, QWidget* parent = nullptr);
  ~CDevicePage() override;

  int DeviceIndex() const { return device_; }
  int ViewType() const { return viewType_; }
  // The ViewType of the template the page was made from (differs from
  // ViewType() for the few kinds that enter themselves under another slot).
  int TemplateIndex() const { return templateIndex_; }
  CORVA_DedodudDoc* Document() const { return document_.get(); }
  const std::shared_ptr<CORVA_DedodudDoc>& SharedDocument() const { return document_; }
  bool IsRegistered() const { return registered_; }

  // Run by the opener right after construction: the page joins the document,
  // runs its own creation step and, when that succeeds, enters itself in the
  // table. False when the page's creation failed (the page is then deleted
  // without touching any slot).
  bool Create(std::shared_ptr<CORVA_DedodudDoc> document, int templateIndex);

 protected:
  // The page's own creation step; false fails the creation.
  virtual bool OnCreatePage() { return true; }

 private:
  int device_;
  int viewType_;
  int templateIndex_ = -1;
  bool registered_ = false;
  std::shared_ptr<CORVA_DedodudDoc> document_;
};
