#include "framework/qt/tray_menu_hold.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace velmora::fw::qt {

TrayMenuHold::TrayMenuHold(QMenu* menu) : QObject(menu), menu_(menu) {
  QObject::connect(menu, &QMenu::aboutToShow, this, [this] { open_ = true; });
  QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
    at_ = menu_->pos();
    // Qt closes the pop-ups first and tells the application's filters after, in the
    // same dispatch: until it returns, a deactivation may still own up to this close.
    QTimer::singleShot(0, this, [this] {
      if (!menu_->isVisible()) open_ = false;
    });
  });
  QObject::connect(menu, &QMenu::triggered, this, [this](QAction*) { open_ = false; });
  qApp->installEventFilter(this);
}

TrayMenuHold::~TrayMenuHold() { qApp->removeEventFilter(this); }

bool TrayMenuHold::eventFilter(QObject* watched, QEvent* event) {
  // Qt 6 says it twice, the old way and the new; whichever closed the menu.
  bool deactivated = event->type() == QEvent::ApplicationDeactivate ||
                     (event->type() == QEvent::ApplicationStateChange &&
                      QGuiApplication::applicationState() != Qt::ApplicationActive);
  if (deactivated && watched == qApp && open_ && !menu_->isVisible()) menu_->popup(at_);
  return false;
}

}  // namespace velmora::fw::qt
