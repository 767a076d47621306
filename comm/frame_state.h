#pragma once
// State that the main frame owns and that pages, the tree, the data files and
// the frame's timers share. It lives here, free of Qt, so the headless data
// file code can reach it too. All of it is touched on the user-interface
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/register_image.h"

constexpr int kReplyFlagCount = 70;

struct FrameState {
  // ReplyFlags[device][tag]: 3 when a tagged reply (or a file read) arrived,
  // 1 for result code 4; pages poll and reset their entries.
  int ReplyFlags[kMaxDevices][kReplyFlagCount]{};
  int SelectedDevice = 0;
  int SelectedFeeder[kMaxDevices]{};   // 0 = the input
  int FeederCount[kMaxDevices]{};      // 54 at start (see Reset)
  int AccessLevel = 0;                 // 0, 1 or 2
  // Per-device words of the 8620 relays' alarm handling.
  int MotorAlarmFlag[kMaxDevices]{};
  int MotorDiagnosisFlag[kMaxDevices]{};
  int MotorLoginFlag[kMaxDevices]{};
  int ShownAlarmState[kMaxDevices]{};
  // Each meter's main settings block of 120 words in host form: every 32-bit
  // field is one native integer over its two words.
  uint16_t MainSettingsCache[kMaxDevices][120]{};
  // Whether each cache was last filled while the register image held the
  // whole main block (read from the meter, or loaded from a settings file):
  // a cache filled from registers never read holds zeros, not settings.
  bool MainSettingsCacheRead[kMaxDevices]{};
  // Each 7240's main settings block of 90 words (register 10000 on), as its
  // main settings page last showed it; zero until then. Word 0 is the model
  // code, words 19 and 20 the MAC address bytes (high byte first).
  uint16_t MainSettingsCache7240[kMaxDevices][90]{};
  // The ZHV relay pages: the motor-condition row last clicked on the ZHV
  // status view (the alarm kind its alarm chart follows), and the alarm
  // record (YYYY-MM-DD_hh-mm) whose wave files the alarm wave view shows.
  int SelectedAlarmItem[kMaxDevices]{};
  std::string AlarmWaveName[kMaxDevices];

  void Reset();
};

FrameState& Frame();

// Sets ReplyFlags[device][tag] when both are in range; other values are dropped.
void SetReplyFlag(int device, int tag, int value);
int GetReplyFlag(int device, int tag);

// The main frame's five fixed option lists, in this order.
struct OptionLists {
  std::vector<std::string> FrequencyOptions{"60 Hz", "50 Hz"};
  std::vector<std::string> CurveOptions{"Definite", "Inverse", "Thermal"};
  std::vector<std::string> ResetTypeOptions{"electrical", "Manual", "Auto"};
  std::vector<std::string> EnableOptions{"Disable", "Enable"};
  std::vector<std::string> BaudRateOptions{"1200", "2400", "4800", "9600", "14400",
                                           "19200", "38400", "57600", "115200"};
};
const OptionLists& GetOptionLists();
