#pragma once
// The prior transaction picker without its window: the recent transactions
// an adjustment ("A"), a force ("F") or a void ("V") may refer to, from the
// first processor's detail rows or the stored EFSNet transactions; the calls
// of unknown outcome a void or force settles, each with its state, only the
// open ones taken; the rows already voided or forced (marked); the search by
// a column; the question before a marked row is taken; the values handed
// back; and, before the void or force of a picked row goes, what became of
// that row since.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/reports/report_detail_items.h"
#include "common/store/concord_local_transactions.h"
#include "terminal/reports/pick_rows.h"

namespace quorlen {

enum TPickColumn : int {
  pcItem, pcBatch, pcType, pcResult, pcAccount, pcCardType, pcExpiry, pcDate, pcTime, pcAmount, pcApproval,
  pcReceipt, pcMerchant,
  pcColumnCount
};
using TPickRow = std::array<std::string, pcColumnCount>;

inline constexpr const char* kSelectField = "<Select a field>";
inline constexpr const char* kVoidUnknownQuestion =
    "The outcome of the selected transaction is unknown.  Void it only when the processor's statement shows it "
    "approved, and enter the item number the statement gives.  Continue?";
inline constexpr const char* kForceUnknownQuestion =
    "The outcome of the selected transaction is unknown.  Force it only when the processor's statement shows it "
    "approved and the customer paid, and enter the approval number the statement gives.  Continue?";

// The result the picker shows for a call of unknown outcome whose reversal is
// at the processor now: it is no longer open to a void or force until its
// answer comes.
inline constexpr const char* kReversingState = "REVERSING";

const std::array<const char*, pcColumnCount>& PickHeadings();

// What the picker hands back.
struct TPickedItem {
  std::string itemNumber;
  std::string amount;  // without "(", ")" and "$"
  std::string cardNumber;
  std::string expiry;
  std::string approvalCode;
  std::string merchantId;
  // A call of unknown outcome: the name the void or force made for it carries
  // (settle_picked_row.h), so that it settles this row; empty for any other.
  std::string pickedRow;
  // The receipt number of the row, which a force of a pre-authorisation carries.
  std::string receipt;
};

// The merchant IDs (or EFSNet store IDs) the clerk may choose, only this
// terminal's with `clientOnly`.
using TMerchantLister = std::function<std::vector<std::string>(bool efsnet, bool clientOnly)>;
class TItemNoLookup {
 public:
  // Reads the processor setting and fills the merchant list; loads nothing yet.
  TItemNoLookup(std::string kind, const TMerchantLister& merchants);

  // The audit entry's message of the kind.
  std::string AuditMessage() const;
  // Loads the candidates of the chosen merchant from the processor's source.
  void Load();
  void LoadCandidates();
  void LoadEFSNetCandidates();
  static bool IsCandidate(const std::string& kind, const std::string& type, const std::string& result);
  // A call of unknown outcome of this type that the owner may settle with a
  // void ("V") or a force ("F") once the processor's statement shows it
  // approved.
  static bool IsUnknownOutcomeCandidate(const std::string& kind, const std::string& type);
  static bool IsEFSNetCandidate(const std::string& kind, const std::string& method, const std::string& result);
  std::string RowKey(const TPickRow& row) const;
  bool IsMarked(int row) const;

  // Sorts the rows by a column: "Amount" as currency, the others as text.
  void SortByColumn(int column, const TCellCompare& compare);
  // The first row whose cell of the column begins with the text, or with its
  // longest beginning that some cell begins with (ignoring case; an amount
  // search gets its '$'), a row the picker hands back before one it only
  // shows; the first such row when nothing matches or the text is empty.
  int SearchGrid(int column, std::string text) const;
  // The row is a call of unknown outcome (its result is its state): the
  // picker hands it back without an item or approval number, which the
  // processor's statement gives.
  bool IsUnknownOutcomeRow(int row) const;
  // A call of unknown outcome shown with its state that the void or force
  // may not settle: reversed, settled, or its reversal at the processor now.
  bool IsClosed(int row) const;
  // Why such a row cannot be taken; empty for any other row.
  std::string RefusalText(int row) const;
  // The question to ask before taking a marked row or a call of unknown
  // outcome; empty: take it at once.
  std::string ConfirmQuestion(int row) const;
  TPickedItem Picked(int row) const;
  // The question to put to the owner before the void or force of a picked
  // call of unknown outcome goes, once the rows are loaded again: what became
  // of the row since it was picked (reversed, settled, its reversal at the
  // processor), naming it; empty when it is still open or no longer listed
  // as picked (another card or amount typed since: the server pairs it then).
  // For a void it is no question: it ends with kPickedVoidNotSent, and the
  // void is not sent (the server would not send it either).
  std::string ChangedSincePicked(const TPickedItem& picked) const;

  const std::string Kind;
  bool EFSNet = false;
  std::vector<std::string> Merchants;
  bool MerchantListVisible = true;
  std::string MerchantID;  // the chosen entry of the merchant list
  bool LegendVisible = true;
  std::string Legend;  // "Forced Transaction" or "Voided Transaction"
  std::vector<TPickRow> Rows;
  std::vector<std::string> MarkedKeys;

 private:
  void BuildMarkedKeys();
  std::string PickStateName(const TReportDetailItemsColumn& row, int index) const;
  std::string ClosedText(int row, const std::string& start) const;

  // What settled each row of Rows that a void or force settled; empty for
  // any other row.
  std::vector<std::string> settledBy_;
  TReportDetailItems detailItems_;
  TConcordLocalTransactions efsnetItems_;
};

// ChangedSincePicked of the kind's candidates loaded afresh (of the picked
// row's merchant when it names one).
std::string PickedRowChangedQuestion(const std::string& kind, const TPickedItem& picked,
                                     const TMerchantLister& merchants);

}  // namespace quorlen
