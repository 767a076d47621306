#pragma once
// The relay settings view's "COM SETUP        " tab: the relay's RS-485 and
// Modbus TCP settings, Ethernet addresses, module id and SNTP client (left
// grid) and its server connections (right grid). READ reads registers
// 114-131 (the grids redraw on ReplyFlags 30, also after a relay setting file
// was loaded); WRITE sends the module id, 142-145, 114-131 and 390-417, all
// or none: the registers as they stand in the image, with only the rows whose
// text the operator changed read back from the grids. An entry that does not
// fit its field is refused at the end of its edit (the previous text comes
// back).
#include <array>
#include <string>

#include <QWidget>

#include "views/motor/relay_settings_model.h"

class CButtonQZ;
class CGridCtrl;
class QTimer;

class CDlgSettingSheetComSetting : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 9314;
  static constexpr int kRefreshMs = 2000;
  static constexpr int kReplyTag = 30;
  static constexpr int kComGridId = 1130;
  static constexpr int kServerGridId = 1131;

  explicit CDlgSettingSheetComSetting(int device, QWidget* parent = nullptr);
  ~CDlgSettingSheetComSetting() override;

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  CGridCtrl* ComGrid() const { return com_; }
  CGridCtrl* ServerGrid() const { return server_; }
  CButtonQZ* ReadButton() const { return read_; }
  CButtonQZ* WriteButton() const { return write_; }

  void OnTimer(int id);
  void Refresh();
  void OnComSettingRead();
  void OnComSettingWrite();
  // End of an edit in the communication or server grid; false refuses the
  // entry (the grid puts the previous text back).
  bool OnComSettingCellEdit(int row, int column);
  bool OnServerCellEdit(int row, int column);

 private:
  void BuildGrid(CGridCtrl& grid, int id, bool serverGrid);

  int device_;
  bool created_ = false;
  CGridCtrl* com_;
  CGridCtrl* server_;
  CButtonQZ* read_;
  CButtonQZ* write_;
  QTimer* timer_;
  kdw::motor::ComRegisters registers_;
  // The value texts as the last refresh wrote them.
  std::array<std::string, kdw::motor::kComRows> comShown_;
  std::array<std::string, kdw::motor::kServerRows> serverShown_;
};
