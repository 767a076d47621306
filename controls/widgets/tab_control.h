#pragma once
// A tab control whose tabs draw their captions without the trailing blanks
// the captions carry (the captions are padded to one length): each tab is
// as wide as its visible text, so that a row of tabs fits the page it heads.
// tabText() still returns the caption as given.
#include <QTabBar>
#include <QTabWidget>

class CCaptionTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit CCaptionTabBar(QWidget* parent = nullptr);

 protected:
  // (The least size of a tab is measured through this too, with its text
  // as it may shrink to.)
  QSize tabSizeHint(int index) const override;
  void initStyleOption(QStyleOptionTab* option, int tabIndex) const override;

 private:
  int TrailingBlanksWidth(int index) const;
};

class CTabControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit CTabControl(QWidget* parent = nullptr);
};
