/*
 * Paints a gradient heading bar with an optional numbered card at its left, and makes icons from
 * the same card. DrawPageMark is shared by both, so the header and the icons look alike. The
 * setters store a value and schedule a repaint; paintEvent does the drawing from the stored state.
 */
#include "terminal/shell/forms/header_panel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <utility>

namespace quorlen {

namespace {
// The default colours of the credit group: navy into black.
constexpr unsigned long kDefaultStart = 8388608;
constexpr unsigned long kDefaultEnd = 0;
}  // namespace

QColor ColorFromNumber(unsigned long value) {
  // Red sits in the lowest byte and blue in the third: 8388608 is 0x800000, which gives red 0,
  // green 0, blue 128.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

void DrawPageMark(QPainter& painter, const QRect& card, int imageIndex, const QColor& ink) {
  painter.setPen(ink);
  QColor fill = ink;
  fill.setAlpha(60);
  painter.setBrush(fill);
  painter.drawRoundedRect(card, 3, 3);
  painter.drawText(card, Qt::AlignCenter, QString::number(imageIndex + 1));
}

QIcon PageMarkIcon(int imageIndex) {
  QIcon icon;
  for (const auto& [ink, mode] :
       {std::pair{QColor(Qt::white), QIcon::Normal}, std::pair{QColor(Qt::black), QIcon::Selected}}) {
    QPixmap picture(24, 16);
    // A new pixmap holds undefined pixels until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = painter.font();
    small.setPixelSize(10);
    painter.setFont(small);
    // One pixel is left free on each side so the outline is not cut off.
    DrawPageMark(painter, picture.rect().adjusted(1, 1, -1, -1), imageIndex, ink);
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(picture, mode);
  }
  return icon;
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
    // With a height of 32 the side is 20 and the card 30 by 20 at x 8. Its right edge is 37, so
    // the caption starts at 47.
    const QRect card(left, 6, side * 3 / 2, side);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.6);
    painter.setFont(small);
    DrawPageMark(painter, card, imageIndex_);
    // The caption needs the full-size font back; the pen is still white from the card.
    painter.setFont(font());
    left = card.right() + 10;
  }
  painter.drawText(rect().adjusted(left, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

}  // namespace quorlen
