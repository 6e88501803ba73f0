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
};

// Checks page 0 to 18 and writes its request; true and the answer path when
// a request was written. False, nothing written, when a check or the PIN
// entry failed, or the check verification type or the multiple-issue type
// has no request. The writer's errors reach the caller.
bool SubmitPage(int page, TRequestContext& context, std::string& answerPath);

// The debit purchase total: the amount and the cash back added exactly, "0.00".
std::string DebitTotal(const std::string& amount, const std::string& cashBack);

}  // namespace quorlen
