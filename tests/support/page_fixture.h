#pragma once
// The base of every page test: a main frame without communication (no
// workers, no watchdog), devices set by the test, their register images
// filled by the test, pages opened through the frame's real opener, timers
// fired by hand, grid cells and queued requests read back (the queues take
// requests without a link), messages recorded.
//
//   class MyPageTest : public kdw::test::PageFixture {};
//   TEST_F(MyPageTest, ...) {
//     SetDevice(2, 3);                       // device 2 is a 7240
//     Image(2).Set32(204, 12345);
//     auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 2);
//     sheet->Pages()[0]->OnTimer(9411);
//     EXPECT_EQ(Cell(grid, 1, 2), "123.45");
//     std::vector<DeviceRequest> sent = TakeRequests(2);
//   }
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/child_frame.h"
#include "app/desktop_opener.h"
#include "app/device_page.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/queue_takes_any_time.h"
#include "tests/support/temp_dir.h"

namespace kdw::test {

class PageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQApplication();
    // No test ever waits on a modal dialog or starts another program: the
    // report dialog is cancelled and the desktop opener records the file,
    // unless a test installs its own.
    previousReportRunner_ = kdw::SetReportDialogRunner([](CCalibrationReportDialog&) { return 0; });
    previousOpener_ = kdw::SetDesktopOpenFunction([this](const QString& path) {
      openedFiles.append(path);
      return true;
    });
    CMainFrame::Options options;
    options.programDirectory = QString::fromStdString(dir.path().string());
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
  }

  void TearDown() override {
    frame.reset();
    FlushDeletes();
    for (int d : touched_) m_ORVA_Memory[d].Clear();
    InitAllQueuesAndRings();
    Devices().Reset();
    Frame().Reset();
    kdw::SetReportDialogRunner(std::move(previousReportRunner_));
    kdw::SetDesktopOpenFunction(std::move(previousOpener_));
  }

  // Makes device `device` (0-based) a device of `type` (0 8600, 1 8620,
  // 2 7460, 3 7240, 4 7472) in the device list, with a cleared register image.
  DeviceConfig& SetDevice(int device, int type, int viewMode = 0) {
    DeviceList& list = Devices();
    if (list.DeviceCount < device + 1) list.DeviceCount = device + 1;
    DeviceConfig& row = list.Rows[device];
    row.DeviceType = type;
    row.ViewMode = viewMode;
    Image(device).Clear();
    return row;
  }

  // The register image of a device; cleared again after the test.
  RegisterImage& Image(int device) {
    touched_.push_back(device);
    return m_ORVA_Memory[device];
  }

  // Marks registers first..last of a device as read, their values kept: the
  // image as a read of a device holding just these values leaves it.
  void MarkRead(int device, int first, int last) {
    RegisterImage& image = Image(device);
    for (int r = first; r <= last; ++r) image.Set(r, image.Get(r));
  }

  // Opens page kind viewType for device (0-based) the way the tree does and
  // returns the page shown in the active child, or null.
  template <class Page>
  Page* Open(int viewType, int device) {
    Frame().SelectedDevice = device;
    frame->OpenDeviceView(viewType, device + 1);
    CChildFrame* child = frame->ActiveChild();
    return child ? dynamic_cast<Page*>(child->Page()) : nullptr;
  }

  // Closes the child window that holds the page, as the operator would.
  void Close(CDevicePage* page) {
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        sub->close();
        break;
      }
    }
    FlushDeletes();
  }

  // Resizes the child window that holds the page so that the page shows at
  // `size` (a page is never smaller than its content size: it scrolls).
  void ResizePage(CDevicePage* page, QSize size) {
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        const QSize shown = sub->widget()->size();
        sub->resize(sub->size() + size - shown);
        QCoreApplication::processEvents();
        break;
      }
    }
  }

  int OpenChildren() const { return int(frame->MdiArea()->subWindowList().size()); }

  static QString Cell(const CGridCtrl* grid, int row, int col) { return grid->GetItemText(row, col); }

  // Pops every request queued for a device, in order.
  static std::vector<DeviceRequest> TakeRequests(int device) {
    std::vector<DeviceRequest> out;
    DeviceRequest r;
    while (PopDeviceRequest(device, r) == 1) out.push_back(r);
    return out;
  }

  static void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // No worker holds a link here: the pages' requests are queued to be read
  // back (listed devices only, as in the program).
  QueueTakesAnyTime anyTime;
  TempDir dir;
  std::unique_ptr<CMainFrame> frame;
  MessageRecorder messages;
  QStringList openedFiles;   // files handed to the desktop

 private:
  std::vector<int> touched_;
  kdw::ReportDialogRunner previousReportRunner_;
  kdw::DesktopOpenFunction previousOpener_;
};

// The item of the main window's Window menu with this text, or null.
inline QAction* WindowMenuItem(CMainFrame* frame, const QString& text) {
  for (QAction* menu : frame->menuBar()->actions())
    if (menu->text() == "&Window")
      for (QAction* a : menu->menu()->actions())
        if (a->text() == text) return a;
  return nullptr;
}

}  // namespace kdw::test
