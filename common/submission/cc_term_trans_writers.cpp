// The request writers of TCCTermTrans: each a row of its table handed to
// WriteRequestFile, comma-separated lines as ".req" answered as ".ans",
// e-check documents as ".qvr" answered as ".qva".
#include "common/base/qv_exception.h"
#include "common/submission/cc_term_trans.h"
#include "common/submission/echeck_requests.h"
#include "common/submission/request_lines.h"
#include "platform/clock.h"

namespace quorlen {

// Looks up the row for the code, builds the line from it and writes it as ".req". The result is
// true whenever the call returns, so failure reaches the caller only as an exception. answerPath
// is assigned last: if the lookup, the building or the writing raises, the caller's string keeps
// its old value.
bool TCCTermTrans::WriteLine(const char* code, const std::vector<std::string>& arguments, std::string& answerPath) {
  const TRequestLineLayout* layout = FindRequestLineLayout(code);
  // A code without a row stops here, before a file is written. The std::string is needed because
  // two plain C strings cannot be joined with +.
  if (layout == nullptr) throw EQuorlenError(std::string("No request line for ") + code);
  // The arguments carry no names, so their position alone says what each value is. All are texts,
  // and the compiler accepts two of them in swapped order.
  answerPath = WriteRequestFile(BuildRequestLine(*layout, arguments), "req", "ans");
  return true;
}

// The e-check counterpart of WriteLine, with the same promise: true or an exception, and
// answerPath untouched when something raises.
bool TCCTermTrans::WriteECheck(const char* type, const std::vector<std::string>& arguments, std::string& answerPath) {
  const TECheckLayout* layout = FindECheckLayout(type);
  if (layout == nullptr) throw EQuorlenError(std::string("No e-check request for ") + type);
  // The time is taken at each call and becomes the document's REFERENCE, so sending the same check
  // again later gives a different text.
  answerPath = WriteRequestFile(BuildECheckRequest(*layout, arguments, LocalNow()), "qvr", "qva");
  return true;
}

// ---- Credit, debit and settlement -------------------------------------------

bool TCCTermTrans::WriteSale(Text swipe, Text amount, Text card, Text expiry, Text zip, Text address, Text cvv2,
                             Text clerk, Text receipt, std::string& answerPath) {
  // Nine values, passed on as they come, empty ones included. Leaving an empty one out would move
  // every later value one place forward.
  return WriteLine("QV_SALE", {swipe, amount, card, expiry, zip, address, cvv2, clerk, receipt}, answerPath);
}

bool TCCTermTrans::WriteReturn(Text swipe, Text amount, Text card, Text expiry, Text clerk, Text receipt,
                               std::string& answerPath) {
  // The sale's list without zip, address and cvv2, so clerk follows expiry directly.
  return WriteLine("QV_RETURN", {swipe, amount, card, expiry, clerk, receipt}, answerPath);
}

bool TCCTermTrans::WriteForce(Text swipe, Text amount, Text card, Text expiry, Text authCode, Text clerk,
                              Text receipt, std::string& answerPath) {
  // PickedRow is added as the eighth value after the seven parameters. It is read from the object
  // at this moment, so it must be set before the call, and it is passed even when empty so that
  // the number of values stays the same.
  return WriteLine("QV_FORCE", {swipe, amount, card, expiry, authCode, clerk, receipt, PickedRow}, answerPath);
}

bool TCCTermTrans::WriteVoid(Text amount, Text card, Text expiry, Text itemNo, Text clerk, Text merchantId,
                             std::string& answerPath) {
  // PickedRow goes last here too, as the seventh value. It is not cleared after sending: a second
  // void or force from the same object carries the same row unless the caller changes it.
  return WriteLine("QV_VOID", {amount, card, expiry, itemNo, clerk, merchantId, PickedRow}, answerPath);
}

bool TCCTermTrans::WriteCheck(Text amount, Text customerId, Text date, Text state, Text checkKind, Text checkNo,
                              Text customerId2, Text clerk, std::string& answerPath) {
  // The two customer ids are not neighbours: customerId is the second value and customerId2 the
  // seventh.
  return WriteLine("QV_CHECK", {amount, customerId, date, state, checkKind, checkNo, customerId2, clerk},
                   answerPath);
}

bool TCCTermTrans::WriteBalance(Text merchantId, Text ccPurchaseCount, Text ccPurchaseAmount, Text ccReturnCount,
                                Text ccReturnAmount, Text dbPurchaseCount, Text dbPurchaseAmount, Text dbReturnCount,
                                Text dbReturnAmount, Text batchCount, Text batchNo, std::string& answerPath) {
  // Eleven values: the merchant, four pairs of count and amount (cc purchases, cc returns, db
  // purchases, db returns), then batchCount and batchNo. Within each pair the count comes first.
  // Nothing is added up or compared here.
  return WriteLine("QV_BALANCE",
                   {merchantId, ccPurchaseCount, ccPurchaseAmount, ccReturnCount, ccReturnAmount, dbPurchaseCount,
                    dbPurchaseAmount, dbReturnCount, dbReturnAmount, batchCount, batchNo},
                   answerPath);
}

bool TCCTermTrans::WriteForceBalance(Text merchantId, Text trailing, std::string& answerPath) {
  return WriteLine("QV_FORCE_BAL", {merchantId, trailing}, answerPath);
}

bool TCCTermTrans::WriteTotalsReview(Text merchantId, Text trailing, Text qualifier, std::string& answerPath) {
  // The same start as the forced balance, with qualifier as a third value.
  return WriteLine("QV_TOT_REV", {merchantId, trailing, qualifier}, answerPath);
}

bool TCCTermTrans::WriteAdjustment(Text card, Text expiry, Text amount, Text itemNo, Text purchaseCard, Text clerk,
                                   std::string& answerPath) {
  // Card and expiry come before the amount here, whereas WriteVoid starts with the amount. Copying
  // an argument list from one to the other would misplace all three.
  return WriteLine("QV_ADJUSTMENT", {card, expiry, amount, itemNo, purchaseCard, clerk}, answerPath);
}

bool TCCTermTrans::WriteDebitSale(Text track, Text pinBlock, Text keySerial, Text totalAmount, Text cashBack,
                                  Text clerk, Text receipt, std::string& answerPath) {
  // No arithmetic is done on the two amounts: a totalAmount of "60.00" with a cashBack of "20.00"
  // is handed on as exactly these two texts. The caller must have settled how they relate.
  return WriteLine("QV_DEBITSALE", {track, pinBlock, keySerial, totalAmount, cashBack, clerk, receipt}, answerPath);
}

bool TCCTermTrans::WriteDebitReturn(Text track, Text pinBlock, Text keySerial, Text amount, Text clerk, Text receipt,
                                    std::string& answerPath) {
  // The debit sale's order without cashBack, which leaves six values.
  return WriteLine("QV_DEBITRETURN", {track, pinBlock, keySerial, amount, clerk, receipt}, answerPath);
}

bool TCCTermTrans::WritePreAuth(Text swipe, Text amount, Text card, Text expiry, Text zip, Text address, Text cvv2,
                                Text purchaseCard, Text clerk, Text receipt, std::string& answerPath) {
  // The sale's list with purchaseCard put in between cvv2 and clerk, ten values in all.
  return WriteLine("QV_PREAUTH", {swipe, amount, card, expiry, zip, address, cvv2, purchaseCard, clerk, receipt},
                   answerPath);
}

// ---- Gift cards ---------------------------------------------------------------

bool TCCTermTrans::WriteGiftIssue(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                                  std::string& answerPath) {
  // Issue, activate, redeem and return share this order of six values, so only the code tells them
  // apart. The underscore in register_ is there because register is a reserved word in C++.
  return WriteLine("GCISSUE", {amount, account, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftActivate(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                                     std::string& answerPath) {
  return WriteLine("GCACTIVATE", {amount, account, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftRedeem(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                                   std::string& answerPath) {
  return WriteLine("GCREDEEM", {amount, account, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftReturn(Text amount, Text account, Text mode, Text receipt, Text clerk, Text register_,
                                   std::string& answerPath) {
  return WriteLine("GCRETURN", {amount, account, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftAdjust(Text account, Text mode, Text amount, Text method, Text receipt, Text clerk,
                                   Text register_, std::string& answerPath) {
  // Unlike the four writers above, this one starts with account and mode; the amount is third and
  // is followed by method.
  return WriteLine("GCADJUST", {account, mode, amount, method, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftVoid(Text account, Text mode, Text receipt, Text clerk, Text register_, Text batchNo,
                                 Text batchRefNo, Text itemNo, std::string& answerPath) {
  // No amount is passed. The three values naming the batch and the item come after register_, at
  // the end of the list.
  return WriteLine("GCQVVOID", {account, mode, receipt, clerk, register_, batchNo, batchRefNo, itemNo}, answerPath);
}

bool TCCTermTrans::WriteGiftBalance(Text account, Text mode, Text receipt, Text clerk, Text register_,
                                    std::string& answerPath) {
  return WriteLine("GCBALANCE", {account, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftCombine(Text account, Text account2, Text mode, Text receipt, Text clerk, Text register_,
                                    std::string& answerPath) {
  // The two accounts are not interchangeable, since only their order distinguishes them.
  // WriteGiftReplace uses the same order under another code.
  return WriteLine("GCCOMBINE", {account, account2, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftReplace(Text account, Text account2, Text mode, Text receipt, Text clerk, Text register_,
                                    std::string& answerPath) {
  return WriteLine("GCREPLACE", {account, account2, mode, receipt, clerk, register_}, answerPath);
}

bool TCCTermTrans::WriteGiftMultiIssue(Text accounts, Text rangeType, Text groupCount, Text accountCount,
                                       Text values, Text modes, Text receipt, Text clerk, Text register_,
                                       std::string& answerPath) {
  // accounts, values and modes are each one text, however many cards they cover. They are neither
  // split nor checked against groupCount and accountCount here.
  return WriteLine("GCMULTIISSUE",
                   {accounts, rangeType, groupCount, accountCount, values, modes, receipt, clerk, register_},
                   answerPath);
}

bool TCCTermTrans::WriteGiftBatchClose(Text clerk, Text register_, std::string& answerPath) {
  return WriteLine("GCBATCHCLOSE", {clerk, register_}, answerPath);
}

// ---- Electronic checks --------------------------------------------------------

bool TCCTermTrans::WriteECheckVerify(Text checkType, Text idType, Text id, Text state, Text entry, Text routingNo,
                                     Text accountNo, Text checkNo, Text micr, Text amount, Text saleAmount,
                                     Text clerk, Text merchantId, std::string& answerPath) {
  // The thirteen values stand in the order of kVerify in echeck_requests.cpp. A missing one raises
  // in BuildECheckRequest, but two swapped ones would be written under each other's element names.
  return WriteECheck("ECHECK_VERIFY",
                     {checkType, idType, id, state, entry, routingNo, accountNo, checkNo, micr, amount, saleAmount,
                      clerk, merchantId},
                     answerPath);
}

bool TCCTermTrans::WriteECheckOverride(Text idType, Text id, Text state, Text micr, Text amount, Text saleAmount,
                                       Text clerk, Text merchantId, std::string& answerPath) {
  // The verify list without checkType, entry, routingNo, accountNo and checkNo, which leaves eight
  // values.
  return WriteECheck("ECHECK_OVERRIDE", {idType, id, state, micr, amount, saleAmount, clerk, merchantId},
                     answerPath);
}

bool TCCTermTrans::WriteECheckVoid(Text micr, Text amount, Text saleAmount, Text clerk, Text merchantId,
                                   std::string& answerPath) {
  // This void does not read PickedRow; only WriteForce and WriteVoid do.
  return WriteECheck("ECHECK_VOID", {micr, amount, saleAmount, clerk, merchantId}, answerPath);
}

bool TCCTermTrans::WriteECheckDeposit(Text verifiedCount, Text verifiedAmount, Text voidCount, Text voidAmount,
                                      Text clerk, Text merchantId, std::string& answerPath) {
  // Count comes before amount in both pairs, verified first and voided second, matching kDeposit.
  return WriteECheck("ECHECK_DEPOSIT", {verifiedCount, verifiedAmount, voidCount, voidAmount, clerk, merchantId},
                     answerPath);
}

}  // namespace quorlen
