#pragma once
// The checks a transaction page passes before its request is written: per
// page a table of steps (the box tested, the test, its message and the box
// that takes the focus), walked by one routine. The routine reads the page
// through a view of its texts and never writes a box, except the two writes
// the pages rely on: an empty Debit Purchase cash back becomes "0.00", and a
// card read at the PIN pad fills the card (and expiry) box.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/submission/gift_multi_issue.h"

namespace quorlen {

class TCCUtil;
class TVSKKDRini;

// The page's boxes by name, read afresh for every test.
class TPageView {
 public:
  virtual ~TPageView() = default;
  // The text of an edit or pick box; empty for a box the page lacks.
  virtual std::string Text(const std::string& box) const = 0;
  virtual void SetText(const std::string& box, const std::string& text) = 0;
  // The data rows of the multiple-issue list, heading not included.
  virtual std::vector<TGiftListRow> ListRows() const = 0;
};

// What the checks need besides the page.
struct TCheckContext {
  TPageView& page;
  const TVSKKDRini& settings;
  TCCUtil& cardUtil;
  // The PIN-pad card prompt on a card text and, where the page has one, its
  // expiry text; it reports its own errors.
  std::function<void(std::string& card, std::string* expiry)> captureCard;
  // The configured PIN pad reports its second capability flag.
  std::function<bool()> padReadsCard;
};

// The first failed check: its message, the control that takes the focus and,
// for the multiple-issue list, the grid row to select (1 for the first data row).
struct TCheckFailure {
  std::string message;
  std::string focus;
  int gridRow = -1;
  bool operator==(const TCheckFailure&) const = default;
};

// Runs the checks of page 0 to 18; nothing when every check passed.
std::optional<TCheckFailure> CheckPage(int page, TCheckContext& context);

// The receipt and clerk rules; the message when the text fails.
std::optional<std::string> CheckReceiptNo(const std::string& text, bool required);
std::optional<std::string> CheckClerkID(const std::string& text, bool required);

}  // namespace quorlen
