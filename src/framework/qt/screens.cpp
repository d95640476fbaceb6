#include "framework/qt/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora::fw::qt {

PrimaryScreenWatch::PrimaryScreenWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  watch(QGuiApplication::primaryScreen());
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
    watch(screen);
    changed_();
  });
}

void PrimaryScreenWatch::watch(QScreen* screen) {
  QObject::disconnect(geometry_);
  if (screen) geometry_ = QObject::connect(screen, &QScreen::geometryChanged, this, [this] { changed_(); });
}

}  // namespace velmora::fw::qt
