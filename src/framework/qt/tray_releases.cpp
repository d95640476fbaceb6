#include "framework/qt/tray_releases.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace velmora::fw::qt {

TrayReleases::TrayReleases(std::function<void(const std::string&)> released) : released_(std::move(released)) {
  // Every event of the program passes here: the icon's widget is Qt's own, made
  // whenever a tray appears, and offers no other way in.
  qApp->installEventFilter(this);
}

TrayReleases::~TrayReleases() { qApp->removeEventFilter(this); }

void TrayReleases::pressed(const std::string& tray_id) {
  if (!pressing_) {
    // No press of ours underway: the whole click came from the tray service.
    released_(tray_id);
    return;
  }
  held_ = pressing_;
  held_tray_ = tray_id;
}

bool TrayReleases::eventFilter(QObject* watched, QEvent* event) {
  auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
    return false;
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !watched->isWidgetType()) return false;
  if (type != QEvent::MouseButtonRelease) {
    // The icon's widget is the last to hear it before it reports the press.
    pressing_ = watched;
    return false;
  }
  pressing_ = nullptr;
  if (held_ && watched == held_) {
    held_ = nullptr;
    released_(held_tray_);
  }
  return false;
}

}  // namespace velmora::fw::qt
