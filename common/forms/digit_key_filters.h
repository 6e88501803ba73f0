#pragma once
// Key filters of the number boxes: a typed character that the box may not hold
// is dropped as it is typed. Keys that type nothing (arrows, Delete, Tab,
// Enter) and shortcuts pass, so text can still be pasted; whoever reads the
// box checks the number.
class QWidget;

namespace quorlen {

// Keeps backspace, '+', '-', '.' and the digits.
void NumericOnly(QWidget* box);
// Keeps backspace and the digits.
void FullNumericOnly(QWidget* box);

}  // namespace quorlen
