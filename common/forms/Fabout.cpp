/*
 * Builds a frameless dialog of fixed size from stacked widgets and runs it modally. The picture
 * label fills the dialog, the frame widget is drawn above it, and the two text labels are raised
 * over both. Clicks reach the dialog through an event filter on the labels, keys through its own
 * handler, and both end in accept(). ShowAboutBox fills in the text, centres the form and blocks
 * until it closes.
 */
#include "common/forms/Fabout.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <memory>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"

namespace quorlen {

namespace {

constexpr int kWidth = 339;
constexpr int kHeight = 301;
constexpr int kFrameWidth = 7;
// Colour values as the system stores them: 0x00BBGGRR.
constexpr unsigned kFrameColour = 8606518;
constexpr unsigned kTextColour = 3552822;

// Red is the lowest byte: 8606518 is 0x835336, which gives red 54, green 83, blue 131.
QColor ColourOf(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// The picture: the system's name over a dark gradient.
QPixmap AboutPicture() {
  QPixmap picture(kWidth, kHeight);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, kHeight);
  gradient.setColorAt(0, QColor(0x1E, 0x3A, 0x6E));
  gradient.setColorAt(1, QColor(0xE8, 0xEC, 0xF4));
  painter.fillRect(picture.rect(), gradient);
  QFont font("Arial", 30, QFont::Bold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 30, kWidth, 60), Qt::AlignCenter, "Quorlen");
  return picture;
}

// The frame drawn over the picture's edge.
class TShape : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    QPen pen(ColourOf(kFrameColour));
    pen.setWidth(kFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The 7-pixel pen is centred on the outline, so the outline lies 3 pixels inside at the left
    // and top. The extra 1 at the right and bottom is there because drawRect draws its far edges
    // one pixel beyond the rectangle: the right edge falls at 335 and the pen covers 332 to 338,
    // the last column.
    const int half = kFrameWidth / 2;
    painter.drawRect(rect().adjusted(half, half, -half - 1, -half - 1));
  }
};

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      imgAbout_(Named(new QLabel(this), "imgAbout")),
      lblText_(Named(new QLabel(this), "lblText")),
      lblBeta_(Named(new QLabel(kBetaText, this), "lblBeta")) {
  setObjectName("frmAbout");
  setFixedSize(kWidth, kHeight);
  imgAbout_->setGeometry(0, 0, kWidth, kHeight);
  imgAbout_->setPixmap(AboutPicture());
  auto* shape = Named(new TShape(this), "Shape1");
  shape->setGeometry(0, 0, kWidth, kHeight);
  // The frame widget covers the whole picture and has no event filter, so without this it would
  // take the clicks that are meant to close the box.
  shape->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The frame was created after the labels and so lies above them until they are raised.
  lblText_->raise();
  lblBeta_->raise();

  lblText_->setGeometry(16, 130, kWidth - 32, kHeight - 150);
  lblText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblText_->setWordWrap(true);
  lblText_->setAttribute(Qt::WA_TranslucentBackground);
  lblText_->setFont(QFont("Arial", 10));
  QPalette palette = lblText_->palette();
  palette.setColor(QPalette::WindowText, ColourOf(kTextColour));
  lblText_->setPalette(palette);

  lblBeta_->setGeometry(16, 100, kWidth - 32, 20);
  lblBeta_->setAlignment(Qt::AlignCenter);
  lblBeta_->hide();

  for (QLabel* label : {imgAbout_, lblText_, lblBeta_}) label->installEventFilter(this);
}

// The base handler is not called, so Escape also ends in accept() instead of reject().
void TfrmAbout::keyPressEvent(QKeyEvent* /*event*/) { accept(); }

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The pointer owns the form even when it has a parent; deleting it here also takes it off the
// parent's list of children.
void ShowAboutBox(const std::string& /*title*/, const std::string& text) {
  const auto form = std::make_unique<TfrmAbout>(QApplication::activeWindow());
  form->lblText()->setText(QString::fromStdString(text));
  form->lblBeta()->hide();
  CenterOnScreen(form.get());
  form->exec();
}

}  // namespace quorlen
