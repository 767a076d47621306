#include "comm/register_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "comm/device_moves.h"

namespace {

// Copies that reach beyond either end of the image: the words outside read
// as 0, the words inside as stored; a write beyond the end is dropped.
TEST(RegisterImageTest, CopiesAcrossTheEndsOfTheImage) {
  auto image = std::make_unique<RegisterImage>();
  const uint16_t in[4] = {1, 2, 3, 4};
  image->CopyIn(-2, in, 4);                  // registers 0, 1 get 3, 4
  image->CopyIn(kRegisterCount - 2, in, 4);  // the last two get 1, 2
  struct Case {
    int first, count;
    std::vector<uint16_t> expected;
  } cases[] = {
      {-2, 5, {0, 0, 3, 4, 0}},
      {kRegisterCount - 2, 4, {1, 2, 0, 0}},
      {-5, 3, {0, 0, 0}},
      {kRegisterCount + 1, 2, {0, 0}},
      {-1, kRegisterCount + 2, {}},  // the whole image and one more at each end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<uint16_t> out(size_t(c.count), 0xEEEE);
    image->CopyOut(c.first, out.data(), c.count);
    if (!c.expected.empty()) {
      EXPECT_EQ(out, c.expected);
    } else {
      EXPECT_EQ(out[0], 0);
      EXPECT_EQ(out[1], 3);
      EXPECT_EQ(out[size_t(kRegisterCount)], 2);
      EXPECT_EQ(out.back(), 0);
    }
  }
  EXPECT_EQ(image->Get32(kRegisterCount - 1), 0x00020000u);
  EXPECT_EQ(image->Get32(-1), 0x00000003u);
}

// A page reading a 32-bit value while the device's worker stores replies
// back to back gets both words of one reply, never a high word of one and a
// low word of the next.
TEST(RegisterImageTest, A32BitValueIsReadFromOneReply) {
  auto image = std::make_unique<RegisterImage>();
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0};
  std::thread worker([&] {
    std::array<uint16_t, 40> reply;
    for (uint16_t k = 0; !stop.load(); ++k) {
      reply.fill(k);
      image->CopyIn(100, reply.data(), int(reply.size()));
      if (k % 2) image->Set32(120, (uint32_t(k) << 16) | k);  // a page's write too
      replies.fetch_add(1);
    }
  });
  while (replies.load() == 0) std::this_thread::yield();
  int mixed = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint32_t v = image->Get32(100 + 2 * (i % 19));
    if ((v >> 16) != (v & 0xFFFF)) ++mixed;
  }
  stop = true;
  worker.join();
  EXPECT_GT(replies.load(), 1);
  EXPECT_EQ(mixed, 0);
}

// Whether anything was stored into a register since the image was cleared,
// so that a Write can tell a register read as 0 from one never read.
// A store marks its registers read (a reply, a file that carries them, an
// edit), filled but not read (values that are no reading of the device), or
// filled and read only where they were; an Unhold and a Clear take both marks.
TEST(RegisterImageTest, AStoreMarksItsRegistersReadFilledOrAsTheyWere) {
  auto image = std::make_unique<RegisterImage>();
  using Mark = RegisterImage::Mark;
  const uint16_t words[4] = {1, 2, 3, 4};
  image->Set(101, 9);   // read before
  const RegisterImage::Store stores[] = {{100, 2, words, Mark::KeepRead}, {102, 2, words + 2, Mark::NotRead},
                                         {200, 1, words, Mark::Read}};
  image->Set(102, 9);   // read before, then overwritten by values that are no reading
  image->CopyIn(stores);
  EXPECT_EQ(image->Get(100), 1);
  EXPECT_EQ(image->Get(103), 4);
  EXPECT_TRUE(image->Filled(100, 4));
  EXPECT_FALSE(image->Held(100, 1));   // was not read, still is not
  EXPECT_TRUE(image->Held(101, 1));    // was read, still is
  EXPECT_FALSE(image->Held(102, 1));   // no longer counts as read
  EXPECT_FALSE(image->Held(103, 1));
  EXPECT_TRUE(image->Held(200, 1));
  EXPECT_FALSE(image->Filled(99, 2));
  image->Set(100, 5);
  EXPECT_TRUE(image->Held(100, 2));
  image->Unhold(100, 2);
  EXPECT_FALSE(image->Filled(100, 1));
  EXPECT_FALSE(image->Filled(101, 1));
  EXPECT_TRUE(image->Filled(102, 2));
  image->Clear();
  EXPECT_FALSE(image->Filled(102, 1));
  EXPECT_FALSE(image->Held(200, 1));
}

// A word is live only while it is what the device sent on its present link:
// a reply makes it live; any other store, a failed or refused Read, the link
// going down (ForgetLive), a Clear and a move to another slot make it not
// live, while the read marks a Write asks for stay as they were (a read word
// stays read after an outage). Refused marks last until the device sends the
// word or the link goes down.
TEST(RegisterImageTest, AWordIsLiveOnlyWhileItIsWhatTheDeviceSentOnItsLink) {
  auto image = std::make_unique<RegisterImage>();
  const uint16_t reply[64] = {7};
  auto sent = [&] {
    image->Clear();
    image->CopyInReply(2400, reply, 64);
  };
  sent();
  EXPECT_TRUE(image->Live(2400, 64));
  EXPECT_TRUE(image->Held(2400, 64));
  EXPECT_FALSE(image->Live(2399, 2));   // one word never sent

  using Mark = RegisterImage::Mark;
  const uint16_t word[1] = {1};
  struct Case {
    const char* what;
    std::function<void()> make;
    bool stillRead;   // the read mark a Write asks for
  } cases[] = {
      {"an edit", [&] { image->Set(2410, 3); }, true},
      {"a 32-bit edit", [&] { image->Set32(2409, 3); }, true},
      {"an echo of a Write", [&] { image->CopyIn(2410, word, 1); }, true},
      {"a settings file", [&] { image->CopyIn(std::array<RegisterImage::Store, 1>{{{2410, 1, word, Mark::Read}}}); }, true},
      {"a default", [&] { image->CopyIn(std::array<RegisterImage::Store, 1>{{{2410, 1, word, Mark::NotRead}}}); }, false},
      {"a failed Read", [&] { image->Unhold(2410, 1); }, false},
      {"a refused poll", [&] { image->NoteRefused(2410, 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent();
    c.make();
    EXPECT_FALSE(image->Live(2400, 64));
    EXPECT_FALSE(image->Live(c.what == std::string("a 32-bit edit") ? 2409 : 2410, 1));
    EXPECT_TRUE(image->Live(2400, 9));
    EXPECT_TRUE(image->Live(2411, 53));
    EXPECT_EQ(image->Held(2410, 1), c.stillRead);
  }

  // A Write the device took: what it holds as sent is live again, a word
  // edited since is not.
  sent();
  image->Set(2410, 5);
  image->Set(2411, 6);
  const uint16_t written[2] = {5, 9};
  image->ConfirmWrite(2410, written, 2);
  EXPECT_TRUE(image->Live(2410, 1));
  EXPECT_FALSE(image->Live(2411, 1));

  // Refusals: a word is refused once the polls asked for it twice in a row
  // and got an exception both times, with no reply of the device between.
  sent();
  image->NoteRefused(2500, 4);
  EXPECT_FALSE(image->Refused(2500));
  EXPECT_EQ(image->FirstRefused(2400, 200), -1);
  image->NoteRefused(2500, 4);
  EXPECT_TRUE(image->Refused(2500) && image->Refused(2503) && !image->Refused(2504));
  EXPECT_EQ(image->FirstRefused(2400, 200), 2500);
  EXPECT_EQ(image->FirstRefused(2502, 40), 2502);
  EXPECT_EQ(image->FirstRefused(2504, 40), -1);
  EXPECT_EQ(image->FirstRefused(2400, 100), -1);
  image->NoteRefused(2500, 4);   // a third time: still refused
  EXPECT_TRUE(image->Refused(2503));
  // The link goes down: nothing is live or refused, what was read stays
  // read, and the refusals count again from none.
  image->ForgetLive();
  EXPECT_FALSE(image->Live(2400, 1));
  EXPECT_TRUE(image->Held(2400, 64));
  EXPECT_FALSE(image->Refused(2500));
  image->NoteRefused(2500, 4);
  EXPECT_FALSE(image->Refused(2500));
  // A reply between two refusals: the count starts again.
  image->CopyInReply(2502, reply, 1);
  image->NoteRefused(2500, 4);
  EXPECT_TRUE(image->Refused(2501));
  EXPECT_FALSE(image->Refused(2502));
  image->CopyInReply(2502, reply, 1);
  EXPECT_FALSE(image->Refused(2502));
  EXPECT_TRUE(image->Live(2502, 1));
  // An edit, a failed Read or a file between two refusals is no reply.
  image->NoteRefused(2600, 3);
  image->Set(2600, 1);
  image->Unhold(2601, 1);
  image->CopyIn(std::array<RegisterImage::Store, 1>{{{2602, 1, word, Mark::NotRead}}});
  image->NoteRefused(2600, 3);
  EXPECT_EQ(image->FirstRefused(2600, 3), 2600);
  EXPECT_TRUE(image->Refused(2602));
  image->Clear();
  EXPECT_FALSE(image->Refused(2500));
  EXPECT_FALSE(image->Live(2502, 1));

  // A move keeps the words and read marks, not the live ones.
  sent();
  const RegisterImage::Contents contents = image->Save();
  auto other = std::make_unique<RegisterImage>();
  other->Restore(contents);
  EXPECT_TRUE(other->Held(2400, 64));
  EXPECT_EQ(other->Get(2400), 7);
  EXPECT_FALSE(other->Live(2400, 1));
}

// The operator edits words while the worker confirms a Write of what the
// image held before the edit: whichever comes first, an edited word is
// never left live (a row would be marked online holding a value the device
// never had). Each round both threads start together on the same 64 words,
// the edits one word at a time as a page makes them.
TEST(RegisterImageTest, AnEditRacingAConfirmedWriteIsNeverLeftLive) {
  auto image = std::make_unique<RegisterImage>();
  constexpr int kRounds = 3000, kWords = 64, kFirst = 2040;   // across a part's edge
  std::array<uint16_t, kWords> sent{}, edit{};
  for (int i = 0; i < kWords; ++i) {
    sent[size_t(i)] = uint16_t(100 + i);
    edit[size_t(i)] = uint16_t(200 + i);
  }
  std::atomic<int> go{-1}, confirmed{-1};
  std::thread worker([&] {
    for (int round = 0; round < kRounds; ++round) {
      while (go.load() != round) std::this_thread::yield();
      image->ConfirmWrite(kFirst, sent.data(), kWords);
      confirmed.store(round);
    }
  });
  int editsLeftLive = 0, confirmedLive = 0;
  for (int round = 0; round < kRounds; ++round) {
    image->CopyIn(kFirst, sent.data(), kWords);   // the page's echo of the Write
    go.store(round);
    for (int i = 0; i < kWords; ++i) image->Set(kFirst + i, edit[size_t(i)]);
    while (confirmed.load() != round) std::this_thread::yield();
    for (int i = 0; i < kWords; ++i)
      if (image->Live(kFirst + i, 1)) ++editsLeftLive;
    // The next round starts from words held as sent and not live.
    image->Unhold(kFirst, kWords);
    // Without the edit the confirmation makes the words live.
    if (round == 0) {
      image->CopyIn(kFirst, sent.data(), kWords);
      image->ConfirmWrite(kFirst, sent.data(), kWords);
      confirmedLive = image->Live(kFirst, kWords) ? 1 : 0;
    }
  }
  worker.join();
  EXPECT_EQ(confirmedLive, 1);
  EXPECT_EQ(editsLeftLive, 0) << "of " << kRounds * kWords << " edited words";
}

TEST(RegisterImageTest, OnlyRegistersStoredSinceTheClearAreHeld) {
  auto image = std::make_unique<RegisterImage>();
  EXPECT_FALSE(image->Held(20240, 1080));
  EXPECT_TRUE(image->Held(20240, 0));

  const uint16_t zeros[120] = {};
  image->CopyIn(20240, zeros, 120);   // a reply of zeros is read all the same
  EXPECT_TRUE(image->Held(20240, 120));
  EXPECT_FALSE(image->Held(20240, 121));
  EXPECT_FALSE(image->Held(20239, 2));
  image->Set(20360, 0);
  EXPECT_TRUE(image->Held(20240, 121));
  image->Set32(20361, 7);
  EXPECT_TRUE(image->Held(20240, 123));

  // Word boundaries of the remembered bits, and the image's ends.
  for (int r = 0; r < 64; ++r) image->Set(r, 1);
  EXPECT_TRUE(image->Held(0, 64));
  EXPECT_FALSE(image->Held(0, 65));
  image->Set(kRegisterCount - 1, 1);
  EXPECT_TRUE(image->Held(kRegisterCount - 1, 1));
  EXPECT_FALSE(image->Held(kRegisterCount - 1, 2));
  EXPECT_FALSE(image->Held(-1, 1));
  EXPECT_FALSE(image->Held(0, -1));

  // A Read that did not get a block: unread again, its words kept; the
  // registers around it and the image's ends untouched.
  image->Unhold(20300, 40);
  EXPECT_TRUE(image->Held(20240, 60));
  EXPECT_FALSE(image->Held(20300, 1));
  EXPECT_FALSE(image->Held(20339, 1));
  EXPECT_TRUE(image->Held(20340, 23));
  EXPECT_EQ(image->Get32(20361), 7u);
  image->Unhold(-5, 10);
  EXPECT_FALSE(image->Held(0, 1));
  EXPECT_TRUE(image->Held(5, 59));
  image->Unhold(kRegisterCount - 1, 5);
  EXPECT_FALSE(image->Held(kRegisterCount - 1, 1));
  EXPECT_EQ(image->Get(kRegisterCount - 1), 1);

  image->Clear();
  EXPECT_FALSE(image->Held(20240, 1));
  EXPECT_FALSE(image->Held(0, 1));
}

// Images that never held anything, as the images of the unused slots of
// the list are: zero from the start without ever being written.
RegisterImage g_spareImages[4];

// Pages of [begin, end) that are in memory and the process's own: a page
// only ever read is the system's shared zero page and counts for nothing.
// -1 when the page table cannot be read.
long OwnPagesIn(const void* begin, const void* end) {
  const long page = sysconf(_SC_PAGESIZE);
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return -1;
  long own = 0;
  for (uintptr_t a = uintptr_t(begin) / page * page; a < uintptr_t(end); a += page) {
    uint64_t entry = 0;
    if (pread(fd, &entry, sizeof entry, off_t(a / page * sizeof entry)) != sizeof entry) {
      own = -1;
      break;
    }
    const bool present = entry >> 63 & 1, exclusive = entry >> 56 & 1;
    own += present && exclusive ? 1 : 0;
  }
  close(fd);
  return own;
}

// Clearing an image, or moving a device's image to another slot, touches
// only the parts of it the device wrote: the rest of its pages (all of them,
// for a slot no device uses) stay out of memory, so a device list change
// never brings in the hundred images whole.
TEST(RegisterImageTest, ClearingOrMovingAnImageBringsInOnlyThePartsItHeld) {
  RegisterImage& from = g_spareImages[0];
  from.Set(30000, 5);
  from.Set(kRegisterCount - 1, 6);
  const uint16_t shown = 7;
  const RegisterImage::Store notRead{30001, 1, &shown, RegisterImage::Mark::NotRead};
  from.CopyIn(std::span<const RegisterImage::Store>(&notRead, 1));
  const void* begin = &g_spareImages[1];
  const void* end = &g_spareImages[std::size(g_spareImages)];
  const long before = OwnPagesIn(begin, end);
  if (before < 0) GTEST_SKIP() << "no page table to read";

  RegisterImage& to = g_spareImages[1];
  to.Restore(from.Save());
  for (size_t i = 2; i < std::size(g_spareImages); ++i) g_spareImages[i].Clear();
  from.Clear();
  const long after = OwnPagesIn(begin, end);
  const long imagePages = long(sizeof(RegisterImage)) / sysconf(_SC_PAGESIZE);
  EXPECT_LT(after - before, imagePages / 4)
      << "pages of " << std::size(g_spareImages) - 1 << " images of " << imagePages << " pages each: " << before
      << " before, " << after << " after";

  EXPECT_TRUE(to.Held(30000, 1));
  EXPECT_EQ(to.Get(30000), 5);
  EXPECT_TRUE(to.Held(kRegisterCount - 1, 1));
  EXPECT_EQ(to.Get(kRegisterCount - 1), 6);
  EXPECT_EQ(to.Get(30001), 7);
  EXPECT_TRUE(to.Filled(30001, 1));
  EXPECT_FALSE(to.Held(30001, 1));
  EXPECT_FALSE(from.Filled(30000, 1));
  EXPECT_EQ(from.Get(kRegisterCount - 1), 0);
  // A part cleared and written again is cleared again.
  to.Clear();
  EXPECT_EQ(to.Get(30000), 0);
  EXPECT_FALSE(to.Filled(kRegisterCount - 1, 1));
  to.Set(30000, 8);
  to.Clear();
  EXPECT_EQ(to.Get(30000), 0);
}

}  // namespace

// A device that moves to another slot of the list takes its image along,
// each register read, filled but not read, or untouched as it was.
TEST(RegisterImageTest, AMovedDeviceKeepsWhatWasReadAndWhatWasOnlyFilled) {
  constexpr int kFrom = 40, kTo = 41;
  m_ORVA_Memory[kFrom].Clear();
  m_ORVA_Memory[kTo].Clear();
  m_ORVA_Memory[kFrom].Set(100, 7);
  const uint16_t defaults[1] = {9};
  const RegisterImage::Store shown{101, 1, defaults, RegisterImage::Mark::NotRead};
  m_ORVA_Memory[kFrom].CopyIn(std::span<const RegisterImage::Store>(&shown, 1));
  std::array<int, kMaxDevices> origins;
  for (int j = 0; j < kMaxDevices; ++j) origins[size_t(j)] = j;
  origins[kTo] = kFrom;
  origins[kFrom] = -1;
  MoveDeviceSlots(origins);
  const RegisterImage& moved = m_ORVA_Memory[kTo];
  EXPECT_TRUE(moved.Held(100, 1));
  EXPECT_EQ(moved.Get(101), 9);
  EXPECT_TRUE(moved.Filled(101, 1));
  EXPECT_FALSE(moved.Held(101, 1));
  EXPECT_FALSE(moved.Filled(102, 1));
  EXPECT_FALSE(m_ORVA_Memory[kFrom].Filled(100, 1));
  m_ORVA_Memory[kTo].Clear();
}
