#pragma once
// TConcordReport, the EFSNet host report: asks the EFSNet web service for the
// transactions of one store, or for its totals per transaction type, that
// match a set of search criteria, keeps the answer as rows and hands them out
// one at a time through a cursor, sorted when the caller asks. The terminal's
// report pages, the card totals reports and the server's report request each
// own their objects; a query blocks the calling thread until the service has
// answered or the query's time limit has passed.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/efsnet/efsnet_concord.h"
#include "common/reports/concord_report_rows.h"
#include "platform/clock.h"

namespace quorlen {

class TConcordReport {
 public:
  // Tries of the transaction query's result file, a second apart; the query
  // also ends when its time limit ([SETUP] REPORTQUERYTIMEOUT of
  // "Concord.ini", in seconds) has passed.
  static constexpr int kMaxLoadAttempts = 30000;
  static constexpr std::chrono::seconds kDefaultQueryLimit{300};
  static constexpr int kSearchTexts = 42;

  TConcordReport();
  ~TConcordReport();
  TConcordReport(const TConcordReport&) = delete;
  TConcordReport& operator=(const TConcordReport&) = delete;

  void SetStoreId(const std::string& storeId);
  // The key of the last store of "Concord.ini" whose id matches without
  // regard to case; "" when none does.
  std::string GetStoreKey(const std::string& storeId) const;
  bool Connect();
  bool Run();
  bool RunTotals();
  // The row at `index`, or a cleared cursor outside the rows. The cursor is
  // overwritten by the next call.
  TConcordTransRptColumn* GetTransItem(int index);
  TConcordTotalsRptColumn* GetTotalsItem(int index);
  // Up to three keys (-1 none); -1 first restores the arrival order. Rows
  // that compare equal keep their order.
  void SortBy(int key1, int key2, int key3);
  void Clear();
  void ResetConnection();

  // The outputs (concord_report_output.cpp): the 40-column text report,
  // appended to `lines`, and the fields of one line of the comma-separated
  // file. The file itself is the terminal's (terminal/reports).
  bool BuildTextReport(std::vector<std::string>& lines, const std::string& description);
  std::vector<std::string> CsvFields(int index, const std::string& description);
  std::string WriteCsvFile(const std::string& description);
  static std::string ShortTypeText(const std::string& text);
  static std::string CardLogoName(const std::string& cardLogo);

  // The 42 search texts in position order (23 to 38 and the unnamed ones
  // as they are: empty unless a caller set them).
  TSoapTexts SearchTexts() const;

  bool ShowStatus = true;
  bool Connected = false;
  int RowCount = 0;
  int RowKind = 0;  // 0 none, 1 transaction rows, 2 totals rows
  bool UseLocalSource = false;
  std::string StoreId;
  std::string StoreKey;  // a secret of the store: in memory only, never traced or shown
  std::unique_ptr<TConcord> Client;
  TConcordTransRptColumn TransCursor;
  TConcordTotalsRptColumn TotalsCursor;
  std::string ResultText;

  // The search criteria by position (the unnamed positions by number).
  std::string SearchTransactionID;     // 1
  std::string SearchText2;
  std::string SearchTransactionType;   // 3
  std::string SearchTransactionStatus; // 4
  std::string BeginDate;               // 5, "yymmdd"
  std::string EndDate;                 // 6, "yymmdd"
  std::string SearchText7, SearchText8, SearchText9, SearchText10, SearchText11;
  std::string SearchReferenceNumber;   // 12
  std::string SearchCashierNumber;     // 13
  std::string SearchTransactionAmount; // 14
  std::string SearchText15, SearchText16, SearchText17;
  std::string SearchAccountNumber;     // 18
  std::string SearchText19, SearchText20, SearchText21, SearchText22;
  std::string SearchApprovalCode;      // 39
  std::string SearchText40, SearchText41, SearchText42;

  // The clock the query's time limit is measured on; tests replace it.
  std::function<std::chrono::steady_clock::time_point()> MonotonicClock;

 private:
  bool LoadFromHost();
  bool QueryTotals();
  bool Fail(std::string text);
  bool AppendTotalsRows(const std::vector<std::vector<std::string>>& answer);

  std::vector<ReportConcordTransRecord> transRows_;
  std::vector<ReportConcordTotalsRecord> totalsRows_;
};

// Hands a card totals report's criteria to its transaction report: the clerk,
// the days as "yymmdd", the store and whether the status window shows.
void PrepareTransactionQuery(TConcordReport& report, const std::string& storeId, const std::string& clerk,
                             const LocalDateTime& start, const LocalDateTime& end, bool showStatus);

}  // namespace quorlen
