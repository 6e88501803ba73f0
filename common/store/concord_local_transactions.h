#pragma once
// The records of EFSNet calls in the shared transaction database: every call
// an EFSNet store makes leaves one QVTRANSACTION row of processor 2, unless
// "Concord.ini" says not to keep them. The server writes them; the terminal
// and the tools read them back, so this lives beside the database and needs
// no part of the server.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/store/data_packet.h"
#include "common/store/qv_database.h"
#include "common/store/qv_transaction_insert.h"

namespace quorlen {

// The 34 texts of one EFSNet call, in the order the store's operations hand
// them over. Amounts are decimal texts with two decimals ("12.50").
struct TConcordCallRecord {
  std::string MethodName;
  std::string AccountNumber;
  std::string TransactionAmount;
  std::string SalesTaxAmount;
  std::string CashbackAmount;  // not stored
  std::string ExpirationMonth;
  std::string ExpirationYear;
  std::string TerminalID;  // not stored
  std::string ReferenceNumber;
  std::string CashierNumber;
  std::string Currency;
  std::string ClientIPAddress;
  std::string OrigTransactionID;
  std::string OrigTransactionAmount;
  std::string RoutingNumber;  // not stored
  std::string CheckNumber;    // not stored
  std::string MICR;           // not stored
  std::string ResultCode;
  std::string ResultMessage;
  std::string ApprovalNumber;
  std::string AuthorizationNumber;  // not stored
  std::string TransactionDate;      // "YYYYMMDD" or "YYMMDD"
  std::string TransactionTime;      // "hhnnss"
  std::string ErrorDescription;     // not stored
  std::string AVSResponseCode;
  std::string CVVResponseCode;
  std::string TransactionID;
  std::string BalanceAmount;
  std::string ProcessedAmount;  // not stored
  std::string CustomRefNumber;
  std::string CustomClerk;
  std::string CustomRegister;
  std::string CCEntry;  // "Keyed", "Swiped", ...
  std::string StoreID;
};

// The fields of a stored EFSNet transaction as the list gives them, in the
// order of its data packet.
enum TConcordField : int {
  cfDATE = 0, cfTIME, cfTRANSACTIONTYPE, cfACCOUNTNUMBER, cfTRANSACTIONAMOUNT, cfSALESTAXAMOUNT,
  cfCASHBACKAMOUNT, cfEXPIRATIONMONTH, cfEXPIRATIONYEAR, cfTERMINALID, cfREFERENCENUMBER, cfCASHIERNUMBER,
  cfCURRENCY, cfCLIENTIPADDRESS, cfORIGTRANSACTIONID, cfORIGTRANSACTIONAMOUNT, cfROUTINGNUMBER,
  cfCHECKNUMBER, cfMICR, cfCUSTOMREFNUMBER, cfCUSTOMCLERK, cfCUSTOMREGISTER, cfCUSTOM_FUTURE2,
  cfCUSTOM_FUTURE3, cfSTOREID, cfRETURN_RESULTCODE, cfRETURN_RESULTMESSAGE, cfRETURN_APPROVALNUMBER,
  cfRETURN_AUTHORIZATIONNUMBER, cfRETURN_TRANSACTIONDATE, cfRETURN_TRANSACTIONTIME,
  cfRETURN_GETERRORDESCRIPTION, cfRETURN_AVSRESPONSECODE, cfRETURN_CVVRESPONSECODE, cfRETURN_TRANSACTIONID,
  cfRETURN_BALANCEAMOUNT, cfRETURN_PROCESSEDAMOUNT, cfCCEntry, cfQVID,
  cfFieldCount
};

using TConcordTexts = std::array<std::string, cfFieldCount>;

// The field names ("DATE" ... "QVID"), which name the packet's fields too.
const std::array<const char*, cfFieldCount>& ConcordFieldNames();
// The fields of the list's data packet, in the same order; the card number
// and the check's MICR travel encrypted.
std::span<const TDataPacketField> ConcordPacketFields();

// One stored EFSNet transaction: its 39 texts in one buffer.
class ReportConcordLocalTransRecord {
 public:
  explicit ReportConcordLocalTransRecord(const TConcordTexts& texts);
  std::string_view Field(TConcordField field) const;

 private:
  std::string text_;
  std::array<std::uint32_t, cfFieldCount> ends_{};
};

// The row cursor: a copy of one row's 39 texts.
struct TConcordLocalTransRptColumn {
  TConcordTexts Texts;
  void Clear();
  void Assign(const ReportConcordLocalTransRecord& row);
  const std::string& operator[](TConcordField field) const { return Texts[field]; }
};

class TConcordLocalTransactions {
 public:
  // Both dates today; no rows.
  TConcordLocalTransactions();
  ~TConcordLocalTransactions();
  TConcordLocalTransactions(const TConcordLocalTransactions&) = delete;
  TConcordLocalTransactions& operator=(const TConcordLocalTransactions&) = delete;

  // The range, "yymmdd" or "yyyymmdd", both days whole.
  std::string StartDate;
  std::string EndDate;
  // The store whose rows are wanted (any case); empty for every store.
  std::string MerchantID;
  // The gift-card calls are loaded too, beside the card calls: what looks
  // for a gift charge (a gift void's search, the gift transaction picker).
  // The card lists and the report query's packet never hold them.
  bool GiftCalls = false;
  int Count = 0;

  // Replaces the rows with those of the range; true when there is one. Reads
  // the database in the server (whatever its settings say: a query to itself
  // would wait on its own request loop) or when [MULTIUSER] USELOCALMODEM is
  // on; elsewhere it asks the server. Database errors raise.
  bool LoadTransactions();
  bool LoadFromDatabase();
  // The rows of the server's answer to a report query of the range and
  // store (concord_local_query.cpp), in the answer's order; none when no
  // answer came or it was not a packet. Raises when the query cannot be
  // written or no query path is installed.
  bool LoadFromServer();
  // The cursor holding row `index`, or cleared for an index outside the
  // rows. The same object every time: the next call overwrites it.
  const TConcordLocalTransRptColumn& GetItem(int index);
  const ReportConcordLocalTransRecord& Row(int index) const { return *rows_.at(static_cast<size_t>(index)); }
  void ClearRows();
  // The load's select for a range and store, with the gift calls or
  // without; its values go to `params`.
  static std::string LocalSelect(const std::string& startDate, const std::string& endDate,
                                 const std::string& merchantId, TQVParams& params, bool giftCalls = false);
  // The kind a report query of the list names when it wants the gift calls
  // too; the card detail query's kinds are other texts.
  static constexpr const char* kGiftCallsQueryKind = "GIFT CALLS";

  // Stores one call as a row of its own, through the one insert of the
  // system (which encrypts the account). True also when [SETUP]
  // LOCALTRANSACTIONFILE of "Concord.ini" is off and nothing is stored.
  // `storedId`, when given, receives the QVID of the stored row, and is
  // emptied when no row was stored. Database failures raise.
  bool SaveTransaction(const TConcordCallRecord& record, std::string* storedId = nullptr) const;
  // Whether calls are kept as rows at all ([SETUP] LOCALTRANSACTIONFILE).
  static bool KeepsCalls();
  // The row a call is kept as.
  static TQVTransactionValues CallRow(const TConcordCallRecord& record);

 private:
  std::vector<std::unique_ptr<ReportConcordLocalTransRecord>> rows_;
  TConcordLocalTransRptColumn column_;
};

}  // namespace quorlen
