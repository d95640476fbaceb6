// The primary screen as the program's windows follow it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

class QScreen;

namespace velmora::fw::qt {

// Calls changed on the loop thread each time the primary screen takes another size
// or place (a resolution change, a display waking at another mode) and when another
// screen becomes the primary one (a laptop plugged into a monitor).
class PrimaryScreenWatch : public QObject {
 public:
  explicit PrimaryScreenWatch(std::function<void()> changed);

 private:
  void watch(QScreen* screen);

  std::function<void()> changed_;
  // Only the screen that is primary now: a former one's changes concern no window.
  QMetaObject::Connection geometry_;
};

}  // namespace velmora::fw::qt
