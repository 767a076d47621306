#include "comm/frame_state.h"

#include <gtest/gtest.h>

TEST(FrameState, ReplyFlagsOnlyInsideTheTable) {
  Frame().Reset();
  SetReplyFlag(3, 32, 3);
  EXPECT_EQ(GetReplyFlag(3, 32), 3);
  // Out-of-range devices and tags are dropped, never written past the table.
  for (auto [d, t] : {std::pair{-1, 0}, {100, 0}, {0, -1}, {0, 70}, {99, 70}}) {
    SetReplyFlag(d, t, 3);
    EXPECT_EQ(GetReplyFlag(d, t), 0);
  }
  EXPECT_EQ(Frame().ReplyFlags[99][69], 0);
  EXPECT_EQ(Frame().FeederCount[42], 54);
}
