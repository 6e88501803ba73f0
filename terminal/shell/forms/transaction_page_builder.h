#pragma once
// Builds the transaction pages of the table (transaction_pages.h) into the
// main window's page control: one tab sheet per page, in page order, each of
// the fixed page size with its boxes, labels and panels at their places and
// in the table's tab order.
class QTabWidget;

namespace quorlen {

void BuildTransactionPages(QTabWidget* pageControl);

}  // namespace quorlen
