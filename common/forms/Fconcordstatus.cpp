/*
 * Draws a small frameless notice window and adapts it to the TStatusWindow interface.
 * QtConcordStatusWindow hands out the adapter, whose Create builds the form, Show brings it to the
 * front and Free deletes it. The adapter holds the form through a QPointer, so a form that was
 * never made or is already gone reads as null.
 */
#include "common/forms/Fconcordstatus.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/system/concord_status.h"

namespace quorlen {

namespace {

constexpr QSize kClientArea(263, 85);
// The frame's pen: 4849664 as the system stores colours (blue, green, red).
constexpr QColor kStatusFrameColour(0, 0, 74);
constexpr int kStatusFrameWidth = 4;

// A geometry without width gives only the top left corner, and the label then takes the size of
// its text. "Please wait..." is placed so, at (88, 47).
QLabel* StatusLabel(QWidget* parent, const char* name, const char* text, QRect geometry, Qt::Alignment alignment) {
  auto* label = Named(new QLabel(text, parent), name);
  QFont font("Arial");
  font.setPixelSize(15);
  label->setFont(font);
  label->setAlignment(alignment | Qt::AlignVCenter);
  if (geometry.width() > 0) {
    label->setGeometry(geometry);
  } else {
    label->move(geometry.topLeft());
    label->adjustSize();
  }
  return label;
}

// Widgets belong to the thread of the application; a query that runs on
// another thread goes without the window.
bool OnWindowThread() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

class TQtConcordStatusWindow : public TStatusWindow {
 public:
  void Create(const std::string& caption) override {
    // Off the window thread form_ stays null, so Show returns at once and Free deletes nothing.
    if (!OnWindowThread()) return;
    form_ = new TfrmConcordStatus();
    // An empty caption leaves the design caption that the form was built with.
    if (!caption.empty()) form_->lblCaption()->setText(ToQString(caption));
  }
  void Show() override {
    if (form_ == nullptr) return;
    form_->show();
    form_->raise();
  }
  void Free() override { delete form_.data(); }

 private:
  QPointer<TfrmConcordStatus> form_;
};

}  // namespace

TfrmConcordStatus::TfrmConcordStatus(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmConcordStatus");
  // The window appears without taking the keyboard focus from the one in use.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFixedSize(kClientArea);
  lblCaption_ = StatusLabel(this, "lblCaption", kDesignCaption, QRect(7, 25, 249, 17), Qt::AlignHCenter);
  StatusLabel(this, "Label2", "Please wait...", QRect(88, 47, 0, 0), Qt::AlignLeft);
  CenterOnScreen(this);
}

void TfrmConcordStatus::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(kStatusFrameColour, kStatusFrameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the outline, so the outline lies half a pen inside.
  const int inset = kStatusFrameWidth / 2;
  // The 263 by 85 area gives an outline of 259 by 81 at (2, 2), and the 4-pixel pen then reaches
  // the window's edges.
  painter.drawRect(rect().adjusted(inset, inset, -inset, -inset));
}

std::shared_ptr<TStatusWindow> QtConcordStatusWindow() { return std::make_shared<TQtConcordStatusWindow>(); }

}  // namespace quorlen
