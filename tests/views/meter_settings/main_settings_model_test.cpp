// What the 7460 and 7472 main settings pages show and store, and the request
// sequences of their Read and Write, without widgets.
#include <gtest/gtest.h>

#include <cstring>

#include "views/meter_settings/main_settings_model.h"

namespace {

using namespace kdw::meter_settings;
constexpr MeterModel k7460 = MeterModel::M7460;
constexpr MeterModel k7472 = MeterModel::M7472;

const MainField& FieldAt(MeterModel m, int row, int col) {
  const MainField* f = FindField(m, row, col);
  EXPECT_NE(f, nullptr) << row << "," << col;
  static const MainField none;
  return f ? *f : none;
}

// The text a cell shows, combos included.
std::string Shown(MeterModel m, int row, int col, const MainSettingsBlock& host) {
  return FieldText(FieldAt(m, row, col), host);
}

TEST(MainSettingsModel, CellsShowTheBlock) {
  MainSettingsBlock h{};
  h[2] = 12;
  h[12] = 2;                                  // Channel Type code in no position
  kdw::SetMainU32(h, 34, 450);                // Temp Alarm
  kdw::SetMainU32(h, 36, 24);                 // Deadband 2.4 %
  kdw::SetMainU32(h, 38, 3000000000u);        // 1st PT ratio beyond 2^31
  h[54] = 30;
  h[18] = 0xC0A8, h[19] = 0x074A;
  h[25] = 0x0A0B, h[26] = 0x0C0D;
  h[71] = 540;
  h[31] = 1, h[32] = 0xFF9C;
  kdw::SetMainU32(h, 64, 0xAB);
  h[74] = 0x4142, h[75] = 0x4300;
  h[118] = 7;                                 // Cloud Use beyond its list
  struct Case {
    MeterModel m;
    int row, col;
    std::string text;
  } cases[] = {
      {k7460, 1, 1, "12"},          {k7460, 2, 1, "2"},  {k7460, 1, 3, "45.0"},
      {k7460, 2, 3, "2.4"},         {k7460, 3, 3, "3000000000"},   {k7460, 10, 3, "30"},
      {k7460, 6, 6, "192.168.  7. 74"}, {k7460, 9, 6, "00-1F-0A-0B-0C-0D"},
      {k7460, 14, 6, "UTC +09:00 KR"}, {k7460, 12, 1, "0.0"},      {k7460, 11, 1, "6543.6"},
      {k7472, 9, 6, " 10. 11. 12. 13"}, {k7472, 1, 3, "2.4"},      {k7472, 5, 8, "000000AB"},
      {k7472, 11, 8, "ABC"},        {k7472, 1, 8, "7"},    {k7472, 9, 3, "30"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.m, c.row, c.col, h), c.text) << c.row << "," << c.col;
  // Codes no option names show as their numbers, never as an option.
  h[71] = 1000;
  EXPECT_EQ(Shown(k7460, 14, 6, h), "1000");
  h[71] = uint16_t(-1);
  EXPECT_EQ(Shown(k7460, 14, 6, h), "-1");
  h[54] = 45;
  EXPECT_EQ(Shown(k7472, 9, 3, h), "45");
}

TEST(MainSettingsModel, EntriesStoreTheirWordsOrAreRefused) {
  struct Case {
    MeterModel m;
    int row, col;
    std::string entry;
    bool accepted;
    std::vector<std::pair<int, uint16_t>> words;   // expected words after the entry
    std::optional<std::string> cellText;
  } cases[] = {
      {k7460, 1, 1, "60", true, {{2, 54}}, "54"},
      {k7460, 1, 1, "0", true, {{2, 0}}, std::nullopt},
      {k7472, 1, 1, "13", true, {{2, 12}}, "12"},
      {k7460, 1, 1, "-1", false, {{2, 7}}, std::nullopt},
      {k7460, 1, 1, "70000", false, {{2, 7}}, std::nullopt},
      {k7460, 2, 1, "Vanto KDW 9", true, {{12, 1}}, std::nullopt},
      {k7460, 2, 1, "Vanto KDW 18", true, {{12, 4}}, std::nullopt},
      {k7460, 7, 1, "IEEE", true, {{9, 1}, {4, 7}}, std::nullopt},
      {k7460, 7, 1, "ieee", false, {{9, 7}}, std::nullopt},
      {k7460, 11, 1, "-5.0", false, {{32, 7}}, std::nullopt},
      {k7460, 11, 1, "12.5", true, {{32, 125}}, std::nullopt},
      {k7460, 1, 3, "45.0", true, {{34, 450}, {35, 0}}, std::nullopt},
      {k7460, 1, 3, "45.09", false, {{34, 7}, {35, 7}}, std::nullopt},   // finer than tenths
      {k7460, 1, 3, "45.0x", false, {{34, 7}, {35, 7}}, std::nullopt},
      {k7460, 1, 3, "429496729.5", true, {{34, 0xFFFF}, {35, 0xFFFF}}, std::nullopt},
      {k7460, 1, 3, "429496729.6", false, {{34, 7}, {35, 7}}, std::nullopt},
      {k7460, 2, 3, "6553.6", true, {{36, 0}, {37, 1}}, std::nullopt},   // all 32 bits kept
      {k7460, 5, 3, "180.5", true, {{42, 1805}, {43, 0}}, std::nullopt},
      {k7460, 10, 3, "60", true, {{54, 60}}, std::nullopt},
      {k7460, 10, 3, "45", false, {{54, 7}}, std::nullopt},
      {k7460, 6, 6, "192.168.7.74", true, {{18, 0xC0A8}, {19, 0x074A}}, std::nullopt},
      {k7460, 6, 6, "192.168.  7. 74", true, {{18, 0xC0A8}, {19, 0x074A}}, std::nullopt},
      {k7460, 6, 6, "10.1.2", false, {{18, 7}, {19, 7}}, std::nullopt},
      {k7460, 6, 6, "10.1.2.3.4", false, {{18, 7}}, std::nullopt},
      {k7460, 6, 6, "300.1.1.1", false, {{18, 7}}, std::nullopt},
      {k7460, 6, 6, "", false, {{18, 7}}, std::nullopt},
      {k7460, 14, 6, "UTC +09:00 KR", true, {{71, 540}}, std::nullopt},
      {k7460, 14, 6, "UTC -03:30", true, {{71, 0xFF2E}}, std::nullopt},
      {k7460, 9, 6, "00-1F-01-02-03-04", false, {{25, 7}}, std::nullopt},   // never edited
      {k7472, 9, 6, "1.2.3.4", true, {{25, 0x0102}, {26, 0x0304}}, std::nullopt},
      {k7472, 13, 8, "1500", true, {{14, 1000}, {13, 7}}, "1000"},
      {k7472, 5, 8, "123456789", false, {{64, 7}, {65, 7}}, std::nullopt},   // beyond 32 bits
      {k7472, 5, 8, "0012345678", true, {{64, 0x5678}, {65, 0x1234}}, std::nullopt},
      {k7472, 3, 8, "4294967295", true, {{60, 0xFFFF}, {61, 0xFFFF}}, std::nullopt},
      {k7472, 3, 8, "4294967296", false, {{60, 7}}, std::nullopt},
      {k7472, 11, 8, "ABCDEFGHIJKLMNOP", true, {{74, 0x4142}, {81, 0x4F50}, {82, 7}}, std::nullopt},
      {k7472, 11, 8, "AB  ", true, {{74, 0x4142}, {75, 0}}, "AB"},
      {k7472, 3, 10, "home net", true, {{84, 0x686F}, {87, 0x6574}, {88, 0}}, std::nullopt},
      {k7472, 1, 8, "JSON", true, {{118, 2}}, std::nullopt},
      {k7472, 1, 8, "Not Used", false, {{118, 7}}, std::nullopt},   // the option has a trailing blank
  };
  for (const Case& c : cases) {
    MainSettingsBlock h;
    h.fill(7);
    const EditOutcome out = StoreEntry(c.m, FieldAt(c.m, c.row, c.col), c.entry, h);
    EXPECT_EQ(out.accepted, c.accepted) << c.entry;
    EXPECT_EQ(out.cellText, c.cellText) << c.entry;
    for (auto [word, value] : c.words) EXPECT_EQ(h[size_t(word)], value) << c.entry << " w" << word;
    if (!c.accepted) {
      MainSettingsBlock untouched;
      untouched.fill(7);
      EXPECT_EQ(h, untouched) << c.entry;
    }
  }
}

// Device Name, SSID and Password follow one rule: trailing blanks are
// dropped at the edit as at the Write, and the length is checked on what is
// stored (a text at the limit plus a blank is taken, one byte over refused).
TEST(MainSettingsModel, TextFieldsDropTrailingBlanksBeforeTheirLengthIsChecked) {
  int texts = 0;
  for (const MainField& f : Layout(k7472).fields) {
    if (f.kind != FieldKind::Text) continue;
    ++texts;
    SCOPED_TRACE(std::to_string(f.row) + "," + std::to_string(f.col));
    const std::string full(size_t(f.bytes), 'k');
    for (bool writing : {false, true}) {
      struct Case {
        std::string entry;
        bool accepted;
        std::string stored;
      } cases[] = {{full + " ", true, full}, {full + "   ", true, full}, {full + "k", false, ""},
                   {"ab  ", true, "ab"}, {"  ", true, ""}};
      for (const Case& c : cases) {
        MainSettingsBlock h{};
        const EditOutcome out = StoreEntry(k7472, f, c.entry, h, writing);
        EXPECT_EQ(out.accepted, c.accepted) << "\"" << c.entry << "\" writing " << writing;
        if (c.accepted) {
          EXPECT_EQ(FieldText(f, h), c.stored) << "\"" << c.entry << "\"";
        }
      }
    }
  }
  EXPECT_EQ(texts, 3);
}

TEST(MainSettingsModel, DependentRows) {
  auto has = [](const std::vector<CellLook>& looks, CellLook want) {
    for (const CellLook& k : looks)
      if (k == want) return true;
    return false;
  };
  const auto doReset = RuleLooks(Rule::DoReset, 0);
  EXPECT_TRUE(has(doReset, {6, 1, true, kGreyColour}));
  EXPECT_TRUE(has(RuleLooks(Rule::DoReset, 3), {6, 1, false, kWhiteColour}));
  EXPECT_TRUE(has(RuleLooks(Rule::TempRange, 0), {11, 1, true, kKeepColour}));
  EXPECT_TRUE(has(RuleLooks(Rule::TempRange, 1), {12, 1, false, kKeepColour}));
  EXPECT_TRUE(has(RuleLooks(Rule::Sntp, 0), {14, 6, true, kGreyColour}));

  // Cloud off: CLOUD rows 2..14 grey, the device's address rows editable
  // whatever DHCP Use holds.
  const auto off = RuleLooks(Rule::Cloud, 0, 1);
  for (int r = 2; r <= 14; ++r) EXPECT_TRUE(has(off, {r, 8, true, kGreyColour})) << r;
  for (int r = 6; r <= 11; ++r) EXPECT_TRUE(has(off, {r, 6, false, kAddressColour})) << r;
  // Cloud on with DHCP "Used": CLOUD rows open, address rows grey.
  const auto on = RuleLooks(Rule::Cloud, 2, 1);
  for (int r = 2; r <= 14; ++r) EXPECT_TRUE(has(on, {r, 8, false, kWhiteColour})) << r;
  for (int r = 6; r <= 11; ++r) EXPECT_TRUE(has(on, {r, 6, true, kGreyColour})) << r;
  // Wi-Fi "station" with DHCP "Used": rows 2..4 open, 5..8 grey (last word wins).
  auto last = [](const std::vector<CellLook>& looks, int row, int col) {
    CellLook found{-1, -1, false};
    for (const CellLook& k : looks)
      if (k.row == row && k.col == col) found = k;
    return found;
  };
  const auto wifi = RuleLooks(Rule::Wifi, 1, 1);
  for (int r = 2; r <= 4; ++r) EXPECT_FALSE(last(wifi, r, 10).readOnly) << r;
  for (int r = 5; r <= 8; ++r) EXPECT_TRUE(last(wifi, r, 10).readOnly) << r;
  const auto wifiOff = RuleLooks(Rule::Wifi, 0, 0);
  for (int r = 2; r <= 8; ++r) EXPECT_TRUE(last(wifiOff, r, 10).readOnly) << r;
}

TEST(MainSettingsModel, StatusGridAndPictures) {
  auto image = std::make_unique<RegisterImage>();
  image->Set(1, 0xFF9C);
  image->Set(2, 6000);
  image->Set(3, 0x0123);
  image->Set(8, 1);
  EXPECT_EQ(StatusTexts(k7460, *image), (std::vector<std::string>{"-10.0 ℃", "ON", "60.0 Hz", "1.23"}));
  EXPECT_EQ(StatusTexts(k7472, *image), (std::vector<std::string>{"-10.0 ℃", "60.0 Hz", "1.23"}));
  image->Set(8, 2);
  EXPECT_EQ(StatusTexts(k7460, *image)[1], "OFF");

  struct Case {
    MeterModel m;
    int row, col;
    PictureAction action;
  } cases[] = {
      {k7460, 7, 0, PictureAction::ShowPf}, {k7460, 7, 1, PictureAction::ShowPf},
      {k7460, 7, 3, PictureAction::HidePf}, {k7460, 8, 1, PictureAction::HideBoth},
      {k7460, 1, 3, PictureAction::None},   {k7460, 1, 0, PictureAction::HideNotice},
      {k7460, 12, 5, PictureAction::HidePf}, {k7460, 0, 1, PictureAction::HideBoth},
      {k7472, 4, 1, PictureAction::ShowPf}, {k7472, 7, 1, PictureAction::HidePf},
      {k7472, 1, 8, PictureAction::None},   {k7472, 13, 0, PictureAction::HideBoth},
  };
  for (const Case& c : cases) EXPECT_EQ(ClickAction(c.m, c.row, c.col), c.action) << c.row << "," << c.col;
}

// One request's bytes as the queue holds them.
std::vector<uint8_t> Bytes(const DeviceRequest& r) {
  std::vector<uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

DeviceRequest Header(uint16_t kind, uint16_t address, uint16_t count, uint16_t code, uint16_t tag) {
  DeviceRequest r;
  r.RequestKind = kind, r.address = address, r.count = count, r.ReplyMessageCode = code, r.ReplyTag = tag;
  return r;
}

TEST(MainSettingsModel, ReadRequests) {
  const std::vector<DeviceRequest> expected = {
      Header(115, 20120, 25, 11, 0), Header(115, 20145, 2, 11, 0), Header(115, 20147, 33, 11, 0),
      Header(115, 20180, 60, 11, 32), Header(115, 20240, 1080, 20, 33)};
  const std::vector<DeviceRequest> read = MainSettingsReadRequests();
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Bytes(read[i]), Bytes(expected[i])) << i;
}

TEST(MainSettingsModel, WriteRequestsForBothAccessLevels) {
  MainSettingsBlock wire;
  for (int i = 0; i < 120; ++i) wire[size_t(i)] = uint16_t(0x100 + i);
  std::vector<uint16_t> feeders(1080);
  for (int i = 0; i < 1080; ++i) feeders[size_t(i)] = uint16_t(0xA000 + i);

  for (int level : {0, 1, 2}) {
    const std::vector<DeviceRequest> sent = MainSettingsWriteRequests(wire, feeders, level);
    std::vector<DeviceRequest> expected;
    auto piece = [&](int first, int count) {
      DeviceRequest r = Header(117, uint16_t(20120 + first), uint16_t(count), 4, 0);
      for (int i = 0; i < count; ++i) r.data[i] = wire[size_t(first + i)];
      expected.push_back(r);
    };
    piece(0, 25);
    if (level == 1) piece(25, 2);
    piece(27, 33);
    piece(60, 60);
    for (int c = 0; c < 9; ++c) {
      DeviceRequest r = Header(117, uint16_t(20240 + 120 * c), 120, c == 8 ? 2 : 11, c == 8 ? 20 : 0);
      for (int i = 0; i < 120; ++i) {
        const uint16_t reg = feeders[size_t(120 * c + i)];
        const uint8_t be[2] = {uint8_t(reg >> 8), uint8_t(reg & 0xFF)};
        std::memcpy(&r.data[i], be, 2);
      }
      expected.push_back(r);
    }
    ASSERT_EQ(sent.size(), level == 1 ? 13u : 12u);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Bytes(sent[i]), Bytes(expected[i])) << level << " #" << i;
  }
}

// The grid as a refresh leaves it: every value cell's text for the block.
std::function<std::string(int, int)> GridOf(MeterModel m, const MainSettingsBlock& host) {
  return [m, host](int row, int col) { return FieldText(FieldAt(m, row, col), host); };
}

TEST(MainSettingsModel, WriteBlockOfAnUnchangedGrid) {
  MainSettingsBlock regs;
  for (int i = 0; i < 120; ++i) regs[size_t(i)] = uint16_t(0x7100 + i);   // every word set
  regs[2] = 40, regs[3] = 1, regs[4] = 2, regs[5] = 3, regs[6] = 1, regs[9] = 1, regs[10] = 1;
  regs[12] = 3, regs[16] = 1, regs[27] = 2, regs[28] = 4, regs[31] = 1, regs[54] = 60, regs[68] = 1;
  regs[71] = uint16_t(-210);
  regs[34] = 0x0001, regs[35] = 0x86A0;                                    // 100000 tenths
  for (int w = 74; w < 104; ++w) regs[size_t(w)] = 0x4142;   // texts that fill their fields
  regs[58] = 1, regs[59] = 0, regs[82] = 1, regs[83] = 0, regs[118] = 2, regs[119] = 1;
  regs[13] = 50, regs[14] = 220;
  const MainSettingsBlock host = kdw::UnpackMainBlock(regs);

  // 7460: exactly the registers read, but for the unlock word.
  auto block = BuildWriteBlock(k7460, host, GridOf(k7460, host));
  ASSERT_TRUE(block.has_value());
  MainSettingsBlock want = host;
  want[1] = 0x7683;
  EXPECT_EQ(*block, want);

  // 7472: every shown word as read, the words it does not show sent as 0.
  block = BuildWriteBlock(k7472, MainSettingsBlock{}, GridOf(k7472, host));
  ASSERT_TRUE(block.has_value());
  for (int w = 0; w < 120; ++w) {
    const bool zero = w == 0 || (w >= 5 && w <= 8) || w == 12 || (w >= 29 && w <= 35) ||
                      (w >= 49 && w <= 53) || w == 113;
    const uint16_t expect = w == 1 ? 0x7683 : zero ? 0 : host[size_t(w)];
    EXPECT_EQ((*block)[size_t(w)], expect) << "w" << w;
  }

  // A cell whose text is no valid entry stops the Write.
  auto bad = [&](int row, int col) { return row == 6 && col == 6 ? std::string("1.2.3") : GridOf(k7460, host)(row, col); };
  EXPECT_FALSE(BuildWriteBlock(k7460, host, bad).has_value());
}

TEST(MainSettingsModel, ThreePhaseThreeWireRuleTouchesFourRegisters) {
  auto image = std::make_unique<RegisterImage>();
  for (int r = 20240; r < 20260; ++r) image->Set(r, 9);
  ApplyThreePhaseThreeWire(*image);
  for (int r = 20240; r < 20260; ++r) {
    const int w = r - 20240;
    const uint16_t want = w == 0 ? 4 : w == 4 ? 1 : w == 5 ? 2 : w == 6 ? 3 : 9;
    EXPECT_EQ(image->Get(r), want) << w;
  }
}

}  // namespace
