// What the relay settings pages show and send, without widgets: texts from
// the registers, texts back into registers (scaled entries exactly), and the
// requests byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "datafiles/decode_words.h"
#include "views/motor/relay_settings_model.h"

using namespace kdw::motor;

namespace {

// The two bytes a request data word puts on the wire, in order.
std::array<uint8_t, 2> Bytes(uint16_t wire) {
  std::array<uint8_t, 2> b;
  std::memcpy(b.data(), &wire, 2);
  return b;
}
uint16_t Reg(uint16_t wire) {
  const auto b = Bytes(wire);
  return uint16_t(b[0] << 8 | b[1]);
}

// Every row's value text, then every row's text stored back into a zeroed
// record: what WRITE sends after a refresh.
ProtectionSettingsRecord ThroughTheGrids(const ProtectionSettingsRecord& shown, bool newLayout) {
  ProtectionSettingsRecord out{};
  for (const auto& row : kGeneralGridRows)
    StoreProtectionText(row.field, ProtectionValueText(row.field, shown, newLayout), out);
  for (const auto& row : kFunctionGridRows)
    StoreProtectionText(row.field, ProtectionValueText(row.field, shown, newLayout), out);
  return out;
}

TEST(RelaySettingsModel, ScaledProtectionFieldsComeBackExactly) {
  struct Case {
    ProtField field;
    uint16_t ProtectionSettingsRecord::*word;
    uint16_t value;
    const char* text;
  };
  using P = ProtectionSettingsRecord;
  const Case cases[] = {
      {ProtField::MinOprCurrent, &P::minimumOperatingCurrent, 29, "0.29"},
      {ProtField::MinOprCurrent, &P::minimumOperatingCurrent, 57, "0.57"},
      {ProtField::MinOprCurrent, &P::minimumOperatingCurrent, 115, "1.15"},
      {ProtField::MinOprCurrent, &P::minimumOperatingCurrent, 65535, "655.35"},
      {ProtField::StallThreshold, &P::stallThreshold, 7, "0.7"},
      {ProtField::JamThreshold, &P::jamThreshold, 23, "2.3"},
      {ProtField::GroundFaultDuration, &P::groundFaultDurationMs, 1001, "1.001"},
      {ProtField::GroundFaultDuration, &P::groundFaultDurationMs, 4350, "4.350"},
      {ProtField::GroundFaultDelayTime, &P::groundFaultDelayTimeMs, 290, "0.290"},
      {ProtField::OverCurrentDuration, &P::overCurrentDuration, 3, "0.3"},
      {ProtField::UnderCurrentDuration, &P::underCurrentDuration, 7, "0.7"},
      {ProtField::StallDuration, &P::stallDuration, 43, "4.3"},
      {ProtField::JamDuration, &P::jamDuration, 11, "1.1"},
      {ProtField::UnbalanceDuration, &P::unbalanceDuration, 6553, "655.3"},
      {ProtField::CurrentPhaseLossDuration, &P::currentPhaseLossDuration, 29, "2.9"},
      {ProtField::VoltagePhaseLossDuration, &P::voltagePhaseLossDuration, 57, "5.7"},
      {ProtField::DelayTime, &P::delayTime, 1, "0.1"},
  };
  for (const Case& c : cases) {
    ProtectionSettingsRecord r{};
    r.*c.word = c.value;
    const std::string text = ProtectionValueText(c.field, r, true);
    EXPECT_EQ(text, c.text);
    ProtectionSettingsRecord back{};
    StoreProtectionText(c.field, text, back);
    EXPECT_EQ(back.*c.word, c.value) << text;
  }
  // AutoResetTime shows whole tenths of a second and writes milliseconds.
  ProtectionSettingsRecord r{};
  r.autoResetTime = 2900;
  EXPECT_EQ(ProtectionValueText(ProtField::AutoResetTime, r, true), "2.9");
  ProtectionSettingsRecord back{};
  StoreProtectionText(ProtField::AutoResetTime, "2.9", back);
  EXPECT_EQ(back.autoResetTime, 2900u);
  r.autoResetTime = 2950;   // shown and written as 2.9 s
  EXPECT_EQ(ProtectionValueText(ProtField::AutoResetTime, r, true), "2.9");
}

TEST(RelaySettingsModel, AReadBlockGoesBackThroughTheGridsUnchanged) {
  ProtectionSettingsRecord r{};
  r.password = 1234;   // never written
  r.frequency = 1;
  r.ctRatio = 2.5f;
  r.tccCurve = 2;
  r.functionSwitches = 0x0555;
  r.ptRatio = 10.5f;
  const uint16_t tenths[] = {3, 7, 29, 43, 11, 57};
  uint16_t* newRegs[] = {&r.overCurrentDuration, &r.delayTime, &r.underCurrentDuration,
                         &r.jamDuration, &r.stallDuration, &r.unbalanceDuration};
  uint16_t* oldRegs[] = {&r.overCurrentDurationMs, &r.delayTimeMs, &r.underCurrentDurationMs,
                         &r.jamDurationMs, &r.stallDurationMs, &r.unbalanceDurationMs};
  for (int i = 0; i < 6; ++i) {
    *newRegs[i] = tenths[i];
    *oldRegs[i] = uint16_t(tenths[i] * 100);
  }
  r.currentPhaseLossDuration = 13;
  r.currentPhaseLossDurationMs = 1300;
  r.voltagePhaseLossDuration = 1;
  r.voltagePhaseLossDurationMs = 100;
  r.groundFaultDurationMs = 1001;
  r.groundFaultDelayTimeMs = 29;
  r.timeToRun = 8;
  r.resetType = 1;
  r.alarmModes = 5;
  r.restartLimit = 3;
  r.unbalanceThreshold = 40;
  r.stallThreshold = 29;
  r.jamThreshold = 57;
  r.tripClass = 20;
  r.autoResetTime = 123400;
  r.overCurrentThreshold = 12.5f;
  r.underCurrentThreshold = 0.5f;
  r.groundFaultThreshold = 70000;
  r.groundFaultAlarmThreshold = 300;
  r.minimumOperatingVoltage = 380;
  r.minimumOperatingCurrent = 29;

  ProtectionSettingsRecord expected = r;
  expected.password = 0;
  EXPECT_EQ(ThroughTheGrids(r, true), expected);

  const DeviceRequest q = ProtectionWriteRequest(ThroughTheGrids(r, true));
  EXPECT_EQ(q.RequestKind, 110);
  EXPECT_EQ(q.address, 69);
  EXPECT_EQ(q.count, 45);
  EXPECT_EQ(q.reserved, 0);
  EXPECT_EQ(q.ReplyMessageCode, 2);
  EXPECT_EQ(q.ReplyTag, 0);
  const auto block = EncodeProtectionSettings(expected);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(Reg(q.data[i]), block[size_t(i + 1)]) << "register " << 69 + i;
  EXPECT_EQ(Bytes(q.data[1]), (std::array<uint8_t, 2>{0x40, 0x20}));   // 2.5f high word first
  EXPECT_EQ(Reg(q.data[100 - 69]), 0x0001);                            // 123400 ms
  EXPECT_EQ(Reg(q.data[101 - 69]), 0xE208);
  EXPECT_EQ(q.data[45], 0);
}

TEST(RelaySettingsModel, ProtectionTextsAndEntries) {
  ProtectionSettingsRecord r{};
  r.frequency = 2;
  r.tripClass = 31;
  r.overCurrentDuration = 15;
  r.overCurrentDurationMs = 2000;
  EXPECT_EQ(ProtectionValueText(ProtField::Frequency, r, true), "60 Hz");
  EXPECT_EQ(ProtectionValueText(ProtField::Class, r, true), "0");
  EXPECT_EQ(ProtectionValueText(ProtField::OverCurrentDuration, r, true), "1.5");
  EXPECT_EQ(ProtectionValueText(ProtField::OverCurrentDuration, r, false), "2.0");
  // Firmware 1.22 and later use the tenths registers.
  EXPECT_TRUE(UsesNewDurationLayout(0x0116));
  EXPECT_FALSE(UsesNewDurationLayout(0x0115));
  EXPECT_TRUE(UsesNewDurationLayout(0x0205));
  EXPECT_FALSE(UsesNewDurationLayout(0x0030));

  ProtectionSettingsRecord w{};
  w.functionSwitches = 0x0401;
  StoreProtectionText(ProtField::OverCurrentDuration, "1.5", w);
  EXPECT_EQ(w.overCurrentDurationMs, 1500);
  EXPECT_EQ(w.overCurrentDuration, 15);
  StoreProtectionText(ProtField::OverCurrent, "Enable", w);
  EXPECT_EQ(w.functionSwitches, 0x0601);
  StoreProtectionText(ProtField::FailSafe, "enable", w);   // not in the list
  EXPECT_EQ(w.functionSwitches, 0x0600);
  StoreProtectionText(ProtField::Tcc, "Thermal", w);
  EXPECT_EQ(w.tccCurve, 2);
  StoreProtectionText(ProtField::Tcc, "Curve", w);
  EXPECT_EQ(w.tccCurve, 0);
  StoreProtectionText(ProtField::CtRatio, "  7.25xyz", w);
  EXPECT_EQ(w.ctRatio, 7.25f);
  StoreProtectionText(ProtField::RestartLimit, "abc", w);
  EXPECT_EQ(w.restartLimit, 0);
}

TEST(RelaySettingsModel, ButtonRequests) {
  const DeviceRequest read = ProtectionReadRequest();
  EXPECT_EQ((std::array<int, 6>{read.RequestKind, read.address, read.count, read.reserved,
                                read.ReplyMessageCode, read.ReplyTag}),
            (std::array<int, 6>{100, 69, 45, 3, 0, 3}));
  const DeviceRequest time = TimeSetRequest();
  EXPECT_EQ((std::array<int, 6>{time.RequestKind, time.address, time.count, time.reserved,
                                time.ReplyMessageCode, time.ReplyTag}),
            (std::array<int, 6>{112, 132, 6, 0, 2, 0}));
  for (uint16_t w : time.data) ASSERT_EQ(w, 0);
  struct Coil { int coil, code, tag; };
  for (const Coil c : {Coil{0, 2, 0}, Coil{1, 2, 0}, Coil{2, 2, 0}, Coil{5, 2, 0}, Coil{6, 2, 0},
                       Coil{11, 0, 23}, Coil{14, 2, 0}, Coil{18, 2, 0}, Coil{28, 2, 0}}) {
    const DeviceRequest q = CoilRequest(c.coil);
    EXPECT_EQ((std::array<int, 6>{q.RequestKind, q.address, q.count, q.reserved,
                                  q.ReplyMessageCode, q.ReplyTag}),
              (std::array<int, 6>{111, c.coil, 1, 0, c.code, c.tag}));
  }
  const DeviceRequest diag = DiagnosisReadRequest();
  EXPECT_EQ((std::array<int, 6>{diag.RequestKind, diag.address, diag.count, diag.reserved,
                                diag.ReplyMessageCode, diag.ReplyTag}),
            (std::array<int, 6>{100, 264, 126, 23, 0, 23}));
  const DeviceRequest com = ComSettingReadRequest();
  EXPECT_EQ((std::array<int, 6>{com.RequestKind, com.address, com.count, com.reserved,
                                com.ReplyMessageCode, com.ReplyTag}),
            (std::array<int, 6>{100, 114, 18, 0, 2, 30}));
}

// Registers of the communication page with every row set and every register
// that no row shows set too.
ComRegisters SampleCom() {
  ComRegisters r;
  for (size_t i = 0; i < r.com.size(); ++i) r.com[i] = uint16_t(0x1100 + i);
  r.com[118 - 114] = 7;
  r.com[120 - 114] = 8;
  r.com[121 - 114] = 1;
  r.com[122 - 114] = 9;
  r.com[124 - 114] = 5000;
  r.com[125 - 114] = 502;
  r.com[126 - 114] = 0x0A00;   // 192.168.0.10
  r.com[127 - 114] = 0xA8C0;
  r.com[128 - 114] = 0x00FF;   // 255.255.255.0
  r.com[129 - 114] = 0xFFFF;
  r.com[130 - 114] = 0x0100;   // 192.168.0.1
  r.com[131 - 114] = 0xA8C0;
  r.sntp = {0x0403, 0x0201, uint16_t(-9), 1};   // 1.2.3.4, UTC-9, used
  for (size_t i = 0; i < r.server.size(); ++i) r.server[i] = uint16_t(0x2200 + i);
  r.server[0] = 42;   // module id
  const char name[] = "relay.example.com";
  for (int k = 0; k < 16; ++k) {
    const uint8_t lo = k * 2 < int(sizeof name) - 1 ? uint8_t(name[k * 2]) : 0;
    const uint8_t hi = k * 2 + 1 < int(sizeof name) - 1 ? uint8_t(name[k * 2 + 1]) : 0;
    r.server[size_t(2 + k)] = uint16_t(lo | hi << 8);
  }
  r.server[406 - 388] = 0x0808;   // 8.8.8.8
  r.server[407 - 388] = 0x0808;
  r.server[414 - 388] = 1502;
  r.server[415 - 388] = 1503;
  r.server[416 - 388] = 0xA5A5;   // bits 3..0 = 0101
  return r;
}

TEST(RelaySettingsModel, ComTextsAndTheirWriteBackAreTheRegisters) {
  const ComRegisters r = SampleCom();
  const auto com = ComTexts(r);
  EXPECT_EQ(com[0], "7");
  EXPECT_EQ(com[1], "115200");
  EXPECT_EQ(com[2], "Modbus Master");
  EXPECT_EQ(com[6], "192.168.0.10");
  EXPECT_EQ(com[7], "255.255.255.0");
  EXPECT_EQ(com[10], "1.2.3.4");
  EXPECT_EQ(com[11], "-9");
  EXPECT_EQ(com[12], "Enable");
  const auto server = ServerTexts(r);
  EXPECT_EQ(server[0], "relay.example.com");
  EXPECT_EQ(server[1], "8.8.8.8");
  EXPECT_EQ((std::array<std::string, 4>{server[7], server[8], server[9], server[10]}),
            (std::array<std::string, 4>{"Disable", "Enable", "Disable", "Enable"}));

  const ComWrite w = ComSettingWriteRequests(com, server, r);
  EXPECT_FALSE(w.nameTooLong);
  ASSERT_EQ(w.requests.size(), 4u);
  struct Head { int kind, address, count, code; };
  const Head heads[] = {{113, 388, 1, 11}, {110, 142, 4, 11}, {110, 114, 18, 11}, {110, 390, 28, 2}};
  const uint16_t* sources[] = {&r.server[0], r.sntp.data(), r.com.data(), &r.server[2]};
  for (int i = 0; i < 4; ++i) {
    const DeviceRequest& q = w.requests[size_t(i)];
    EXPECT_EQ((std::array<int, 6>{q.RequestKind, q.address, q.count, q.reserved, q.ReplyMessageCode,
                                  q.ReplyTag}),
              (std::array<int, 6>{heads[i].kind, heads[i].address, heads[i].count, 0, heads[i].code, 0}));
    for (int k = 0; k < heads[i].count; ++k)
      EXPECT_EQ(Reg(q.data[k]), sources[i][k]) << "request " << i << " word " << k;
    EXPECT_EQ(q.data[heads[i].count], 0);
  }
}

TEST(RelaySettingsModel, ComEntries) {
  const ComRegisters r = SampleCom();
  auto com = ComTexts(r);
  auto server = ServerTexts(r);
  com[6] = "10";               // IP: 10.10.10.10
  com[7] = "1.2.3.4.5";        // fifth part ignored
  com[8] = "300.1";            // 44.1.1.1
  com[1] = "9601";             // baud kept
  com[11] = "20";              // time zone as typed (the edit clamps it)
  server[5] = "70000";         // kept to 16 bits
  server[6] = "Enable";        // AES Server Port: not a number
  ComWrite w = ComSettingWriteRequests(com, server, r);
  const DeviceRequest& c = w.requests[2];
  EXPECT_EQ(Reg(c.data[126 - 114]), 0x0A0A);
  EXPECT_EQ(Reg(c.data[127 - 114]), 0x0A0A);
  EXPECT_EQ(Reg(c.data[128 - 114]), 0x0403);
  EXPECT_EQ(Reg(c.data[129 - 114]), 0x0201);
  EXPECT_EQ(Reg(c.data[130 - 114]), 0x0101);
  EXPECT_EQ(Reg(c.data[131 - 114]), 0x012C);
  EXPECT_EQ(Reg(c.data[120 - 114]), 8);
  EXPECT_EQ(Reg(w.requests[1].data[2]), 20);
  EXPECT_EQ(Reg(w.requests[3].data[414 - 390]), uint16_t(70000));
  EXPECT_EQ(Reg(w.requests[3].data[415 - 390]), 0);

  com[1] = "9600 baud";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Reg(w.requests[2].data[120 - 114]), 3);
  // A baud code the list does not have shows the first option.
  ComRegisters odd = r;
  odd.com[120 - 114] = 9;
  EXPECT_EQ(ComTexts(odd)[1], "1200");

  // Domain names: 32 characters fill the field without a terminator; 33 are
  // refused and the relay's name is sent again; trailing blanks do not count.
  server[0] = std::string(32, 'x');
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_FALSE(w.nameTooLong);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Reg(w.requests[3].data[k]), 0x7878);
  server[0] = std::string(32, 'y') + "   ";
  EXPECT_FALSE(ComSettingWriteRequests(com, server, r).nameTooLong);
  server[0] = std::string(33, 'z');
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_TRUE(w.nameTooLong);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Reg(w.requests[3].data[k]), r.server[size_t(2 + k)]);
  server[0] = "ab";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Bytes(w.requests[3].data[0]), (std::array<uint8_t, 2>{'b', 'a'}));
  EXPECT_EQ(Reg(w.requests[3].data[1]), 0);

  EXPECT_EQ(ClampTimeZoneText("13"), "12");
  EXPECT_EQ(ClampTimeZoneText("-20"), "-12");
  EXPECT_EQ(ClampTimeZoneText("12"), std::nullopt);
  EXPECT_EQ(ClampTimeZoneText("x"), std::nullopt);
}

TEST(RelaySettingsModel, DiagnosisTextsEditsAndCommissioning) {
  MotorSettingsRecord r{};
  r.diagnosisParameters[(290 - 284) / 2] = RegisterPairToFloat(0x3FC0, 0x0000);
  r.diagnosisParameters[(298 - 284) / 2] = 2.9f;
  r.diagnosisParameters[(316 - 284) / 2] = -2.9f;
  EXPECT_EQ(DiagnosisValueText(r, kLeftGridRows[3]), "1.500");
  EXPECT_EQ(DiagnosisValueText(r, kLeftGridRows[7]), "2");
  EXPECT_EQ(DiagnosisValueText(r, kLeftGridRows[16]), "-2");

  DiagnosisEdit e = DiagnosisEditRequest(kLeftGridRows[3], "400");
  EXPECT_EQ((std::array<int, 6>{e.request.RequestKind, e.request.address, e.request.count,
                                e.request.reserved, e.request.ReplyMessageCode, e.request.ReplyTag}),
            (std::array<int, 6>{110, 290, 2, 0, 2, 0}));
  EXPECT_EQ(Bytes(e.request.data[0]), (std::array<uint8_t, 2>{0x43, 0xC8}));
  EXPECT_EQ(Reg(e.request.data[1]), 0);
  EXPECT_EQ(e.registers, (std::array<uint16_t, 2>{0x43C8, 0x0000}));
  e = DiagnosisEditRequest(kLeftGridRows[3], "abc");
  EXPECT_EQ(e.registers, (std::array<uint16_t, 2>{0, 0}));
  // Integer rows travel as floats too: 7 is 0x40E00000, and "7.9" is 7.
  e = DiagnosisEditRequest(kMiddleGridRows[0], "7.9");
  EXPECT_EQ(e.request.address, 318);
  EXPECT_EQ(e.registers, (std::array<uint16_t, 2>{0x40E0, 0x0000}));

  r.commissioningVoltage = 380.0f;
  r.commissioningSpeed = 1750.6f;
  r.motorConnection = {0x0000, 0x0001};
  CommissioningTexts t = CommissioningDialogTexts(r);
  EXPECT_EQ(t.voltage, "380.0");
  EXPECT_EQ(t.speed, "1750");
  EXPECT_EQ(t.connection, 1);
  r.motorConnection = {0x0001, 0x0000};
  EXPECT_EQ(CommissioningDialogTexts(r).connection, -1);

  t = {"380", "12.5", "60", "1750", "1.5", "2", 0};
  const CommissioningWrite w = CommissioningRequest(t);
  EXPECT_EQ((std::array<int, 6>{w.request.RequestKind, w.request.address, w.request.count,
                                w.request.reserved, w.request.ReplyMessageCode, w.request.ReplyTag}),
            (std::array<int, 6>{110, 270, 14, 0, 2, 0}));
  const float values[] = {380.0f, 12.5f, 60.0f, 1750.0f, 1.5f, 2.0f};
  for (int i = 0; i < 6; ++i) {
    const auto pair = FloatToRegisterPair(values[i]);
    EXPECT_EQ(Reg(w.request.data[2 * i]), pair[0]);
    EXPECT_EQ(Reg(w.request.data[2 * i + 1]), pair[1]);
  }
  EXPECT_EQ(Reg(w.request.data[12]), 0);
  EXPECT_EQ(Reg(w.request.data[13]), 0);
  t.connection = 1;
  EXPECT_EQ(CommissioningRequest(t).registers[13], 1);

  EXPECT_TRUE(IsDiagnosisAccessCode("qwpr5826"));
  EXPECT_TRUE(IsDiagnosisAccessCode("LoBt"));
  EXPECT_FALSE(IsDiagnosisAccessCode("LOBT "));
  EXPECT_FALSE(IsDiagnosisAccessCode(""));
}

}  // namespace
