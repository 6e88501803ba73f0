#pragma once
// The rows of the EFSNet host report and their cursors: a transaction row of
// 43 texts and a totals row of 8, each named like the element of the
// service's answer it comes from, with the table of those names that the
// loader walks.
#include <array>
#include <string>
#include <vector>

namespace quorlen {

struct TConcordTransRptColumn {
  std::string StoreID, ApplicationID, TransactionID, TerminalID, TransactionType, TransactionStatus,
      TransactionDate, TransactionTime, ReferenceNumber, CashierNumber, TransactionAmount, SalesTaxAmount,
      CashBackAmount, Currency, AccountNumber, ExpirationMonth, ExpirationYear, CardLogo, RoutingNumber,
      CheckNumber, BillingName, BillingAddress, BillingCity, BillingState, BillingPostalCode, BillingCountry,
      BillingPhone, BillingEmail, ShippingName, ShippingAddress, ShippingCity, ShippingState,
      ShippingPostalCode, ShippingCountry, ShippingPhone, ShippingEmail, ShippingNumber, ClientIPAddress,
      OriginalTransactionID, OriginalTransactionAmount, SettlementDate, AVSResponseCode, CVVResponseCode;

  void Assign(const TConcordTransRptColumn& row) { *this = row; }
  void Clear() { *this = {}; }
};

struct TConcordTotalsRptColumn {
  std::string TransactionType, TransactionCount, ApprovedCount, UsedCount, DeclinedCount, ErrorCount,
      PendingCount, ApprovedAmount;

  void Assign(const TConcordTotalsRptColumn& row) { *this = row; }
  void Clear() { *this = {}; }
};

// A row: its texts and the position at which it was added (the arrival order).
struct ReportConcordTransRecord : TConcordTransRptColumn {
  int RowIndex = 0;
};
struct ReportConcordTotalsRecord : TConcordTotalsRptColumn {
  int RowIndex = 0;
};

// An element of the answer and the text it fills.
template <typename Row>
struct TConcordElement {
  const char* name;
  std::string Row::*text;
};

// The cursor filled from row `index` of the first `count` rows, or cleared
// outside them; the cursor is overwritten by the next call.
template <typename Cursor, typename Row>
Cursor* FillCursor(Cursor& cursor, const std::vector<Row>& rows, int count, int index) {
  if (index < 0 || index >= count || index >= static_cast<int>(rows.size())) {
    cursor.Clear();
  } else {
    cursor.Assign(rows[static_cast<std::size_t>(index)]);
  }
  return &cursor;
}

extern const std::array<TConcordElement<TConcordTransRptColumn>, 43> kConcordTransElements;
extern const std::array<TConcordElement<TConcordTotalsRptColumn>, 8> kConcordTotalsElements;

}  // namespace quorlen
