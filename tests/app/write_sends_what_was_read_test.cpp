// Every page Write sends only what the device holds: what it sends and what
// the read-first rule checks are the same data. One table over every page
// that writes to a device, each driven the same way:
//  - opened before the device's first reply, then the reply (the start list,
//    the poll) fills the image: a Write then sends nothing (and says so) or
//    exactly what it sends once the page's own Read has been answered;
//  - after a Read that did not get one of its blocks (the worker marks such
//    a block unread): the Write sends nothing and says so, until a Read gets
//    the block again;
//  - after Connect Setup pointed the device at another link: nothing read
//    over the old link counts, edits made on it included; a Write needs a
//    Read over the new link.
#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_dialogs.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/writing_pages.h"

namespace {

using kdw::ImageBlock;
using kdw::test::WritingPage;
using kdw::test::WritingPages;

class WriteSendsWhatWasRead : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;   // the factory sheets with their calibration page
  }

  // The device's reply: every register of the blocks, none of them 0.
  void Reply(const WritingPage& c) {
    for (const ImageBlock& b : c.blocks)
      for (int r = b.first; r < b.first + b.count; ++r) Image(0).Set(r, uint16_t(0x0101 + (r * 7) % 200));
    for (auto [r, v] : c.replied) Image(0).Set(r, v);
  }

  QString ReadFirst(const WritingPage& c) const {
    return QString::fromLatin1(c.relay ? kdw::kReadFirstRelayMessage : kdw::kReadFirstMessage);
  }

  // The Write's requests and the messages it showed.
  std::vector<DeviceRequest> Write(const WritingPage& c, CDevicePage* page) {
    TakeRequests(0);
    messages.texts.clear();
    c.write(page);
    return TakeRequests(0);
  }

  static bool Same(const std::vector<DeviceRequest>& a, const std::vector<DeviceRequest>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].RequestKind != b[i].RequestKind || a[i].address != b[i].address || a[i].count != b[i].count ||
          !std::equal(a[i].data, a[i].data + a[i].count, b[i].data))
        return false;
    return true;
  }
};

TEST_F(WriteSendsWhatWasRead, APageOpenedBeforeTheFirstReplySendsOnlyWhatTheDeviceHolds) {
  for (const WritingPage& c : WritingPages()) {
    SCOPED_TRACE(c.name);
    SetDevice(0, c.deviceType);
    CDevicePage* page = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(page, nullptr);
    Reply(c);   // the start list, or the poll, after the page was built

    const std::vector<DeviceRequest> early = Write(c, page);
    const QStringList earlyMessages = messages.texts;
    c.readAnswered(page);
    const std::vector<DeviceRequest> read = Write(c, page);
    ASSERT_FALSE(read.empty()) << "no Write once the Read was answered: "
                               << messages.texts.join(", ").toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
    if (early.empty()) {
      EXPECT_EQ(earlyMessages, QStringList{ReadFirst(c)});
    } else {
      EXPECT_TRUE(Same(early, read)) << "the Write sent registers the device does not hold";
      EXPECT_TRUE(earlyMessages.isEmpty()) << earlyMessages.join(", ").toStdString();
    }
    Close(page);
  }
}

TEST_F(WriteSendsWhatWasRead, AReadThatMissedABlockLeavesItUnreadUntilAReadGetsIt) {
  for (const WritingPage& c : WritingPages()) {
    for (size_t failed = 0; failed < c.blocks.size(); ++failed) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(failed));
      SetDevice(0, c.deviceType);
      CDevicePage* page = Open<CDevicePage>(c.view, 0);
      ASSERT_NE(page, nullptr);
      Reply(c);
      c.readAnswered(page);
      const std::vector<DeviceRequest> full = Write(c, page);
      ASSERT_FALSE(full.empty()) << messages.texts.join(", ").toStdString();

      // A Read whose piece over this block failed: the worker marks it
      // unread. Refused before the page redraws and after (the Read's other
      // pieces answered).
      const ImageBlock& b = c.blocks[failed];
      Image(0).Unhold(b.first + b.count / 2, std::min(b.count, 120) / 2 + 1);
      EXPECT_TRUE(Write(c, page).empty());
      EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});
      c.readAnswered(page);
      EXPECT_TRUE(Write(c, page).empty());
      EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});

      // A Read that gets it again.
      Reply(c);
      c.readAnswered(page);
      EXPECT_TRUE(Same(Write(c, page), full));
      EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
      Close(page);
    }
  }
}

TEST_F(WriteSendsWhatWasRead, AfterALinkChangeNothingReadOverTheOldLinkIsWritten) {
  // Connect Setup, OK with the next unit id: another device on the same line.
  const kdw::LinkDialogRunner previous = kdw::SetLinkDialogRunner([](kdw::LinkSettingsDialog& d) {
    d.UnitId += 1;
    return int(QDialog::Accepted);
  });
  for (const WritingPage& c : WritingPages()) {
    SCOPED_TRACE(c.name);
    SetDevice(0, c.deviceType);
    QPointer<CDevicePage> page = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(page, nullptr);
    Reply(c);
    c.readAnswered(page);
    ASSERT_FALSE(Write(c, page).empty()) << messages.texts.join(", ").toStdString();

    OnConnectSetup(0, frame.get());
    FlushDeletes();
    // The page, with its copy and any edit on it, went with the old link.
    EXPECT_TRUE(page.isNull());
    for (const ImageBlock& b : c.blocks) EXPECT_FALSE(Image(0).Held(b.first, b.count)) << b.first;
    // Its page opened again sends nothing until the new device's reply.
    CDevicePage* again = Open<CDevicePage>(c.view, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Write(c, again).empty());
    EXPECT_EQ(messages.texts, QStringList{ReadFirst(c)});
    Reply(c);
    c.readAnswered(again);
    EXPECT_FALSE(Write(c, again).empty()) << messages.texts.join(", ").toStdString();
    Close(again);
    if (page) Close(page);
  }
  kdw::SetLinkDialogRunner(previous);
}

}  // namespace
