/*
 * Works out which sentinel characters a card reader sends by letting the operator swipe into a
 * memo and parsing what arrives. The text is put in capitals on two routes: eventFilter handles
 * single key presses, and mmoScanChange catches text that came in otherwise, such as a paste. OK
 * passes the memo to TCCUtil and keeps the four sentinels in public members, which
 * DetectTrackSentinels reads after exec.
 */
#include "server/shell/forms/Fscancheck.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "common/cards/cc_util.h"
#include "common/forms/center_on_screen.h"
#include "common/forms/qt_text.h"

namespace quorlen {

TfrmScanCheck::TfrmScanCheck(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Scan a credit card here:", this));
  mmoScan_ = new QPlainTextEdit(this);
  mmoScan_->setObjectName("mmoScan");
  mmoScan_->setTabChangesFocus(true);
  // Room for a whole track 1 on one line and a few lines under it.
  mmoScan_->setFixedSize(mmoScan_->fontMetrics().horizontalAdvance(QString(60, QChar('W'))),
                         mmoScan_->fontMetrics().lineSpacing() * 5 + 12);
  mmoScan_->installEventFilter(this);
  layout->addWidget(mmoScan_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  const auto button = [this, buttons](const char* name, const char* caption, void (TfrmScanCheck::*handler)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    // Enter belongs to the memo: it separates the tracks.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    buttons->addWidget(b);
  };
  button("btnOK", "&OK", &TfrmScanCheck::btnOKClick);
  button("btnClear", "&Clear", &TfrmScanCheck::btnClearClick);
  button("btnCancel", "Cancel", &TfrmScanCheck::btnCancelClick);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(mmoScan_, &QPlainTextEdit::textChanged, this, &TfrmScanCheck::mmoScanChange);
  mmoScan_->setFocus();
}

bool TfrmScanCheck::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mmoScan_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // A reader that ends each track with Enter leaves '|' between them.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      mmoScan_->insertPlainText("|");
      return true;
    }
    const QString upper = key->text().toUpper();
    // Typing b inserts B and swallows the key, so the small letter never appears. Characters
    // without a capital, such as % or 5, go on to the memo unchanged, and so do control keys,
    // whose text is not printable.
    if (!key->text().isEmpty() && upper != key->text() && upper.at(0).isPrint()) {
      mmoScan_->insertPlainText(upper);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmScanCheck::mmoScanChange() {
  const QString text = mmoScan_->toPlainText();
  const QString upper = text.toUpper();
  // Writing back only a different text keeps the change from repeating.
  if (upper == text) return;
  // setPlainText puts the cursor back at the start, so later characters would land in front of the
  // earlier ones if the position were not restored. Capitals can change the length (ß becomes SS),
  // and the min keeps the position within the new text.
  const int position = mmoScan_->textCursor().position();
  mmoScan_->setPlainText(upper);
  QTextCursor cursor = mmoScan_->textCursor();
  cursor.setPosition(std::min(position, static_cast<int>(upper.size())));
  mmoScan_->setTextCursor(cursor);
}

void TfrmScanCheck::btnOKClick() {
  // The parser lives only for this call, so its sentinels are copied out before the dialog closes.
  const auto parser = std::make_unique<TCCUtil>();
  parser->ParseSwipe(FromQString(mmoScan_->toPlainText()));
  Track1Start = parser->Track1StartChar;
  Track1End = parser->Track1EndChar;
  Track2Start = parser->Track2StartChar;
  Track2End = parser->Track2EndChar;
  accept();
}

void TfrmScanCheck::btnClearClick() {
  mmoScan_->clear();
  // The click moved the focus to the button; it goes back so that the next swipe lands in the
  // memo.
  mmoScan_->setFocus();
}

void TfrmScanCheck::btnCancelClick() { reject(); }

bool DetectTrackSentinels(std::string& track1Start, std::string& track1End, std::string& track2Start,
                          std::string& track2End, QWidget* parent) {
  const auto form = std::make_unique<TfrmScanCheck>(parent);
  CenterOnScreen(form.get());
  if (form->exec() != QDialog::Accepted) return false;
  track1Start = form->Track1Start;
  track1End = form->Track1End;
  track2Start = form->Track2Start;
  track2End = form->Track2End;
  return true;
}

}  // namespace quorlen
