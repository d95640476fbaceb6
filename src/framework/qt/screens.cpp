/*
 * Turns Qt's screen signals into two callbacks; at the start and at each change of primary screen,
 * watch() moves its two connections to the new screen.
 */
#include "framework/qt/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmora::fw::qt {

PrimaryScreenWatch::PrimaryScreenWatch(std::function<void()> changed, std::function<void()> free_area_changed)
    : changed_(std::move(changed)), free_area_changed_(std::move(free_area_changed)) {
  watch(QGuiApplication::primaryScreen());
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
    watch(screen);
    changed_();
    free_area_changed_();
  });
}

void PrimaryScreenWatch::watch(QScreen* screen) {
  // Before the null check, so a former screen goes quiet even when none replaces it; on the first
  // call both handles are empty.
  QObject::disconnect(geometry_);
  QObject::disconnect(free_area_);
  if (!screen) return;
  geometry_ = QObject::connect(screen, &QScreen::geometryChanged, this, [this] {
    changed_();
    free_area_changed_();
  });
  free_area_ = QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] { free_area_changed_(); });
}

}  // namespace velmora::fw::qt
