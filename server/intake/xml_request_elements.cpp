/*
 * Moves a payment request between a pugixml TRANSACTION element and a TQVTran record, steered by
 * constant tables instead of code for each element. A request comes in through ReadXMLTransaction,
 * which fills the record row by row; WriteXMLAnswer later reads the same kind of record and
 * appends the answer's elements. The request table has no row for the transaction type, so that
 * value is looked up apart, through XMLTransactionType. Rows reach the record by field name at run
 * time, so a name the record lacks shows up as an exception and not as a compile error. Nothing is
 * kept between calls.
 */
#include "server/intake/xml_request_elements.h"

#include <array>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "server/core/answer_text.h"

namespace quorlen {

namespace {

// One element may fill several fields: SALESTAXAMOUNT has two rows, so a text of "1.25" lands in
// both SALESTAXAMOUNT and TAXAMOUNT. A row without an element still matters, since it clears
// whatever the record held in that field before. Each row's field must be of the sort its kind
// asks for: a text field for xkText and xkEmpty, a flag for xkBool and xkNonEmpty.
constexpr auto kRequestElements = std::to_array<TXMLElementRow>({
    {"CHECKENTRY", "CHECKENTRY", xkText},
    {"CHECKTYPE", "CHECKTYPE", xkText},
    {"CHECKACCOUNTNO", "CHECKACCOUNTNO", xkText},
    {"CHECKROUTINGNO", "CHECKROUTINGNO", xkText},
    {"CHECKNO", "CHECKNO", xkText},
    {"CHECKMICR", "CHECKMICR", xkText},
    {"CHECKIMAGE", "CHECKIMAGE", xkText},
    {"CHECKIDTYPE", "CHECKIDTYPE", xkText},
    {"CHECKID", "CHECKID", xkText},
    {"DEPOSIT_AUTHCOUNT", "DEPOSIT_AUTHCOUNT", xkText},
    {"DEPOSIT_AUTHAMOUNT", "DEPOSIT_AUTHAMOUNT", xkText},
    {"DEPOSIT_VOIDCOUNT", "DEPOSIT_VOIDCOUNT", xkText},
    {"DEPOSIT_VOIDAMOUNT", "DEPOSIT_VOIDAMOUNT", xkText},
    {"ACCOUNT", "ACCOUNT", xkText},
    {"ACCOUNT_2ND", "ACCOUNT_2ND", xkText},
    {"ADDRESS", "ADDRESS", xkText},
    {"AMOUNT", "AMOUNT", xkText},
    {"AMOUNT2", "AMOUNT2", xkText},
    {"APPCODE", "APPCODE", xkText},
    {"BANKID", "BANKID", xkText},
    {"BATCHNO", "BATCHNO", xkText},
    {"BATCHREFNO", "BATCHREFNO", xkText},
    {"CASHBACKAMOUNT", "CASHBACKAMOUNT", xkText},
    {"NAME", "NAME", xkText},
    {"CLERK", "CLERK", xkText},
    {"CONTACTLESS", "CONTACTLESS", xkBool},
    {"CUSTOMERID", "CUSTOMERID", xkText},
    {"CUSTOMERID2", "CUSTOMERID2", xkText},
    {"CV", "CV", xkText},
    {"CVV_2ND", "CVV_2ND", xkText},
    {"DEBITKEY", "DEBITKEY", xkText},
    {"DEBITPIN", "DEBITPIN", xkText},
    {"DOB", "DOB", xkText},
    {"DLN", "DLN", xkText},
    {"EXPIRATION", "EXPIRATION", xkText},
    {"GIFTACCOUNTCOUNT", "GIFTACCOUNTCOUNT", xkText},
    {"GIFTADJUSTMETHOD", "GIFTADJUSTMETHOD", xkText},
    {"GIFTGROUPCOUNT", "GIFTGROUPCOUNT", xkText},
    {"GIFTMULTIRANGE", "GIFTMULTIRANGE", xkText},
    {"GIFTMULTIVALUE", "GIFTMULTIVALUE", xkText},
    {"ITEMNO", "ITEMNO", xkText},
    {"MARKETTYPE", "MARKETTYPE", xkText},
    {"MERCHANTID", "MERCHANTID", xkText},
    {"ORIGINALAPPROVAL", "ORIGINALAPPROVAL", xkText},
    {"ORIGINALRECEIPT", "ORIGINALRECEIPT", xkText},
    {"PURCHASECARD", "PURCHASECARD", xkBool},
    {"PURCHASECARDCID", "PURCHASECARDCID", xkText},
    // The XML request carries no request line of its own.
    {nullptr, "REQUESTLINE", xkEmpty},
    {"RECEIPT", "RECEIPT", xkText},
    {"RECURRING", "RECURRING", xkBool},
    {"REFERENCE", "REFERENCE", xkText},
    {"REGISTER", "REGISTER", xkText},
    {"REPORTENDDATE", "REPORTENDDATE", xkText},
    {"REPORTGROUPBY", "REPORTGROUPBY", xkText},
    {"REPORTSTARTDATE", "REPORTSTARTDATE", xkText},
    {"REPORTTYPE", "REPORTTYPE", xkText},
    {"REPORTBATCHLIST", "REPORTBATCHLIST", xkText},
    {"REPORTFILTERTYPE", "REPORTFILTERTYPE", xkText},
    // Nor the id of a stored transaction: a follow-up names its original by
    // its approval code and receipt.
    {nullptr, "QVID", xkEmpty},
    {"SALEAMOUNT", "SALEAMOUNT", xkText},
    {"SALESTAXAMOUNT", "SALESTAXAMOUNT", xkText},
    {"SALESTAXAMOUNT", "TAXAMOUNT", xkText},
    {"SETTLE_FORCEVALUES", "SETTLE_FORCEVALUES", xkNonEmpty},
    {"SETTLE_BATCHTOTAL", "SETTLE_BATCHTOTAL", xkText},
    {"SETTLE_CCPURCHASEAMOUNT", "SETTLE_CCPURCHASEAMOUNT", xkText},
    {"SETTLE_CCPURCHASETOTAL", "SETTLE_CCPURCHASETOTAL", xkText},
    {"SETTLE_CCRETURNAMOUNT", "SETTLE_CCRETURNAMOUNT", xkText},
    {"SETTLE_CCRETURNTOTAL", "SETTLE_CCRETURNTOTAL", xkText},
    {"SETTLE_DBPURCHASEAMOUNT", "SETTLE_DBPURCHASEAMOUNT", xkText},
    {"SETTLE_DBPURCHASETOTAL", "SETTLE_DBPURCHASETOTAL", xkText},
    {"SETTLE_DBRETURNAMOUNT", "SETTLE_DBRETURNAMOUNT", xkText},
    {"SETTLE_DBRETURNTOTAL", "SETTLE_DBRETURNTOTAL", xkText},
    {"STATE", "STATE", xkText},
    {"TIPAMOUNT", "TIPAMOUNT", xkText},
    {"TRACK", "TRACK", xkText},
    {"TRACK_2ND", "TRACK_2ND", xkText},
    {"ZIP", "ZIP", xkText},
});

// Pairs a request's type word with the code the rest of the server works with; it is searched by
// the word only, so two words could share a code but a repeated word would only ever find its
// first row.
struct TXMLTypeRow {
  const char* value;
  int type;
};

// Codes that other formats accept ("QV_CREATE_TRANS_HISTORY",
// "QV_GET_VERSION_INFO", "GETCLIENTINFO", "GIFTREPORTDETAIL") are not here.
constexpr auto kTransactionTypes = std::to_array<TXMLTypeRow>({
    {"QV_SALE", ttPurchase},
    {"QV_VOID", ttVoidSale},
    {"QV_RETURN", ttReturn},
    {"QV_FORCE", ttForce},
    {"QV_PREAUTH", ttPreAuth},
    {"QV_CHECK", ttCheckVerification},
    {"QV_MICR", ttCheckMICRVerification},
    {"QV_DEBITSALE", ttDebitPurchase},
    {"QV_DEBITRETURN", ttDebitReturn},
    {"QV_ADJUSTMENT", ttAdjustment},
    {"QV_BALANCE", ttBalanceInquiry},
    {"QV_FORCE_BAL", ttForceBalance},
    {"QV_TOT_REV", ttTotalsReview},
    {"QV_REPORT", ttReport},
    {"GCISSUE", ttGiftIssue},
    {"GCACTIVATE", ttGiftActivate},
    {"GCREDEEM", ttGiftPurchase},
    {"GCADJUST", ttGiftAdjustment},
    {"GCVOID", ttGiftVoid},
    {"GCRETURN", ttGiftReturn},
    {"GCBALANCE", ttGiftBalanceInquiry},
    {"GCREPLACE", ttGiftReplace},
    {"GCCOMBINE", ttGiftCombine},
    {"GCMULTIISSUE", ttGiftMultiIssue},
    {"GCBATCHCLOSE", ttGiftBatchClose},
    {"GCQVVOID", ttQVVoid},
    {"REPORTDETAIL", ttReportDetailQuery},
    {"ECHECK_VERIFY", ttECheckVerify},
    {"ECHECK_VOID", ttECheckVoid},
    {"ECHECK_OVERRIDE", ttECheckOverride},
    {"ECHECK_DEPOSIT", ttECheckDeposit},
});

// The row order is the order of the elements in the answer. A declined request gets RESULT_SUCCESS
// "F", RESULT_DESCRIPTION even when it is empty, and REFERENCE if the record has one; all the
// other rows need an approval. An approved one also gets RESULT_APPROVALCODE, empty or not.
constexpr auto kAnswerElements = std::to_array<TXMLAnswerRow>({
    {"RESULT_SUCCESS", awAlways, atOwn},
    {"RESULT_APPROVALCODE", awApproved, atHost},
    {"RESULT_DESCRIPTION", awAlways, atHost},
    {"RESULT_AVSRESULTCODE", awApprovedIfSet, atHost},
    {"RESULT_CVRESULTCODE", awApprovedIfSet, atHost},
    {"RESULT_ITEMNO", awApprovedIfSet, atHost},
    {"RESULT_BATCHNO", awApprovedIfSet, atHost},
    {"RESULT_ADDITIONALFUNDSREQUIRED", awApprovedIfSet, atHost},
    {"RESULT_BALANCE", awApprovedIfSet, atHost},
    {"RESULT_REPORT", awApprovedIfSet, atReport},
    {"REFERENCE", awIfSet, atOwn},
});

// A missing element gives an empty string and not an error, because pugixml answers for a null
// node with empty text. The caller therefore cannot tell a missing element from an empty one.
// Element names are matched with their letter case.
std::string ChildText(const pugi::xml_node& transaction, const char* element) {
  return transaction.child(element).text().get();
}

// The record's value of an answer element: a text field, or a flag as "T"/"F".
std::string AnswerValue(const TQVTran& tran, const char* element) {
  // Text fields are asked first, then flags. A name that is neither raises, so a mistyped row
  // cannot pass as an empty answer element.
  if (const std::string* text = tran.FindText(element)) return *text;
  if (const bool* flag = tran.FindFlag(element)) return BoolToTF(*flag);
  throw EQuorlenError(std::string("No record field for answer element ") + element);
}

// Judges the record's value before it is made into XML text. A flag arrives as "T" or "F" and so
// is never empty: a flag row under awIfSet would be written every time.
bool Wanted(TXMLAnswerWhen when, bool approved, const std::string& value) {
  switch (when) {
    case awAlways:
      return true;
    case awApproved:
      return approved;
    case awApprovedIfSet:
      return approved && !value.empty();
    case awIfSet:
      return !value.empty();
  }
  // Reached only by a value outside the four enumerators; the element is then left out.
  return false;
}

}  // namespace

// The spans view constant tables that last as long as the program, so a caller may keep them.
std::span<const TXMLElementRow> XMLRequestElements() { return kRequestElements; }
std::span<const TXMLAnswerRow> XMLAnswerElements() { return kAnswerElements; }

// Goes through the rows in order until one matches: "QV_SALE" gives ttPurchase, while "qv_sale" or
// "QV_SALE " with a trailing space runs off the end and gives ttNone.
int XMLTransactionType(const std::string& value) {
  for (const TXMLTypeRow& row : kTransactionTypes) {
    if (value == row.value) return row.type;
  }
  return ttNone;
}

// Every field named in the table is overwritten, whether or not its element is present, so a
// record used again keeps none of those values from an earlier request. Should a row raise, the
// rows before it have already changed the record, which must then not be used as a read request.
void ReadXMLTransaction(const pugi::xml_node& transaction, TQVTran& tran) {
  for (const TXMLElementRow& row : kRequestElements) {
    // Both kinds fill a text field, but an xkEmpty row has a null element name, so ChildText must
    // be called for xkText alone.
    if (row.kind == xkText || row.kind == xkEmpty) {
      std::string* field = tran.FindText(row.field);
      if (field == nullptr) throw EQuorlenError(std::string("No record field ") + row.field);
      *field = row.kind == xkText ? ChildText(transaction, row.element) : std::string();
    } else {
      // The two flag kinds part on a text such as "F": CONTACTLESS becomes false,
      // SETTLE_FORCEVALUES becomes true. With the element missing both become false.
      bool* flag = tran.FindFlag(row.field);
      if (flag == nullptr) throw EQuorlenError(std::string("No record flag ") + row.field);
      const std::string text = ChildText(transaction, row.element);
      *flag = row.kind == xkBool ? TextToBool(text) : !text.empty();
    }
  }
  // Set after the last row, so a record whose reading raised is not marked as XML by this call.
  tran.REQUESTFORMAT = rfXML;
}

// Only appends: children already in the element stay, and a second call on the same element would
// write the answer twice.
void WriteXMLAnswer(const TQVTran& tran, pugi::xml_node& transaction) {
  for (const TXMLAnswerRow& row : kAnswerElements) {
    // Fetched before asking whether the element is wanted, so a row naming no record field raises
    // on a declined answer too.
    const std::string value = AnswerValue(tran, row.element);
    if (!Wanted(row.when, tran.RESULT_SUCCESS, value)) continue;
    // Host text and reports are converted for XML, each by its own function, as a report must keep
    // its line ends; the system's own values go in unchanged.
    const std::string text = row.text == atHost     ? AnswerText(value, TAnswerLayout::XMLText)
                             : row.text == atReport ? AnswerReportText(value, TAnswerLayout::XMLText)
                                                    : value;
    // pugixml copies the string, so the local text may end with this pass of the loop.
    transaction.append_child(row.element).text().set(text.c_str());
  }
}

}  // namespace quorlen
