#pragma once
// The main window's page boxes as the page checks, the request builders and
// the receipt data read them: edit and pick boxes by name, and the rows of
// the multiple-issue list.
#include "terminal/shell/page_checks.h"

namespace quorlen {

class TfrmTerminal;

class TWindowPage : public TPageView {
 public:
  explicit TWindowPage(TfrmTerminal& form) : form_(form) {}

  std::string Text(const std::string& box) const override;
  void SetText(const std::string& box, const std::string& text) override;
  std::vector<TGiftListRow> ListRows() const override;

 private:
  TfrmTerminal& form_;
};

}  // namespace quorlen
