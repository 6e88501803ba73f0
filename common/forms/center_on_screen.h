#pragma once
// Dialogs that open in the middle of the screen, at the size their layout asks for.
class QWidget;

namespace quorlen {

void CenterOnScreen(QWidget* form);

}  // namespace quorlen
