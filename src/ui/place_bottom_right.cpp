#include "ui/place_bottom_right.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tovrak {

void PlaceBottomRight(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  window->adjustSize();
  const QRect s = screen->geometry();
  const QSize size = window->frameGeometry().size().expandedTo(window->size());
  window->move(s.x() + s.width() - size.width(), s.y() + s.height() - size.height() - 25);
}

}  // namespace tovrak
