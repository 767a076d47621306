#include "comm/device_moves.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "comm/request_sequence.h"

namespace {

// One slot's words of the frame and the link, as plain values.
struct SlotWords {
  int replyFlags[kReplyFlagCount]{};
  int selectedFeeder = 0;
  int feederCount = 54;
  int motorAlarm = 0, motorDiagnosis = 0, motorLogin = 0, shownAlarm = 0;
  uint16_t mainSettings[120]{};
  bool mainSettingsRead = false;
  uint16_t mainSettings7240[90]{};
  int selectedAlarmItem = 0;
  std::string alarmWaveName;
  int linkState = 0, idle = 0, fromCsv = 0;
};

SlotWords TakeWords(int d) {
  const FrameState& f = Frame();
  SlotWords w;
  std::copy(std::begin(f.ReplyFlags[d]), std::end(f.ReplyFlags[d]), w.replyFlags);
  w.selectedFeeder = f.SelectedFeeder[d];
  w.feederCount = f.FeederCount[d];
  w.motorAlarm = f.MotorAlarmFlag[d];
  w.motorDiagnosis = f.MotorDiagnosisFlag[d];
  w.motorLogin = f.MotorLoginFlag[d];
  w.shownAlarm = f.ShownAlarmState[d];
  std::copy(std::begin(f.MainSettingsCache[d]), std::end(f.MainSettingsCache[d]), w.mainSettings);
  w.mainSettingsRead = f.MainSettingsCacheRead[d];
  std::copy(std::begin(f.MainSettingsCache7240[d]), std::end(f.MainSettingsCache7240[d]), w.mainSettings7240);
  w.selectedAlarmItem = f.SelectedAlarmItem[d];
  w.alarmWaveName = f.AlarmWaveName[d];
  w.linkState = DeviceLinkState[d].load();
  w.idle = DeviceIdleFlag[d].load();
  w.fromCsv = SettingsFromCsvFlag[d].load();
  return w;
}

void PutWords(int d, const SlotWords& w) {
  FrameState& f = Frame();
  std::copy(std::begin(w.replyFlags), std::end(w.replyFlags), f.ReplyFlags[d]);
  f.SelectedFeeder[d] = w.selectedFeeder;
  f.FeederCount[d] = w.feederCount;
  f.MotorAlarmFlag[d] = w.motorAlarm;
  f.MotorDiagnosisFlag[d] = w.motorDiagnosis;
  f.MotorLoginFlag[d] = w.motorLogin;
  f.ShownAlarmState[d] = w.shownAlarm;
  std::copy(std::begin(w.mainSettings), std::end(w.mainSettings), f.MainSettingsCache[d]);
  f.MainSettingsCacheRead[d] = w.mainSettingsRead;
  std::copy(std::begin(w.mainSettings7240), std::end(w.mainSettings7240), f.MainSettingsCache7240[d]);
  f.SelectedAlarmItem[d] = w.selectedAlarmItem;
  f.AlarmWaveName[d] = w.alarmWaveName;
  DeviceLinkState[d] = w.linkState;
  DeviceIdleFlag[d] = w.idle;
  SettingsFromCsvFlag[d] = w.fromCsv;
  TakeTxFlag(d);
  TakeRxFlag(d);
}

}  // namespace

void MoveDeviceSlots(const std::array<int, kMaxDevices>& origins) {
  // What every moving device holds, taken before any slot is written.
  // Only the parts of an image its device wrote are taken and put back, so
  // a move brings no other part of any image into memory.
  std::array<std::unique_ptr<RegisterImage::Contents>, kMaxDevices> images;
  std::array<std::unique_ptr<SlotWords>, kMaxDevices> words;
  for (int j = 0; j < kMaxDevices; ++j) {
    const int from = origins[size_t(j)];
    if (from < 0 || from >= kMaxDevices || from == j || images[size_t(from)]) continue;
    images[size_t(from)] = std::make_unique<RegisterImage::Contents>(m_ORVA_Memory[from].Save());
    words[size_t(from)] = std::make_unique<SlotWords>(TakeWords(from));
  }
  SlotWords fresh;
  fresh.selectedFeeder = 0xFFFF;   // no feeder item chosen yet
  for (int j = 0; j < kMaxDevices; ++j) {
    const int from = origins[size_t(j)];
    if (from == j) continue;
    // The slot's queue and events were its former device's.
    InitDeviceRequestQueue(DeviceRequestQueues[j]);
    InitCommEventRings(CommEventRings[j]);
    SequenceReporterOf(j).Reset();
    if (from >= 0 && from < kMaxDevices && images[size_t(from)]) {
      m_ORVA_Memory[j].Restore(*images[size_t(from)]);
      PutWords(j, *words[size_t(from)]);
    } else {
      m_ORVA_Memory[j].Clear();
      PutWords(j, fresh);
    }
  }
}
