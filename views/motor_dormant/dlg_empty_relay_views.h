#pragma once
// The empty page kinds of the relay family: forms that only show their
// templates (plain, empty windows), handle nothing of their own and never
// enter the OpenViewTable. CDlgSettingHALVORN shows one tab control without
// pages.
#include "app/device_page.h"

class QTabWidget;

class CEmptyRelayView : public CDevicePage {
  Q_OBJECT

 public:
  explicit CEmptyRelayView(QWidget* parent = nullptr);
  ~CEmptyRelayView() override;

 protected:
  bool OnCreatePage() override;
};

class CDlgStatusHALVORN : public CEmptyRelayView {
  Q_OBJECT
 public:
  using CEmptyRelayView::CEmptyRelayView;
};

class CDlgEventListZHV : public CEmptyRelayView {
  Q_OBJECT
 public:
  using CEmptyRelayView::CEmptyRelayView;
};

class CDlgEventListHALVORN : public CEmptyRelayView {
  Q_OBJECT
 public:
  using CEmptyRelayView::CEmptyRelayView;
};

class CDlgAlarmZHV : public CEmptyRelayView {
  Q_OBJECT
 public:
  using CEmptyRelayView::CEmptyRelayView;
};

class CDlgAlarmHALVORN : public CEmptyRelayView {
  Q_OBJECT
 public:
  using CEmptyRelayView::CEmptyRelayView;
};

class CDlgSettingHALVORN : public CEmptyRelayView {
  Q_OBJECT

 public:
  static constexpr int kTabId = 1127;
  using CEmptyRelayView::CEmptyRelayView;
  QTabWidget* Tabs() const { return tabs_; }

 protected:
  bool OnCreatePage() override;

 private:
  QTabWidget* tabs_ = nullptr;
};
