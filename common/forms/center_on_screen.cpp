#include "common/forms/center_on_screen.h"

#include <QScreen>
#include <QWidget>

namespace quorlen {

void CenterOnScreen(QWidget* form) {
  form->adjustSize();
  if (const QScreen* screen = form->screen()) {
    const QRect work = screen->availableGeometry();
    form->move(work.center() - form->rect().center());
  }
}

}  // namespace quorlen
