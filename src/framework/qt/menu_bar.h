// A window's menu bar that shows its separators. Qt's own bar gives a separator no
// place at all (where the style asks for one, it only moves the items after it to
// the right): here a separator is a narrow item of its own, drawn as a thin line.
#pragma once

#include <QAction>
#include <QList>
#include <QMenuBar>

namespace velmora::fw::qt {

class MenuBar : public QMenuBar {
 public:
  using QMenuBar::QMenuBar;
  void add_separator_line();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QAction*> lines_;
};

}  // namespace velmora::fw::qt
