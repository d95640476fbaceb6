/*
 * Turns Qt's close and window state events into the two callbacks, either of which may be left
 * unset.
 */
#include "framework/qt/host_window.h"

#include <QCloseEvent>

namespace velmora::fw::qt {

void HostWindow::closeEvent(QCloseEvent* event) {
  // Without a callback the window closes. Ignoring the event is what makes Qt keep the window
  // open.
  if (on_close_request && !on_close_request()) {
    event->ignore();
  } else {
    event->accept();
  }
}

bool HostWindow::event(QEvent* event) {
  // QMainWindow handles the event first, so on_change runs after Qt's own processing of it. The
  // callback only observes: the base class's result is returned whatever it does.
  bool handled = QMainWindow::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
      if (on_change) on_change(event->type());
      break;
    default:
      break;
  }
  return handled;
}

}  // namespace velmora::fw::qt
