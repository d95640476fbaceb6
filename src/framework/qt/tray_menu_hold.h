// A tray icon's menu that outlasts the application's deactivation. Qt closes every
// pop-up as the application goes inactive, and on X11 it learns of that late: a beat
// after the focus left a window just hidden (the settings, closed by the window
// manager's button). A right click on the icon in that beat showed the menu and took it
// away at once. While open the menu holds the pointer and the keyboard, so the user
// still closes it as ever: an item, Escape, a click elsewhere.
#pragma once

#include <QObject>
#include <QPoint>

class QMenu;

namespace velmora::fw::qt {

class TrayMenuHold : public QObject {
 public:
  // Lives as a child of menu.
  explicit TrayMenuHold(QMenu* menu);
  ~TrayMenuHold() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* menu_;
  // Open, or closed within the event being handled now; where it stood.
  bool open_ = false;
  QPoint at_;
};

}  // namespace velmora::fw::qt
