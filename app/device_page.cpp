#include "app/device_page.h"

#include <QPalette>

#include "app/document.h"
#include "comm/frame_state.h"

void kdw::PaintWhite(QWidget* widget) {
  // The palette passes on to every child control.
  QPalette white = widget->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Button, Qt::white);
  widget->setPalette(white);
  widget->setAutoFillBackground(true);
}

CDevicePage::CDevicePage(int viewType, QWidget* parent)
    : QWidget(parent), device_(Frame().SelectedDevice), viewType_(viewType) {
  kdw::PaintWhite(this);
}

CDevicePage::~CDevicePage() {
  // A page whose creation failed never entered the table: it clears nothing.
  if (registered_ && document_) document_->SetView(device_, viewType_, nullptr);
}

bool CDevicePage::Create(std::shared_ptr<CORVA_DedodudDoc> document, int templateIndex) {
  document_ = std::move(document);
  templateIndex_ = templateIndex;
  if (!OnCreatePage()) return false;
  if (viewType_ >= 0 && document_ && CORVA_DedodudDoc::InTable(device_, viewType_)) {
    document_->SetView(device_, viewType_, this);
    registered_ = true;
  }
  return true;
}
