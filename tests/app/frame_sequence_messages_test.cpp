// What the main frame shows for the requests a page queues, with the device
// played by the test: each queued request gets an outcome, the device's
// reporter turns it into a result as the worker does, and the frame's result
// timer shows the boxes.
#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/request_queue.h"
#include "comm/comm_state.h"
#include "comm/request_sequence.h"
#include "tests/support/page_fixture.h"
#include "tests/support/writing_pages.h"
#include "views/meter_settings/dlg_setting_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_wave_form_ltw.h"
#include "views/motor/waveform_ltw_model.h"

namespace {

using Outcome = std::function<PieceOutcome(const DeviceRequest&)>;

PieceOutcome AnswerAll(const DeviceRequest&) { return PieceOutcome::Answered; }

class FrameSequenceMessages : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    ResetSequenceReporters();
    SetDevice(kRelay, 1);
    SetDevice(kMeter, 2);
    DeviceLinkState[kRelay] = 1;
  }
  void TearDown() override {
    DeviceLinkState[kRelay] = 0;
    ResetSequenceReporters();
    PageFixture::TearDown();
  }

  // The device takes every queued request and answers as `outcome` says;
  // then the frame shows what it shows. The messages of this round.
  QStringList Play(int device, const Outcome& outcome) {
    messages.texts.clear();
    DeviceRequest r;
    SequenceMark mark;
    while (PopDeviceRequest(device, r, mark) == 1) {
      const PieceOutcome o = outcome(r);
      const uint16_t code = SequenceReporterOf(device).Report(mark, r.ReplyMessageCode, o);
      if (code != 0) PushResultEvent(device, CommEvent{code, uint16_t(device), r.ReplyTag});
    }
    for (int tick = 0; tick < 60; ++tick) {
      frame->OnTimer(CMainFrame::kTimerResultEvents);
      QCoreApplication::sendPostedEvents(frame.get(), QEvent::MetaCall);
    }
    return messages.texts;
  }

  static constexpr int kRelay = 0;
  static constexpr int kMeter = 1;
};

// The relay refuses the waveform blocks (all of them, or the one at `from`).
Outcome RefuseBlocks(int from = -1) {
  return [from](const DeviceRequest& r) {
    const bool block = r.RequestKind == kReqReadHolding && r.address >= 680 && r.address < 1480;
    return block && (from < 0 || r.address == from) ? PieceOutcome::Refused : PieceOutcome::Answered;
  };
}

TEST_F(FrameSequenceMessages, WaveformReadsReportOnceAndContinuousReadsOnceUntilOneSucceeds) {
  auto* view = Open<CDlgWaveFormLTW>(CDlgWaveFormLTW::kViewType, kRelay);
  ASSERT_NE(view, nullptr);

  view->RequestWaveformBlocks();   // READ
  EXPECT_EQ(Play(kRelay, RefuseBlocks()), QStringList{"Control Fail"});
  view->RequestWaveformBlocks();   // answered: the coil's code 12 shows nothing
  EXPECT_EQ(Play(kRelay, AnswerAll), QStringList{});

  // Continuous Read: at once, then every 6 s; ten refused reads, one box.
  view->ContinuousReadBox()->setChecked(true);
  view->OnContinuousRead();
  QStringList shown = Play(kRelay, RefuseBlocks(1000));
  for (int read = 2; read <= 10; ++read) {
    view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
    shown += Play(kRelay, RefuseBlocks(1000));
  }
  EXPECT_EQ(shown, QStringList{"Control Fail"});
  // A READ pressed meanwhile still answers the operator.
  view->RequestWaveformBlocks();
  EXPECT_EQ(Play(kRelay, RefuseBlocks(1000)), QStringList{"Control Fail"});
  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
  EXPECT_EQ(Play(kRelay, RefuseBlocks(1000)), QStringList{});
  // Once a read succeeds, the next failure is shown again.
  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
  EXPECT_EQ(Play(kRelay, AnswerAll), QStringList{});
  view->OnTimer(CDlgWaveFormLTW::kReadTimerId);
  EXPECT_EQ(Play(kRelay, RefuseBlocks()), QStringList{"Control Fail"});
  view->ContinuousReadBox()->setChecked(false);
  view->OnContinuousRead();
}

TEST_F(FrameSequenceMessages, APhysicalReadThatFailsSaysSoOnce) {
  auto* status = Open<CDlgStatusLTW>(0, kRelay);
  ASSERT_NE(status, nullptr);
  status->PhysicalPage()->OnPhysicalRefresh();
  EXPECT_EQ(Play(kRelay, [](const DeviceRequest&) { return PieceOutcome::Refused; }), QStringList{"Control Fail"});
  status->PhysicalPage()->OnPhysicalRefresh();
  EXPECT_EQ(Play(kRelay, [](const DeviceRequest&) { return PieceOutcome::NoReply; }), QStringList{"Control Fail"});
  // Answered, it shows nothing: the page redraws on its own.
  status->PhysicalPage()->OnPhysicalRefresh();
  EXPECT_EQ(Play(kRelay, AnswerAll), QStringList{});
}

TEST_F(FrameSequenceMessages, AMeterSettingsWriteReportsOnce) {
  auto* sheet = Open<CSettingsSheet7460Base>(31, kMeter);
  ASSERT_NE(sheet, nullptr);
  CMainSettingsPage* page = sheet->MainPage();
  // What the Write sends, as a Read leaves it.
  for (int r = kMainSettingsBase; r < kFeederSettingsBase + kdw::meter_settings::kFeederSettingsRegisters; ++r)
    m_ORVA_Memory[kMeter].Set(r, 0);
  struct Case {
    const char* name;
    Outcome outcome;
    QStringList shown;
  };
  auto refuse = [](int address, PieceOutcome how) {
    return [=](const DeviceRequest& r) { return r.address == address ? how : PieceOutcome::Answered; };
  };
  const Case cases[] = {
      {"all answered", AnswerAll, {"Control Success"}},
      {"a silent middle piece (code 4) refused", refuse(20180, PieceOutcome::Refused), {"Control Fail"}},
      {"the first piece unanswered", refuse(20120, PieceOutcome::NoReply), {"Control Fail"}},
      {"a feeder chunk (code 11) refused", refuse(20240 + 480, PieceOutcome::Refused), {"Control Fail"}},
      {"the last piece refused", refuse(20240 + 960, PieceOutcome::Refused), {"Control Fail"}},
      {"the link lost under a piece", refuse(20147, PieceOutcome::LinkLost), {"Control Fail"}},
      {"every piece refused", [](const DeviceRequest&) { return PieceOutcome::Refused; }, {"Control Fail"}},
      {"answered again", AnswerAll, {"Control Success"}},
  };
  for (const Case& c : cases) {
    page->OnMainSettingsWrite();
    ASSERT_EQ(PendingRequestCount(kMeter), 12) << c.name;
    EXPECT_EQ(Play(kMeter, c.outcome), c.shown) << c.name;
  }
}

// Every Read of every page that fails says so once: refused or unanswered,
// all of it or any one of its pieces. A piece sent only to make the device
// ready (GET SETTING's coil) shows in the read that follows it.
TEST_F(FrameSequenceMessages, EveryReadThatFailsSaysSoOnce) {
  using kdw::test::writing_pages::As;
  constexpr int kDevice = 2;
  Frame().AccessLevel = 1;   // the factory sheets
  struct ReadPress {
    std::string name;
    int deviceType;
    int view;   // -1: the cloud page, which no view shows
    std::function<void(CDevicePage*)> read;
  };
  std::vector<ReadPress> reads;
  for (const kdw::test::WritingPage& c : kdw::test::WritingPages())
    if (c.read) reads.push_back({c.name, c.deviceType, c.view, c.read});
  reads.push_back({"relay physical READ", 1, CDlgStatusLTW::kViewType,
                   [](CDevicePage* p) { As<CDlgStatusLTW>(p)->PhysicalPage()->OnPhysicalRefresh(); }});
  reads.push_back({"relay waveform READ", 1, CDlgWaveFormLTW::kViewType,
                   [](CDevicePage* p) { As<CDlgWaveFormLTW>(p)->RequestWaveformBlocks(); }});
  reads.push_back({"relay GET SETTING", 1, 3, [](CDevicePage* p) {
                     CDlgSettingSheetDiagnostic* d = As<CDlgSettingLTW>(p)->DiagnosticPage();
                     d->OnDiagnosisRead();
                     d->OnTimer(CDlgSettingSheetDiagnostic::kReadTimerId);
                   }});
  reads.push_back({"7460 simple GET", 2, CDlgSettingORVA7460::kViewType,
                   [](CDevicePage* p) { As<CDlgSettingORVA7460>(p)->OnViewSettingsGet7460(); }});
  reads.push_back({"7460 cloud Read", 2, -1, nullptr});

  for (const ReadPress& c : reads) {
    SCOPED_TRACE(c.name);
    SetDevice(kDevice, c.deviceType);
    CDevicePage* page = nullptr;
    std::unique_ptr<CDlgSettingORVA7460_Sheet_Dovanet> cloud;
    std::function<void()> read;
    if (c.view >= 0) {
      page = Open<CDevicePage>(c.view, kDevice);
      ASSERT_NE(page, nullptr);
      read = [&] { c.read(page); };
    } else {
      cloud = std::make_unique<CDlgSettingORVA7460_Sheet_Dovanet>(kDevice);
      read = [&] { cloud->OnCloudPageRead(); };
    }
    read();
    const std::vector<DeviceRequest> pieces = TakeRequests(kDevice);
    ASSERT_FALSE(pieces.empty());
    // The outcome of the n-th piece the device takes.
    auto nth = [](int failed, PieceOutcome how) {
      return [failed, how, n = 0](const DeviceRequest&) mutable {
        return failed < 0 || n++ == failed ? how : PieceOutcome::Answered;
      };
    };
    read();
    EXPECT_FALSE(Play(kDevice, AnswerAll).contains("Control Fail"));
    for (PieceOutcome how : {PieceOutcome::Refused, PieceOutcome::NoReply}) {
      read();
      EXPECT_EQ(Play(kDevice, nth(-1, how)), QStringList{"Control Fail"}) << "every piece failed";
    }
    for (int i = 0; i < int(pieces.size()); ++i) {
      const bool readying = pieces[size_t(i)].ReplyMessageCode == 0 && i + 1 < int(pieces.size());
      if (readying) continue;
      read();
      EXPECT_EQ(Play(kDevice, nth(i, PieceOutcome::Refused)), QStringList{"Control Fail"}) << "piece " << i;
    }
    if (page) Close(page);
  }
}

}  // namespace
