// The EFSNet voids that name their transaction, and the searches among the
// stored EFSNet calls that find the transaction a void or a force refers to.
#include <exception>
#include <string>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/store/report_utility.h"
#include "common/system/transact_log.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "server/processors/base/inner_errors.h"
#include "server/processors/efsnet/concord_store.h"

namespace quorlen {

namespace {

constexpr const char* kApproved = "00";
constexpr const char* kAuthorize = "CreditCardAuthorize";
constexpr const char* kNotFound = "Void - Unable to locate TransactionID for item.  Void item using Quorlen Client";
constexpr int kVoidSearchDays = 3;
constexpr int kPreAuthApprovalDays = 60;

// "yymmdd" of today minus `days` (by the calendar, whatever the clock's hour).
std::string DayBefore(int days) {
  LocalDateTime day = LocalNow();
  day.day -= days;
  day.hour = 12;
  day.minute = day.second = day.millisecond = 0;
  return FormatDateTime("yymmdd", ToLocal(FromLocal(day)));
}

// An amount in exact cents: "12.5" and "12.50" are both 1250; 0 when it is
// not an amount.
int64_t Cents(const std::string& amount) {
  int64_t cents = 0;
  return ParseAmountToCents(amount, cents) ? cents : 0;
}

// A stored amount (whole cents as text); 0 when it is not a number.
int64_t StoredCents(const std::string& text) {
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : 0;
}

bool IsApprovedOf(const TConcordLocalTransRptColumn& row, const std::string& method) {
  return row[cfRETURN_RESULTCODE] == kApproved && row[cfTRANSACTIONTYPE] == method;
}

}  // namespace

int TConcordStore::SearchLocal(const char* search, int days,
                               const std::function<bool(const TConcordLocalTransRptColumn&)>& matches,
                               TConcordLocalTransactions& list) {
  try {
    list.StartDate = DayBefore(days);
    list.EndDate = DayBefore(0);
    list.MerchantID.clear();
    if (!list.LoadTransactions()) return -1;
    for (int i = list.Count - 1; i >= 0; --i) {
      if (matches(list.GetItem(i))) return i;
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + search + "- " + e.what());
  }
  return -1;
}

bool TConcordStore::FindTransaction(S receipt, S account, S, S amount, S methods, std::string& transactionId) {
  std::vector<std::string> names;
  TReportUtility::SplitDelimited(methods, ',', names);
  for (std::string& name : names) name = Trim(name);
  const int64_t cents = Cents(amount);
  TConcordLocalTransactions list;
  // A gift void looks for a gift charge; the method names choose the rows.
  list.GiftCalls = true;
  const int found = SearchLocal("FindTransaction", kVoidSearchDays, [&](const TConcordLocalTransRptColumn& row) {
    if (row[cfCUSTOMREFNUMBER] != receipt || row[cfACCOUNTNUMBER] != account) return false;
    if (row[cfRETURN_RESULTCODE] != kApproved || StoredCents(row[cfTRANSACTIONAMOUNT]) != cents) return false;
    for (const std::string& name : names) {
      if (row[cfTRANSACTIONTYPE] == name) return true;
    }
    return false;
  }, list);
  if (found < 0) return false;
  transactionId = list.GetItem(found)[cfRETURN_TRANSACTIONID];
  return true;
}

bool TConcordStore::FindPreAuthTransaction(S approvalCode, S account, int days, std::string& amount,
                                           std::string& transactionId) {
  TConcordLocalTransactions list;
  const int found = SearchLocal("FindPreAuthTransaction", days, [&](const TConcordLocalTransRptColumn& row) {
    return row[cfRETURN_APPROVALNUMBER] == approvalCode && row[cfACCOUNTNUMBER] == account &&
           IsApprovedOf(row, kAuthorize);
  }, list);
  if (found < 0) return false;
  const TConcordLocalTransRptColumn& row = list.GetItem(found);
  amount = FormatPennies(row[cfTRANSACTIONAMOUNT]);
  std::erase(amount, '$');
  transactionId = row[cfRETURN_TRANSACTIONID];
  return true;
}

bool TConcordStore::FindPreAuthTransaction(S account, S receipt, std::string& approvalCode) {
  TConcordLocalTransactions list;
  const int found = SearchLocal("FindPreAuthTransaction", kPreAuthApprovalDays,
                                [&](const TConcordLocalTransRptColumn& row) {
                                  return row[cfCUSTOMREFNUMBER] == receipt && row[cfACCOUNTNUMBER] == account &&
                                         IsApprovedOf(row, kAuthorize);
                                },
                                list);
  if (found < 0) return false;
  approvalCode = list.GetItem(found)[cfRETURN_APPROVALNUMBER];
  return true;
}

void TConcordStore::VoidTransaction(TQVTran& tran, S transactionId) { VoidByTransactionID(tran, transactionId); }

void TConcordStore::VoidTransactionWithSearch(TQVTran& tran, S receipt, S account, S expiration, S amount,
                                              S methods) {
  try {
    if (!tran.ITEMNO.empty()) {
      tran.RESULT_SUCCESS = VoidByTransactionID(tran, tran.ITEMNO);
      return;
    }
    std::string transactionId;
    if (FindTransaction(receipt, account, expiration, amount, methods, transactionId)) {
      tran.RESULT_SUCCESS = VoidByTransactionID(tran, transactionId);
      return;
    }
    tran.RESULT_SUCCESS = false;
    tran.RESULT_DESCRIPTION = kNotFound;
  } catch (const std::exception& e) {
    AnswerInnerError(tran, "VoidTransactionWithSearch", e.what());
  }
}

}  // namespace quorlen
