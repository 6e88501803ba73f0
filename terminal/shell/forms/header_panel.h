#pragma once
// A heading bar painted as a gradient from its start colour to its end colour
// with its caption in white: the page header above the transaction pages and
// the two section headings of the Transaction menu.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QPainter;
class QRect;

namespace quorlen {

class THeaderPanel : public QWidget {
  Q_OBJECT

 public:
  explicit THeaderPanel(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  int ImageIndex() const { return imageIndex_; }
  // The page's picture (its number), drawn at the left.
  void SetImageIndex(int index);
  QColor StartColor() const { return start_; }
  QColor EndColor() const { return end_; }
  void SetColors(const QColor& start, const QColor& end);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
  int imageIndex_ = -1;
  QColor start_;
  QColor end_;
};

// A colour number as the settings store it (0x00BBGGRR).
QColor ColorFromNumber(unsigned long value);

// A page's picture: a small card with the page's number, in `ink` over the
// painter's font. The navigation entries show it as their icon, dark on the
// selected entry.
void DrawPageMark(QPainter& painter, const QRect& card, int imageIndex, const QColor& ink = Qt::white);
QIcon PageMarkIcon(int imageIndex);

}  // namespace quorlen
