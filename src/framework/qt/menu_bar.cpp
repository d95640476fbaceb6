#include "framework/qt/menu_bar.h"

#include <QPainter>

namespace velmora::fw::qt {

void MenuBar::add_separator_line() {
  // Room for the line, and nothing to choose: a disabled item without text.
  auto* line = new QAction(QStringLiteral("  "), this);
  line->setEnabled(false);
  addAction(line);
  lines_.append(line);
}

void MenuBar::paintEvent(QPaintEvent* event) {
  QMenuBar::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  for (QAction* line : lines_) {
    QRect place = actionGeometry(line);
    if (place.isEmpty()) continue;
    int x = place.center().x();
    painter.drawLine(x, place.top() + 4, x, place.bottom() - 4);
  }
}

}  // namespace velmora::fw::qt
