#pragma once
// Texts of the terminal's main window that follow from its state.
#include <string>

namespace quorlen {

// The about box: the version, the credit-card processor ("TWL" for 0,
// "Concord" for 1) and the gift-card processor ("Fennick" for 0, "Concord"
// for 1, "N/A" for 2); another selector gives an empty name.
std::string TerminalAboutText(int creditProcessor, int giftProcessor);

// The title of a transaction from its menu item: the caption without '&',
// "Gift Card " in front for the items tagged 1.
std::string TransactionTitleOf(const std::string& caption, int tag);

}  // namespace quorlen
