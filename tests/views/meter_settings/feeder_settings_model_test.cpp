// The feeder settings pages' model without widgets: channel numbering and the
// channel test, the "(used)" lists, what a feeder row shows, and how each
// entry is stored into the record.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "views/meter_settings/feeder_settings_model.h"

namespace {

using namespace kdw::meter_settings;
using M = MeterModel;

// A fresh image on the heap (an image is 300 kB).
std::unique_ptr<RegisterImage> NewImage() { return std::make_unique<RegisterImage>(); }

void SetChannel(RegisterImage& im, int feeder, int position, uint16_t channel) {
  im.Set(FeederSettingsRegister(feeder) + kWordCt1 + position, channel);
}

TEST(FeederChannels, NumberingAndPlainLists) {
  const std::pair<int, const char*> cases[] = {{0, "None"}, {1, "01-1"}, {2, "01-2"}, {3, "01-3"},
                                               {4, "02-1"}, {14, "05-2"}, {54, "18-3"}};
  for (auto [n, text] : cases) EXPECT_EQ(ChannelText(n), text) << n;
  const auto& l60 = PlainChannelList(M::M7460);
  const auto& l72 = PlainChannelList(M::M7472);
  ASSERT_EQ(l60.size(), 55u);
  ASSERT_EQ(l72.size(), 13u);
  EXPECT_EQ(l60.front(), "None");
  EXPECT_EQ(l60.back(), "18-3");
  EXPECT_EQ(l72.back(), "04-3");
  for (size_t n = 0; n < l60.size(); ++n) EXPECT_EQ(l60[n], ChannelText(int(n)));
}

TEST(FeederChannels, ChoiceTestScansAll54RecordsOnBothModels) {
  auto im = NewImage();
  SetChannel(*im, 3, 1, 14);     // feeder 3's #2 holds "05-2"
  SetChannel(*im, 20, 2, 11);    // a record the 7472 page does not show holds "04-2"
  SetChannel(*im, 53, 0, 54);
  EXPECT_EQ(FindChannelUse(*im, 14), -1);
  EXPECT_EQ(FindChannelUse(*im, 54), -1);
  EXPECT_EQ(FindChannelUse(*im, 15), 1);
  const struct {
    M model;
    const char* text;
    int channel;
  } cases[] = {
      {M::M7460, "05-3", 15},          // free
      {M::M7460, "05-2", 0},           // held by feeder 3
      {M::M7460, "05-3(used)", 0},     // a marked entry is not in the plain list
      {M::M7460, "None", 0},
      {M::M7460, "5-3", 0},            // not an entry
      {M::M7460, " 05-3", 0},
      {M::M7460, "18-3", 0},           // held by feeder 53
      {M::M7472, "04-3", 12},
      {M::M7472, "04-2", 0},           // held only by record 20, still refused
      {M::M7472, "05-1", 0},           // beyond the 7472's channels
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckChannelChoice(*im, c.model, c.text), c.channel) << c.text;
}

TEST(FeederChannels, MarkedListsShowOtherUsersOnly) {
  auto im = NewImage();
  SetChannel(*im, 0, 0, 1);
  SetChannel(*im, 0, 2, 3);
  SetChannel(*im, 11, 1, 12);
  SetChannel(*im, 20, 0, 5);     // not shown on the 7472
  SetChannel(*im, 5, 1, 60);     // beyond every table: skipped
  SetChannel(*im, 6, 1, 0xFFFF);
  SetChannel(*im, 1, 1, 13);     // beyond the 7472's channels

  const ChannelUse u60 = UsedChannels(*im, M::M7460);
  EXPECT_EQ(u60.count(), 5u);   // 1, 3, 5, 12, 13
  // The cell that holds channel 1 sees it plain, every other cell "(used)".
  const std::vector<std::string> own = MarkedChannelList(u60, M::M7460, 1);
  ASSERT_EQ(own.size(), 55u);
  EXPECT_EQ(own[0], "None");
  EXPECT_EQ(own[1], "01-1");
  EXPECT_EQ(own[2], "01-2");
  EXPECT_EQ(own[3], "01-3(used)");
  EXPECT_EQ(own[5], "02-2(used)");
  EXPECT_EQ(own[54], "18-3");
  EXPECT_EQ(MarkedChannelList(u60, M::M7460, 3)[1], "01-1(used)");
  EXPECT_EQ(MarkedChannelList(u60, M::M7460, 0)[0], "None");
  // A current word beyond the list marks every user.
  EXPECT_EQ(MarkedChannelList(u60, M::M7460, 60)[1], "01-1(used)");

  const ChannelUse u72 = UsedChannels(*im, M::M7472);
  EXPECT_FALSE(u72.test(5));     // record 20 does not count for marking
  EXPECT_FALSE(u72.test(13));
  EXPECT_TRUE(u72.test(12));
  const std::vector<std::string> l72 = MarkedChannelList(u72, M::M7472, 0);
  ASSERT_EQ(l72.size(), 13u);
  EXPECT_EQ(l72[5], "02-2");
  EXPECT_EQ(l72[12], "04-3(used)");
}

FeederSettingsRecord Record(std::map<int, uint16_t> words) {
  FeederSettingsRecord r{};
  for (auto [w, v] : words) r[size_t(w)] = v;
  return r;
}

TEST(FeederRow, CtCellsFollowTheWiringCode) {
  using L = CellLock;
  const struct {
    int feeder;
    uint16_t wiring;
    uint16_t voltageType;
    L ct[3];
  } cases[] = {
      {2, 0, 0, {L::Lock, L::Lock, L::Lock}},     {2, 1, 0, {L::Unlock, L::Lock, L::Lock}},
      {2, 3, 0, {L::Unlock, L::Lock, L::Lock}},   {2, 4, 0, {L::Unlock, L::Lock, L::Unlock}},
      {2, 5, 0, {L::Unlock, L::Unlock, L::Unlock}}, {2, 6, 0, {L::Unlock, L::Lock, L::Lock}},
      {2, 7, 0, {L::Unlock, L::Unlock, L::Unlock}}, {2, 8, 0, {L::Unlock, L::Lock, L::Unlock}},
      {2, 11, 0, {L::Unlock, L::Lock, L::Lock}},  {2, 12, 0, {L::Lock, L::Lock, L::Lock}},
      {2, 0xFFFF, 0, {L::Lock, L::Lock, L::Lock}},
      // Feeder 0 on a "3P3w" meter with "3P3w(2CT)": all three idle.
      {0, 4, 1, {L::Lock, L::Lock, L::Lock}},     {1, 4, 1, {L::Unlock, L::Lock, L::Unlock}},
      {0, 4, 0, {L::Unlock, L::Lock, L::Unlock}}, {0, 5, 1, {L::Unlock, L::Unlock, L::Unlock}},
  };
  for (const auto& c : cases) {
    const FeederRowView v = ViewFeederRow(M::M7460, c.feeder, Record({{0, c.wiring}}), c.voltageType);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(v.lock[size_t(kColCt1 + i)], c.ct[i]) << "feeder " << c.feeder << " wiring " << c.wiring << " #" << i + 1;
    EXPECT_EQ(v.code[kColWire], c.wiring < 12 ? c.wiring : 0);
  }
}

TEST(FeederRow, TextsCodesAndDependentCells) {
  FeederSettingsRecord host = Record({{1, 150}, {2, 3}, {3, 7}, {4, 4}, {5, 0}, {6, 54},
                                      {7, 123}, {12, 2}, {13, 9}, {14, 65535}, {15, 1}, {16, 2}});
  SetHostU32(host, kWordOcLevel, 8000);
  SetHostU32(host, kWordTargetDemand, 0xFFFFFFFFu);
  FeederRowView v = ViewFeederRow(M::M7460, 4, host, 0);
  EXPECT_EQ(v.text[kColFirst], "150");
  EXPECT_EQ(v.lock[kColFirst], CellLock::Unlock);
  EXPECT_EQ(v.text[kColStartingA], "1.23");
  EXPECT_EQ(v.text[kColOcLevel], "80.00");
  EXPECT_EQ(v.text[kColTargetDemand], "-1");
  EXPECT_EQ(v.text[kColDoId], "9");
  EXPECT_EQ(v.text[kColDoPoint], "65535");
  EXPECT_EQ(v.code[kColType], 1);
  EXPECT_EQ(v.code[kColSecond], 3);
  EXPECT_EQ(v.code[kColTurn], 6);          // "7"
  EXPECT_EQ(v.code[kColWireLength], 2);
  EXPECT_EQ(v.code[kColDemandAlarm], 2);
  EXPECT_EQ(v.code[kColCt1], 4);
  EXPECT_EQ(v.code[kColCt3], 54);
  EXPECT_EQ(v.lock[kColDoId], CellLock::Unlock);
  EXPECT_EQ(v.lock[kColDoPoint], CellLock::Unlock);

  // Codes past their lists show the first entry; turns not in the list "1".
  host[kWordTurns] = 11, host[kWordSecondary] = 4, host[kWordCtType] = 9, host[kWordWireLength] = 3;
  host[kWordDemandAlarm] = 3;
  v = ViewFeederRow(M::M7460, 4, host, 0);
  EXPECT_EQ(v.code[kColTurn], 0);
  EXPECT_EQ(v.code[kColSecond], 0);
  EXPECT_EQ(v.code[kColType], 0);
  EXPECT_EQ(v.code[kColWireLength], 0);
  EXPECT_EQ(v.code[kColDemandAlarm], 0);
  EXPECT_EQ(v.lock[kColDoId], CellLock::Keep);   // alarm 3 leaves them as they are
  for (uint16_t alarm : {0, 1}) {
    host[kWordDemandAlarm] = alarm;
    EXPECT_EQ(ViewFeederRow(M::M7460, 4, host, 0).lock[kColDoPoint], CellLock::Lock) << alarm;
  }

  // Rogowski coil: the 7460 hides and locks "1st"; the 7472 shows it as any other.
  host[kWordCtType] = kCtTypeRogowski;
  v = ViewFeederRow(M::M7460, 4, host, 0);
  EXPECT_EQ(v.text[kColFirst], " ------ ");
  EXPECT_EQ(v.lock[kColFirst], CellLock::Lock);
  v = ViewFeederRow(M::M7472, 4, host, 0);
  EXPECT_EQ(v.text[kColFirst], "150");
  EXPECT_EQ(v.lock[kColFirst], CellLock::Keep);
}

// The record every entry starts from: distinct values in every word, the
// reserved words w17 to w19 included.
FeederSettingsRecord StartRecord() {
  FeederSettingsRecord r{};
  for (int w = 0; w < kFeederSettingsWords; ++w) r[size_t(w)] = uint16_t(1000 + w);
  r[kWordWiring] = 5;
  r[kWordCt1] = 7, r[kWordCt2] = 8, r[kWordCt3] = 9;
  r[kWordCtType] = 0;
  return r;
}

TEST(FeederEntry, EachColumnStoresItsWordsOrRefuses) {
  auto im = NewImage();
  SetChannel(*im, 3, 1, 14);   // "05-2" taken
  const std::optional<std::string> none;
  const struct {
    M model;
    int feeder;
    int col;
    const char* text;
    bool accepted;
    std::map<int, uint16_t> words;   // host-form words that change
    std::optional<std::string> cellText;
  } cases[] = {
      // Starting A: hundredths, at least 0.05; 16 bits.
      {M::M7460, 2, kColStartingA, "0.01", true, {{7, 5}}, "0.05"},
      {M::M7460, 2, kColStartingA, "1.239", false, {}, none},     // finer than hundredths
      {M::M7460, 2, kColStartingA, "1.230", true, {{7, 123}}, none},
      {M::M7460, 2, kColStartingA, "0.29", true, {{7, 29}}, none},
      {M::M7460, 2, kColStartingA, "abc", false, {}, none},
      {M::M7460, 2, kColStartingA, "655.35", true, {{7, 65535}}, none},
      {M::M7460, 2, kColStartingA, "700", false, {}, none},
      {M::M7460, 2, kColStartingA, "-1", false, {}, none},
      // OC Level: 32-bit hundredths, at least 1.00, else 80.00.
      {M::M7460, 2, kColOcLevel, "0.5", true, {{8, 8000}, {9, 0}}, "80.00"},
      {M::M7460, 2, kColOcLevel, "letters", false, {}, none},
      {M::M7460, 2, kColOcLevel, "12-5", false, {}, none},
      {M::M7460, 2, kColOcLevel, "1", true, {{8, 100}, {9, 0}}, none},
      {M::M7460, 2, kColOcLevel, "700.01", true, {{8, 70001 & 0xFFFF}, {9, 1}}, none},
      {M::M7460, 2, kColOcLevel, "42949672.95", true, {{8, 0xFFFF}, {9, 0xFFFF}}, none},
      {M::M7460, 2, kColOcLevel, "42949672.96", false, {}, none},
      {M::M7460, 2, kColOcLevel, "-3", false, {}, none},
      // Target demand: signed 32 bits.
      {M::M7460, 2, kColTargetDemand, "-5", true, {{10, 65531}, {11, 65535}}, none},
      {M::M7460, 2, kColTargetDemand, "2147483647", true, {{10, 0xFFFF}, {11, 0x7FFF}}, none},
      {M::M7460, 2, kColTargetDemand, "3000000000", false, {}, none},
      // Plain 16-bit numbers.
      {M::M7460, 2, kColFirst, "100", true, {{1, 100}}, none},
      {M::M7460, 2, kColFirst, "70000", false, {}, none},
      {M::M7460, 2, kColFirst, "-1", false, {}, none},
      {M::M7460, 2, kColTurn, "10", true, {{3, 10}}, none},
      {M::M7460, 2, kColDoId, "65535", true, {{13, 65535}}, none},
      {M::M7460, 2, kColDoPoint, "65536", false, {}, none},
      // Lists: a text not in the list is refused.
      {M::M7460, 2, kColSecond, "10mA", true, {{2, 2}}, none},
      {M::M7460, 2, kColSecond, "20mA", false, {}, none},
      {M::M7460, 2, kColWireLength, "100m", true, {{16, 2}}, none},
      {M::M7460, 2, kColDemandAlarm, "3", false, {}, none},
      {M::M7460, 2, kColWire, "3P4W", false, {}, none},
      {M::M7460, 2, kColType, "Rogowski", false, {}, none},
      // Wiring: idle CT positions lose their channels.
      {M::M7460, 2, kColWire, "not used", true, {{0, 0}, {4, 0}, {5, 0}, {6, 0}}, none},
      {M::M7460, 2, kColWire, "ZCT", true, {{0, 6}, {5, 0}, {6, 0}}, none},
      {M::M7460, 2, kColWire, "3P3w(2CT)", true, {{0, 4}, {5, 0}}, none},
      {M::M7460, 2, kColWire, "3P3w(3CT)", true, {{0, 7}}, none},
      // CT type: Rogowski on the 7460 only.
      {M::M7460, 2, kColType, "Rogowski Coil", true, {{15, 2}, {1, 3000}}, none},
      {M::M7472, 2, kColType, "Rogowski Coil", true, {{15, 2}}, none},
      {M::M7460, 2, kColType, "Clamp CT(mV)", true, {{15, 3}}, none},
      // Channels: a free one is kept, a taken one or any other text is 0.
      {M::M7460, 2, kColCt2, "05-3", true, {{5, 15}}, none},
      {M::M7460, 2, kColCt2, "05-2", true, {{5, 0}}, none},
      {M::M7460, 2, kColCt3, "05-2(used)", true, {{6, 0}}, none},
      {M::M7460, 2, kColCt1, "None", true, {{4, 0}}, none},
      {M::M7472, 2, kColCt1, "05-3", true, {{4, 0}}, none},
      // Cells without a field write the record back unchanged.
      {M::M7460, 2, kColNumber, "x", true, {}, none},
      {M::M7460, 2, 16, "x", true, {}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "col " << c.col << " \"" << c.text << "\"");
    FeederSettingsRecord host = StartRecord();
    FeederSettingsRecord want = host;
    for (auto [w, v] : c.words) want[size_t(w)] = v;
    const FeederEditOutcome out = StoreFeederEntry(c.model, c.feeder, c.col, c.text, host, *im, 0);
    EXPECT_EQ(out.accepted, c.accepted);
    EXPECT_EQ(host, want);
    EXPECT_EQ(out.cellText, c.cellText);
  }
}

TEST(FeederEntry, GridEffectsOfWiringTypeAlarmAndChannels) {
  using C = FeederCellChange;
  using L = CellLock;
  auto im = NewImage();
  SetChannel(*im, 3, 1, 14);
  auto edit = [&](M model, int feeder, int col, const char* text, uint16_t voltageType = 0) {
    FeederSettingsRecord host = StartRecord();
    return StoreFeederEntry(model, feeder, col, text, host, *im, voltageType);
  };

  FeederEditOutcome out = edit(M::M7460, 2, kColWire, "not used");
  EXPECT_EQ(out.cells, (std::vector<C>{{7, L::Lock, 0}, {8, L::Lock, 0}, {9, L::Lock, 0}}));
  EXPECT_TRUE(out.refreshChannels);
  out = edit(M::M7460, 2, kColWire, "1P3w(2CT)");
  EXPECT_EQ(out.cells, (std::vector<C>{{7, L::Unlock}, {8, L::Lock, 0}, {9, L::Unlock}}));
  out = edit(M::M7472, 2, kColWire, "3P4w");
  EXPECT_EQ(out.cells, (std::vector<C>{{7, L::Unlock}, {8, L::Unlock}, {9, L::Unlock}}));
  EXPECT_TRUE(out.refreshChannels);

  // Feeder 0 of a "3P3w" meter: channels 1, 2, 3 without the channel test.
  SetChannel(*im, 9, 0, 2);   // channel 2 already has a user; it gets a second
  for (M model : {M::M7460, M::M7472}) {
    FeederSettingsRecord host = StartRecord();
    out = StoreFeederEntry(model, 0, kColWire, "3P3w(2CT)", host, *im, 1);
    EXPECT_EQ(host[kWordWiring], 4);
    EXPECT_EQ(host[kWordCt1], 1);
    EXPECT_EQ(host[kWordCt2], 2);
    EXPECT_EQ(host[kWordCt3], 3);
    EXPECT_EQ(out.cells, (std::vector<C>{{7, L::Lock, 1, std::nullopt, true},
                                         {8, L::Lock, 2, std::nullopt, true},
                                         {9, L::Lock, 3, std::nullopt, true}}));
  }
  // Any other feeder, or another voltage type: the ordinary rule.
  out = edit(M::M7460, 1, kColWire, "3P3w(2CT)", 1);
  EXPECT_EQ(out.cells, (std::vector<C>{{7, L::Unlock}, {8, L::Lock, 0}, {9, L::Unlock}}));

  out = edit(M::M7460, 2, kColType, "Rogowski Coil");
  EXPECT_EQ(out.cells, (std::vector<C>{{3, L::Lock, std::nullopt, " ------ "}}));
  out = edit(M::M7460, 2, kColType, "Ring CT");
  EXPECT_EQ(out.cells, (std::vector<C>{{3, L::Unlock, std::nullopt, "1001"}}));
  EXPECT_TRUE(edit(M::M7472, 2, kColType, "Rogowski Coil").cells.empty());

  out = edit(M::M7460, 2, kColDemandAlarm, "2:External DO use");
  EXPECT_EQ(out.cells, (std::vector<C>{{14, L::Unlock}, {15, L::Unlock}}));
  out = edit(M::M7460, 2, kColDemandAlarm, "1:Internal DO use");
  EXPECT_EQ(out.cells, (std::vector<C>{{14, L::Lock}, {15, L::Lock}}));

  out = edit(M::M7460, 2, kColCt1, "05-2(used)");
  EXPECT_EQ(out.cellChannel, 0);
  EXPECT_TRUE(out.refreshChannels);
  out = edit(M::M7460, 2, kColCt1, "06-1");
  EXPECT_FALSE(out.cellChannel);
  EXPECT_TRUE(out.refreshChannels);
  EXPECT_FALSE(edit(M::M7460, 2, kColStartingA, "1").refreshChannels);
}

TEST(FeederRecordStore, WritesOnlyTheRegistersAnEditChanged) {
  auto im = NewImage();
  const int base = FeederSettingsRegister(5);
  for (int w = 0; w < kFeederSettingsWords; ++w) im->Set(base + w, uint16_t(0x100 + w));
  im->Set(base + 8, 0), im->Set(base + 9, 8000);   // OC Level 80.00, high word first
  const FeederSettingsRecord before = ReadFeederRecord(*im, 5);
  EXPECT_EQ(HostU32(before, kWordOcLevel), 8000u);

  FeederSettingsRecord edited = before;
  SetHostU32(edited, kWordOcLevel, 0x00012345);
  edited[kWordDoId] = 77;
  im->Set(base + 17, 0xBEEF);   // the worker stores a reply meanwhile
  StoreFeederRecord(*im, 5, before, edited);
  EXPECT_EQ(im->Get(base + 8), 0x0001);
  EXPECT_EQ(im->Get(base + 9), 0x2345);
  EXPECT_EQ(im->Get(base + 13), 77);
  EXPECT_EQ(im->Get(base + 17), 0xBEEF);
  EXPECT_EQ(im->Get(base + 0), 0x100);
  EXPECT_EQ(im->Get(base + 19), 0x113);
  EXPECT_EQ(im->Get(base + 20), 0);   // the next feeder is not touched

  // Feeders outside 0..53 read as zero and store nothing.
  EXPECT_EQ(ReadFeederRecord(*im, 54), FeederSettingsRecord{});
  StoreFeederRecord(*im, 54, FeederSettingsRecord{}, edited);
  StoreFeederRecord(*im, -1, FeederSettingsRecord{}, edited);
  EXPECT_EQ(im->Get(FeederSettingsRegister(54) + kWordDoId), 0);
}

}  // namespace
