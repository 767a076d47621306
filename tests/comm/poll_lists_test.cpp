#include "comm/poll_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/register_image.h"

namespace {

// "address x count" (plus "/kind" when the kind is not FC4 for meters or FC3
// for relays) in the order the worker sends them: always the last entry first.
std::vector<std::string> SendingOrder(PollList working, int plainKind) {
  std::vector<std::string> out;
  while (working.count > 0) {
    int i = --working.count;
    std::string s = std::to_string(working.address[i]) + " x " + std::to_string(working.regCount[i]);
    if (working.kind[i] != plainKind) s += "/" + std::to_string(working.kind[i]);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> Rebuilt(int device, int type, int viewMode, int feeders) {
  m_ORVA_Memory[device].Clear();
  m_ORVA_Memory[device].Set(type == 3 ? 10001 : 20122, static_cast<uint16_t>(feeders));
  PollList working;
  RebuildWorkingList(device, type, viewMode, working);
  return SendingOrder(working, 114);
}

class PollListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPollLists();
    FillAllPollTables();
  }
  void TearDown() override {
    for (int d = 0; d < 3; ++d) m_ORVA_Memory[d].Clear();
  }
};

using Strings = std::vector<std::string>;

TEST_F(PollListsTest, RelayListsGoOutInTheirTableOrder) {
  const Strings initial = {"142 x 10",  "140 x 1",   "0 x 68",   "69 x 45",
                           "114 x 18",  "160 x 104", "264 x 126", "390 x 28",
                           "460 x 98",  "558 x 122", "1500 x 48", "1700 x 12"};
  for (int type : {0, 1}) {
    for (bool csv : {false, true}) {
      PollList working;
      LoadStartWorkingList(type, csv, working);
      EXPECT_EQ(SendingOrder(working, 100), initial) << "type " << type;
    }
  }
  PollList working;
  RebuildWorkingList(0, 0, 0, working);
  // The 8600 reads 0 x 68 twice in each scan.
  EXPECT_EQ(SendingOrder(working, 100),
            (Strings{"142 x 10", "140 x 1", "0 x 68", "160 x 104", "0 x 68", "460 x 98",
                     "558 x 122", "1700 x 12"}));
  RebuildWorkingList(0, 1, 0, working);
  EXPECT_EQ(SendingOrder(working, 100),
            (Strings{"390 x 28", "142 x 10", "140 x 1", "0 x 68", "160 x 104", "264 x 126",
                     "460 x 98", "558 x 122", "1700 x 12"}));
}

TEST_F(PollListsTest, MeterInitialListsWhenSettingsCameFromCsv) {
  struct Case {
    int type;
    Strings order;
  };
  const Case cases[] = {
      {2, {"20120 x 120/115", "5920 x 80", "0 x 64", "2300 x 120"}},
      {3, {"0 x 120", "120 x 110", "8000 x 22"}},
      // Only the 7472's initial list reads 5920 with FC3.
      {4, {"20120 x 120/115", "5920 x 80/115", "0 x 64", "2300 x 120"}},
  };
  for (const Case& c : cases) {
    PollList working;
    LoadStartWorkingList(c.type, true, working);
    EXPECT_EQ(SendingOrder(working, 114), c.order) << "type " << c.type;
  }
}

TEST_F(PollListsTest, MeterStartListsReadTheSettingsFirst) {
  Strings t2 = {"20120 x 25/115", "20145 x 2/115", "20147 x 33/115", "20180 x 60/115"};
  for (int a = 20240; a <= 21200; a += 120) t2.push_back(std::to_string(a) + " x 120/115");
  t2.insert(t2.end(), {"5920 x 80", "2300 x 120", "0 x 64"});
  // The 7472 reads the same settings area as the 7460: its Write sends all of it.
  Strings t4 = t2;
  Strings t3 = {"10000 x 19", "10019 x 2", "10021 x 69", "10090 x 30"};
  for (int a = 10120; a <= 13960; a += 120) t3.push_back(std::to_string(a) + " x 120");
  t3.insert(t3.end(), {"0 x 120", "120 x 110", "8000 x 22"});
  ASSERT_EQ(t2.size(), 16u);
  ASSERT_EQ(t3.size(), 40u);

  const std::pair<int, Strings*> cases[] = {{2, &t2}, {3, &t3}, {4, &t4}};
  for (auto [type, expected] : cases) {
    PollList working;
    LoadStartWorkingList(type, false, working);
    EXPECT_EQ(SendingOrder(working, 114), *expected) << "type " << type;
  }
}

TEST_F(PollListsTest, Meter7240SimpleViewWithFiveFeeders) {
  EXPECT_EQ(Rebuilt(0, 3, 1, 5),
            (Strings{"0 x 120", "120 x 110", "15000 x 117", "15117 x 98", "8000 x 22",
                     "8022 x 90", "230 x 120", "350 x 120", "470 x 60", "15215 x 88",
                     "15303 x 88", "15391 x 44", "8000 x 90"}));
  EXPECT_EQ(Rebuilt(0, 3, 0, 1),
            (Strings{"0 x 120", "120 x 110", "8000 x 22", "8022 x 18", "230 x 60", "8000 x 18"}));
}

TEST_F(PollListsTest, Meter7460WithOneFeeder) {
  EXPECT_EQ(Rebuilt(1, 2, 0, 1), (Strings{"0 x 64", "2300 x 120", "5920 x 80", "6000 x 34",
                                          "8000 x 18", "2420 x 64", "9000 x 120"}));
}

TEST_F(PollListsTest, Meter7460With54Feeders) {
  Strings expected = {"0 x 64", "2300 x 120", "5920 x 80"};
  for (int k = 0; k < 18; ++k) expected.push_back(std::to_string(6000 + 102 * k) + " x 102");
  for (int k = 0; k < 9; ++k) expected.push_back(std::to_string(8000 + 108 * k) + " x 108");
  for (int i = 0; i < 54; ++i) expected.push_back(std::to_string(2420 + 64 * i) + " x 64");
  expected.insert(expected.end(), {"9000 x 120", "9120 x 106"});
  ASSERT_EQ(expected.size(), 86u);
  EXPECT_EQ(Rebuilt(0, 2, 0, 54), expected);
}

TEST_F(PollListsTest, Meter7472With12Feeders) {
  Strings expected = {"0 x 64", "2300 x 120", "5920 x 80", "6000 x 102", "6102 x 102",
                      "6204 x 102", "6306 x 102", "8000 x 108", "8108 x 108"};
  for (int i = 0; i < 12; ++i) expected.push_back(std::to_string(2420 + 64 * i) + " x 64");
  expected.insert(expected.end(), {"9000 x 120", "9120 x 106"});
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(Rebuilt(2, 4, 0, 12), expected);
}

TEST_F(PollListsTest, BlockCountsFollowTheFeederCount) {
  struct Case {
    int type, viewMode, feeders;
    size_t blocks;
    const char* why;
  };
  const Case cases[] = {
      {2, 0, 0, 86, "7460 reporting 0 is scanned as 54 feeders"},
      {2, 0, 60, 86, "7460 reporting 60 is scanned as 54 feeders"},
      {2, 0, 65535, 86, "7460 reporting garbage"},
      {4, 0, 7, 17, "7472 with 7 feeders"},
      {4, 0, 6, 13, "7472 with 6 feeders"},
      {4, 0, 13, 23, "7472 reporting 13 is scanned as 12"},
      {3, 0, 0, 87, "7240 reporting 0 is scanned as 99"},
      {3, 0, 100, 87, "7240 reporting 100 is scanned as 99"},
      {3, 1, 99, 139, "7240 simple view with 99 feeders"},
      {3, 2, 99, 87, "an unknown view mode is the full view"},
  };
  for (const Case& c : cases) {
    Strings order = Rebuilt(0, c.type, c.viewMode, c.feeders);
    EXPECT_EQ(order.size(), c.blocks) << c.why;
  }
  // 9120 x 106 only from 7 feeders on.
  EXPECT_EQ(Rebuilt(0, 4, 0, 7).back(), "9120 x 106");
  EXPECT_EQ(Rebuilt(0, 4, 0, 6).back(), "9000 x 120");
}

TEST_F(PollListsTest, PerDeviceListsAreSeparateAndFollowTheImage) {
  m_ORVA_Memory[0].Set(20122, 3);
  m_ORVA_Memory[1].Set(20122, 54);
  BuildPollListType2(0);
  BuildPollListType2(1);
  EXPECT_EQ(DevicePollList(0).count, 9);  // 3 + 1 + 1 + 3 + 1
  EXPECT_EQ(DevicePollList(1).count, 86);
  // The count is read anew at each build.
  m_ORVA_Memory[0].Set(20122, 54);
  BuildPollListType2(0);
  EXPECT_EQ(DevicePollList(0).count, 86);
}

TEST_F(PollListsTest, OutOfRangeArgumentsGiveEmptyLists) {
  PollList working;
  working.Add(1, 1, 100);
  RebuildWorkingList(100, 2, 0, working);
  EXPECT_EQ(working.count, 0);
  RebuildWorkingList(0, 5, 0, working);
  EXPECT_EQ(working.count, 0);
  RebuildWorkingList(-1, 0, 0, working);
  EXPECT_EQ(working.count, 0);
  LoadStartWorkingList(7, false, working);
  EXPECT_EQ(working.count, 0);
  EXPECT_EQ(DevicePollList(100).count, 0);
  EXPECT_EQ(InitialPollList(-1).count, 0);
  BuildPollListType3(-1, 0);  // no effect, no crash
  BuildPollListType2(100);
}

TEST(PollList, AddStopsAtCapacity) {
  PollList l;
  for (int i = 0; i < kPollListCapacity + 5; ++i) l.Add(static_cast<uint16_t>(i), 1, 100);
  EXPECT_EQ(l.count, kPollListCapacity);
  EXPECT_EQ(l.address[kPollListCapacity - 1], kPollListCapacity - 1);
}

}  // namespace
