#pragma once
// The shell's small dialogs: About, the device status overview, the 8620
// system information box and the one-field input dialogs (font size,
// firmware upload port, administrator access code). The alarm banner lives
// in app/alarm_banner.h.
#include "controls/widgets/screen_fit.h"
#include <QString>

class CGridCtrl;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// "About Dedodud": version, build date and time, change history.
class CAboutHistory : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CAboutHistory(QWidget* parent = nullptr);

  QString VersionLine() const;
  QString BuildLine() const;
  QString CompatibleVersion() const;
  QString History() const;

 private:
  QLabel* version_;
  QLabel* build_;
  QLabel* compatible_;
  QPlainTextEdit* history_;
};

// "Device Status View": one row per device slot with the relays' link, alarm,
// diagnosis and log-on state in colour, refreshed every second. Created once,
// then only shown and hidden; shown again, it takes the font size and the
// names the device list has then. Enter and Esc do nothing.
class CDlgORVA_Device_Status : public CScreenDialog {
  Q_OBJECT

 public:
  static constexpr int kTimerColours = 2848;

  explicit CDlgORVA_Device_Status(QWidget* parent = nullptr);

  CGridCtrl* Grid() const { return grid_; }
  // Colours rows 1..100 from the per-device state words.
  void ApplyColours();
  void OnTimer(int id);

 public slots:
  void accept() override;   // hides
  void reject() override;   // hides
  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The grid in the font size of the device list, with the list's names,
  // and the dialog sized to its columns.
  void FollowDeviceList();

  CGridCtrl* grid_;
  QPushButton* fontModel_;
  QTimer* timer_;
};

// "System Info" of an 8620 relay: fixed texts only.
class CDLG_ORVA_8620_SYSTEM_INFO : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDLG_ORVA_8620_SYSTEM_INFO(QWidget* parent = nullptr);
  // The four texts beside the labels, in order.
  QStringList InfoTexts() const;

 private:
  QLabel* info_[4];
};

// "Font Size": one whole number from 5 to 72, the sizes the grids are made
// in; any other entry is refused with a message naming the range.
class CDlgFontSize : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgFontSize(QWidget* parent = nullptr);
  int Value = 0;
  QLineEdit* Edit() const { return edit_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};

// "Frimware Update": the port of the firmware upload; the caller sets the
// default and reads it after OK.
class CDlgFirmwareUpdatePort : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgFirmwareUpdatePort(QWidget* parent = nullptr);
  int Port = 0;
  QLineEdit* Edit() const { return edit_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};

// "Admin Login": an access code, shown as typed; the caller reads Code after OK.
class CDlgLoginAdmin : public CScreenDialog {
  Q_OBJECT

 public:
  explicit CDlgLoginAdmin(QWidget* parent = nullptr);
  QString Code;
  QLineEdit* Edit() const { return edit_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};
