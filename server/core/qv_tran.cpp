/*
 * Describes the transaction record by constant tables and runs its generic operations over them.
 * Two tables tie element names to member pointers, with a result mark and, for flags, a default;
 * clearing and lookup by name walk these. A third table, whose row number is the type code, gives
 * the display name and the class bits that the classifiers test. Checks at compile time keep its
 * rows and codes in step.
 */
#include "server/core/qv_tran.h"

#include <array>

namespace quorlen {

namespace {

// The element name and the member pointer come from the same token, so a row cannot pair a name
// with another field.
#define TEXT_FIELD(name, result) TQVTranTextField{#name, &TQVTran::name, result}
#define FLAG_FIELD(name, defaultValue, result) \
  TQVTranFlagField{#name, &TQVTran::name, defaultValue, result}

// Row order is the order TextFields hands out. A text field without a row here is passed over by
// ClearResults and FindText, and by the loop in Clear.
constexpr auto kTextFields = std::to_array<TQVTranTextField>({
    TEXT_FIELD(CHECKROUTINGNO, false),
    TEXT_FIELD(ACCOUNT, false),
    TEXT_FIELD(ACCOUNT_2ND, false),
    TEXT_FIELD(ADDRESS, false),
    TEXT_FIELD(AMOUNT, false),
    TEXT_FIELD(AMOUNT2, false),
    TEXT_FIELD(APPCODE, false),
    TEXT_FIELD(BANKID, false),
    TEXT_FIELD(BATCHNO, false),
    TEXT_FIELD(BATCHREFNO, false),
    TEXT_FIELD(CHECKFIELD6, false),
    TEXT_FIELD(CASHBACKAMOUNT, false),
    TEXT_FIELD(NAME, false),
    TEXT_FIELD(CHECKACCOUNTNO, false),
    TEXT_FIELD(CHECKNO, false),
    TEXT_FIELD(CHECKTYPE, false),
    TEXT_FIELD(CHECKENTRY, false),
    TEXT_FIELD(CHECKMICR, false),
    TEXT_FIELD(CHECKIMAGE, false),
    TEXT_FIELD(CHECKIDTYPE, false),
    TEXT_FIELD(CHECKID, false),
    TEXT_FIELD(CLERK, false),
    TEXT_FIELD(CUSTOMERID2, false),
    TEXT_FIELD(CUSTOMERID, false),
    TEXT_FIELD(CV, false),
    TEXT_FIELD(CVV_2ND, false),
    TEXT_FIELD(DEBITKEY, false),
    TEXT_FIELD(DEBITPIN, false),
    TEXT_FIELD(DOB, false),
    TEXT_FIELD(DLN, false),
    TEXT_FIELD(EXPIRATION, false),
    TEXT_FIELD(REQUESTBASENAME, false),
    TEXT_FIELD(REQUESTFOLDER, false),
    TEXT_FIELD(GIFTACCOUNTCOUNT, false),
    TEXT_FIELD(GIFTADJUSTMETHOD, false),
    TEXT_FIELD(GIFTGROUPCOUNT, false),
    TEXT_FIELD(GIFTMULTIRANGE, false),
    TEXT_FIELD(GIFTMULTIVALUE, false),
    TEXT_FIELD(CLIENTADDRESS, false),
    TEXT_FIELD(ITEMNO, false),
    TEXT_FIELD(MARKETTYPE, false),
    TEXT_FIELD(MERCHANTID, false),
    TEXT_FIELD(ORIGINALAPPROVAL, false),
    TEXT_FIELD(ORIGINALRECEIPT, false),
    TEXT_FIELD(PURCHASECARDCID, false),
    TEXT_FIELD(REQUESTLINE, false),
    TEXT_FIELD(RECEIPT, false),
    TEXT_FIELD(REFERENCE, false),
    TEXT_FIELD(REGISTER, false),
    TEXT_FIELD(REPORTENDDATE, false),
    TEXT_FIELD(REPORTGROUPBY, false),
    TEXT_FIELD(REPORTSTARTDATE, false),
    TEXT_FIELD(REPORTTYPE, false),
    TEXT_FIELD(REPORTBATCHLIST, false),
    TEXT_FIELD(REPORTFILTERTYPE, false),
    TEXT_FIELD(RESULT_ADDITIONALFUNDSREQUIRED, true),
    TEXT_FIELD(RESULT_APPROVALCODE, true),
    TEXT_FIELD(RESULT_AVSRESULTCODE, true),
    TEXT_FIELD(RESULT_BALANCE, true),
    TEXT_FIELD(RESULT_CVRESULTCODE, true),
    TEXT_FIELD(RESULT_DESCRIPTION, true),
    TEXT_FIELD(RESULT_QUERYSTATUS, true),
    TEXT_FIELD(RESULT_ITEMNO, true),
    TEXT_FIELD(RESULT_BATCHNO, true),
    TEXT_FIELD(RESULT_SPARE, true),
    TEXT_FIELD(RESULT_REPORT, true),
    TEXT_FIELD(RESULT_ADMINLINE, true),
    TEXT_FIELD(QVID, false),
    TEXT_FIELD(SALEAMOUNT, false),
    TEXT_FIELD(SALESTAXAMOUNT, false),
    TEXT_FIELD(SETTLE_BATCHTOTAL, false),
    TEXT_FIELD(SETTLE_CCPURCHASEAMOUNT, false),
    TEXT_FIELD(SETTLE_CCPURCHASETOTAL, false),
    TEXT_FIELD(SETTLE_CCRETURNAMOUNT, false),
    TEXT_FIELD(SETTLE_CCRETURNTOTAL, false),
    TEXT_FIELD(SETTLE_DBPURCHASEAMOUNT, false),
    TEXT_FIELD(SETTLE_DBPURCHASETOTAL, false),
    TEXT_FIELD(SETTLE_DBRETURNAMOUNT, false),
    TEXT_FIELD(SETTLE_DBRETURNTOTAL, false),
    TEXT_FIELD(DEPOSIT_AUTHCOUNT, false),
    TEXT_FIELD(DEPOSIT_AUTHAMOUNT, false),
    TEXT_FIELD(DEPOSIT_VOIDCOUNT, false),
    TEXT_FIELD(DEPOSIT_VOIDAMOUNT, false),
    TEXT_FIELD(STATE, false),
    TEXT_FIELD(TAXAMOUNT, false),
    TEXT_FIELD(TIPAMOUNT, false),
    TEXT_FIELD(TRACK, false),
    TEXT_FIELD(TRACK_2ND, false),
    TEXT_FIELD(ZIP, false),
});

// KEYED is the one flag whose default is true, so a reset must take the default from the row and
// cannot simply store false.
constexpr auto kFlagFields = std::to_array<TQVTranFlagField>({
    FLAG_FIELD(CONTACTLESS, false, false),
    FLAG_FIELD(KEYED, true, false),
    FLAG_FIELD(FIXEDFLAG159, false, false),
    FLAG_FIELD(FIXEDFLAG158, false, false),
    FLAG_FIELD(PURCHASECARD, false, false),
    FLAG_FIELD(RECURRING, false, false),
    FLAG_FIELD(REPORTOPTION1, false, false),
    FLAG_FIELD(REPORTOPTION2, false, false),
    FLAG_FIELD(REPORTOPTION3, false, false),
    FLAG_FIELD(RESULT_SUCCESS, false, true),
    FLAG_FIELD(LOCATEPREAUTH, false, false),
    FLAG_FIELD(SETTLE_FORCEVALUES, false, false),
});

#undef TEXT_FIELD
#undef FLAG_FIELD

// One bit per class, so a type may belong to several: Gift Batch Close carries 16 | 32 = 48 and is
// both a gift and a batch type.
enum TypeClass : unsigned {
  kNoClass = 0,
  kCardOrCheck = 1u << 0,
  kCheck = 1u << 1,
  kDebit = 1u << 2,
  kHostAdmin = 1u << 3,
  kGift = 1u << 4,
  // Asks of a batch as a whole: its row holds the batch's totals, not an
  // amount of the request.
  kBatch = 1u << 5,
};

struct TypeRow {
  int code;
  const char* name;
  unsigned classes;
};

// Indexed by the type code. The report queries 30 to 32 are answered by the
// query thread and have no display name of their own.
constexpr auto kTypes = std::to_array<TypeRow>({
    {ttPurchase, "Purchase", kCardOrCheck},
    {ttVoidSale, "Void Sale", kCardOrCheck},
    {ttReturn, "Return", kCardOrCheck},
    {ttVoidReturn, "Void Return", kCardOrCheck},
    {ttForce, "Force", kCardOrCheck},
    {ttPreAuth, "Pre-Authorization", kCardOrCheck},
    {ttCheckVerification, "Check Verification", kCardOrCheck | kCheck},
    {ttCheckMICRVerification, "Check MICR Verification", kCardOrCheck | kCheck},
    {ttDebitPurchase, "Debit Purchase", kCardOrCheck | kDebit},
    {ttDebitReturn, "Debit Return", kCardOrCheck | kDebit},
    {ttDebitVoid, "Debit Void", kCardOrCheck | kDebit},
    {ttAdjustment, "Adjustment", kCardOrCheck},
    {ttBalanceInquiry, "Balance Inquiry", kHostAdmin | kBatch},
    {ttForceBalance, "Force Balance", kHostAdmin | kBatch},
    {ttTotalsReview, "Totals Review", kHostAdmin | kBatch},
    {ttReport, "Report", kHostAdmin},
    {ttTransactionHistory, "Transaction History", kHostAdmin},
    {ttGetQVVersionInfo, "GetQVVersionInfo", kHostAdmin},
    {ttGiftIssue, "Gift Issue", kGift},
    {ttGiftActivate, "Gift Activate", kGift},
    {ttGiftPurchase, "Gift Purchase", kGift},
    {ttGiftAdjustment, "Gift Adjustment", kGift},
    {ttGiftVoid, "Gift Void", kGift},
    {ttGiftReturn, "Gift Return", kGift},
    {ttGiftBalanceInquiry, "Gift Balance Inquiry", kGift},
    {ttGiftReplace, "Gift Replace", kGift},
    {ttGiftCombine, "Gift Combine", kGift},
    {ttGiftMultiIssue, "Gift Multi-Issue", kGift},
    {ttGiftBatchClose, "Gift Batch Close", kGift | kBatch},
    {ttQVVoid, "QV Void", kGift},
    {ttReportDetailQuery, "Unknown", kNoClass},
    {ttMerchantListQuery, "Unknown", kNoClass},
    {ttGiftReportDetailQuery, "Unknown", kNoClass},
    {ttECheckVerify, "ECheck Verify", kNoClass},
    {ttECheckVoid, "ECheck Void", kNoClass},
    {ttECheckOverride, "ECheck Override", kNoClass},
    {ttECheckDeposit, "ECheck Deposit", kBatch},
});

// True when row i holds code i throughout. FindType relies on this: it uses the code as the index
// and does not compare the row's own code.
constexpr bool TypesIndexedByCode() {
  for (std::size_t i = 0; i < kTypes.size(); ++i)
    if (kTypes[i].code != static_cast<int>(i)) return false;
  return true;
}
static_assert(TypesIndexedByCode());
// Codes 0 to 36 make 37 rows. A missing last row would still pass the index check above, so the
// size is pinned too.
static_assert(kTypes.size() == 37);
static_assert(kTextFields.size() == 89);
static_assert(kFlagFields.size() == 12);

// The lower bound is tested before the cast, since ttNone (-1) would turn into a huge index. Code
// 36 is the last with a row; -1 and 37 give nullptr, which callers must test.
const TypeRow* FindType(int code) {
  if (code < 0 || code >= static_cast<int>(kTypes.size())) return nullptr;
  return &kTypes[static_cast<std::size_t>(code)];
}

// Code 6 has the bits 1 | 2 = 3: for kCheck, 3 & 2 is not zero, so true; for kDebit, 3 & 4 is 0,
// so false. A code without a row has no class.
bool HasClass(int code, TypeClass c) {
  const TypeRow* row = FindType(code);
  return row != nullptr && (row->classes & c) != 0;
}

}  // namespace

TQVTran::TQVTran() { Clear(); }

void TQVTran::Clear() {
  for (const auto& f : kTextFields) (this->*f.member).clear();
  for (const auto& f : kFlagFields) this->*f.member = f.defaultValue;
  // The members reset from here on have no table row, so the loops miss them, and FindText and
  // FindFlag do not find them. A new member without a row needs its own line here, or a reused
  // record keeps its old value.
  REPORTWITHMARKS = false;
  PICKEDROW.clear();
  REQUESTKIND = rkNone;
  TRANSACTIONTYPE = ttNone;
  REQUESTFORMAT = rfNone;
}

// Request fields and the type, kind and format stay, so a record can be answered afresh without
// being read again.
void TQVTran::ClearResults() {
  for (const auto& f : kTextFields)
    if (f.result) (this->*f.member).clear();
  for (const auto& f : kFlagFields)
    if (f.result) this->*f.member = f.defaultValue;
}

std::string TQVTran::TranTypeName(int code) {
  const TypeRow* row = FindType(code);
  return row != nullptr ? row->name : "Unknown";
}

std::string TQVTran::GetTranTypeName() const { return TranTypeName(TRANSACTIONTYPE); }

// These classifiers read the type code at the time of the call, so all are false while
// TRANSACTIONTYPE is ttNone.
bool TQVTran::IsDebit() const { return HasClass(TRANSACTIONTYPE, kDebit); }
bool TQVTran::IsCreditCardOrCheck() const { return HasClass(TRANSACTIONTYPE, kCardOrCheck); }
bool TQVTran::IsGift() const { return HasClass(TRANSACTIONTYPE, kGift); }
bool TQVTran::IsCheck() const { return HasClass(TRANSACTIONTYPE, kCheck); }
bool TQVTran::IsHostAdmin() const { return HasClass(TRANSACTIONTYPE, kHostAdmin); }
bool TQVTran::IsBatch() const { return HasClass(TRANSACTIONTYPE, kBatch); }

std::span<const TQVTranTextField> TQVTran::TextFields() { return kTextFields; }
std::span<const TQVTranFlagField> TQVTran::FlagFields() { return kFlagFields; }

// A linear scan. The pointer leads into this record, so writing through it changes the field, and
// it must not outlive the record. A flag's name gives nullptr here: KEYED is found by FindFlag
// alone.
std::string* TQVTran::FindText(std::string_view name) {
  for (const auto& f : kTextFields)
    if (name == f.name) return &(this->*f.member);
  return nullptr;
}

const std::string* TQVTran::FindText(std::string_view name) const {
  // The other overload writes nothing, so it can serve a const record; the pointer it returns
  // becomes const again here.
  return const_cast<TQVTran*>(this)->FindText(name);
}

// The flag found may itself be false, so a caller must tell nullptr, no such flag, from a pointer
// to false.
bool* TQVTran::FindFlag(std::string_view name) {
  for (const auto& f : kFlagFields)
    if (name == f.name) return &(this->*f.member);
  return nullptr;
}

const bool* TQVTran::FindFlag(std::string_view name) const {
  return const_cast<TQVTran*>(this)->FindFlag(name);
}

}  // namespace quorlen
