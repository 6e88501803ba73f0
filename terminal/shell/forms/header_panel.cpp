#include "terminal/shell/forms/header_panel.h"

#include <QLinearGradient>
#include <QPainter>

namespace quorlen {

namespace {
// The default colours of the credit group: navy into black.
constexpr unsigned long kDefaultStart = 8388608;
constexpr unsigned long kDefaultEnd = 0;
}  // namespace

QColor ColorFromNumber(unsigned long value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

THeaderPanel::THeaderPanel(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption), start_(ColorFromNumber(kDefaultStart)), end_(ColorFromNumber(kDefaultEnd)) {
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  setFont(bold);
}

void THeaderPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void THeaderPanel::SetImageIndex(int index) {
  imageIndex_ = index;
  update();
}

void THeaderPanel::SetColors(const QColor& start, const QColor& end) {
  start_ = start;
  end_ = end;
  update();
}

QSize THeaderPanel::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(caption_) + 24, metrics.height() + 12};
}

void THeaderPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0, start_);
  gradient.setColorAt(1, end_);
  painter.fillRect(rect(), gradient);
  painter.setPen(Qt::white);
  int left = 8;
  if (imageIndex_ >= 0) {
    // The page's mark: a small card with its number.
    const int side = height() - 12;
    const QRect card(left, 6, side * 3 / 2, side);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawRoundedRect(card, 3, 3);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.6);
    painter.setFont(small);
    painter.drawText(card, Qt::AlignCenter, QString::number(imageIndex_ + 1));
    painter.setFont(font());
    left = card.right() + 10;
  }
  painter.drawText(rect().adjusted(left, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

}  // namespace quorlen
