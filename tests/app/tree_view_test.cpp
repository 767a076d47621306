// The device tree in the main frame's dock: items, labels, selection, pages,
// colours and the rebuild on the frame's request.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QImage>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/device_tree.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

class TreeViewTest : public ::testing::Test {
 protected:
  // Devices: 1 8620, 2 7460, 3 7240, 4 7472, 5 8600, 6 an unknown type, 7 7460.
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ResetCommState();
    for (auto& image : m_ORVA_Memory) image.Clear();
    DeviceList list;
    const int types[] = {1, 2, 3, 4, 0, 9, 2};
    list.DeviceCount = 7;
    for (int i = 0; i < 7; ++i) {
      list.Rows[i] = DeviceConfig::DefaultRow(i);
      list.Rows[i].Name = "Dev" + std::to_string(i + 1);
      list.Rows[i].DeviceType = types[i];
    }
    ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
    pane = qobject_cast<CORVA_TreeView*>(frame->TreeWidget());
    ASSERT_NE(pane, nullptr);
    BlinkPhase = 0;
  }
  void TearDown() override {
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetCommState();
    for (auto& image : m_ORVA_Memory) image.Clear();
    BlinkPhase = 0;
  }
  CViewTree* Tree() const { return pane->Tree(); }
  QTreeWidgetItem* Device(int d) const { return pane->DeviceItem(d); }
  QTreeWidgetItem* Child(int d, const char* text) const {
    return pane->FindChild(Device(d), QString::fromLatin1(text));
  }
  QTreeWidgetItem* FeederItem(int d, const QString& text) const {
    return pane->FindChild(Child(d, "Feeder"), text);
  }
  QStringList Children(QTreeWidgetItem* item) const {
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
  }
  int Feeders(int d) const {
    QTreeWidgetItem* folder = Child(d, "Feeder");
    return folder ? folder->childCount() : -1;
  }
  void Select(QTreeWidgetItem* item) { Tree()->setCurrentItem(item); }
  void DoubleClick(QTreeWidgetItem* item) {
    Select(item);
    pane->OpenPageFromTree();
  }

  // No worker holds a link: the commands' requests are queued to be read back.
  kdw::test::QueueTakesAnyTime anyTime;
  QTemporaryDir dir;
  std::unique_ptr<CMainFrame> frame;
  CORVA_TreeView* pane = nullptr;
  kdw::test::MessageRecorder messages;
};

TEST_F(TreeViewTest, EveryDeviceHasItsLabelAndPageItems) {
  ASSERT_EQ(Tree()->topLevelItemCount(), 6);   // the unknown type gets no item
  EXPECT_EQ(Device(0)->text(0), "1 KDW 8620 (Dev1)");
  EXPECT_EQ(Device(1)->text(0), "2 Vanto KDW (Dev2)");
  EXPECT_EQ(Device(2)->text(0), "3 KDW 7240 (Dev3)");
  EXPECT_EQ(Device(3)->text(0), "4 KDW 7472 (Dev4)");
  EXPECT_EQ(Device(4)->text(0), "5 KDW 8600 (Dev5)");
  EXPECT_EQ(Device(5), nullptr);
  EXPECT_EQ(Device(6)->text(0), "7 Vanto KDW (Dev7)");
  EXPECT_EQ(pane->FirstItem(), Device(0));

  const QStringList relay{"Status", "Setup", "Waveform", "Historical Trend", "Event History", "Alarm"};
  const QStringList meter{"Feeder", "Status All", "Calibration", "Setup", "RealTime Trend",
                          "Historical Trend"};
  EXPECT_EQ(Children(Device(0)), relay);
  EXPECT_EQ(Children(Device(4)), relay);
  for (int d : {1, 2, 3}) EXPECT_EQ(Children(Device(d)), meter) << d;

  // Bold device items and folders; the device items open, the folders closed.
  EXPECT_TRUE(Device(1)->font(0).bold());
  EXPECT_TRUE(Child(1, "Feeder")->font(0).bold());
  EXPECT_FALSE(Child(1, "Setup")->font(0).bold());
  EXPECT_TRUE(Device(1)->isExpanded());
  EXPECT_FALSE(Child(1, "Feeder")->isExpanded());
}

// Each of the six images is drawn once for the tree: every item of a kind
// shows the same icon, also after a rebuild.
TEST_F(TreeViewTest, ItemsOfOneKindShareOneImage) {
  auto key = [](QTreeWidgetItem* item) { return item->icon(0).cacheKey(); };
  const qint64 device = key(Device(0));
  const qint64 status = key(Child(0, "Status"));
  const qint64 wave = key(Child(0, "Waveform"));
  EXPECT_EQ(key(Device(2)), device);
  EXPECT_EQ(key(Child(1, "Feeder")), device);
  EXPECT_EQ(key(Child(1, "Status All")), status);
  EXPECT_EQ(key(FeederItem(1, "54 Feeder")), status);
  EXPECT_EQ(key(FeederItem(2, "Input Status")), status);
  EXPECT_EQ(key(Child(3, "RealTime Trend")), wave);
  EXPECT_EQ(key(Child(4, "Historical Trend")), wave);
  EXPECT_EQ(key(Child(3, "Calibration")), key(Child(4, "Event History")));
  EXPECT_EQ(key(Child(6, "Setup")), key(Child(0, "Setup")));
  const QSet<qint64> distinct{device, status, key(Child(0, "Setup")), wave,
                              key(Child(0, "Event History")), key(Child(0, "Alarm"))};
  EXPECT_EQ(distinct.size(), 6);

  pane->RebuildDeviceTree();
  EXPECT_EQ(key(Device(0)), device);
  EXPECT_EQ(key(FeederItem(1, "1 Feeder")), status);
}

TEST_F(TreeViewTest, FeederItemsFollowTheReportedCountWithinEachModelsLimit) {
  // 54 for every meter at start, within the model's limit.
  EXPECT_EQ(Feeders(1), 54);
  EXPECT_EQ(Feeders(3), 12);
  EXPECT_EQ(Feeders(2), 55);   // "Input Status" and 1..54
  EXPECT_EQ(Child(2, "Feeder")->child(0)->text(0), "Input Status");
  EXPECT_EQ(Child(2, "Feeder")->child(1)->text(0), "1 Feeder");
  EXPECT_EQ(Child(1, "Feeder")->child(53)->text(0), "54 Feeder");

  // The frame's timer reads the counts the meters report and rebuilds.
  m_ORVA_Memory[1].Set(20122, 30);
  m_ORVA_Memory[3].Set(20122, 20);
  m_ORVA_Memory[2].Set(10001, 120);
  m_ORVA_Memory[6].Set(20122, 60);
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(Feeders(1), 30);
  EXPECT_EQ(Child(1, "Feeder")->child(29)->text(0), "30 Feeder");
  EXPECT_EQ(Feeders(3), 12);
  EXPECT_EQ(Feeders(2), 100);
  EXPECT_EQ(Child(2, "Feeder")->child(99)->text(0), "99 Feeder");
  EXPECT_EQ(Feeders(6), 54);

  // A count of 0 keeps the previous one.
  m_ORVA_Memory[1].Set(20122, 0);
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(Feeders(1), 30);
}

TEST_F(TreeViewTest, SelectionSetsTheSelectedDevice) {
  Select(Device(0));
  EXPECT_EQ(Frame().SelectedDevice, 0);
  Select(Child(2, "Feeder"));   // the folder changes nothing
  EXPECT_EQ(Frame().SelectedDevice, 0);
  Select(FeederItem(2, "12 Feeder"));
  EXPECT_EQ(Frame().SelectedDevice, 2);
  Select(Child(3, "Setup"));
  EXPECT_EQ(Frame().SelectedDevice, 3);
  Select(Device(6));
  EXPECT_EQ(Frame().SelectedDevice, 6);
  Select(nullptr);
  EXPECT_EQ(Frame().SelectedDevice, 0);

  // A rebuild keeps the commands' target and shows it selected.
  Select(FeederItem(1, "3 Feeder"));
  frame->RebuildDeviceTree();
  EXPECT_EQ(Frame().SelectedDevice, 1);
  EXPECT_EQ(Tree()->currentItem(), Device(1));
}

TEST_F(TreeViewTest, DoubleClickOpensThePageOfTheItem) {
  struct Case {
    int device;
    const char* folderItem;   // a feeder item, or null
    const char* item;
    int viewType;
    const char* caption;
    int selectedFeeder;       // -1: unchanged
  } cases[] = {
      {0, nullptr, "Status", 0, "Dev1_Status", -1},
      {0, nullptr, "Setup", 3, "Dev1_Setup", -1},
      {0, nullptr, "Waveform", 6, "Dev1_Waveform", -1},
      {0, nullptr, "Event History", 10, "Dev1_Event History", -1},
      {0, nullptr, "Alarm", 13, "Dev1_Alarm", -1},
      {4, nullptr, "Historical Trend", 49, "Dev5_Historical Trend", -1},
      {1, "5 Feeder", nullptr, 16, "Dev2_5 Feeder", 5},
      {1, nullptr, "Status All", 17, "Dev2_Status All", -1},
      {1, nullptr, "Setup", 31, "Dev2_Setup", -1},
      {1, nullptr, "RealTime Trend", 22, "Dev2_RealTime Trend", -1},
      {3, "7 Feeder", nullptr, 16, "Dev4_7 Feeder", 7},
      {3, nullptr, "Status All", 42, "Dev4_Status All", -1},
      {3, nullptr, "Setup", 41, "Dev4_Setup", -1},
      {2, "9 Feeder", nullptr, 24, "Dev3_9 Feeder", 9},
      {2, "Input Status", nullptr, 24, "Dev3_Input Status", 0},
      {2, nullptr, "Status All", 25, "Dev3_Status All", -1},
      {2, nullptr, "Setup", 27, "Dev3_Setup", -1},
      {2, nullptr, "RealTime Trend", 29, "Dev3_RealTime Trend", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    frame->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTreeWidgetItem* item = c.folderItem ? FeederItem(c.device, QString::fromLatin1(c.folderItem))
                                         : Child(c.device, c.item);
    ASSERT_NE(item, nullptr);
    DoubleClick(item);
    EXPECT_EQ(Frame().SelectedDevice, c.device);
    ASSERT_NE(frame->ActiveChild(), nullptr);
    EXPECT_EQ(frame->ActiveChild()->windowTitle(), QString::fromLatin1(c.caption));
    EXPECT_TRUE(frame->IsDeviceViewOpen(c.device, c.viewType));
    if (c.selectedFeeder >= 0) {
      EXPECT_EQ(Frame().SelectedFeeder[c.device], c.selectedFeeder);
    }
  }
}

TEST_F(TreeViewTest, DeviceItemsFoldersAndFactorySheetsWithoutLoginOpenNothing) {
  const int before = int(frame->MdiArea()->subWindowList().size());
  DoubleClick(Device(1));
  DoubleClick(Child(1, "Feeder"));
  Frame().AccessLevel = 0;
  DoubleClick(Child(1, "Calibration"));
  EXPECT_EQ(int(frame->MdiArea()->subWindowList().size()), before);
  EXPECT_EQ(messages.texts, QStringList{"Please Admin Login"});

  Frame().AccessLevel = 1;
  DoubleClick(Child(2, "Calibration"));
  EXPECT_TRUE(frame->IsDeviceViewOpen(2, 43));
}

TEST_F(TreeViewTest, LabelsTakeTheLinkColours) {
  DeviceLinkState[1] = 1;
  DeviceLinkState[2] = 2;
  DeviceLinkState[3] = 0;
  EXPECT_EQ(Tree()->ItemTextColour(Device(1)), QColor(0, 128, 64));
  EXPECT_EQ(Tree()->ItemTextColour(Device(2)), QColor(255, 0, 0));
  EXPECT_EQ(Tree()->ItemTextColour(Device(3)), QColor(Qt::black));

  // Drawn: the label of the device that is down has red pixels, the others none.
  Select(Child(0, "Setup"));
  frame->resize(900, 900);
  QCoreApplication::processEvents();
  auto redPixels = [this](QTreeWidgetItem* item) {
    const QRect rect = Tree()->visualItemRect(item);
    const QImage image = Tree()->viewport()->grab(rect).toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      }
    return red;
  };
  Device(1)->setExpanded(false);
  Device(2)->setExpanded(false);
  QCoreApplication::processEvents();
  EXPECT_GT(redPixels(Device(2)), 5);
  EXPECT_EQ(redPixels(Device(1)), 0);
}

TEST_F(TreeViewTest, RelayAlarmItemsBlink) {
  QTreeWidgetItem* alarm = Child(0, "Alarm");
  QTreeWidgetItem* status = Child(0, "Status");
  const QColor pink(255, 0, 128);
  EXPECT_EQ(Tree()->ItemTextColour(alarm), QColor(Qt::black));
  Frame().MotorAlarmFlag[0] = 1;
  Frame().ShownAlarmState[0] = 4;
  EXPECT_EQ(Tree()->ItemTextColour(alarm), pink);
  EXPECT_EQ(Tree()->ItemTextColour(status), pink);
  EXPECT_FALSE(Tree()->ItemTextColour(Child(0, "Setup")).isValid());

  pane->OnTimer(CORVA_TreeView::kTimerBlink);   // 3 s off
  EXPECT_EQ(BlinkPhase, 1);
  EXPECT_NE(Tree()->DrawnTextColour(alarm), pink);
  EXPECT_NE(Tree()->DrawnTextColour(status), pink);
  pane->OnTimer(CORVA_TreeView::kTimerBlink);   // 3 s on
  EXPECT_EQ(Tree()->ItemTextColour(alarm), pink);

  // Condition 6 does not colour "Status"; other devices are not affected.
  Frame().ShownAlarmState[0] = 6;
  EXPECT_EQ(Tree()->ItemTextColour(status), QColor(Qt::black));
  EXPECT_EQ(Tree()->ItemTextColour(Child(4, "Alarm")), QColor(Qt::black));
}

TEST_F(TreeViewTest, TheFeederOpenedLastIsBlue) {
  const QColor blue(0, 128, 255);
  DoubleClick(FeederItem(1, "5 Feeder"));
  EXPECT_EQ(Tree()->ItemTextColour(FeederItem(1, "5 Feeder")), blue);
  EXPECT_FALSE(Tree()->ItemTextColour(FeederItem(1, "6 Feeder")).isValid());
  EXPECT_FALSE(Tree()->ItemTextColour(FeederItem(6, "5 Feeder")).isValid());
  DoubleClick(FeederItem(2, "Input Status"));
  EXPECT_EQ(Tree()->ItemTextColour(FeederItem(2, "Input Status")), blue);
}

TEST_F(TreeViewTest, ContextMenuOnlyOnDeviceItemsAndByModel) {
  auto menuTexts = [this](QTreeWidgetItem* item) {
    Select(item);
    std::unique_ptr<QMenu> menu(pane->CreateDeviceCommandMenu());
    QStringList texts;
    if (menu)
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
  };
  EXPECT_EQ(menuTexts(Device(0)).first(), "LOGIN");
  EXPECT_TRUE(menuTexts(Device(1)).contains("DEMAND Clear"));
  EXPECT_TRUE(menuTexts(Device(2)).contains("LED ON"));
  EXPECT_TRUE(menuTexts(Device(3)).contains("DO Control"));
  EXPECT_TRUE(menuTexts(Child(1, "Setup")).isEmpty());
  EXPECT_TRUE(menuTexts(FeederItem(1, "2 Feeder")).isEmpty());
}

TEST_F(TreeViewTest, RightClickSelectsTheDeviceAndRunsTheChosenCommand) {
  Select(Device(0));
  Device(0)->setExpanded(false);
  QCoreApplication::processEvents();
  const QPoint pos = Tree()->visualItemRect(Device(1)).center();
  QString shown;
  QTimer::singleShot(0, [&shown] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      if (!a->menu()) continue;
      shown = a->text();
      for (QAction* sub : a->menu()->actions())
        if (sub->text() == "DO OFF") sub->trigger();
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, Tree()->viewport()->mapToGlobal(pos));
  QCoreApplication::sendEvent(Tree()->viewport(), &event);
  EXPECT_EQ(Frame().SelectedDevice, 1);
  EXPECT_EQ(shown, "DO Control");
  EXPECT_EQ(messages.texts, QStringList{"Are you sure want to Do Off?"});
  DeviceRequest r;
  ASSERT_EQ(PopDeviceRequest(1, r), 1);
  EXPECT_EQ(r.RequestKind, 120);
  EXPECT_EQ(r.ReplyTag, 0);
  EXPECT_EQ(PopDeviceRequest(1, r), -1);
}

}  // namespace
