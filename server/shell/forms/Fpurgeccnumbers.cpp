/*
 * Guards a permanent overwrite of stored card numbers behind a typed phrase, a minimum age and a
 * yes/no question. The cut-off can be set as a date or as a count of days; dtPurgeDateChange and
 * spinDaysChange each write the other control with its signals blocked, so the two stay in step.
 * btnOKClick runs the three checks in that order and then hands the day count and the date to
 * purge_, or calls PurgeAndAudit itself when no run was set. Neither path closes the dialog; the
 * operator does that.
 */
#include "server/shell/forms/Fpurgeccnumbers.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>

#include "common/forms/center_on_screen.h"
#include "common/forms/form_controls.h"
#include "common/forms/qt_text.h"
#include "common/forms/wait_cursor.h"
#include "common/store/card_number_purge.h"
#include "common/system/sys_event_log.h"
#include "platform/clock.h"
#include "platform/prompt.h"

namespace quorlen {

namespace {

constexpr const char* kHeading = "STOP!!   Read the following before continuing:";
constexpr const char* kInstruction =
    "To start the purge process type in the following text exactly as it appears, select the purge prior to "
    "date, then click 'Start Purge'";
// The quotation marks are part of the text shown, and btnOKClick compares against the label, so
// changing this string changes what has to be typed.
constexpr const char* kPhrase = "\"Purge credit card numbers\"";

constexpr const char* kPurgeExplanation[] = {
    "This option will purge encrypted credit card numbers from the history file to remove potential ",
    "liability associated with storing credit card numbers.  Encrypted credit card numbers will be ",
    "overwritten with a 'replacement' card number, such as 4000000000000000 or ",
    "5000000000000000, depending on the card type being purged.",
    "",
    "This change is permanent, so it is VERY important to ensure that this history is no longer needed.  ",
    "It is HIGHLY recommended that you ensure that you have already received bank deposits for all ",
    "credit card payments from your processor.  Purged uncompleted transactions, such as Pre-Auth ",
    "transactions, cannot be forced after the purge process.",
    "",
    "It is recommended that only credit card numbers on transactions older than 60 to 90 days be ",
    "purged.",
    "",
    "Note:  All reports, such as the Transaction Totals and CC Totals by Day report, will still work and",
    "and report the same totals after purging credit card number information.",
};

// The explanation in a borderless memo in the window's colour that only shows
// text: sized to hold every line whole, so it never scrolls.
QPlainTextEdit* ExplanationMemo(QWidget* parent) {
  auto* memo = Named(new QPlainTextEdit(parent), "Memo1");
  QStringList lines;
  for (const char* line : kPurgeExplanation) lines << line;
  memo->setPlainText(lines.join('\n'));
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setFocusPolicy(Qt::NoFocus);
  memo->viewport()->setCursor(Qt::ArrowCursor);
  // Without wrapping, each string stays one line on screen, which the size worked out below relies
  // on.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  memo->setPalette(palette);
  const QFontMetrics metrics(memo->font());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * static_cast<int>(memo->document()->documentMargin()) + 2 * memo->frameWidth();
  // The extra character width and the descent are slack against clipping at the right and bottom
  // edges. With 15 lines, a line spacing of 16, margins of 8 in all and a descent of 3, the height
  // is 240 + 8 + 3 = 251. As the scroll bars are off, text beyond this size could not be reached
  // with them.
  memo->setFixedSize(widest + margins + metrics.averageCharWidth(),
                     static_cast<int>(lines.size()) * metrics.lineSpacing() + margins + metrics.descent());
  return memo;
}

}  // namespace

TfrmPurgeCCNumbers::TfrmPurgeCCNumbers(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kFormCaption);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(kFormCaption, this);
  auto* inside = new QVBoxLayout(group);

  auto* heading = new QLabel(kHeading, group);
  MakeBold(heading, 1.25);
  inside->addWidget(heading);
  Memo1_ = ExplanationMemo(group);
  inside->addWidget(Memo1_);
  auto* instruction = new QLabel(kInstruction, group);
  instruction->setWordWrap(true);
  inside->addWidget(instruction);

  auto* phraseLine = new QHBoxLayout();
  phraseLine->addWidget(new QLabel("Type the text:", group));
  lblCoverButt_ = Named(new QLabel(kPhrase, group), "lblCoverButt");
  MakeBold(lblCoverButt_);
  phraseLine->addWidget(lblCoverButt_);
  phraseLine->addStretch(1);
  inside->addLayout(phraseLine);
  txtCoverButt_ = Named(new QLineEdit(group), "txtCoverButt");
  txtCoverButt_->setMinimumWidth(lblCoverButt_->sizeHint().width() * 2);
  auto* typedLine = new QHBoxLayout();
  typedLine->addWidget(txtCoverButt_);
  typedLine->addStretch(1);
  inside->addLayout(typedLine);

  auto* dateLine = new QHBoxLayout();
  dateLine->addWidget(new QLabel("Purge CC numbers recorded prior to", group));
  dtPurgeDate_ = Named(new QDateEdit(group), "dtPurgeDate");
  dtPurgeDate_->setDisplayFormat("MM/dd/yyyy");
  dtPurgeDate_->setCalendarPopup(true);
  dateLine->addWidget(dtPurgeDate_);
  dateLine->addWidget(new QLabel("=  older than", group));
  // A new spin box holds only 0 to 99, so its range must be widened before the first date is set,
  // or larger counts would be cut to 99. The latest date gives the lower bound because daysTo
  // counts from that date to today, which is negative for a future day.
  spinDays_ = Named(new QSpinBox(group), "spinDays");
  // Any day count the date picker can show, a future date's negative one included.
  spinDays_->setRange(static_cast<int>(dtPurgeDate_->maximumDate().daysTo(Today())),
                      static_cast<int>(dtPurgeDate_->minimumDate().daysTo(Today())));
  dateLine->addWidget(spinDays_);
  dateLine->addWidget(new QLabel("days", group));
  dateLine->addStretch(1);
  inside->addLayout(dateLine);
  layout->addWidget(group);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK_ = Named(new QPushButton("Start Purge", this), "btnOK");
  btnCancel_ = Named(new QPushButton("Cancel", this), "btnCancel");
  for (QPushButton* button : {btnOK_, btnCancel_}) {
    // Enter in the phrase box starts nothing; the purge takes a click.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // Keeps the dialog at the size its contents ask for, so the operator can't resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(dtPurgeDate_, &QDateEdit::dateChanged, this, &TfrmPurgeCCNumbers::dtPurgeDateChange);
  connect(spinDays_, &QSpinBox::valueChanged, this, &TfrmPurgeCCNumbers::spinDaysChange);
  connect(btnOK_, &QPushButton::clicked, this, &TfrmPurgeCCNumbers::btnOKClick);
  connect(btnCancel_, &QPushButton::clicked, this, &TfrmPurgeCCNumbers::btnCancelClick);

  // FormCreate.
  dtPurgeDate_->setDate(Today().addDays(-kMinimumPurgeDays));
  // setDate signals only a date that differs from the one held, so the count is filled in here
  // whatever the picker started with.
  dtPurgeDateChange();
}

// Every age in the dialog is counted from this clock, read afresh on each call, so the date, the
// count and the minimum check share one idea of today.
QDate TfrmPurgeCCNumbers::Today() {
  const LocalDateTime now = LocalNow();
  return QDate(now.year, now.month, now.day);
}

void TfrmPurgeCCNumbers::dtPurgeDateChange() {
  // A date 75 days back gives 75, and tomorrow gives -1. Without the blocker the new count would
  // call spinDaysChange, which would write the date back again.
  const QSignalBlocker quiet(spinDays_);
  spinDays_->setValue(static_cast<int>(dtPurgeDate_->date().daysTo(Today())));
}

void TfrmPurgeCCNumbers::spinDaysChange() {
  {
    // The block ends the silence before the count is written again; while it lasts, the new date
    // does not call dtPurgeDateChange.
    const QSignalBlocker quiet(dtPurgeDate_);
    dtPurgeDate_->setDate(Today().addDays(-spinDays_->value()));
  }
  // A day the picker cannot show was clamped: the count follows the date shown.
  dtPurgeDateChange();
}

void TfrmPurgeCCNumbers::btnOKClick() {
  const QString typed = txtCoverButt_->text();
  const QString phrase = lblCoverButt_->text();
  // The phrase is accepted with or without its quotation marks, but otherwise letter for letter:
  // different case or a trailing space is refused. remove works in place, so it is given a copy
  // and the phrase keeps its marks for the warning.
  if (typed != phrase && typed != QString(phrase).remove('"')) {
    ShowWarning("Please type in the exact phrase - " + FromQString(phrase), kBoxCaption);
    txtCoverButt_->setFocus();
    return;
  }
  // With a minimum of 60, a date 59 days back is refused and one 60 days back passes; future dates
  // give a negative age and are refused too. The message spells the number out, so it has to
  // change together with kMinimumPurgeDays.
  if (dtPurgeDate_->date().daysTo(Today()) < kMinimumPurgeDays) {
    ShowWarning("A minimum of 60 days history must be retained", kBoxCaption);
    // Moving the date also updates the day count through dateChanged. The operator then has to
    // click again, so no purge starts on a date they did not choose.
    dtPurgeDate_->setDate(Today().addDays(-kMinimumPurgeDays));
    dtPurgeDate_->setFocus();
    return;
  }
  const int dayCount = spinDays_->value();
  if (!AskYesNo("Purge all credit card numbers on transactions " + std::to_string(dayCount) +
                    " days old or older?",
                kBoxCaption)) {
    return;
  }
  const std::string priorTo = FromQString(dtPurgeDate_->date().toString("MM-dd-yyyy"));
  // The server's work thread writes it between two requests and says how it
  // went; the dialog holds nothing meanwhile.
  if (purge_) {
    // The dialog stays open after handing over, and this return keeps the purge from being run
    // here a second time.
    purge_(dayCount, priorTo);
    return;
  }
  // Here the purge runs in the dialog's own thread, so the window does not respond until it is
  // done; the wait cursor lasts until the function returns.
  const TWaitCursor wait;
  PurgeAndAudit(dayCount, priorTo, kBoxCaption);
}

void TfrmPurgeCCNumbers::btnCancelClick() { reject(); }

void ShowPurgeCCNumbersDialog(TPurgeRun purge) {
  const auto form = std::make_unique<TfrmPurgeCCNumbers>(QApplication::activeWindow());
  form->SetPurge(std::move(purge));
  CenterOnScreen(form.get());
  form->exec();
}

}  // namespace quorlen
