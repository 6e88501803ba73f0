#pragma once
// Dialogs that open in the middle of the screen, at the size their layout asks for.
class QWidget;

namespace quorlen {

void CenterOnScreen(QWidget* form);
// For a form that takes its final size only once shown (a list widened to
// its columns): centred again with its frame, and never past the screen's
// edges where it fits on the screen at all (an 800x600 screen).
void CenterShownOnScreen(QWidget* form);

}  // namespace quorlen
