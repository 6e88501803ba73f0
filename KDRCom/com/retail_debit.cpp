// The PIN-debit purchase and return: their argument rules in their order,
// their requests and their answer, the action code. DBReversal is not a
// transaction of this host link: it keeps the answer of every method not
// built (retail.h), without even a link check.
#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_args.h"
#include "KDRCom/messages/debit_response.h"

namespace quorlen {

namespace {

// One result serves all the date and time pairs, so a DBReturn caller cannot tell from it whether
// the original or the current pair was incomplete.
constexpr HRESULT kDateWithoutTime = MakeHResult(0x80040201);

// A date and its time are given together or not at all.
bool OnlyOneOf(const CBstrArg& date, const CBstrArg& time) { return IsEmptyText(date) != IsEmptyText(time); }

// The action code as the host sent it, through a buffer of four characters.
constexpr TRetailCourse kDebitCourse{.AnswerWidth = 4};

// The purchase's texts, filled by position in DBPurchase. All have the same type, so a member
// added or moved here must be moved in that list too, or values land silently in the wrong member.
struct TDebitPurchaseArgs {
  CBstrArg MarketType, TrackData, PINBlock, KeySerialNo, Date, Time, RoutData, ShiftId, ClerkId, MerchantID, BankID,
      UsrParam1, UsrParam2, UsrParam3;
};

// Each rule converts its own texts and then tests them, because the test reads the converted form.
// A date without a time, or a time without a date, fails; both given or both empty passes.
constexpr TRetailRule<TDebitPurchaseArgs> kDebitPurchaseRules[] = {
    {[](TDebitPurchaseArgs& a) { ConvertAll({&a.MarketType, &a.TrackData, &a.PINBlock, &a.KeySerialNo, &a.Date, &a.Time}); },
     [](const TDebitPurchaseArgs& a) { return OnlyOneOf(a.Date, a.Time); }, kDateWithoutTime},
    {[](TDebitPurchaseArgs& a) {
       // This step has no test and so cannot refuse the call: its null test and S_OK only carry
       // the conversion of the remaining texts, which the request and the record need.
       ConvertAll({&a.RoutData, &a.ShiftId, &a.ClerkId, &a.MerchantID, &a.BankID, &a.UsrParam1, &a.UsrParam2,
                   &a.UsrParam3});
     },
     nullptr, S_OK},
};

// The return has two date and time pairs, one for the original transaction and one for the
// current. The members are filled by position, as in the purchase's struct.
struct TDebitReturnArgs {
  CBstrArg MarketType, TrackData, PINBlock, KeySerialNo, OrgDate, OrgTime, CurrDate, CurrTime, BatchNo, ReferenceNo,
      TraceNo, RoutData, ShiftId, ClerkId, MerchantID, BankID, UsrParam1, UsrParam2, UsrParam3;
};

// The original pair is tested before the current one, and the batch, reference and trace numbers
// are converted only after both have passed. An original date without its time therefore ends the
// check before the current pair is looked at.
constexpr TRetailRule<TDebitReturnArgs> kDebitReturnRules[] = {
    {[](TDebitReturnArgs& a) {
       ConvertAll({&a.MarketType, &a.TrackData, &a.PINBlock, &a.KeySerialNo, &a.OrgDate, &a.OrgTime});
     },
     [](const TDebitReturnArgs& a) { return OnlyOneOf(a.OrgDate, a.OrgTime); }, kDateWithoutTime},
    {[](TDebitReturnArgs& a) { ConvertAll({&a.CurrDate, &a.CurrTime}); },
     [](const TDebitReturnArgs& a) { return OnlyOneOf(a.CurrDate, a.CurrTime); }, kDateWithoutTime},
    {[](TDebitReturnArgs& a) {
       // The texts without a test. An empty batch, reference or trace number is passed on to the
       // request and not refused here.
       ConvertAll({&a.BatchNo, &a.ReferenceNo, &a.TraceNo, &a.RoutData, &a.ShiftId, &a.ClerkId, &a.MerchantID,
                   &a.BankID, &a.UsrParam1, &a.UsrParam2, &a.UsrParam3});
     },
     nullptr, S_OK},
};

}  // namespace

// Sends a PIN-debit purchase, with any cash back as an amount of its own. The rules test only that
// the date and time come together; the track data, PIN block and key serial number go on as
// converted, even when empty.
HRESULT CRetail::DBPurchase(ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock,
                            ComText bstrKeySerialNo, ComLong lTransAmt, ComLong lCashBackAmt, ComText bstrDate,
                            ComText bstrTime, ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                            ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                            ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                            ComTextRef pvarActionCode) {
  CRetailFrame frame("DBPurchase", engine_);
  return frame.Run([&] {
    // The texts are still unconverted here. The rule table converts them in place, so `a` must not
    // be const and its texts must not be used before the check below.
    TDebitPurchaseArgs a{CBstrArg(bstrMarketType), CBstrArg(bstrTrackData), CBstrArg(bstrPINBlock),
                         CBstrArg(bstrKeySerialNo), CBstrArg(bstrDate),      CBstrArg(bstrTime),
                         CBstrArg(bstrRoutData),   CBstrArg(bstrShiftId),   CBstrArg(bstrClerkId),
                         CBstrArg(bstrMerchantID), CBstrArg(bstrBankID),    CBstrArg(bstrUsrParam1),
                         CBstrArg(bstrUsrParam2),  CBstrArg(bstrUsrParam3)};
    // The same `a` is converted, checked and then read for the request. A failed rule returns
    // before later texts are converted, which does no harm because nothing reads them after that.
    if (const HRESULT result = frame.Check<TDebitPurchaseArgs>(kDebitPurchaseRules, a); result != S_OK) {
      return result;
    }
    // Only TRUE asks for an override; 1 gives a plain purchase. The value goes to the request and
    // also picks the description.
    const bool override = IsTrue(vbIsOverride);
    const CDBPurTranReq request(override, a.RoutData.Text(), lTransAmt, lCashBackAmt, a.TrackData.Text(),
                                a.PINBlock.Text(), a.KeySerialNo.Text(), a.Date.Text(), a.Time.Text(),
                                a.ShiftId.Text(), a.ClerkId.Text(), a.MerchantID.Text(), a.BankID.Text());
    const TRetailTexts texts{override ? "DB Purchase Override" : "DB Purchase", a.UsrParam1.Text(),
                             a.UsrParam2.Text(), a.UsrParam3.Text()};
    // The action code, not an approval code, is the answer here, read through the getter and
    // returned under kDebitCourse's width of four.
    return frame.Transact<CDBTranResp>(request, texts, kDebitCourse, pvarActionCode, &CDBTranResp::GetActionCode);
  });
}

// Sends a PIN-debit return. The original transaction is described only by what the caller passes:
// its date and time, and the batch, item, reference and trace numbers.
HRESULT CRetail::DBReturn(ComBool vbIsOverride, ComText bstrTrackData, ComText bstrPINBlock,
                          ComText bstrKeySerialNo, ComLong lTransAmt, ComText bstrBatchNo, ComLong lItemNo,
                          ComText bstrReferenceNo, ComText bstrTraceNo, ComText bstrOrgDate, ComText bstrOrgTime,
                          ComText bstrCurrDate, ComText bstrCurrTime, ComText bstrRoutData, ComText bstrShiftId,
                          ComText bstrClerkId, ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                          ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                          ComTextRef pvarActionCode) {
  CRetailFrame frame("DBReturn", engine_);
  return frame.Run([&] {
    TDebitReturnArgs a{CBstrArg(bstrMarketType), CBstrArg(bstrTrackData),  CBstrArg(bstrPINBlock),
                       CBstrArg(bstrKeySerialNo), CBstrArg(bstrOrgDate),   CBstrArg(bstrOrgTime),
                       CBstrArg(bstrCurrDate),   CBstrArg(bstrCurrTime),   CBstrArg(bstrBatchNo),
                       CBstrArg(bstrReferenceNo), CBstrArg(bstrTraceNo),   CBstrArg(bstrRoutData),
                       CBstrArg(bstrShiftId),    CBstrArg(bstrClerkId),    CBstrArg(bstrMerchantID),
                       CBstrArg(bstrBankID),     CBstrArg(bstrUsrParam1),  CBstrArg(bstrUsrParam2),
                       CBstrArg(bstrUsrParam3)};
    // No rule covers the item number, unlike in the credit return, where more than four digits are
    // refused.
    if (const HRESULT result = frame.Check<TDebitReturnArgs>(kDebitReturnRules, a); result != S_OK) return result;
    const bool override = IsTrue(vbIsOverride);
    // The trace number comes before the reference number here.
    const CDBRetTranReq request(override, a.RoutData.Text(), lTransAmt, a.TrackData.Text(), a.PINBlock.Text(),
                                a.KeySerialNo.Text(), a.BatchNo.Text(), lItemNo, a.TraceNo.Text(),
                                a.ReferenceNo.Text(), a.OrgDate.Text(), a.OrgTime.Text(), a.CurrDate.Text(),
                                a.CurrTime.Text(), a.ShiftId.Text(), a.ClerkId.Text(), a.MerchantID.Text(),
                                a.BankID.Text());
    const TRetailTexts texts{override ? "DB Return Override" : "DB Return", a.UsrParam1.Text(), a.UsrParam2.Text(),
                             a.UsrParam3.Text()};
    return frame.Transact<CDBTranResp>(request, texts, kDebitCourse, pvarActionCode, &CDBTranResp::GetActionCode);
  });
}

}  // namespace quorlen
