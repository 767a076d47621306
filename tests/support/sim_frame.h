#pragma once
// The main frame with its real workers against the device simulator: a fresh
// folder holding the device list as KDW_Config.ini, the frame started on that
// folder and shown, messages recorded, pages opened through the frame's own
// opener. Everything the frame and its workers leave behind (queues, link
// state, frame state, register images) is reset when the object dies.
//
//   kdw::test::DevSim sim({"1:7460", "2:8620"});
//   ASSERT_TRUE(sim.Ok()) << sim.Error();
//   kdw::test::SimFrame frame;
//   ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Relay8620", 1}})) << frame.Error();
//   auto* sheet = frame.Open<CDlgStatusAllORVA7460_Sheet>(17, 0);   // device 0 is unit 1
//   ASSERT_NE(sheet, nullptr);
//   frame->ActiveChild();                        // the CMainFrame itself
//   EXPECT_EQ(frame.messages.Count("Control Success"), 1);
//
// In a fixture, keep the SimFrame after the DevSim so that the frame stops
// before the simulator, and call Start in SetUp (after the simulator is set).
// EnterFolder() before Start makes the folder the current directory until the
// frame is gone (for files the pages write relative to it). Close() ends the
// frame early, for checks on what its end leaves.
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"
#include "tests/support/temp_dir.h"

namespace kdw::test {

class SimFrame {
 public:
  SimFrame() = default;
  ~SimFrame() {
    frame_.reset();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    for (auto& image : m_ORVA_Memory) image.Clear();
  }
  SimFrame(const SimFrame&) = delete;
  SimFrame& operator=(const SimFrame&) = delete;

  // Makes the folder the current directory until the frame is gone.
  void EnterFolder() { cd_.emplace(dir_.path().toStdString()); }

  // Clears the register images, saves the devices (TCP on the simulator's
  // port, unit ids 1, 2, ... in order; `edit`, when given, changes the list
  // first) as the folder's KDW_Config.ini, and starts and shows the main
  // frame with communication on that folder. False (see Error()) when the
  // folder or the list could not be made.
  bool Start(int tcpPort, std::initializer_list<SimDevice> devices,
             const std::function<void(DeviceList&)>& edit = {}) {
    DeviceList list = SimDeviceList(tcpPort, devices);
    if (edit) edit(list);
    return Start(std::move(list));
  }
  // The same with a device list of the test's own (e.g. SimRtuDeviceList).
  bool Start(DeviceList list) {
    EnsureQApplication();
    if (!dir_.isValid()) {
      error_ = "no temporary folder: " + dir_.errorString().toStdString();
      return false;
    }
    for (auto& image : m_ORVA_Memory) image.Clear();
    const std::string ini = (dir_.path() + "/KDW_Config.ini").toStdString();
    if (!SaveDeviceList(ini, list)) {
      error_ = "cannot save " + ini;
      return false;
    }
    CMainFrame::Options options;
    options.programDirectory = dir_.path();
    frame_ = std::make_unique<CMainFrame>(options);
    frame_->show();
    devices_ = list.RowsInUse();
    return true;
  }

  // Waits (bounded) until every device of Start is connected: a request made
  // before is refused, as a press while a device is down is.
  bool WaitLinked(int ms = 30000) { return WaitLinks(devices_, ms); }
  static bool WaitLinks(int devices, int ms = 30000) {
    return QTest::qWaitFor([devices] {
      for (int d = 0; d < devices; ++d)
        if (DeviceLinkState[d].load() != 1) return false;
      return true;
    }, ms);
  }

  const std::string& Error() const { return error_; }

  // Opens page kind viewType for device (0-based) the way the tree does and
  // returns the page shown in the active child, or null.
  template <class Page>
  Page* Open(int viewType, int device) {
    Frame().SelectedDevice = device;
    frame_->OpenDeviceView(viewType, device + 1);
    CChildFrame* child = frame_->ActiveChild();
    return child ? dynamic_cast<Page*>(child->Page()) : nullptr;
  }

  // Ends the frame now; the rest is reset when the object dies.
  void Close() { frame_.reset(); }

  CMainFrame* operator->() const { return frame_.get(); }
  CMainFrame& operator*() const { return *frame_; }

  // The folder that holds KDW_Config.ini.
  QString Dir() const { return dir_.path(); }

  MessageRecorder messages;

 private:
  QTemporaryDir dir_;
  std::optional<ScopedCurrentDirectory> cd_;
  std::unique_ptr<CMainFrame> frame_;
  std::string error_;
  int devices_ = 0;
};

}  // namespace kdw::test
