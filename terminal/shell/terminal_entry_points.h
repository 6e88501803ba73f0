#pragma once
// The windows of the terminal's reports and look-ups as the main window
// calls them. Until those windows are built the default answers each call
// with "This function is not in this build." and the pickers as cancelled;
// the reports and look-ups install their own, tests install fakes.
#include <memory>
#include <string>

namespace quorlen {

inline constexpr const char* kNotInThisBuild = "This function is not in this build.";

// What a pick of a transaction to adjust, force or void fills.
struct TTransactionPick {
  std::string itemNumber;
  std::string amount;
  std::string merchantId;
  std::string approvalCode;
  std::string expiry;
  std::string cardNumber;
};

// What a pick of a gift transaction to void fills.
struct TGiftTransactionPick {
  std::string itemNumber;
  std::string amount;
  std::string account;
  std::string batchReferenceNumber;
  std::string batchNumber;
};

class TTerminalEntryPoints {
 public:
  virtual ~TTerminalEntryPoints() = default;

  virtual void ShowReportsDialog();
  // The report named on the command line; false when it could not be printed
  // (the program's exit status then says so).
  virtual bool PrintReportFromCommandLine();
  virtual void ShowTranLookupDialog();
  virtual void ShowConcordTranLookupDialog();
  // `kind` "A", "F" or "V"; true and `pick` filled on OK; on cancel false
  // with the item number and amount emptied.
  virtual bool SelectTransactionItem(const std::string& kind, TTransactionPick& pick);
  virtual bool SelectGiftTransactionItem(TGiftTransactionPick& pick);
};

// The installed entry points; the default until one is installed.
TTerminalEntryPoints& TerminalEntryPoints();
// Installs entry points (nullptr: back to the default); gives the previous ones.
std::shared_ptr<TTerminalEntryPoints> SetTerminalEntryPoints(std::shared_ptr<TTerminalEntryPoints> entryPoints);

}  // namespace quorlen
