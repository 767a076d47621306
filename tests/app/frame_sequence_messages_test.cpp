// What the main frame shows for the requests a page queues, with the device
// played by the test: each queued request gets an outcome, the device's
// reporter turns it into a result as the worker does, and the frame's result
// timer shows the boxes.
#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

#include "comm/request_queue.h"
#include "comm/comm_state.h"
#include "comm/request_sequence.h"
#include "tests/support/page_fixture.h"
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

}  // namespace
