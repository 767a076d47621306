#include "app/child_frame.h"

#include "app/device_page.h"

int ChildFrameWidth = 0;
int ChildFrameHeight = 0;
QString ChildFrameTitle;

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ChildFrameTitle);
}

CDevicePage* CChildFrame::Page() const { return qobject_cast<CDevicePage*>(widget()); }

void CChildFrame::ApplyFrameSize() {
  if (ChildFrameWidth > 0 && ChildFrameHeight > 0) resize(ChildFrameWidth, ChildFrameHeight);
}
