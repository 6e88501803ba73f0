// The check verification: its argument rules in their order, its request
// and its answer, the approval code. It is sent once and not checked
// against the last stored row.
#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_args.h"
#include "KDRCom/messages/check_responses.h"

namespace quorlen {

namespace {

// Answers both a check type out of range and a wrong personal or business value, so the code alone
// does not tell the caller which was refused.
constexpr HRESULT kInvalidCheckType = MakeHResult(0x80040033);
// The highest type accepted, and the one with extra demands: it needs a personal or business value
// of 1 or 2 and a check number.
constexpr ComLong kOwnCheckService = 8;

struct TCheckArgs {
  // Not the order of the method's parameters, where the state code comes before the personal or
  // business value. The three share a type, so the initializer must follow this order.
  ComLong CheckType, PersonalOrBusiness, StateCode;
  CBstrArg MarketType, UsrParam1, UsrParam2, UsrParam3, RoutData, CustId, Date, CheckNo, AddCustId, ShiftId, ClerkId,
      MerchantID, BankID;
};

// The order decides which error a caller sees when several arguments are wrong: type 9 with state
// code 100 is answered as an invalid check type.
constexpr TRetailRule<TCheckArgs> kCheckRules[] = {
    {[](TCheckArgs& a) { (void)a.MarketType.Convert(); }, nullptr, S_OK},
    {nullptr, [](const TCheckArgs& a) { return a.CheckType < 1 || a.CheckType > 8; }, kInvalidCheckType},
    {nullptr,
     [](const TCheckArgs& a) {
       // Type 8 with the value 0 is refused; type 3 with 0 passes, since the value is not tested
       // for other types.
       return a.CheckType == kOwnCheckService && a.PersonalOrBusiness != 1 && a.PersonalOrBusiness != 2;
     },
     kInvalidCheckType},
    {[](TCheckArgs& a) {
       // Has to come before the check number's rule, which reads the converted text. With type 8
       // an empty number is then refused with 0x80040043, with type 3 it passes.
       ConvertAll({&a.UsrParam1, &a.UsrParam2, &a.UsrParam3, &a.RoutData, &a.CustId, &a.Date, &a.CheckNo,
                   &a.AddCustId, &a.ShiftId, &a.ClerkId, &a.MerchantID, &a.BankID});
     },
     nullptr, S_OK},
    // The state code travels as two characters: below 0 it would not fit.
    {nullptr, [](const TCheckArgs& a) { return a.StateCode > 99 || a.StateCode < 0; }, kInvalidParameterResult},
    {nullptr, [](const TCheckArgs& a) { return a.CheckType == kOwnCheckService && IsEmptyText(a.CheckNo); },
     MakeHResult(0x80040043)},
};

}  // namespace

HRESULT CRetail::CHVerificationReq(ComLong nChType, ComLong lTransAmt, ComText bstrCustId, ComText bstrDate,
                                   ComLong lStCode, ComLong nPerOrBus, ComText bstrCheckNo, ComText bstrAddCustId,
                                   ComText bstrRoutData, ComText bstrShiftId, ComText bstrClerkId,
                                   ComText bstrMerchantID, ComText bstrBankID, ComText bstrMarketType,
                                   ComText bstrUsrParam1, ComText bstrUsrParam2, ComText bstrUsrParam3,
                                   ComTextRef pvarAppCode) {
  CRetailFrame frame("CHVerificationReq", engine_);
  return frame.Run([&] {
    TCheckArgs a{nChType,
                 nPerOrBus,
                 lStCode,
                 CBstrArg(bstrMarketType),
                 CBstrArg(bstrUsrParam1),
                 CBstrArg(bstrUsrParam2),
                 CBstrArg(bstrUsrParam3),
                 CBstrArg(bstrRoutData),
                 CBstrArg(bstrCustId),
                 CBstrArg(bstrDate),
                 CBstrArg(bstrCheckNo),
                 CBstrArg(bstrAddCustId),
                 CBstrArg(bstrShiftId),
                 CBstrArg(bstrClerkId),
                 CBstrArg(bstrMerchantID),
                 CBstrArg(bstrBankID)};
    if (const HRESULT result = frame.Check<TCheckArgs>(kCheckRules, a); result != S_OK) return result;
    // The rules have limited the state code to 0 through 99 by now, so std::to_string yields one
    // or two characters.
    const CCHVerTranReq request(nChType, a.CustId.Text(), a.Date.Text(), lTransAmt, std::to_string(lStCode),
                                nPerOrBus, a.CheckNo.Text(), a.AddCustId.Text(), a.RoutData.Text(),
                                a.ShiftId.Text(), a.ClerkId.Text(), a.MerchantID.Text(), a.BankID.Text(),
                                a.MarketType.Text());
    // The response names itself "CH Verification".
    const TRetailTexts texts{"", a.UsrParam1.Text(), a.UsrParam2.Text(), a.UsrParam3.Text()};
    // KeepsLastRequest and AnswerWidth are left at the defaults of TRetailCourse, unlike in the
    // batch courses, so a change of those defaults reaches this method.
    const TRetailCourse course{.Validation = TValidation::None, .RetriesUnsent = false, .MovesMoney = false};
    return frame.Transact<CCHTranResp>(request, texts, course, pvarAppCode, &CCHTranResp::GetAppCode);
  });
}

}  // namespace quorlen
