/*
 * Moves forms to the middle of the screen's available area, before or after they are shown.
 */
#include "common/forms/center_on_screen.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quorlen {

void CenterOnScreen(QWidget* form) {
  form->adjustSize();
  if (const QScreen* screen = form->screen()) {
    const QRect work = screen->availableGeometry();
    form->move(work.center() - form->rect().center());
  }
}

void CenterShownOnScreen(QWidget* form) {
  const QScreen* screen = form->screen();
  if (screen == nullptr) return;
  const QRect work = screen->availableGeometry();
  const QRect frame = form->frameGeometry();
  // On a work area 800 wide starting at 0, a frame 1000 wide gives 399 - 500 = -101, which the max
  // below raises to 0.
  QPoint at = work.center() - QPoint(frame.width() / 2, frame.height() / 2);
  // Wider or taller than the screen: its top left corner stays on it.
  at.setX(std::max(at.x(), work.left()));
  at.setY(std::max(at.y(), work.top()));
  if (at != frame.topLeft()) form->move(at);
}

}  // namespace quorlen
