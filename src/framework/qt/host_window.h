// The top-level window around a web view: reports the close request and the
// changes the framework turns into window events.
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <functional>

namespace velmora::fw::qt {

class HostWindow : public QMainWindow {
 public:
  // false keeps the window.
  std::function<bool()> on_close_request;
  std::function<void(QEvent::Type)> on_change;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace velmora::fw::qt
