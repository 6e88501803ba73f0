/*
 * Builds a modal dialog with an error icon, two texts and three buttons, and turns the button
 * pressed into a one-letter answer. The buttons store their letter through Choose, which ends the
 * modal loop, and ShowClientError reads the letter before the form is destroyed. Closing the
 * window in another way leaves the initial 'X', so the caller gets the exit answer without looking
 * at the dialog result.
 */
#include "terminal/shell/forms/Fclienterror.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"

namespace quorlen {

TfrmClientError::TfrmClientError(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      button1_(Named(new QPushButton("&Retry", this), "Button1")),
      button2_(Named(new QPushButton("E&xit", this), "Button2")),
      button3_(Named(new QPushButton("&Edit Transaction Folder...", this), "Button3")) {
  setObjectName("frmClientError");
  setWindowTitle("Quorlen");
  auto* image = Named(new QLabel(this), "Image1");
  image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  image->setAlignment(Qt::AlignTop);
  auto* upper = Named(new QLabel(kUpperText, this), "Label1");
  auto* lower = Named(new QLabel(kLowerText, this), "Label2");
  for (QLabel* label : {upper, lower}) label->setWordWrap(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(upper);
  texts->addWidget(lower);
  auto* top = new QHBoxLayout;
  top->addWidget(image);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {button1_, button2_, button3_}) {
    // With auto-default on, QDialog would let Enter press one of these buttons, and a stray key
    // would give an answer.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  setMinimumSize(453, 138);
  resize(453, 138);

  connect(button1_, &QPushButton::clicked, this, [this] { Choose('R'); });
  connect(button2_, &QPushButton::clicked, this, [this] { Choose('X'); });
  connect(button3_, &QPushButton::clicked, this, [this] { Choose('E'); });
}

void TfrmClientError::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The error sound of the desktop.
  QApplication::beep();
}

void TfrmClientError::Choose(char choice) {
  Choice = choice;
  // All three letters end in accept(), so the result of exec() cannot tell them apart; only Choice
  // can.
  accept();
}

char ShowClientError() {
  const auto form = std::make_unique<TfrmClientError>(QApplication::activeWindow());
  CenterOnScreen(form.get());
  form->exec();
  return form->Choice;
}

}  // namespace quorlen
