// The left button's release on a tray icon. Qt's tray icon reports a left click as
// "Trigger" when the button goes down where the icon is a widget of Qt's own in an
// X11 tray, and once for the whole click where the desktop's tray service sends it
// (D-Bus): this tells which, and reports the release itself.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

namespace velmora::fw::qt {

class TrayReleases : public QObject {
 public:
  // released: the left button went up on the icon of that tray.
  explicit TrayReleases(std::function<void(const std::string& tray_id)> released);
  ~TrayReleases() override;

  // From the icon's Trigger, for that tray.
  void pressed(const std::string& tray_id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const std::string&)> released_;
  // The widget the left button went down on, while it is down.
  QPointer<QObject> pressing_;
  // The icon's widget that Qt reported a press of, and its tray, until the release.
  QPointer<QObject> held_;
  std::string held_tray_;
};

}  // namespace velmora::fw::qt
