/*
 * PlaceBottomRight moves a window to the bottom-right corner of its screen.
 * PlaceBottomRightWhenShown places it at once and attaches a PlaceOnShow helper. The helper waits
 * for the next Show, places the window again, queues one more placement for the next pass of the
 * event loop, and then deletes itself.
 */
#include "ui/place_bottom_right.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace tovrak {

namespace {
// Watches one window for its next Show, places it and removes itself.
class PlaceOnShow : public QObject {
 public:
  // Parented to the window, so it is freed with the window even if no Show ever comes.
  explicit PlaceOnShow(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      PlaceBottomRight(window_);
      // The guarded pointer becomes null if the window is destroyed before the queued call runs.
      QPointer<QWidget> later(window_);
      QTimer::singleShot(0, window_, [later] {
        if (later && later->isVisible()) PlaceBottomRight(later);
      });
      deleteLater();
    }
    // Returns false so the Show event still reaches the window.
    return false;
  }

 private:
  QWidget* window_;
};
}  // namespace

void PlaceBottomRight(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Sized to its contents first so the corner is worked out from the final size.
  window->adjustSize();
  const QRect s = screen->geometry();
  const QSize size = window->frameGeometry().size().expandedTo(window->size());
  // For example, a 480×270 frame on a 1920×1080 screen at 0,0 goes to 1440, 785 (1080 − 270 − 25).
  window->move(s.x() + s.width() - size.width(), s.y() + s.height() - size.height() - 25);
}

void PlaceBottomRightWhenShown(QWidget* window) {
  PlaceBottomRight(window);
  new PlaceOnShow(window);  // owned by the window; gone after the next Show
}

}  // namespace tovrak
