// How keys and card swipes reach the boxes of the transaction pages: Enter
// and Tab, the prompts, the card boxes and their swipe timer, the key
// filters, the completion of the pick boxes, the pick lists, Clear and the
// Receipt button.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "common/base/qv_constants.h"
#include "common/forms/digit_key_filters.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/form_strings.h"
#include "terminal/shell/page_handler_rules.h"
#include "terminal/shell/page_input.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {


// The card boxes where an Enter inside a swipe reaches the box.
bool EnterReachesBox(const std::string& box) {
  static const char* const boxes[] = {"txtPurchCC",     "txtRetCC",  "txtForceCC",           "txtPreAuthCCNum",
                                      "txtVoidCC",      "txtDebitPurchCardScan", "txtDebitReturnCardScan"};
  return std::any_of(std::begin(boxes), std::end(boxes), [&](const char* name) { return box == name; });
}

// The card boxes where a Tab inside a swipe stays.
bool TabStaysInBox(const std::string& box) {
  return box == "txtPurchCC" || box == "txtRetCC" || box == "txtForceCC";
}

// The card key handlers: the box whose emptiness starts the swipe timer
// (the Adjustment card box tests the Purchase one) and its prompt.
struct TCardKeys {
  const char* box;
  const char* tested;
  const char* prompt;
};
constexpr TCardKeys kCardKeys[] = {
    {"txtPurchCC", "txtPurchCC", PromptSwipeCredit},
    {"txtAdjustCC", "txtPurchCC", PromptSwipeCredit},
    {"txtRetCC", "txtRetCC", PromptSwipeCredit},
    {"txtForceCC", "txtForceCC", PromptSwipeCredit},
    {"txtPreAuthCCNum", "txtPreAuthCCNum", PromptSwipeCredit},
    {"txtDebitPurchCardScan", "txtDebitPurchCardScan", PromptSwipeDebit},
    {"txtDebitReturnCardScan", "txtDebitReturnCardScan", PromptSwipeDebit},
};

// The six swipe routines: the page, its card box, its expiry box (none on
// the debit pages) and the box that takes the focus afterwards.
struct TSwipeTarget {
  // The number CurrentPage() gives, by which ApplySwipe finds the row. A page without a row gets
  // no swipe handling there.
  int page;
  const char* card;
  const char* expiry;
  const char* next;
};
constexpr TSwipeTarget kSwipeTargets[] = {
    {0, "txtPurchCC", "txtPurchExp", "cmbPurchZip"},
    {4, "txtForceCC", "txtForceExp", "txtForceAuth"},
    {1, "txtRetCC", "txtRetExp", "txtRetRcpt"},
    {5, "txtPreAuthCCNum", "txtPreAuthExpiration", "cmbPreAuthZip"},
    {2, "txtDebitPurchCardScan", nullptr, "txtDebitPurchReceipt"},
    {3, "txtDebitReturnCardScan", nullptr, "txtDebitReturnReceipt"},
};

// Boxes that keep their value through Clear.
bool KeptByClear(const std::string& box) {
  return box == "cmbCheckType" || box == "cmbECheckState" || box == "cmbGFMultiType";
}

// Qt tells the main Enter key (Key_Return) from the one on the number pad (Key_Enter).
bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

QString TextOf(const QWidget* box) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(box)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(box)) return combo->currentText();
  return {};
}

// Null for a drop list that cannot be edited, as well as for other widgets, so callers test the
// result before using it.
QLineEdit* EditOf(QWidget* box) {
  if (auto* edit = qobject_cast<QLineEdit*>(box)) return edit;
  if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->lineEdit();
  return nullptr;
}

// A focus change that the clerk made inside the window, not a switch to
// another window or a pop-up.
bool MovedWithinWindow(const QEvent* event) {
  // The cast is unchecked: only focus events may be passed in.
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

void TfrmTerminal::WireInput() {
  for (const TTransactionPage& page : TransactionPages()) {
    for (const TPageBox& box : page.boxes) {
      QWidget* widget = Control(box.name.c_str());
      if (box.kind != TBoxKind::Edit && box.kind != TBoxKind::PickList && box.kind != TBoxKind::DropList) continue;
      // The map keeps the address of the table entry, so the table behind TransactionPages() must
      // stay in place for as long as the window handles events.
      pageBoxes_[widget] = &box;
      widget->installEventFilter(this);
      if (box.kind == TBoxKind::Edit) widget->setAttribute(Qt::WA_Hover, false);
      if (box.filter == TKeyFilter::NumericOnly) NumericOnly(widget);
      if (box.filter == TKeyFilter::FullNumericOnly) FullNumericOnly(widget);
    }
  }
  btnProcess_->installEventFilter(this);
  connect(timerSwipe_, &QTimer::timeout, this, &TfrmTerminal::TimerSwipeTimer);
}

bool TfrmTerminal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == btnProcess_) {
    // The Process button is the default button while it has the focus.
    if (event->type() == QEvent::FocusIn) {
      ShowHint(btnProcess_->toolTip());
      btnProcess_->setDefault(true);
    } else if (event->type() == QEvent::FocusOut) {
      ShowHint({});
      btnProcess_->setDefault(false);
    } else if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
      // click() does nothing while the button is disabled, so Enter cannot start a transaction
      // that the mouse could not.
      btnProcess_->click();
      return true;
    }
    return QMainWindow::eventFilter(watched, event);
  }
  const auto found = pageBoxes_.find(watched);
  if (found == pageBoxes_.end()) return QMainWindow::eventFilter(watched, event);
  // Holds because WireInput puts nothing but widgets into the map.
  auto* box = static_cast<QWidget*>(watched);
  const TPageBox& spec = *found->second;
  switch (event->type()) {
    case QEvent::KeyPress:
      // True swallows the key; false lets it go on to the box.
      return KeyPress(box, spec, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
      EnterField(box, spec);
      break;
    case QEvent::FocusOut:
      // Without this test, opening a pop-up or switching to another window would clear the prompt
      // and format a half-typed amount.
      if (MovedWithinWindow(event)) ExitField(box, spec);
      break;
    case QEvent::MouseButtonRelease: {
      // A click in a box showing its prompt selects it, so the next key or
      // swipe replaces it.
      const std::string prompt = AnyPromptOf(spec.name);
      if (!prompt.empty() && TextOf(box).contains(Q(prompt))) {
        if (QLineEdit* edit = EditOf(box)) edit->selectAll();
      }
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TfrmTerminal::KeyPress(QWidget* box, const TPageBox& spec, QKeyEvent* key) {
  // Judged by what the box holds before this key is added. During a swipe the Tab and Enter sent
  // by the reader must not move the focus in the boxes named above.
  const bool swipe = box->hasFocus() && IsSwipeData(S(TextOf(box)));
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return swipe && TabStaysInBox(spec.name);
  if (IsEnter(key) && !(swipe && EnterReachesBox(spec.name))) {
    nextFieldBackward_ = key->modifiers() & Qt::ShiftModifier;
    // The move is queued so that it happens after this key event is finished. The direction waits
    // in nextFieldBackward_, since the Shift state is known only here.
    QMetaObject::invokeMethod(this, [this] { SelectNextField(); }, Qt::QueuedConnection);
    return true;
  }
  // Card boxes leave the method here, so none of the rules further down apply to them.
  for (const TCardKeys& card : kCardKeys) {
    if (spec.name == card.box) return CardKey(static_cast<QLineEdit*>(box), card.tested, card.prompt, key);
  }
  const QString text = key->text();
  if (spec.filter == TKeyFilter::NoCommas && text == ",") return true;
  if (spec.pickList == TPickListKind::Zip || spec.pickList == TPickListKind::Clerk) {
    return AutoSearch(static_cast<QComboBox*>(box), key);
  }
  if ((spec.pickList == TPickListKind::States || spec.name == "cmbCheckType") && text.size() == 1 &&
      text.front().isLower()) {
    // The lower-case letter is swallowed and its capital sent in its place: "n" becomes "N". The
    // new event passes through this filter again, but its text is no longer lower case, so it goes
    // on to the box and does not loop.
    QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper());
    QApplication::sendEvent(box, &upper);
    return true;
  }
  return false;
}

bool TfrmTerminal::CardKey(QLineEdit* box, const std::string& testedBox, const std::string& prompt, QKeyEvent* key) {
  // Keys without text, such as the arrows or Shift alone, neither start the timer nor change the
  // box.
  if (key->text().isEmpty() && !IsEnter(key)) return false;
  const QString tested = Control<QLineEdit>(testedBox.c_str())->text();
  // The prompt counts as empty, because it stands selected and the key will replace it. This is
  // worked out before the insert below, which would make the box look filled.
  const bool starts = tested.isEmpty() || tested == Q(prompt);
  bool handled = false;
  if (IsEnter(key)) {
    // The parser drops the '|' that stands for the reader's line end.
    box->insert("|");
    handled = true;
  }
  // Only the first character starts the timer. Later ones leave it running, so its interval counts
  // from the start of the swipe.
  if (starts) timerSwipe_->start();
  return handled;
}

bool TfrmTerminal::AutoSearch(QComboBox* box, QKeyEvent* key) {
  const QString typed = key->text();
  // The search works on single ASCII characters; anything else goes to the box unchanged.
  if (typed.size() != 1 || typed.front().unicode() >= 0x80) return false;
  const char character = key->key() == Qt::Key_Backspace ? kBackspace : static_cast<char>(typed.front().unicode());
  // Other control characters, such as Escape, are left to the box.
  if (character != kBackspace && static_cast<unsigned char>(character) < 0x20) return false;
  QLineEdit* edit = box->lineEdit();
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(S(box->itemText(i)));
  // With "ith" selected in "Smith" this gives start 2 and length 3; with nothing selected it is
  // the caret and length 0.
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int length = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
  const TAutoSearch result = AutoSearchKey(S(edit->text()), start, length, character, items);
  switch (result.action) {
    case TAutoSearch::PassKey:
      // The event still carries the typed character, so a character changed by the search has to
      // be inserted by hand and the key swallowed.
      if (result.key != character) {
        edit->insert(QString(QChar(result.key)));
        return true;
      }
      return false;
    case TAutoSearch::DropAndEmpty:
      box->setCurrentIndex(-1);
      edit->clear();
      return true;
    case TAutoSearch::DropAndSelect:
      // Choosing the item rewrites the edit text, so the text and the selection have to be set
      // afterwards.
      box->setCurrentIndex(result.itemIndex);
      edit->setText(Q(result.text));
      // The selection runs from the given start to the end of the text: "12345" with start 2
      // selects "345", which the next key then replaces.
      edit->setSelection(result.selectionStart, static_cast<int>(result.text.size()) - result.selectionStart);
      return true;
  }
  return false;
}

void TfrmTerminal::ShowHint(const QString& hint) { Control<QLabel>("StatusHint")->setText(hint); }

void TfrmTerminal::EnterField(QWidget* box, const TPageBox& spec) {
  ShowHint(box->toolTip());
  QLineEdit* edit = EditOf(box);
  if (!edit) return;
  // Before the settings are loaded the prompt is looked up with verification type 0.
  const std::string prompt = PromptOf(spec.name, Settings ? Settings->CheckVerificationType : 0);
  if (!prompt.empty() && edit->text().isEmpty()) {
    edit->setText(Q(prompt));
    edit->selectAll();
  }
  // An empty sale amount takes over the check amount. It is selected so that typing replaces it.
  if (spec.name == "txtECheckSaleAmount" && edit->text().isEmpty()) {
    const QString amount = Control<QLineEdit>("txtECheckAmount")->text();
    if (!amount.isEmpty()) {
      edit->setText(amount);
      edit->selectAll();
    }
  }
}

void TfrmTerminal::ExitField(QWidget* box, const TPageBox& spec) {
  ShowHint({});
  QLineEdit* edit = EditOf(box);
  if (!edit) return;
  const std::string prompt = AnyPromptOf(spec.name);
  // The prompt has to go before the amount is formatted, or it would be read as an amount. A box
  // that holds the prompt among other characters is emptied as a whole.
  if (!prompt.empty() && edit->text().contains(Q(prompt))) edit->clear();
  if (spec.exit == TExitHandler::FormatAmount) FormatAmount(box);
  if (spec.exit == TExitHandler::FormatPosNegAmount) FormatPosNegAmount(box);
}

void TfrmTerminal::FormatAmount(QWidget* sender) { ShowFormattedAmount(sender, false); }

void TfrmTerminal::ShowFormattedAmount(QWidget* sender, bool signedAmount) {
  if (auto* edit = qobject_cast<QLineEdit*>(sender)) {
    std::string formatted;
    const std::string text = S(edit->text());
    switch (signedAmount ? FormatSignedAmountText(text, formatted) : FormatAmountText(text, formatted)) {
      case TAmountFormat::Formatted:
        edit->setText(Q(formatted));
        break;
      // The text is left in the box so the clerk can correct it.
      case TAmountFormat::Invalid:
        ShowValidationError("Invalid Amount");
        break;
      case TAmountFormat::Empty:
        break;
    }
  }
  ShowHint({});
}

void TfrmTerminal::SelectNextField() { focusNextPrevChild(!nextFieldBackward_); }

void TfrmTerminal::TimerSwipeTimer() {
  // Stopped first, as a repeating timer would otherwise fire again for the same swipe.
  timerSwipe_->stop();
  ApplySwipe(CurrentPage());
  // The request is read and reset in one step, so one request processes once. It comes after
  // ApplySwipe so that processing finds the parsed account in the box rather than the raw swipe.
  if (std::exchange(processAfterSwipe_, false)) {
    ShowHint({});
    mnuProcessClick();
  }
}

void TfrmTerminal::ApplySwipe(int page) {
  for (const TSwipeTarget& target : kSwipeTargets) {
    if (target.page != page) continue;
    auto* card = Control<QLineEdit>(target.card);
    // Text that does not parse stays in the box as it is.
    if (!CardUtil->ParseSwipe(S(card->text()))) return;
    // A number typed by hand holds no track: the card counts as keyed.
    if (CardUtil->DefaultTrackData.empty()) {
      // The parsed values are dropped again, while the typed number stays in the box.
      CardUtil->Clear();
      return;
    }
    // Month first, then year: "12" and "27" show as "1227".
    if (target.expiry) Control<QLineEdit>(target.expiry)->setText(Q(CardUtil->ExpMonth + CardUtil->ExpYear));
    card->setText(Q(CardUtil->Account));
    Control(target.next)->setFocus();
    return;
  }
}

// ---- Pick lists -----------------------------------------------------------------------

void TfrmTerminal::RememberZip() {
  const int page = CurrentPage();
  const char* name = page == 0 ? "cmbPurchZip" : page == 5 ? "cmbPreAuthZip" : nullptr;
  if (name) {
    std::string zip = S(Control<QComboBox>(name)->currentText());
    std::string bare = zip;
    // Validity is tested without the hyphen but the entry is kept as typed: "12345-6789" is
    // checked as "123456789" and stored with its hyphen.
    std::erase(bare, '-');
    if (!zip.empty() && IsValidZip(bare) && std::find(ZipList.begin(), ZipList.end(), zip) == ZipList.end()) {
      ZipList.push_back(zip);
    }
  }
  std::sort(ZipList.begin(), ZipList.end());
  // Runs on every call, also when no zip was added.
  FillZipBoxes();
}

void TfrmTerminal::RememberClerk() {
  const int page = CurrentPage();
  std::string name;
  if (page == 8) {
    // Page 8 has two clerk boxes, and the verification type decides which one is read. The other
    // pages look theirs up by the name's ending; the page number is an index there, so a negative
    // one must be ruled out first.
    name = Settings && Settings->CheckVerificationType == kElectronicCheckType ? "cmbECheckClerk" : "cmbCheckClerk";
  } else if (page >= 0 && page != 18) {
    name = PageBoxEndingIn(TransactionPages()[static_cast<std::size_t>(page)], "Clerk");
  }
  if (!name.empty()) {
    const std::string clerk = S(Control<QComboBox>(name.c_str())->currentText());
    if (!clerk.empty() && std::find(ClerkList.begin(), ClerkList.end(), clerk) == ClerkList.end()) {
      ClerkList.push_back(clerk);
    }
  }
  std::sort(ClerkList.begin(), ClerkList.end());
  FillClerkBoxes();
}

// ---- Clear and the Receipt button ---------------------------------------------------

void TfrmTerminal::mnuClearClick(QObject* sender) {
  // Clear follows the state of its button however it is called.
  if (!Control("btnClear")->isEnabled()) return;
  // Both calls read boxes that the loop below empties, so they have to come first.
  RememberZip();
  RememberClerk();
  for (const auto& [widget, spec] : pageBoxes_) {
    if (KeptByClear(spec->name)) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(const_cast<QObject*>(widget))) {
      edit->clear();
      // A box opened for the statement's number of a call of unknown outcome closes again.
      edit->setReadOnly(spec->readOnly);
    }
    if (auto* combo = qobject_cast<QComboBox*>(const_cast<QObject*>(widget))) {
      combo->setCurrentIndex(-1);
      // Typed text that matches no item can stand while the index is already -1, and setting the
      // index again would not remove it.
      if (combo->isEditable()) combo->clearEditText();
    }
  }
  // The loop left these two without a choice. Going back to their first entry also runs the
  // handlers connected to their text, which set the dependent controls.
  for (const char* list : {"cmbECheckCheckType", "cmbECheckIDType"}) Control<QComboBox>(list)->setCurrentIndex(0);
  auto* grid = Control<QTableWidget>("gridGFMultiList");
  // The headings survive clearContents, and ReadList needs them as its first entry. The single row
  // left behind reads as two empty texts.
  grid->clearContents();
  grid->setRowCount(1);
  if (CardUtil) CardUtil->Clear();
  // A call without a sender leaves the focus where it is.
  if (sender) FocusFirstField();
}

void TfrmTerminal::ClearReceiptData() { Receipt = Rcpt_Data{}; }

void TfrmTerminal::UpdateReceiptButtons() {
  // A gift receipt needs its gift account; any other needs a card number and must not be a check.
  // With none of this data, as after ClearReceiptData, the button and the menu item are both
  // disabled.
  const bool enabled = Receipt.IsGift ? !Receipt.GiftAccount.empty()
                                      : !Receipt.IsCheck && !Receipt.CardNumber.empty();
  Control("btnReceipt")->setEnabled(enabled);
  Item("mnuPrintReceipt")->setEnabled(enabled);
}

}  // namespace quorlen
