// How requests pushed together are marked as one sequence, and what the
// outcome of each piece posts: a sequence reports once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/request_queue.h"
#include "comm/request_sequence.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

using O = PieceOutcome;

struct Piece {
  uint16_t code;
  PieceOutcome outcome;
};

// The codes posted for one sequence of pieces (ids from 1), as the worker
// would post them in order.
std::vector<int> Posts(SequenceReporter& reporter, uint16_t id, const std::vector<Piece>& pieces,
                       bool repeat = false, uint32_t signature = 7) {
  std::vector<int> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SequenceMark mark{id, i + 1 == pieces.size(), repeat, signature};
    if (const uint16_t code = reporter.Report(mark, pieces[i].code, pieces[i].outcome)) out.push_back(code);
  }
  return out;
}

TEST(SequenceReporter, ARequestOfItsOwnReportsAsItsCodeSays) {
  struct Case {
    uint16_t code;
    PieceOutcome outcome;
    int posted;
  } cases[] = {
      {2, O::Answered, 2},  {2, O::Refused, 12},  {2, O::NoReply, 12},  {2, O::LinkLost, 12},
      {4, O::Answered, 4},  {4, O::Refused, 14},  {4, O::NoReply, 14},  {4, O::LinkLost, 12},
      {12, O::Answered, 0}, {12, O::Refused, 22}, {12, O::NoReply, 0},  {12, O::LinkLost, 12},
      {0, O::Answered, 0},  {0, O::Refused, 0},   {0, O::NoReply, 0},   {0, O::LinkLost, 0},
      {20, O::Answered, 20}, {6, O::Refused, 16},
  };
  SequenceReporter reporter;
  for (const Case& c : cases)
    EXPECT_EQ(reporter.Report(SequenceMark{}, c.code, c.outcome), c.posted)
        << c.code << " " << int(c.outcome);
}

TEST(SequenceReporter, ASequenceReportsOnce) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<int> posted;
  } cases[] = {
      {"a write answered in full", {{4, O::Answered}, {4, O::Answered}, {11, O::Answered}, {2, O::Answered}}, {4, 4, 2}},
      {"a silent piece refused", {{4, O::Answered}, {4, O::Refused}, {11, O::Answered}, {2, O::Answered}}, {4, kResultControlFail}},
      {"every piece refused", {{4, O::Refused}, {11, O::Refused}, {2, O::Refused}}, {kResultControlFail}},
      {"the last piece refused", {{11, O::Answered}, {2, O::Refused}}, {kResultControlFail}},
      {"the last piece unanswered", {{11, O::Answered}, {20, O::NoReply}}, {kResultControlFail}},
      {"the link lost under a piece", {{11, O::LinkLost}, {11, O::Answered}, {2, O::Answered}}, {kResultControlFail}},
      {"a piece without a code refused", {{0, O::Refused}, {2, O::Answered}}, {kResultControlFail}},
      {"a read ending in code 20", {{11, O::Answered}, {11, O::Answered}, {20, O::Answered}}, {20}},
      {"only the last piece's message", {{2, O::Answered}, {2, O::Answered}}, {2}},
      {"nine refused blocks and the coil", {{4, O::Refused}, {4, O::Refused}, {4, O::Refused}, {4, O::Refused},
                                            {4, O::Refused}, {4, O::Refused}, {4, O::Refused}, {4, O::Refused},
                                            {4, O::Refused}, {12, O::Answered}}, {kResultControlFail}},
      {"a code-12 piece left unanswered is no failure", {{4, O::Answered}, {12, O::NoReply}}, {4}},
      {"flags still rise after a failure", {{4, O::Refused}, {4, O::Answered}, {2, O::Answered}}, {kResultControlFail, 4}},
  };
  uint16_t id = 1;
  for (const auto& c : cases) {
    SequenceReporter reporter;
    EXPECT_EQ(Posts(reporter, id, c.pieces), c.posted) << c.name;
    // The next sequence reports on its own again.
    EXPECT_EQ(Posts(reporter, uint16_t(id + 1), {{11, O::Answered}, {2, O::Answered}}), std::vector<int>{2}) << c.name;
    id = uint16_t(id + 2);
  }
}

TEST(SequenceReporter, ARepeatedSequenceThatKeepsFailingReportsOnceUntilItSucceeds) {
  SequenceReporter reporter;
  const std::vector<Piece> refused = {{4, O::Refused}, {12, O::Answered}};
  const std::vector<Piece> answered = {{4, O::Answered}, {12, O::Answered}};
  uint16_t id = 1;
  std::vector<int> shown;
  auto run = [&](const std::vector<Piece>& p, bool repeat, uint32_t signature = 7) {
    for (int code : Posts(reporter, id++, p, repeat, signature))
      if (code != 4) shown.push_back(code);
  };
  run(refused, false);                       // at once: shown
  for (int i = 0; i < 9; ++i) run(refused, true);
  EXPECT_EQ(shown, std::vector<int>{kResultControlFail});
  run(refused, false);                       // pressed by the operator: shown
  EXPECT_EQ(shown, (std::vector<int>{kResultControlFail, kResultControlFail}));
  run(refused, true, 8);                     // another repeated sequence: shown
  EXPECT_EQ(shown.size(), 3u);
  run(refused, true);                        // the first one again, after another failed: shown
  EXPECT_EQ(shown.size(), 4u);
  run(answered, true);                       // succeeds
  run(refused, true);                        // fails again: shown
  EXPECT_EQ(shown.size(), 5u);
}

DeviceRequest Request(uint16_t address, uint16_t code) {
  DeviceRequest r;
  r.RequestKind = kReqReadHolding;
  r.address = address;
  r.count = 1;
  r.ReplyMessageCode = code;
  return r;
}

TEST(SequenceMarks, PushedTogetherIsOneSequenceAndAloneIsNone) {
  kdw::test::QueueTakesAnyTime anyTime{true};   // a queue read back, no worker
  auto queue = std::make_unique<CMemobjControlNew>();
  InitDeviceRequestQueue(*queue);
  const DeviceRequest a[] = {Request(1, 11), Request(2, 11), Request(3, 2)};
  const DeviceRequest b[] = {Request(1, 11), Request(2, 11), Request(3, 2)};
  const DeviceRequest one[] = {Request(9, 2)};
  ASSERT_TRUE(PushDeviceRequests(*queue, a));
  ASSERT_EQ(PushDeviceRequest(*queue, Request(8, 2)), 0);
  ASSERT_TRUE(PushDeviceRequests(*queue, one));
  ASSERT_TRUE(PushDeviceRequests(*queue, b, true));
  std::vector<SequenceMark> marks;
  DeviceRequest r;
  SequenceMark m;
  while (PopDeviceRequest(*queue, r, m) == 1) marks.push_back(m);
  ASSERT_EQ(marks.size(), 8u);
  const uint16_t first = marks[0].id;
  EXPECT_NE(first, 0);
  EXPECT_EQ(marks[1].id, first);
  EXPECT_EQ(marks[2].id, first);
  EXPECT_EQ((std::vector<bool>{marks[0].last, marks[1].last, marks[2].last}),
            (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(marks[0].repeat);
  EXPECT_EQ(marks[3], SequenceMark{});   // pushed alone
  EXPECT_EQ(marks[4], SequenceMark{});   // a sequence of one is a request of its own
  EXPECT_NE(marks[5].id, first);
  EXPECT_TRUE(marks[5].repeat && marks[7].repeat && marks[7].last);
  EXPECT_EQ(marks[5].signature, marks[0].signature);   // the same requests again
  const DeviceRequest other[] = {Request(1, 11), Request(2, 11), Request(4, 2)};
  EXPECT_NE(SequenceSignature(other), marks[0].signature);
}

}  // namespace
