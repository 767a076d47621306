// A settings file never makes a word count as read that came neither from the
// device nor from the file. One table over every route a settings file takes
// into a device's register image (the tree's Read Setting File, the start-up
// preload of an existing file and of a missing one, the defaults of a missing
// file over a device already read), for every model that has a settings file,
// each followed by the Setup page's Write and the file save:
//  - the device's image holds stale words that no reply gave (a Read that
//    failed left them; a never-read image could hold the same);
//  - the Write then sends nothing and says to read first, or it sends only
//    words of the device's reply, of the file, or the defaults a load gives
//    the words its file does not carry, never a stale one; the save agrees.
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/data_file_commands.h"
#include "app/file_dialog.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "datafiles/settings_csv_commands.h"
#include "datafiles/settings_staging.h"
#include "tests/support/page_fixture.h"
#include "tests/support/writing_pages.h"

namespace {

using kdw::ImageBlock;
using kdw::test::WritingPage;

// A stale word: no reply, file or default of the tests holds it (their
// words have a byte 0x01, or are small, or are the defaults).
constexpr uint16_t kStale = 0xA5A5;

enum class Route {
  TreeCommandNeverRead,     // Read Setting File into a device never read
  TreeCommandAfterRead,     // ... into a device read whole
  PreloadNeverRead,         // start-up preload of an existing file
  PreloadMissingFile,       // start-up preload of a file that is not there
  MissingFileAfterRead,     // Read Setting File of a missing file, device read whole
};

struct Model {
  const char* page;             // its entry of WritingPages
  bool meter;
  std::function<void()> load;   // the tree's Read Setting File
  std::function<void()> save;   // the tree's Write Setting File
};

struct Case {
  Route route;
  const char* model;
  bool refused;   // the Write and the save say to read first
};

const char* RouteName(Route r) {
  switch (r) {
    case Route::TreeCommandNeverRead: return "tree command, never read";
    case Route::TreeCommandAfterRead: return "tree command, after a Read";
    case Route::PreloadNeverRead: return "preload, never read";
    case Route::PreloadMissingFile: return "preload of a missing file";
    case Route::MissingFileAfterRead: return "missing file, after a Read";
  }
  return "";
}

class SettingsFileProvenance : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    previousDialog_ = kdw::SetFileDialogFunction([this](const kdw::FileDialogRequest&) { return chosen_; });
  }
  void TearDown() override {
    kdw::SetFileDialogFunction(std::move(previousDialog_));
    PageFixture::TearDown();
  }

  static const Model& ModelOf(const std::string& name) {
    static const std::vector<Model> models = {
        {"7460 setup", true, OnReadSettingsCsv7460, OnWriteSettingsCsv7460},
        {"7472 setup", true, OnReadSettingsCsv7460, OnWriteSettingsCsv7460},
        {"7240 setup", true, OnReadSettingsCsv7240, OnWriteSettingsCsv7240},
        {"relay protection", false, ReadMotorSettingFile, WriteMotorSettingFile},
        {"relay com setup", false, ReadMotorSettingFile, WriteMotorSettingFile},
    };
    for (const Model& m : models)
      if (name == m.page) return m;
    ADD_FAILURE() << name;
    return models[0];
  }

  static const WritingPage& PageOf(const std::string& name) {
    static const std::vector<WritingPage> pages = kdw::test::WritingPages();
    for (const WritingPage& p : pages)
      if (name == p.name) return p;
    ADD_FAILURE() << name;
    return pages[0];
  }

  // Every register of a settings file and of the page's Write.
  static std::vector<ImageBlock> Blocks(const WritingPage& page, bool meter, int type) {
    std::vector<ImageBlock> blocks = page.blocks;
    if (!meter) {
      blocks.insert(blocks.end(), {{68, 46}, {114, 18}, {264, 154}});
    } else if (type == 3) {
      blocks.push_back({kMeter7240FeederBase, kMeter7240FeederWords * kStagingFeeders});
    }
    return blocks;
  }

  // The device's reply over the blocks, each word its own value (a relay's
  // trip class one that a setting file carries).
  void Reply(int device, const std::vector<ImageBlock>& blocks) {
    for (const ImageBlock& b : blocks)
      for (int r = b.first; r < b.first + b.count; ++r)
        Image(device).Set(r, r == kRelayClass ? 12 : uint16_t(0x0101 + (r * 7) % 200));
  }
  static constexpr int kRelayClass = 99;

  // Stale words over the blocks, none of them read.
  void StaleWords(int device, const std::vector<ImageBlock>& blocks) {
    for (const ImageBlock& b : blocks) {
      for (int r = b.first; r < b.first + b.count; ++r) Image(device).Set(r, kStale);
      Image(device).Unhold(b.first, b.count);
    }
  }

  QString chosen_;

 private:
  kdw::FileDialogFunction previousDialog_;
};

TEST_F(SettingsFileProvenance, NoWordFromNeitherTheDeviceNorTheFileIsWrittenOrSaved) {
  const std::vector<Case> cases = {
      // The 7460/7472 file does not carry main words 68-71: never read, they
      // stay unread.
      {Route::TreeCommandNeverRead, "7460 setup", true},
      {Route::TreeCommandNeverRead, "7472 setup", true},
      {Route::TreeCommandNeverRead, "7240 setup", false},
      {Route::TreeCommandNeverRead, "relay protection", true},
      {Route::TreeCommandNeverRead, "relay com setup", true},
      {Route::TreeCommandAfterRead, "7460 setup", false},
      {Route::TreeCommandAfterRead, "7472 setup", false},
      {Route::TreeCommandAfterRead, "7240 setup", false},
      {Route::TreeCommandAfterRead, "relay protection", false},
      {Route::TreeCommandAfterRead, "relay com setup", false},
      {Route::PreloadNeverRead, "7460 setup", true},
      {Route::PreloadNeverRead, "7472 setup", true},
      {Route::PreloadNeverRead, "7240 setup", false},
      // The defaults written for a missing file are no reading of the meter.
      {Route::PreloadMissingFile, "7460 setup", true},
      {Route::PreloadMissingFile, "7472 setup", true},
      {Route::PreloadMissingFile, "7240 setup", true},
      {Route::MissingFileAfterRead, "7460 setup", true},
      {Route::MissingFileAfterRead, "7240 setup", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const WritingPage& page = PageOf(c.model);
    const Model& model = ModelOf(c.model);
    SCOPED_TRACE(std::string(RouteName(c.route)) + ", " + c.model);
    const std::vector<ImageBlock> blocks = Blocks(page, model.meter, page.deviceType);
    const QString file = QString::fromStdString(dir.path().string()) + "/file_" + QString::number(++n) + ".csv";
    const QString missing = QString::fromStdString(dir.path().string()) + "/missing_" + QString::number(n) + ".csv";

    // The file: saved from another device of the model, read whole.
    SetDevice(1, page.deviceType);
    Reply(1, blocks);
    // The high halves of the 16-bit tenths fields kept in 32-bit slots
    // (Alarm, Deadband; the 7240's Sag and Swell Level) at 0, as a meter
    // holds them.
    for (int reg : {20154, 20156, 10046, 10048}) Image(1).Set(reg, 0);
    Frame().SelectedDevice = 1;
    chosen_ = file;
    messages.texts.clear();
    model.save();
    ASSERT_TRUE(QFile::exists(file)) << messages.texts.join(", ").toStdString();

    DeviceConfig& row = SetDevice(0, page.deviceType);
    StaleWords(0, blocks);
    if (c.route == Route::TreeCommandAfterRead || c.route == Route::MissingFileAfterRead) Reply(0, blocks);
    Frame().SelectedDevice = 0;
    switch (c.route) {
      case Route::TreeCommandNeverRead:
      case Route::TreeCommandAfterRead:
        chosen_ = file;
        model.load();
        break;
      case Route::MissingFileAfterRead:
        chosen_ = missing;
        model.load();
        break;
      case Route::PreloadNeverRead:
      case Route::PreloadMissingFile:
        row.ReadAtStart = 1;
        row.CsvFileName = (c.route == Route::PreloadNeverRead ? file : missing).toStdString();
        PreloadDeviceCsvFiles();
        row.ReadAtStart = 0;
        break;
    }

    CDevicePage* shown = Open<CDevicePage>(page.view, 0);
    ASSERT_NE(shown, nullptr);
    page.readAnswered(shown);   // the page redraws from the image
    // A meter's Setup page shows what the load filled, read or not.
    using kdw::meter_settings::MeterModel;
    CGridCtrl* mainGrid = nullptr;
    MeterModel meterModel = MeterModel::M7240;
    if (auto* sheet = dynamic_cast<CSettingsSheet7460Base*>(shown)) {
      mainGrid = sheet->MainPage()->MainGrid();
      meterModel = sheet->MainPage()->Model();
    }
    if (auto* sheet = dynamic_cast<CDlgSettingORVA7240_Sheet*>(shown)) mainGrid = sheet->MainPage()->MainGrid();
    if (mainGrid) {
      // (A text may be empty; a page that shows nothing leaves every cell so.)
      int empty = 0, fields = 0;
      for (const auto& f : kdw::meter_settings::Layout(meterModel).fields)
        ++fields, empty += mainGrid->GetItemText(f.row, f.col).isEmpty();
      EXPECT_LT(empty * 10, fields) << "the page does not show what was loaded";
    }
    TakeRequests(0);
    messages.texts.clear();
    page.write(shown);
    const std::vector<DeviceRequest> sent = TakeRequests(0);
    const QString readFirst =
        QString::fromLatin1(page.relay ? kdw::kReadFirstRelayMessage : kdw::kReadFirstMessage);
    if (c.refused) {
      EXPECT_TRUE(sent.empty()) << "the Write sent words that were never read";
      EXPECT_EQ(messages.texts, QStringList{readFirst});
    } else {
      EXPECT_FALSE(sent.empty()) << messages.texts.join(", ").toStdString();
    }
    int stale = 0;
    for (const DeviceRequest& r : sent)
      for (int i = 0; i < r.count; ++i) stale += r.data[i] == kStale;
    EXPECT_EQ(stale, 0) << "words went out that came from neither the device nor the file";

    // The save follows the same rule.
    const QString saved = QString::fromStdString(dir.path().string()) + "/saved_" + QString::number(n) + ".csv";
    chosen_ = saved;
    messages.texts.clear();
    model.save();
    EXPECT_EQ(QFile::exists(saved), !c.refused) << messages.texts.join(", ").toStdString();
    if (c.refused) {
      EXPECT_EQ(messages.texts, QStringList{readFirst});
    }
    Close(shown);
  }
}

}  // namespace
