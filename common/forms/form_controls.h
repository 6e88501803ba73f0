#pragma once
// Small helpers of the forms that build their controls in code: each named
// control carries the name the program and its tests find it by.
#include <QFont>
#include <QWidget>

namespace quorlen {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Bold text, `scale` times the control's own size.
inline void MakeBold(QWidget* widget, double scale = 1.0) {
  QFont font = widget->font();
  font.setBold(true);
  if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
  widget->setFont(font);
}

}  // namespace quorlen
