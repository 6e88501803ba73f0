#pragma once
// The electronic check of the check page: the codes the page's choices are
// sent as, one request of the sequence (verification 'S', override 'O', void
// 'V') written, waited for and turned into the receipt data, and the whole
// sequence of one Process press: verification, the override a manager may
// give, the receipt, the signature question and the void on No. Every box
// is titled "Quorlen Transaction" and goes through the process's prompt.
#include <functional>
#include <string>
#include <vector>

#include "terminal/receipts/rcpt_data.h"

namespace quorlen {

class TPageView;
class TPinPadPrompts;
class TVSKKDRini;

inline constexpr const char* kECheckTitle = "Quorlen Transaction";
inline constexpr const char* kSignedQuestion = "Did the customer sign the check receipt?";
inline constexpr const char* kECheckVoided =
    "ECheck transaction successfully voided.  Accept check for normal deposit.";
inline constexpr const char* kECheckVoidError = "Error voiding ECheck transaction:  ";
// The decline text that lets the override follow a verification.
inline constexpr const char* kManagerNeeded = "MANAGER NEEDED";

// The box of a void that was not approved: kECheckVoidError and the decline
// text, or for a void not sent or of unknown outcome, the table's words.
std::string ECheckVoidErrorText(const std::string& declineText);

// The codes of the page's choices by their place in the list ("Personal
// Check ", "Payroll Check", "ID-Based Verification" and "<None>", "Drivers
// License #", "Social Security Number"); empty for a text not in the list.
std::string ECheckCheckTypeCode(const std::string& checkType);
std::string ECheckIDTypeCode(const std::string& idType);
// "S" (scanned) when the MICR text holds the transit symbol 'T' anywhere,
// otherwise "K" (keyed).
std::string ECheckEntryCode(const std::string& micr);

// What one e-check request needs of the window.
struct TECheckRun {
  TPageView& page;
  const TVSKKDRini& settings;
  Rcpt_Data& receipt;
  TPinPadPrompts& display;
  // The transaction title, the wait dialog's caption.
  std::string title;
  // The wait for the answer of an e-check request (kind 2): whether an answer
  // came, its approval, its description and its name=value lines.
  std::function<bool(const std::string& answerPath, const std::string& caption, bool& approved,
                     std::string& description, std::vector<std::string>& lines)>
      wait;
  std::function<void()> updateReceiptButtons;
};

// One request of kind 'S', 'O' or 'V' from the page. Gives whether its file
// was written; a writer's error becomes the decline text. A written request
// rebuilds the receipt data from its answer (a time-out or a cancel too,
// headed as the table tells its outcome); one not written leaves it alone.
bool SubmitECheckRequest(TECheckRun& run, char kind, bool& approved, std::string& declineText,
                         std::string& approvalText);

// The sequence of one Process press, after the page passed its checks; the
// caller clears the page and puts the pad's picture back afterwards.
void RunECheckSequence(TECheckRun& run);

}  // namespace quorlen
