// The Process command of the card, debit, check and gift pages: the page's
// request written, its answer waited for, the receipt data kept and printed,
// the clerk told the outcome and the customer display of the PIN pad kept in
// step, and the audit entry of an approved card transaction.
#include <QAction>
#include <QPushButton>
#include <QTimer>

#include "common/reports/settle_picked_row.h"
#include "common/submission/answer_file.h"
#include "common/submission/forms/Fprocess.h"
#include "common/system/sys_event_log.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "terminal/devices/pin_pad_prompts.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/forms/header_panel.h"
#include "terminal/shell/forms/window_page.h"
#include "terminal/shell/terminal_entry_points.h"
#include "terminal/shell/page_requests.h"
#include "terminal/shell/pin_pad_texts.h"
#include "terminal/shell/terminal_numbers.h"

namespace quorlen {

namespace {

constexpr const char* kTitle = "Quorlen Transaction";
constexpr int kPurchasePage = 0;
constexpr int kGiftGroup = 1;
constexpr int kAnswerKind = 0;

void Tell(TPromptIcon icon, const std::string& text) { CurrentPrompt()->Ask({icon, TPromptButtons::Ok, kTitle, text}); }

// A picked call of unknown outcome reversed or settled since the pick, or
// whose reversal is at the processor now: the owner is told before anything
// is sent, and chooses for a force; a void is not sent.
bool ConfirmPickedRow(const TPickedRowOnPage& picked) {
  TTransactionPick pick;
  pick.pickedRow = picked.pickedRow;
  pick.cardNumber = picked.card;
  pick.amount = picked.amount;
  pick.merchantId = picked.merchantId;
  const std::string question = TerminalEntryPoints().PickedRowChanged(picked.kind, pick);
  if (question.empty()) return true;
  if (question.ends_with(kPickedVoidNotSent)) {
    Tell(TPromptIcon::Information, question);
    return false;
  }
  return AskYesNo(question, "Quorlen");
}

}  // namespace

void TfrmTerminal::mnuProcessClick() {
  if (timerSwipe_->isActive()) {
    // The card box still holds the raw track; checked now, a good card would
    // be called invalid. The page goes once the swipe is read.
    processAfterSwipe_ = true;
    ShowHint("Reading the card: the transaction is processed once the swipe is read.");
    return;
  }
  try {
    if (TransactionItem(kCheckPage)->isChecked() && Settings->CheckVerificationType == kElectronicCheckType) {
      ProcessECheckTransaction();
    } else {
      ProcessCardTransaction();
    }
  } catch (const std::exception& error) {
    // A request that could not be written or an answer that could not be
    // read: the page stays as the clerk left it.
    Tell(TPromptIcon::Warning, error.what());
  }
  ResultAfterTransaction();
}

bool TfrmTerminal::SubmitCurrentPage(std::string& answerPath) {
  const int page = CurrentPage();
  if (page < 0) return false;
  TWindowPage view(*this);
  TPINPadDevice pad;
  TRequestContext context{view,
                          *Settings,
                          *CardUtil,
                          [this](int p) { return ValidatePage(p); },
                          pad,
                          static_cast<TDeviceWindow>(winId()),
                          [this](const std::string& text) { ShowValidationError(text); },
                          [] { PumpMessages(); },
                          ConfirmPickedRow};
  return SubmitPage(page, context, answerPath);
}

void TfrmTerminal::ProcessCardTransaction() {
  if (!CheckServerPresent()) return;
  TPINPadDevice pad;
  TPinPadPrompts display(pad, *CardUtil, static_cast<TDeviceWindow>(winId()), {});
  std::vector<std::string> lines;
  std::string answerPath;
  if (btnProcess_->isEnabled() && SubmitCurrentPage(answerPath)) {
    display.ShowPinPadText(kPadProcessing);
    bool approved = false;
    std::string description, avs, cv;
    (void)WaitForAnswerFile(answerPath, GetTransactionTitle(), approved, description, avs, cv, lines, kAnswerKind);
    const int page = CurrentPage();
    if (approved) {
      display.ShowPinPadText(kPadApproved);
      const TAnswerValues answer = AnswerValuesOf(lines, description, avs, cv);
      const bool keyed = CardUtil->DefaultTrackData.empty();
      Receipt = BuildReceiptData(page, TWindowPage(*this), answer, CardUtil->CardholderName, keyed,
                                 GetTransactionTitle(), Settings->CheckVerificationType);
      UpdateReceiptButtons();
      if (TransactionPages()[static_cast<std::size_t>(page)].group != kGiftGroup) {
        PrintReceipt(false, Settings->NumberReceipts, false, Receipt);
        Tell(TPromptIcon::Information, CardApprovedMessage(answer, page == kPurchasePage && keyed));
        // The answer first: a note that no receipt was printed comes after it.
        ShowNoReceiptNote();
      } else if (page == kMultipleIssuePage) {
        Tell(TPromptIcon::Information, "Approved");
      } else {
        PrintReceipt(false, Settings->NumberReceipts, false, Receipt);
        Tell(TPromptIcon::Information, GiftApprovedMessage(description));
        ShowNoReceiptNote();
      }
      const std::optional<std::string> audit = AuditResultText(Receipt);
      if (audit && !Settings->UseLocalModem && SysEventLog()) {
        (void)SysEventLog()->LogClientTransaction("", header_->Caption().toStdString(), *audit);
      }
    } else {
      ClearReceiptData();
      UpdateReceiptButtons();
      const std::string code = AnswerValue(lines, "APPROVAL");
      const bool gift = TransactionPages()[static_cast<std::size_t>(page)].group == kGiftGroup;
      // A gift void's unknown outcome is the gift card's balance, as its page says.
      const TClerkPage words = gift ? TClerkPage::Gift : page == kVoidPage ? TClerkPage::Void : TClerkPage::Card;
      const TRefusalBox box = RefusalBox(description, code, words);
      display.ShowPinPadText(CustomerDisplayText(box.outcome));
      Tell(box.outcome == TOutcome::Declined ? TPromptIcon::Error : TPromptIcon::Warning, box.text);
    }
    mnuClearClick();
    FocusFirstField();
  }
  UpdateReceiptButtons();
  display.ShowPinPadLogo();
}

}  // namespace quorlen
