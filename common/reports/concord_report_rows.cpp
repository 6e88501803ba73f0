/*
 * Ties the element names of the service's answer to the row texts they fill, so that a loader can
 * walk a table instead of naming each text in code. An entry pairs a name with a pointer to
 * member, and both tables follow the order in which the row structs declare their texts.
 */
#include "common/reports/concord_report_rows.h"

namespace quorlen {

using T = TConcordTransRptColumn;
using S = TConcordTotalsRptColumn;

// The member's own name becomes the element name: QUORLEN_ELEMENT(T, StoreID) gives "StoreID" with
// &T::StoreID. Renaming a member therefore also changes the element it is matched with.
#define QUORLEN_ELEMENT(Row, name) \
  TConcordElement<Row> { #name, &Row::name }

// The array size is written by hand: one entry too many does not compile, but one too few leaves a
// last entry whose name and pointer are both null.
const std::array<TConcordElement<T>, 43> kConcordTransElements = {{
    QUORLEN_ELEMENT(T, StoreID), QUORLEN_ELEMENT(T, ApplicationID), QUORLEN_ELEMENT(T, TransactionID),
    QUORLEN_ELEMENT(T, TerminalID), QUORLEN_ELEMENT(T, TransactionType), QUORLEN_ELEMENT(T, TransactionStatus),
    QUORLEN_ELEMENT(T, TransactionDate), QUORLEN_ELEMENT(T, TransactionTime),
    QUORLEN_ELEMENT(T, ReferenceNumber), QUORLEN_ELEMENT(T, CashierNumber),
    QUORLEN_ELEMENT(T, TransactionAmount), QUORLEN_ELEMENT(T, SalesTaxAmount),
    QUORLEN_ELEMENT(T, CashBackAmount), QUORLEN_ELEMENT(T, Currency), QUORLEN_ELEMENT(T, AccountNumber),
    QUORLEN_ELEMENT(T, ExpirationMonth), QUORLEN_ELEMENT(T, ExpirationYear), QUORLEN_ELEMENT(T, CardLogo),
    QUORLEN_ELEMENT(T, RoutingNumber), QUORLEN_ELEMENT(T, CheckNumber), QUORLEN_ELEMENT(T, BillingName),
    QUORLEN_ELEMENT(T, BillingAddress), QUORLEN_ELEMENT(T, BillingCity), QUORLEN_ELEMENT(T, BillingState),
    QUORLEN_ELEMENT(T, BillingPostalCode), QUORLEN_ELEMENT(T, BillingCountry),
    QUORLEN_ELEMENT(T, BillingPhone), QUORLEN_ELEMENT(T, BillingEmail), QUORLEN_ELEMENT(T, ShippingName),
    QUORLEN_ELEMENT(T, ShippingAddress), QUORLEN_ELEMENT(T, ShippingCity), QUORLEN_ELEMENT(T, ShippingState),
    QUORLEN_ELEMENT(T, ShippingPostalCode), QUORLEN_ELEMENT(T, ShippingCountry),
    QUORLEN_ELEMENT(T, ShippingPhone), QUORLEN_ELEMENT(T, ShippingEmail), QUORLEN_ELEMENT(T, ShippingNumber),
    QUORLEN_ELEMENT(T, ClientIPAddress), QUORLEN_ELEMENT(T, OriginalTransactionID),
    QUORLEN_ELEMENT(T, OriginalTransactionAmount), QUORLEN_ELEMENT(T, SettlementDate),
    QUORLEN_ELEMENT(T, AVSResponseCode), QUORLEN_ELEMENT(T, CVVResponseCode),
}};

// TransactionType stands in both tables, but here it points into the totals row.
const std::array<TConcordElement<S>, 8> kConcordTotalsElements = {{
    QUORLEN_ELEMENT(S, TransactionType), QUORLEN_ELEMENT(S, TransactionCount), QUORLEN_ELEMENT(S, ApprovedCount),
    QUORLEN_ELEMENT(S, UsedCount), QUORLEN_ELEMENT(S, DeclinedCount), QUORLEN_ELEMENT(S, ErrorCount),
    QUORLEN_ELEMENT(S, PendingCount), QUORLEN_ELEMENT(S, ApprovedAmount),
}};

#undef QUORLEN_ELEMENT

}  // namespace quorlen
