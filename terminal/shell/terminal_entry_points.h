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
  // A call of unknown outcome's name, which the void or force made for it
  // carries; empty for any other row.
  std::string pickedRow;
  // The picked row's receipt number.
  std::string receipt;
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
  // Before the void ("V") or force ("F") of a picked call of unknown outcome
  // goes: the question that names what became of the row since it was picked
  // (reversed, settled, its reversal at the processor now); empty when it is
  // still open, or when `pick` names no such row.
  virtual std::string PickedRowChanged(const std::string& kind, const TTransactionPick& pick);
  virtual bool SelectGiftTransactionItem(TGiftTransactionPick& pick);
};

// Entry points that pass every call on to the ones installed before them: a
// window plugs itself in by overriding only its own calls.
class TForwardingEntryPoints : public TTerminalEntryPoints {
 public:
  explicit TForwardingEntryPoints(std::shared_ptr<TTerminalEntryPoints> others) : others_(std::move(others)) {}

  void ShowReportsDialog() override { others_->ShowReportsDialog(); }
  bool PrintReportFromCommandLine() override { return others_->PrintReportFromCommandLine(); }
  void ShowTranLookupDialog() override { others_->ShowTranLookupDialog(); }
  void ShowConcordTranLookupDialog() override { others_->ShowConcordTranLookupDialog(); }
  bool SelectTransactionItem(const std::string& kind, TTransactionPick& pick) override {
    return others_->SelectTransactionItem(kind, pick);
  }
  std::string PickedRowChanged(const std::string& kind, const TTransactionPick& pick) override {
    return others_->PickedRowChanged(kind, pick);
  }
  bool SelectGiftTransactionItem(TGiftTransactionPick& pick) override {
    return others_->SelectGiftTransactionItem(pick);
  }

 private:
  std::shared_ptr<TTerminalEntryPoints> others_;
};

// The installed entry points; the default until one is installed.
TTerminalEntryPoints& TerminalEntryPoints();
// Installs entry points (nullptr: back to the default); gives the previous ones.
std::shared_ptr<TTerminalEntryPoints> SetTerminalEntryPoints(std::shared_ptr<TTerminalEntryPoints> entryPoints);

// Installs entry points of the forwarding kind `T` over those installed now.
template <class T>
void InstallOverCurrentEntryPoints() {
  std::shared_ptr<TTerminalEntryPoints> previous = SetTerminalEntryPoints(nullptr);
  SetTerminalEntryPoints(std::make_shared<T>(std::move(previous)));
}

}  // namespace quorlen
