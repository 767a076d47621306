// What the relay settings pages show and send, without widgets: texts from
// the registers, texts back into registers (scaled entries exactly), and the
// requests byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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
    StoreProtectionText(c.field, text, back, true);
    EXPECT_EQ(back.*c.word, c.value) << text;
  }
  // AutoResetTime shows whole tenths of a second and writes milliseconds.
  ProtectionSettingsRecord r{};
  r.autoResetTime = 2900;
  EXPECT_EQ(ProtectionValueText(ProtField::AutoResetTime, r, true), "2.9");
  ProtectionSettingsRecord back{};
  StoreProtectionText(ProtField::AutoResetTime, "2.9", back, true);
  EXPECT_EQ(back.autoResetTime, 2900u);
  r.autoResetTime = 2950;   // shown and written as 2.9 s
  EXPECT_EQ(ProtectionValueText(ProtField::AutoResetTime, r, true), "2.9");
}

TEST(RelaySettingsModel, AnEntryChangesOnlyItsFieldsRegisters) {
  // A block whose every register is odd: 0xFFFF words, a NaN pair in CT ratio
  // and switch bits no row shows.
  ProtectionBlock block;
  block.fill(0xFFFF);
  block[70 - 68] = 0x7FC0;
  block[71 - 68] = 0x0001;
  struct Case {
    ProtField field;
    const char* text;
    std::vector<std::pair<int, uint16_t>> registers;   // what the entry sets
  };
  const auto ct = FloatToRegisterPair(7.125f);
  const Case cases[] = {
      {ProtField::CtRatio, "7.125", {{70, ct[0]}, {71, ct[1]}}},
      {ProtField::Frequency, "60 Hz", {{69, 0}}},
      {ProtField::FailSafe, "Disable", {{73, 0xFFFE}}},
      {ProtField::AlerMode3, "Disable", {{94, 0xFFFB}}},
      {ProtField::OverCurrentDuration, "1.2", {{76, 12}, {82, 1200}}},
      {ProtField::MinOprCurrent, "0.29", {{113, 29}}},
      {ProtField::AutoResetTime, "2.95", {{100, 0}, {101, 2950}}},
      {ProtField::GroundFaultThreshold, "70000", {{106, 1}, {107, 70000 - 65536}}},
      {ProtField::TimeToRun, "65535", {{92, 65535}}},
  };
  for (const Case& c : cases) {
    ProtectionBlock expected = block;
    for (auto [reg, value] : c.registers) expected[size_t(reg - 68)] = value;
    ProtectionBlock b = block;
    ASSERT_TRUE(ApplyProtectionText(c.field, c.text, b, true)) << c.text;
    EXPECT_EQ(b, expected) << c.text;
  }
  // Entries that do not fit: nothing changes.
  const std::pair<ProtField, const char*> refused[] = {
      {ProtField::TimeToRun, "65536"},          {ProtField::TimeToRun, "-1"},
      {ProtField::MinOprCurrent, "655.36"},     {ProtField::StallThreshold, "-0.1"},
      {ProtField::OverCurrentDuration, "6553.6"},   // 65536 tenths
      {ProtField::GroundFaultThreshold, "4294967296"}, {ProtField::AutoResetTime, "4294967.296"},
      {ProtField::CtRatio, "1e39"},             {ProtField::PtRatio, "nan"},
      {ProtField::OverCurrentDuration, "1.234"},    // finer than the tenths the relay keeps
      {ProtField::TimeToRun, "12-5"},           {ProtField::CtRatio, "7.25xyz"},
  };
  // A duration beyond the milliseconds register: refused on a relay that uses
  // it; on a newer one only the tenths register takes it.
  ProtectionBlock old = block;
  EXPECT_FALSE(ApplyProtectionText(ProtField::JamDuration, "65.536", old, false));
  EXPECT_EQ(old, block);
  ProtectionBlock longer = block;
  ASSERT_TRUE(ApplyProtectionText(ProtField::JamDuration, "655.3", longer, true));
  ProtectionBlock expected = block;
  expected[79 - 68] = 6553;
  EXPECT_EQ(longer, expected);
  for (auto [field, text] : refused) {
    ProtectionBlock b = block;
    EXPECT_FALSE(ApplyProtectionText(field, text, b, true)) << text;
    EXPECT_EQ(b, block) << text;
  }

  // WRITE sends 69-113 as the block holds them, register 111 as 0.
  const DeviceRequest q = ProtectionWriteRequest(block);
  EXPECT_EQ((std::array<int, 6>{q.RequestKind, q.address, q.count, q.reserved, q.ReplyMessageCode,
                                q.ReplyTag}),
            (std::array<int, 6>{110, 69, 45, 0, 2, 0}));
  for (int reg = 69; reg <= 113; ++reg)
    EXPECT_EQ(Reg(q.data[reg - 69]), reg == 111 ? 0 : block[size_t(reg - 68)]) << reg;
  EXPECT_EQ(Bytes(q.data[70 - 69]), (std::array<uint8_t, 2>{0x7F, 0xC0}));
  EXPECT_EQ(q.data[45], 0);
}

TEST(RelaySettingsModel, EveryRowsEntryStaysInsideItsRegisters) {
  std::vector<ProtectionGridRow> rows(kGeneralGridRows.begin(), kGeneralGridRows.end());
  rows.insert(rows.end(), kFunctionGridRows.begin(), kFunctionGridRows.end());
  ProtectionBlock block;
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint16_t(0x9E37 * (i + 1));
  for (const auto& row : rows) {
    const std::vector<int> regs = ProtectionFieldRegisters(row.field);
    ASSERT_FALSE(regs.empty()) << row.caption;
    // A number row takes "2"; a choice or switch row its last option.
    const std::vector<std::string>& options = OptionsOf(row.field);
    const std::string entry = options.empty() ? "2" : options.back();
    for (const std::string& text : {entry, std::string("2"), std::string("Enable"), std::string("0.5")}) {
      ProtectionBlock b = block;
      // A row refuses a text that is not its value, and keeps its registers.
      const bool taken = ApplyProtectionText(row.field, text, b, true);
      if (text == entry) {
        ASSERT_TRUE(taken) << row.caption;
      }
      if (!options.empty() && std::find(options.begin(), options.end(), text) == options.end()) {
        EXPECT_FALSE(taken) << row.caption << " " << text;
      }
      if (!taken) {
        EXPECT_EQ(b, block) << row.caption << " " << text;
        continue;
      }
      for (int reg = 68; reg <= 113; ++reg) {
        const bool own = std::find(regs.begin(), regs.end(), reg) != regs.end();
        if (!own) {
          EXPECT_EQ(b[size_t(reg - 68)], block[size_t(reg - 68)]) << row.caption << " " << reg;
        }
      }
      // A switch may already be in the state entered; every other entry lands.
      if (KindOf(row.field) != CellKind::Switch) {
        EXPECT_NE(b, block) << row.caption << " " << text;
      }
    }
  }
}

TEST(RelaySettingsModel, ProtectionTextsAndEntries) {
  ProtectionSettingsRecord r{};
  r.frequency = 2;
  r.tripClass = 31;
  r.overCurrentDuration = 15;
  r.overCurrentDurationMs = 2000;
  // A code no option names shows as its number.
  EXPECT_EQ(ProtectionValueText(ProtField::Frequency, r, true), "2");
  // The class as stored, also above 30 (an entry of the shown text stores it).
  EXPECT_EQ(ProtectionValueText(ProtField::Class, r, true), "31");
  EXPECT_EQ(ProtectionValueText(ProtField::OverCurrentDuration, r, true), "1.5");
  EXPECT_EQ(ProtectionValueText(ProtField::OverCurrentDuration, r, false), "2.0");
  // Firmware 1.22 and later use the tenths registers.
  EXPECT_TRUE(UsesNewDurationLayout(0x0116));
  EXPECT_FALSE(UsesNewDurationLayout(0x0115));
  EXPECT_TRUE(UsesNewDurationLayout(0x0205));
  EXPECT_FALSE(UsesNewDurationLayout(0x0030));

  ProtectionSettingsRecord w{};
  w.functionSwitches = 0x0401;
  StoreProtectionText(ProtField::OverCurrentDuration, "1.5", w, true);
  EXPECT_EQ(w.overCurrentDurationMs, 1500);
  EXPECT_EQ(w.overCurrentDuration, 15);
  StoreProtectionText(ProtField::OverCurrent, "Enable", w, true);
  EXPECT_EQ(w.functionSwitches, 0x0601);
  // A choice or switch is one of its options, named whole; any other text
  // is refused and the word keeps its code.
  EXPECT_FALSE(StoreProtectionText(ProtField::FailSafe, "enable", w, true));
  EXPECT_EQ(w.functionSwitches, 0x0601);
  EXPECT_TRUE(StoreProtectionText(ProtField::FailSafe, "Disable", w, true));
  EXPECT_EQ(w.functionSwitches, 0x0600);
  StoreProtectionText(ProtField::Tcc, "Thermal", w, true);
  EXPECT_EQ(w.tccCurve, 2);
  EXPECT_FALSE(StoreProtectionText(ProtField::Tcc, "Curve", w, true));
  EXPECT_EQ(w.tccCurve, 2);
  // An entry is taken only when it is wholly a number: the record keeps its value.
  w.ctRatio = 1.5f, w.restartLimit = 9;
  EXPECT_FALSE(StoreProtectionText(ProtField::CtRatio, "  7.25xyz", w, true));
  EXPECT_EQ(w.ctRatio, 1.5f);
  EXPECT_TRUE(StoreProtectionText(ProtField::CtRatio, "  7.25 ", w, true));
  EXPECT_EQ(w.ctRatio, 7.25f);
  EXPECT_FALSE(StoreProtectionText(ProtField::RestartLimit, "abc", w, true));
  EXPECT_EQ(w.restartLimit, 9);
}

TEST(RelaySettingsModel, ButtonRequests) {
  const DeviceRequest read = ProtectionReadRequest();
  EXPECT_EQ((std::array<int, 6>{read.RequestKind, read.address, read.count, read.reserved,
                                read.ReplyMessageCode, read.ReplyTag}),
            (std::array<int, 6>{100, 69, 45, 3, 11, 3}));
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
            (std::array<int, 6>{100, 264, 126, 23, 11, 23}));
  // The communication read covers every register its write sends.
  const std::vector<DeviceRequest> com = ComSettingReadRequests();
  ASSERT_EQ(com.size(), 3u);
  const std::array<std::array<int, 6>, 3> comHeads{{{100, 114, 18, 0, 11, 0},
                                                    {100, 142, 4, 0, 11, 0},
                                                    {100, 388, 30, 0, 2, 30}}};
  for (size_t i = 0; i < com.size(); ++i)
    EXPECT_EQ((std::array<int, 6>{com[i].RequestKind, com[i].address, com[i].count, com[i].reserved,
                                  com[i].ReplyMessageCode, com[i].ReplyTag}),
              comHeads[i]);
}

template <size_t N>
std::array<std::optional<std::string>, N> Entered(const std::array<std::string, N>& texts) {
  std::array<std::optional<std::string>, N> out;
  for (size_t i = 0; i < N; ++i) out[i] = texts[i];
  return out;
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

  // Every row entered with the text it shows gives its registers back.
  const ComWrite w = ComSettingWriteRequests(Entered(com), Entered(server), r);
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
  ComEntries com;
  ServerEntries server;
  com[6] = "10";               // IP: not four numbers, refused, kept
  com[7] = "1.2.3.4";          // subnet mask
  com[8] = "300.1";            // a part above 255: refused, gateway kept
  com[1] = "9601";             // baud kept
  com[11] = "20";              // time zone as typed (the edit clamps it)
  server[5] = "70000";         // refused: port kept
  server[6] = "Enable";        // AES Server Port: not a number, kept
  ComWrite w = ComSettingWriteRequests(com, server, r);
  const DeviceRequest& c = w.requests[2];
  EXPECT_EQ(Reg(c.data[126 - 114]), r.com[126 - 114]);
  EXPECT_EQ(Reg(c.data[127 - 114]), r.com[127 - 114]);
  EXPECT_EQ(Reg(c.data[128 - 114]), 0x0403);
  EXPECT_EQ(Reg(c.data[129 - 114]), 0x0201);
  EXPECT_EQ(Reg(c.data[130 - 114]), r.com[130 - 114]);
  EXPECT_EQ(Reg(c.data[131 - 114]), r.com[131 - 114]);
  EXPECT_EQ(Reg(c.data[120 - 114]), 8);
  EXPECT_EQ(Reg(w.requests[1].data[2]), 20);
  EXPECT_EQ(Reg(w.requests[3].data[414 - 390]), 1502);
  EXPECT_EQ(Reg(w.requests[3].data[415 - 390]), r.server[415 - 388]);

  com[1] = "9600 baud";        // not a rate of the list: kept
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Reg(w.requests[2].data[120 - 114]), 8);
  com[1] = " 9600 ";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Reg(w.requests[2].data[120 - 114]), 3);
  // A baud code the list does not have shows as its number.
  ComRegisters odd = r;
  odd.com[120 - 114] = 9;
  EXPECT_EQ(ComTexts(odd)[1], "9");

  // Which entries fit.
  EXPECT_TRUE(ComEntryFits(7, "255.255.255.255"));
  EXPECT_FALSE(ComEntryFits(7, "192.168.0.256"));
  EXPECT_FALSE(ComEntryFits(11, "-1.2.3.4"));
  EXPECT_TRUE(ComEntryFits(5, "65535"));
  EXPECT_FALSE(ComEntryFits(5, "65536"));
  EXPECT_FALSE(ComEntryFits(1, "-1"));
  EXPECT_TRUE(ComEntryFits(12, "-12"));
  EXPECT_FALSE(ServerEntryFits(6, "70000"));
  EXPECT_FALSE(ServerEntryFits(2, "8.8.8.300"));
  EXPECT_FALSE(ServerEntryFits(1, std::string(40, 'x')));  // refused like any misfit
  EXPECT_TRUE(ServerEntryFits(1, std::string(32, 'x') + "   "));   // trailing blanks do not count
  EXPECT_FALSE(ComEntryFits(7, "10"));
  EXPECT_FALSE(ComEntryFits(7, "1.2.3.4.5"));
  EXPECT_FALSE(ComEntryFits(1, "12-5"));
  EXPECT_FALSE(ComEntryFits(12, "5x"));
  // A choice row takes one of its options, named whole, and refuses any
  // other text (the baud row: a rate of its list).
  for (int row = 1; row <= kComRows; ++row)
    if (const auto* options = ComRowOptions(row)) {
      EXPECT_TRUE(ComEntryFits(row, options->back())) << row;
      for (const char* text : {"abc", "", "enable", "9601", "2"})
        EXPECT_FALSE(ComEntryFits(row, text)) << row << " " << text;
    }
  for (int row = 1; row <= kServerRows; ++row)
    if (const auto* options = ServerRowOptions(row)) {
      EXPECT_TRUE(ServerEntryFits(row, options->back())) << row;
      for (const char* text : {"abc", "", "enable", "2"})
        EXPECT_FALSE(ServerEntryFits(row, text)) << row << " " << text;
    }

  // Domain names: 32 characters fill the field without a terminator; 33 are
  // refused and the relay's name is sent again; trailing blanks do not count.
  server = {};
  server[0] = std::string(32, 'x');
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_FALSE(w.nameTooLong);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Reg(w.requests[3].data[k]), 0x7878);
  server[0] = std::string(32, 'y') + "   ";
  EXPECT_FALSE(ComSettingWriteRequests(com, server, r).nameTooLong);
  // 31 characters and two blanks: the blanks are dropped before the name is
  // stored, so the 32nd byte is a zero, not a blank.
  server[0] = std::string(31, 'd') + "  ";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_FALSE(w.nameTooLong);
  EXPECT_EQ(Reg(w.requests[3].data[14]), 0x6464);
  EXPECT_EQ(Reg(w.requests[3].data[15]), 0x0064);
  EXPECT_TRUE(ServerEntryFits(1, std::string(32, 'd') + " "));
  server[0] = std::string(33, 'z');
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_TRUE(w.nameTooLong);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Reg(w.requests[3].data[k]), r.server[size_t(2 + k)]);
  server[0] = "ab";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Bytes(w.requests[3].data[0]), (std::array<uint8_t, 2>{'b', 'a'}));
  EXPECT_EQ(Reg(w.requests[3].data[1]), 0);
  // A typed "\xE9" is the byte E9; 16 such entries are 64 characters but 16 bytes.
  server[0] = "Caf\\xE9";
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_EQ(Reg(w.requests[3].data[1]), 0xE966);
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\\xB0";
  server[0] = sixteen;
  w = ComSettingWriteRequests(com, server, r);
  EXPECT_FALSE(w.nameTooLong);
  EXPECT_EQ(Reg(w.requests[3].data[7]), 0xB0B0);
  EXPECT_EQ(Reg(w.requests[3].data[8]), 0);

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

  DiagnosisEdit e = *DiagnosisEditRequest(kLeftGridRows[3], "400");
  EXPECT_EQ((std::array<int, 6>{e.request.RequestKind, e.request.address, e.request.count,
                                e.request.reserved, e.request.ReplyMessageCode, e.request.ReplyTag}),
            (std::array<int, 6>{110, 290, 2, 0, 2, 0}));
  EXPECT_EQ(Bytes(e.request.data[0]), (std::array<uint8_t, 2>{0x43, 0xC8}));
  EXPECT_EQ(Reg(e.request.data[1]), 0);
  EXPECT_EQ(e.registers, (std::array<uint16_t, 2>{0x43C8, 0x0000}));
  EXPECT_FALSE(DiagnosisEditRequest(kLeftGridRows[3], "abc"));
  EXPECT_FALSE(DiagnosisEditRequest(kLeftGridRows[3], "400V"));
  // Integer rows travel as floats too: 7 is 0x40E00000; "7.9" is no whole number.
  EXPECT_FALSE(DiagnosisEditRequest(kMiddleGridRows[0], "7.9"));
  e = *DiagnosisEditRequest(kMiddleGridRows[0], "7");
  EXPECT_EQ(e.request.address, 318);
  EXPECT_EQ(e.registers, (std::array<uint16_t, 2>{0x40E0, 0x0000}));
  // Entries beyond a float or beyond the 32-bit range are refused.
  EXPECT_FALSE(DiagnosisEditRequest(kLeftGridRows[3], "1e39"));
  EXPECT_FALSE(DiagnosisEditRequest(kLeftGridRows[3], "inf"));
  EXPECT_FALSE(DiagnosisEditRequest(kMiddleGridRows[0], "2147483648"));
  EXPECT_TRUE(DiagnosisEditRequest(kMiddleGridRows[0], "-2147483648"));

  r.commissioningVoltage = 380.0f;
  r.commissioningSpeed = 1750.6f;
  r.motorConnection = {0x0000, 0x0001};
  CommissioningTexts t = CommissioningDialogTexts(r);
  EXPECT_EQ(t.voltage, "380.0");
  EXPECT_EQ(t.speed, "1750");
  EXPECT_EQ(t.connection, 1);
  r.motorConnection = {0x0001, 0x0000};
  EXPECT_EQ(CommissioningDialogTexts(r).connection, -1);

  // Every value changed from what the dialog showed.
  const CommissioningTexts shown{"x", "x", "x", "x", "x", "x", -1};
  std::array<uint16_t, 14> start;
  start.fill(0xFFFF);
  t = {"380", "12.5", "60", "1750", "1.5", "2", 0};
  const CommissioningWrite w = *CommissioningRequest(t, shown, start);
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
  EXPECT_EQ(CommissioningRequest(t, shown, start)->registers[13], 1);
  // Unchanged texts keep their registers; a changed one that is no finite
  // float sends nothing.
  const auto same = CommissioningRequest(t, t, start);
  EXPECT_EQ(same->registers, start);
  t.voltage = "1e39";
  EXPECT_FALSE(CommissioningRequest(t, shown, start));

  EXPECT_TRUE(IsDiagnosisAccessCode("qwpr5826"));
  EXPECT_TRUE(IsDiagnosisAccessCode("LoBt"));
  EXPECT_FALSE(IsDiagnosisAccessCode("LOBT "));
  EXPECT_FALSE(IsDiagnosisAccessCode(""));
}

}  // namespace
