#pragma once
// The one record through which a transaction travels through the server: a
// request reader fills it, validation checks it, processing hands its fields to
// a processor link and writes the host's answer back, and the answer writer of
// the request's format reads the result from it.
//
// Field names are those of the XML request and answer elements, so the record
// is also the vocabulary of every request format; the tables behind
// TQVTran::TextFields and TQVTran::FlagFields let a format map its element or
// key names onto the fields without a second list of names.
#include <span>
#include <string>
#include <string_view>

namespace quorlen {

// Type codes of TQVTran::TRANSACTIONTYPE.
enum TQVTranType : int {
  ttNone = -1,
  ttPurchase = 0,
  ttVoidSale = 1,
  ttReturn = 2,
  ttVoidReturn = 3,
  ttForce = 4,
  ttPreAuth = 5,
  ttCheckVerification = 6,
  ttCheckMICRVerification = 7,
  ttDebitPurchase = 8,
  ttDebitReturn = 9,
  ttDebitVoid = 10,
  ttAdjustment = 11,
  ttBalanceInquiry = 12,
  ttForceBalance = 13,
  ttTotalsReview = 14,
  ttReport = 15,
  ttTransactionHistory = 16,
  ttGetQVVersionInfo = 17,
  ttGiftIssue = 18,
  ttGiftActivate = 19,
  ttGiftPurchase = 20,
  ttGiftAdjustment = 21,
  ttGiftVoid = 22,
  ttGiftReturn = 23,
  ttGiftBalanceInquiry = 24,
  ttGiftReplace = 25,
  ttGiftCombine = 26,
  ttGiftMultiIssue = 27,
  ttGiftBatchClose = 28,
  ttQVVoid = 29,
  // Set only by the report-query reader and answered by the query thread;
  // these never reach validation or processing.
  ttReportDetailQuery = 30,
  ttMerchantListQuery = 31,
  ttGiftReportDetailQuery = 32,
  ttECheckVerify = 33,
  ttECheckVoid = 34,
  ttECheckOverride = 35,
  ttECheckDeposit = 36,
};

// TQVTran::REQUESTKIND
enum TQVRequestKind : int {
  rkNone = 0,
  rkFile = 1,
  rkIP = 2,
};

// TQVTran::REQUESTFORMAT: the shape of the request line, which shapes the
// comma-separated answer.
enum TQVRequestFormat : int {
  rfNone = -1,
  rfICVerifyLine = 0,  // comma-separated line with an ICVerify code
  rfQVLine = 1,        // comma-separated line with one of the system's own codes
  rfGiftLine = 2,      // comma-separated line with a gift-card code
  rfFixedRecord = 3,   // fixed-length record
  rfXML = 4,
  rfReportQuery = 5,
};

class TQVTran;

// One text field of the record by its element name. `result` marks the
// answer's values, which ClearResults empties.
struct TQVTranTextField {
  const char* name;
  std::string TQVTran::*member;
  bool result;
};

// One flag of the record by its element name, with its default.
struct TQVTranFlagField {
  const char* name;
  bool TQVTran::*member;
  bool defaultValue;
  bool result;
};

class TQVTran {
 public:
  // Every field at its default (Clear).
  TQVTran();

  // Every field back to its default.
  void Clear();
  // Only the answer's values: the RESULT_ texts emptied and RESULT_SUCCESS
  // false. One record serves every transaction of a request, so each starts
  // with no result left over from the one before.
  void ClearResults();

  bool operator==(const TQVTran&) const = default;

  // Display name of TRANSACTIONTYPE; "Unknown" for 30 to 32 and every value
  // outside the table.
  std::string GetTranTypeName() const;
  static std::string TranTypeName(int code);

  // Classifiers of TRANSACTIONTYPE; the electronic-check codes 33 to 36 belong
  // to none of them.
  bool IsDebit() const;              // 8 to 10
  bool IsCreditCardOrCheck() const;  // 0 to 11
  bool IsGift() const;               // 18 to 29
  bool IsCheck() const;              // 6 and 7
  bool IsHostAdmin() const;          // 12 to 17
  bool IsBatch() const;              // 12 to 14, 28 and 36: a batch's balance, totals, close-out or deposit

  // Validation before processing: the checks for every transaction, then those
  // of the type code. On failure the record is declined with the reason in
  // RESULT_DESCRIPTION (except for an unknown type code, which leaves the
  // result fields alone) and `error` holds the reason. Never raises.
  bool Validate(std::string& error);
  bool Validate_General(std::string& error);

  // The fields by element name, in declaration order.
  static std::span<const TQVTranTextField> TextFields();
  static std::span<const TQVTranFlagField> FlagFields();
  // A field by its exact (case-sensitive) element name; nullptr when the
  // record has no text field / flag of that name.
  std::string* FindText(std::string_view name);
  const std::string* FindText(std::string_view name) const;
  bool* FindFlag(std::string_view name);
  const bool* FindFlag(std::string_view name) const;

  // Text fields, in declaration order. Amounts are dollars with two decimals
  // ("12.50"), counts decimal integers, EXPIRATION is YYMM.
  std::string CHECKROUTINGNO;
  std::string ACCOUNT;
  std::string ACCOUNT_2ND;
  std::string ADDRESS;
  std::string AMOUNT;
  std::string AMOUNT2;
  std::string APPCODE;
  std::string BANKID;
  std::string BATCHNO;
  std::string BATCHREFNO;
  std::string CHECKFIELD6;
  std::string CASHBACKAMOUNT;
  std::string NAME;
  std::string CHECKACCOUNTNO;
  std::string CHECKNO;
  std::string CHECKTYPE;
  std::string CHECKENTRY;
  std::string CHECKMICR;
  std::string CHECKIMAGE;
  std::string CHECKIDTYPE;
  std::string CHECKID;
  std::string CLERK;
  bool CONTACTLESS = false;
  std::string CUSTOMERID2;
  std::string CUSTOMERID;
  std::string CV;
  std::string CVV_2ND;
  std::string DEBITKEY;
  std::string DEBITPIN;
  std::string DOB;
  std::string DLN;
  std::string EXPIRATION;
  std::string REQUESTBASENAME;
  std::string REQUESTFOLDER;
  std::string GIFTACCOUNTCOUNT;
  std::string GIFTADJUSTMETHOD;
  std::string GIFTGROUPCOUNT;
  std::string GIFTMULTIRANGE;
  std::string GIFTMULTIVALUE;
  std::string CLIENTADDRESS;
  std::string ITEMNO;
  bool KEYED = true;
  std::string MARKETTYPE;
  std::string MERCHANTID;
  bool FIXEDFLAG159 = false;
  std::string ORIGINALAPPROVAL;
  std::string ORIGINALRECEIPT;
  bool FIXEDFLAG158 = false;
  bool PURCHASECARD = false;
  std::string PURCHASECARDCID;
  std::string REQUESTLINE;
  std::string RECEIPT;
  bool RECURRING = false;
  std::string REFERENCE;
  std::string REGISTER;
  std::string REPORTENDDATE;
  std::string REPORTGROUPBY;
  std::string REPORTSTARTDATE;
  std::string REPORTTYPE;
  std::string REPORTBATCHLIST;
  std::string REPORTFILTERTYPE;
  bool REPORTOPTION1 = false;
  bool REPORTOPTION2 = false;
  bool REPORTOPTION3 = false;
  // A detail query of our own terminal, which shows the owner the marks the
  // store keeps beside the host's text: the packet's VERBIAGE keeps them. Not
  // a request field of the point of sale's, which reads the host's text alone.
  bool REPORTWITHMARKS = false;
  // The row of unknown outcome our terminal's owner picked this void or force
  // for (settle_picked_row.h), sent after the point of sale's fields. Not a
  // request field of the point of sale's.
  std::string PICKEDROW;
  bool RESULT_SUCCESS = false;
  std::string RESULT_ADDITIONALFUNDSREQUIRED;
  std::string RESULT_APPROVALCODE;
  std::string RESULT_AVSRESULTCODE;
  std::string RESULT_BALANCE;
  std::string RESULT_CVRESULTCODE;
  std::string RESULT_DESCRIPTION;
  std::string RESULT_QUERYSTATUS;
  std::string RESULT_ITEMNO;
  std::string RESULT_BATCHNO;
  std::string RESULT_SPARE;
  std::string RESULT_REPORT;
  std::string RESULT_ADMINLINE;
  std::string QVID;
  std::string SALEAMOUNT;
  std::string SALESTAXAMOUNT;
  bool LOCATEPREAUTH = false;
  std::string SETTLE_BATCHTOTAL;
  std::string SETTLE_CCPURCHASEAMOUNT;
  std::string SETTLE_CCPURCHASETOTAL;
  std::string SETTLE_CCRETURNAMOUNT;
  std::string SETTLE_CCRETURNTOTAL;
  std::string SETTLE_DBPURCHASEAMOUNT;
  std::string SETTLE_DBPURCHASETOTAL;
  std::string SETTLE_DBRETURNAMOUNT;
  std::string SETTLE_DBRETURNTOTAL;
  std::string DEPOSIT_AUTHCOUNT;
  std::string DEPOSIT_AUTHAMOUNT;
  std::string DEPOSIT_VOIDCOUNT;
  std::string DEPOSIT_VOIDAMOUNT;
  bool SETTLE_FORCEVALUES = false;
  std::string STATE;
  std::string TAXAMOUNT;
  std::string TIPAMOUNT;
  std::string TRACK;
  std::string TRACK_2ND;
  int REQUESTKIND = rkNone;
  int TRANSACTIONTYPE = ttNone;
  int REQUESTFORMAT = rfNone;
  std::string ZIP;
};

}  // namespace quorlen
