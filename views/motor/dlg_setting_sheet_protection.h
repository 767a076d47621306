#pragma once
// The relay settings view's "PROTECTION SETUP " tab: the protection settings
// (registers 68-113) in a general grid and a function grid, and eight buttons:
// TEST RELAY, REBOOT DEVICE, RESET RELAY (coils 0, 1, 2 at once), TIMESET
// (the relay's clock from the PC), WRITE CONFIG (the whole block from the
// grids), READ CONFIG (the block again), CLEAR ENERGY and CLEAR RunHour
// (coils 5 and 6, each confirmed). The grids redraw when the block's read has
// been answered or a relay setting file was loaded (ReplyFlags 3); an edited
// cell goes into the register image at once, the relay gets it with WRITE.
// WRITE sends the block as the grids were filled from it, with only the cells
// whose text the operator changed read back, so a shown format that cannot
// hold a stored value (a rounded float, a code beyond a list) never changes
// what is sent. WRITE is refused while that copy was taken from registers
// never read (the page opened before the relay's first reply), or a Read has
// failed to get them since.
#include <QWidget>

#include "datafiles/decode_relay.h"
#include "views/motor/relay_settings_model.h"

class CButtonQZ;
class CGridCtrl;
class QTimer;

class CDlgSettingSheetProtection : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 9060;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kReplyTag = 3;
  static constexpr int kGeneralGridId = 1128;
  static constexpr int kFunctionGridId = 1129;
  // The buttons in their row order: 1160, 1204, 1163, 1164, 1161, 1162, 1165, 1166.
  enum Button { TestRelay, RebootDevice, ResetRelay, TimeSet, WriteConfig, ReadConfig,
                ClearEnergy, ClearRunHour, kButtons };
  static const char* const kButtonCaptions[kButtons];

  explicit CDlgSettingSheetProtection(int device, QWidget* parent = nullptr);
  ~CDlgSettingSheetProtection() override;

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  CGridCtrl* GeneralGrid() const { return general_; }
  CGridCtrl* FunctionGrid() const { return function_; }
  CButtonQZ* ButtonAt(Button b) const { return buttons_[b]; }
  const ProtectionSettingsRecord& Record() const { return record_; }

  void OnTimer(int id);
  // Fills the grids from the image; while the image does not hold what WRITE
  // sends (nothing read yet) the value cells stay empty, and the timer fills
  // them once it does.
  void Refresh();
  void OnProtectionRead();
  void OnProtectionWrite();
  void OnTestRelay();
  void OnRebootDevice();
  void OnResetRelay();
  void OnTimeSet();
  void OnClearEnergy();
  void OnClearRunHour();
  // End of an edit in a value cell of the general (false) or function grid:
  // the field's registers in the image take the entry. False when the entry
  // does not fit its field: nothing is stored and the grid puts the previous
  // text back.
  bool OnProtectionCellEdit(bool functionGrid, int row);

 private:
  void BuildGrid(CGridCtrl& grid, int id, bool functionGrid);
  void FillValueCell(CGridCtrl& grid, int row, kdw::motor::ProtField field, bool newLayout);
  void ColourSwitch(CGridCtrl& grid, int row);
  void ApplyDependents(int row);
  void Push(const DeviceRequest& request);
  std::string& ShownText(bool functionGrid, int row);
  // The cell's text differs from the one the last refresh wrote.
  bool IsEdited(bool functionGrid, int row) const;

  int device_;
  bool created_ = false;
  CGridCtrl* general_;
  CGridCtrl* function_;
  CButtonQZ* buttons_[kButtons];
  QTimer* timer_;
  ProtectionSettingsRecord record_;
  // Registers 68-113 and the value texts as the last refresh filled the grids.
  kdw::motor::ProtectionBlock block_{};
  bool blockHeld_ = false;  // the image held the registers WRITE sends when block_ was copied
  bool newLayout_ = true;   // the duration layout of the last refresh
  std::array<std::string, kdw::motor::kGeneralRows> generalShown_;
  std::array<std::string, kdw::motor::kFunctionRows> functionShown_;
};
