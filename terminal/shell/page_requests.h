#pragma once
// The request of each transaction page: per page its writer and where each
// writer argument comes from (a box, the card parser's selected track or
// track 2, a fixed value, or a transformation of a box), walked by one frame:
// the page's checks, the PIN entry of the debit pages, one request writer,
// the writer's call. The PIN block and key serial number stay in memory and
// are wiped once the request is written.
#include <functional>
#include <string>

#include "terminal/devices/pin_pad_device.h"
#include "terminal/shell/page_checks.h"

namespace quorlen {

// A call of unknown outcome picked for the void ("V") or force ("F") page, as
// the page holds it when its request is about to be written.
struct TPickedRowOnPage {
  std::string kind;
  std::string pickedRow;  // the picker's name of the row
  std::string card;
  std::string amount;
  std::string merchantId;  // empty: the page has none
};

struct TRequestContext {
  TPageView& page;
  const TVSKKDRini& settings;
  TCCUtil& cardUtil;
  // The page's checks; they show their own message.
  std::function<bool(int page)> check;
  // The debit pages' PIN entry.
  TPINPadDevice& pad;
  TDeviceWindow owner = 0;
  std::function<void(const std::string&)> showError;
  // Lets pending window messages run once.
  std::function<void()> pump;
  // Before the void or force of a picked row goes, once its checks passed:
  // false writes nothing (the owner was told the row changed and cancelled).
  std::function<bool(const TPickedRowOnPage&)> confirmPickedRow = {};
};

// Checks page 0 to 18 and writes its request; true and the answer path when
// a request was written. False, nothing written, when a check or the PIN
// entry failed, the owner did not confirm a picked row, or the check verification type or the multiple-issue type
// has no request. The writer's errors reach the caller.
bool SubmitPage(int page, TRequestContext& context, std::string& answerPath);

// The debit purchase total: the amount and the cash back added exactly, "0.00".
std::string DebitTotal(const std::string& amount, const std::string& cashBack);

}  // namespace quorlen
