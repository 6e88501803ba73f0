#pragma once
// The one printer choice of every print action (the server's log, the
// reports, the previews, the receipts' set-up): the printers of the print
// system, or the PDF folder printer when the machine has none, the offered one
// selected.
#include <string>

class QWidget;

namespace quorlen {

// Shows the choice; true and the chosen name on OK.
bool ChoosePrinterDialog(QWidget* parent, std::string& printer);

}  // namespace quorlen
