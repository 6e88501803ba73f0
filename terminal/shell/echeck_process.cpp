/*
 * Sends the check page's requests and leads the clerk through what follows. SubmitECheckRequest
 * writes one request, waits for its answer and turns it into run.receipt; RunECheckSequence calls
 * it for the verification, a possible override and a possible void, and chooses boxes and prints
 * by the outcome. These steps share run.receipt and each written request replaces it, so a receipt
 * has to be printed before the next request.
 */
#include "terminal/shell/echeck_process.h"

#include <exception>

#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/submission/answer_file.h"
#include "common/submission/cc_term_trans.h"
#include "common/system/sys_event_log.h"
#include "platform/prompt.h"
#include "terminal/devices/pin_pad_prompts.h"
#include "terminal/receipts/print_receipt.h"
#include "terminal/shell/answer_display.h"
#include "terminal/shell/page_checks.h"
#include "terminal/shell/pin_pad_texts.h"
#include "terminal/shell/terminal_numbers.h"
#include "terminal/shell/transaction_pages.h"

namespace quorlen {

namespace {


// The code of the entry at the text's place in the page's list of `box`.
std::string CodeByPlace(const char* box, const std::string& text, const std::vector<const char*>& codes) {
  // The codes follow the order of the page's list: "Payroll Check" is the second entry and gives
  // "A". The text must equal the entry exactly, and a reordered list needs its codes reordered
  // too.
  for (const TPageBox& spec : TransactionPages()[kCheckPage].boxes) {
    if (spec.name != box) continue;
    for (std::size_t i = 0; i < spec.items.size() && i < codes.size(); ++i) {
      if (spec.items[i] == text) return codes[i];
    }
  }
  return {};
}

// The answer's value of `name`, or of `fallback` when it has none: the XML
// answer hands its batch and item on as BATCH and ITEM.
std::string ValueOr(const std::vector<std::string>& lines, const char* name, const char* fallback) {
  const std::string value = AnswerValue(lines, name);
  return value.empty() ? AnswerValue(lines, fallback) : value;
}

bool WriteRequest(TCCTermTrans& writer, char kind, const TPageView& page, std::string& answerPath) {
  const std::string micr = page.Text("txtECheckMICR");
  const std::string idType = ECheckIDTypeCode(page.Text("cmbECheckIDType"));
  const std::string amount = page.Text("txtECheckAmount");
  const std::string saleAmount = page.Text("txtECheckSaleAmount");
  const std::string clerk = page.Text("cmbECheckClerk");
  // The verification carries the check type, entry code, routing and check number; the override
  // drops these, and the void drops the ID and state as well. A kind outside the three returns
  // false with answerPath untouched.
  switch (kind) {
    case 'S':
      return writer.WriteECheckVerify(ECheckCheckTypeCode(page.Text("cmbECheckCheckType")), idType,
                                      page.Text("txtECheckID"), page.Text("cmbECheckState"), ECheckEntryCode(micr),
                                      page.Text("txtECheckRoutingNo"), micr, page.Text("txtECheckCheckNo"), micr,
                                      amount, saleAmount, clerk, "", answerPath);
    case 'O':
      return writer.WriteECheckOverride(idType, page.Text("txtECheckID"), page.Text("cmbECheckState"), micr, amount,
                                        saleAmount, clerk, "", answerPath);
    case 'V':
      return writer.WriteECheckVoid(micr, amount, saleAmount, clerk, "", answerPath);
    default:
      return false;
  }
}

void Tell(TPromptIcon icon, const std::string& text) {
  CurrentPrompt()->Ask({icon, TPromptButtons::Ok, kECheckTitle, text});
}

void PrintTheReceipt(const TECheckRun& run) {
  PrintReceipt(false, run.settings.NumberReceipts, false, run.receipt);
  ShowNoReceiptNote();
}

}  // namespace

std::string ECheckVoidErrorText(const std::string& declineText) {
  // The void page's wording matters for a void not sent or of unknown outcome; a plain decline
  // shows its own text after the prefix.
  const TRefusalBox box = RefusalBox(declineText, "", TClerkPage::Void);
  return kECheckVoidError + (box.outcome == TOutcome::Declined ? declineText : box.text);
}

std::string ECheckCheckTypeCode(const std::string& checkType) {
  return CodeByPlace("cmbECheckCheckType", checkType, {"P", "A", "I"});
}

std::string ECheckIDTypeCode(const std::string& idType) {
  return CodeByPlace("cmbECheckIDType", idType, {"N", "D", "S"});
}

std::string ECheckEntryCode(const std::string& micr) { return micr.find('T') != std::string::npos ? "S" : "K"; }

bool SubmitECheckRequest(TECheckRun& run, char kind, bool& approved, std::string& declineText,
                         std::string& approvalText) {
  run.display.ShowPinPadText(kPadProcessing);
  // Cleared first because RunECheckSequence passes the same text variables to successive calls; an
  // old decline must not show up beside a new answer.
  approved = false;
  declineText.clear();
  approvalText.clear();
  std::string answerPath;
  bool written = false;
  // A request that could not be written was never sent.
  TOutcome outcome = TOutcome::NotSent;
  try {
    TCCTermTrans writer;
    // If the writer throws, the assignment does not happen and written stays false, which skips
    // the wait and leaves run.receipt as it was.
    written = WriteRequest(writer, kind, run.page, answerPath);
  } catch (const std::exception& error) {
    declineText = error.what();
  }
  if (written) {
    std::vector<std::string> lines;
    std::string description;
    (void)run.wait(answerPath, run.title, approved, description, lines);
    TAnswerValues answer;
    // Approval, batch and item are filled for an approval alone; otherwise they stay empty and the
    // text reaches the receipt data through declineText.
    if (approved) {
      approvalText = description;
      answer.approval = description;
      answer.batch = ValueOr(lines, "BATCHNO", "BATCH");
      answer.item = ValueOr(lines, "ITEMNO", "ITEM");
    } else {
      declineText = description;
    }
    answer.merchantId = run.settings.CheckMID;
    answer.description = declineText;
    // Replaces the whole receipt, so CheckResult and Override have to be set after it.
    run.receipt = BuildReceiptData(kCheckPage, run.page, answer, "", false, "", kElectronicCheckType);
    outcome = approved ? TOutcome::Approved : OutcomeOf(false, "", declineText);
    run.receipt.CheckResult = ECheckReceiptHeading(outcome, kind);
    // The receipt of a sale a manager allowed says so.
    run.receipt.Override = approved && kind == 'O';
    if (approved && !run.settings.UseLocalModem && SysEventLog()) {
      (void)SysEventLog()->LogClientTransaction("", std::string("ECheck - ") + kind, "Approved ");
    }
  }
  // Stands outside the branch so that the processing text is also replaced when no request was
  // written.
  run.display.ShowPinPadText(CustomerDisplayText(outcome));
  return written;
}

void RunECheckSequence(TECheckRun& run) {
  bool approved = false;
  std::string declineText, approvalText;
  bool written = SubmitECheckRequest(run, 'S', approved, declineText, approvalText);
  // A verification the host declines for want of a manager's approval is
  // sent again as an override, whose answer then stands for it.
  if (written && !approved && UpperCase(declineText) == kManagerNeeded) {
    written = SubmitECheckRequest(run, 'O', approved, declineText, approvalText);
  }
  if (!written) {
    Tell(TPromptIcon::Warning, "Error:  " + declineText);
    // When the override could not be written, the receipt still holds the declined verification;
    // clearing it keeps that data from standing as the result.
    run.receipt.Clear();
    return;
  }
  if (!approved) {
    const TRefusalBox box = RefusalBox(declineText, "");
    Tell(box.outcome == TOutcome::Declined ? TPromptIcon::Error : TPromptIcon::Warning, box.text);
    run.updateReceiptButtons();
    PrintTheReceipt(run);
    return;
  }
  run.updateReceiptButtons();
  PrintTheReceipt(run);
  // The void needs an explicit No; with another answer the approval stands and the sequence ends.
  if (CurrentPrompt()->Ask({TPromptIcon::Question, TPromptButtons::YesNo, kECheckTitle, kSignedQuestion}) !=
      TPromptAnswer::No) {
    return;
  }
  bool voided = false;
  // The return value tells that the request was written and voided that it was approved, so both
  // are tested. The receipt then holds the void's data, and the print below gives a second
  // receipt.
  if (SubmitECheckRequest(run, 'V', voided, declineText, approvalText) && voided) {
    Tell(TPromptIcon::Information, kECheckVoided);
    run.updateReceiptButtons();
    PrintTheReceipt(run);
  } else {
    Tell(TPromptIcon::Warning, ECheckVoidErrorText(declineText));
  }
}

}  // namespace quorlen
