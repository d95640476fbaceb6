// The primary screen as the program's windows follow it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

class QScreen;

namespace velmora::fw::qt {

// Calls changed on the loop thread each time the primary screen takes another size
// or place (a resolution change, a display waking at another mode) and when another
// screen becomes the primary one (a laptop plugged into a monitor); free_area_changed
// after each of those and each time its free area changes (a panel that appears,
// goes or moves, a window manager that starts and says where its panels are).
class PrimaryScreenWatch : public QObject {
 public:
  PrimaryScreenWatch(std::function<void()> changed, std::function<void()> free_area_changed);

 private:
  void watch(QScreen* screen);

  std::function<void()> changed_;
  std::function<void()> free_area_changed_;
  // Only the screen that is primary now: a former one's changes concern no window.
  QMetaObject::Connection geometry_;
  QMetaObject::Connection free_area_;
};

}  // namespace velmora::fw::qt
