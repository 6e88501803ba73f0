// The four e-check methods. They go only through the host's gateway, so
// each refuses to run unless the primary connection type is IP, before any
// argument is looked at. Each is sent once, not checked against the last
// stored row, and answers the e-check result text whole (up to 14
// characters), so the number after "AUTH NUM" is never cut.
#include <string>

#include "KDRCom/com/retail.h"
#include "KDRCom/com/retail_args.h"
#include "KDRCom/messages/check_responses.h"
#include "KDRCom/storage/settings_file.h"

namespace quorlen {

namespace {

// The result for a primary connection other than IP. It is separate from the argument results, so
// a caller can tell a setting that rules the method out from a bad value.
constexpr HRESULT kNeedsGateway = MakeHResult(0x80040416);
// Shared by the check type and the identification type, so the code alone does not say which of
// the two was outside its list.
constexpr HRESULT kInvalidType = MakeHResult(0x80040033);

// The width npos sets no limit on the answer, in contrast to the four characters of the debit
// course. All four methods use this one course, so a change here reaches each of them.
constexpr TRetailCourse kECheckCourse{
    .Validation = TValidation::None, .RetriesUnsent = false, .AnswerWidth = std::string::npos,
    .MovesMoney = false};

// Every argument of the four methods; a method passes kNone for those it lacks.
struct TECheckArgs {
  // Set from the caller's flag by the verification alone; the other three methods pass false. Only
  // kCheckNumberRule tests it.
  bool Scanned;
  // Filled by position in each method, with kNone holding the place of what the method lacks. A
  // member inserted here shifts those after it, so all four lists must change together.
  CBstrArg CheckType, MICR, CheckNumber, CheckAmount, SaleAmount, IDType, ID, State, MIDLocation, AuthCount,
      AuthAmount, VoidCount, VoidAmount, UsrParam1, UsrParam2, UsrParam3;
};

// An argument left as kNone counts as empty, so a table must not hold a rule that demands it. With
// kCheckAmountRule in its table, for instance, the deposit would fail on every call.
const std::string kNone;

// Compares the whole text, with its case: for the check types "P" matches, while "p" or "PA" does
// not. An empty text matches only if the list holds an empty value, which none of the lists here
// does.
bool OneOf(const CBstrArg& text, std::initializer_list<const char*> values) {
  for (const char* value : values) {
    if (text.Text() == value) return true;
  }
  return false;
}

using TECheckRule = TRetailRule<TECheckArgs>;

// The check type must be one of the three letters; a missing one is refused as well. It has to be
// converted before kVerifyMICRRule, whose test reads it.
constexpr TECheckRule kCheckTypeRule{[](TECheckArgs& a) { (void)a.CheckType.Convert(); },
                                     [](const TECheckArgs& a) { return !OneOf(a.CheckType, {"P", "A", "I"}); },
                                     kInvalidType};
// An identification check ("I") needs no MICR line.
constexpr TECheckRule kVerifyMICRRule{
    [](TECheckArgs& a) { (void)a.MICR.Convert(); },
    [](const TECheckArgs& a) { return a.CheckType.Text() != "I" && IsEmptyText(a.MICR); }, kInvalidParameterResult};
// The form for the void and the override, which have no check type: the MICR line is needed with
// no exception.
constexpr TECheckRule kMICRRule{[](TECheckArgs& a) { (void)a.MICR.Convert(); },
                                [](const TECheckArgs& a) { return IsEmptyText(a.MICR); }, kInvalidParameterResult};
// A scanned check may come without its number. The number is converted either way, because the
// verification's request carries it in both cases.
constexpr TECheckRule kCheckNumberRule{
    [](TECheckArgs& a) { (void)a.CheckNumber.Convert(); },
    [](const TECheckArgs& a) { return !a.Scanned && IsEmptyText(a.CheckNumber); }, kInvalidParameterResult};
// Amounts are texts here, and the test asks only that there is one; its form is not looked at.
constexpr TECheckRule kCheckAmountRule{[](TECheckArgs& a) { (void)a.CheckAmount.Convert(); },
                                       [](const TECheckArgs& a) { return IsEmptyText(a.CheckAmount); },
                                       kInvalidParameterResult};
constexpr TECheckRule kSaleAmountRule{[](TECheckArgs& a) { (void)a.SaleAmount.Convert(); },
                                      [](const TECheckArgs& a) { return IsEmptyText(a.SaleAmount); },
                                      kInvalidParameterResult};
// Must run before the rules for the ID and the state, whose tests depend on this type.
constexpr TECheckRule kIDTypeRule{[](TECheckArgs& a) { (void)a.IDType.Convert(); },
                                  [](const TECheckArgs& a) { return !OneOf(a.IDType, {"C", "D", "G", "S", "N"}); },
                                  kInvalidType};
// Type "N" is the one type that needs no ID; "C", "D", "G" and "S" are refused without one.
constexpr TECheckRule kIDRule{[](TECheckArgs& a) { (void)a.ID.Convert(); },
                              [](const TECheckArgs& a) { return a.IDType.Text() != "N" && IsEmptyText(a.ID); },
                              kInvalidParameterResult};
// A driver's licence names its state.
constexpr TECheckRule kVerifyStateRule{
    [](TECheckArgs& a) { (void)a.State.Convert(); },
    [](const TECheckArgs& a) { return a.IDType.Text() == "D" && IsEmptyText(a.State); }, kInvalidParameterResult};
// The override converts the state but does not demand it. With type "D" and no state, an override
// passes where a verification fails under kVerifyStateRule.
constexpr TECheckRule kStateRule{[](TECheckArgs& a) { (void)a.State.Convert(); }, nullptr, S_OK};
// The four totals are converted with no test, so an empty count or amount goes on to the deposit's
// request.
constexpr TECheckRule kDepositRule{
    [](TECheckArgs& a) { ConvertAll({&a.AuthCount, &a.AuthAmount, &a.VoidCount, &a.VoidAmount}); }, nullptr, S_OK};
constexpr TECheckRule kMIDLocationRule{[](TECheckArgs& a) { (void)a.MIDLocation.Convert(); },
                                       [](const TECheckArgs& a) { return IsEmptyText(a.MIDLocation); },
                                       kInvalidParameterResult};
constexpr TECheckRule kUserTextsRule{
    [](TECheckArgs& a) { ConvertAll({&a.UsrParam1, &a.UsrParam2, &a.UsrParam3}); }, nullptr, S_OK};

// The order follows what the tests read: check type before MICR line, identification type before
// ID and state. With type "I", no MICR line, not scanned and no check number, the MICR rule passes
// and the check number rule refuses the call.
constexpr TECheckRule kVerificationRules[] = {kCheckTypeRule,   kVerifyMICRRule, kCheckNumberRule,
                                              kCheckAmountRule, kSaleAmountRule, kIDTypeRule,
                                              kIDRule,          kVerifyStateRule, kMIDLocationRule,
                                              kUserTextsRule};
// The void asks for no identification. Its MICR line, both amounts and the merchant location must
// all be there, and the first one missing ends the check.
constexpr TECheckRule kECheckVoidRules[] = {kMICRRule, kCheckAmountRule, kSaleAmountRule, kMIDLocationRule,
                                            kUserTextsRule};
// Uses the identification rules of the verification, but with kStateRule in place of
// kVerifyStateRule and without check type or check number, which the method does not take.
constexpr TECheckRule kOverrideRules[] = {kMICRRule, kCheckAmountRule, kSaleAmountRule, kIDTypeRule,
                                          kIDRule,   kStateRule,       kMIDLocationRule, kUserTextsRule};
// The merchant location is the only argument that can make the deposit fail its check.
constexpr TECheckRule kDepositRules[] = {kDepositRule, kMIDLocationRule, kUserTextsRule};

// The course shared by the four: the gateway test, the method's rules, then
// its request (`build`) under its kind text.
template <typename Build>
HRESULT RunECheck(const char* name, const char* kind, VskComm& engine, std::span<const TECheckRule> rules,
                  TECheckArgs& args, Build build, ComTextRef appCode) {
  // The method's name goes to the frame, while `kind` is the description kept with the answer's
  // record; the two texts are separate arguments.
  CRetailFrame frame(name, engine);
  return frame.Run([&] {
    // The test is made inside the frame, so the refusal can go through frame.Fail. The setting
    // must read exactly "IP". As it comes before the check, a call with both a wrong connection
    // and bad arguments reports the connection.
    if (CIniFile().GetCommTypePrimary() != "IP") return frame.Fail(kNeedsGateway);
    if (const HRESULT result = frame.Check<TECheckArgs>(rules, args); result != S_OK) return result;
    // The request's type is whatever the method's builder returns, so the four methods can share
    // this course without a common request type. The builder is handed the converted arguments and
    // needs no captures.
    const auto request = build(args);
    const TRetailTexts texts{kind, args.UsrParam1.Text(), args.UsrParam2.Text(), args.UsrParam3.Text()};
    // All four methods read the same answer type and hand back its approval code text through this
    // getter.
    return frame.Transact<ECheckTranResp>(request, texts, kECheckCourse, appCode, &ECheckTranResp::GetAppCode);
  });
}

}  // namespace

// Sends a verification, the method with the most rules of the four: what it demands depends on the
// check type, on whether the check was scanned and on the identification type.
HRESULT CRetail::ECheckVerification(ComText CheckType, ComBool Scanned, ComText MICR, ComText CheckNumber,
                                    ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID,
                                    ComText State, ComText MID_Location, ComText UserParam1, ComText UserParam2,
                                    ComText UserParam3, ComTextRef pvarAppCode) {
  // Any non-zero Scanned counts, so 1 means scanned here, although 1 does not count as TRUE for
  // the override flags of the debit and credit methods.
  TECheckArgs args{Scanned != 0,          CBstrArg(CheckType),   CBstrArg(MICR),       CBstrArg(CheckNumber),
                   CBstrArg(CheckAmount), CBstrArg(SaleAmount),  CBstrArg(IDType),     CBstrArg(ID),
                   CBstrArg(State),       CBstrArg(MID_Location), CBstrArg(kNone),     CBstrArg(kNone),
                   CBstrArg(kNone),       CBstrArg(kNone),       CBstrArg(UserParam1), CBstrArg(UserParam2),
                   CBstrArg(UserParam3)};
  return RunECheck(
      "ECheckVerification", "eCheck Verify", engine_, kVerificationRules, args,
      [](const TECheckArgs& a) {
        return ECheckVerTranReq(a.CheckType.Text(), a.Scanned, a.MICR.Text(), a.CheckNumber.Text(),
                                a.CheckAmount.Text(), a.SaleAmount.Text(), a.IDType.Text(), a.ID.Text(),
                                a.State.Text(), a.MIDLocation.Text());
      },
      pvarAppCode);
}

// Sends a void, which names the check by its MICR line and two amounts; no number of an earlier
// transaction is taken.
HRESULT CRetail::ECheckVoid(ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText MID_Location,
                            ComText UserParam1, ComText UserParam2, ComText UserParam3, ComTextRef pvarAppCode) {
  // The kNone places stand for the check type, check number, identification, state and deposit
  // totals, none of which the void's rules or request read.
  TECheckArgs args{false,                 CBstrArg(kNone),       CBstrArg(MICR),       CBstrArg(kNone),
                   CBstrArg(CheckAmount), CBstrArg(SaleAmount),  CBstrArg(kNone),      CBstrArg(kNone),
                   CBstrArg(kNone),       CBstrArg(MID_Location), CBstrArg(kNone),     CBstrArg(kNone),
                   CBstrArg(kNone),       CBstrArg(kNone),       CBstrArg(UserParam1), CBstrArg(UserParam2),
                   CBstrArg(UserParam3)};
  return RunECheck(
      "ECheckVoid", "eCheck Void", engine_, kECheckVoidRules, args,
      [](const TECheckArgs& a) {
        return ECheckVoidTranReq(a.MICR.Text(), a.CheckAmount.Text(), a.SaleAmount.Text(), a.MIDLocation.Text());
      },
      pvarAppCode);
}

// Sends an override as a method and request of its own, not as a flag on the verification as the
// credit and debit overrides are.
HRESULT CRetail::ECheckOverride(ComText MICR, ComText CheckAmount, ComText SaleAmount, ComText IDType, ComText ID,
                                ComText State, ComText MID_Location, ComText UserParam1, ComText UserParam2,
                                ComText UserParam3, ComTextRef pvarAppCode) {
  TECheckArgs args{false,                 CBstrArg(kNone),       CBstrArg(MICR),       CBstrArg(kNone),
                   CBstrArg(CheckAmount), CBstrArg(SaleAmount),  CBstrArg(IDType),     CBstrArg(ID),
                   CBstrArg(State),       CBstrArg(MID_Location), CBstrArg(kNone),     CBstrArg(kNone),
                   CBstrArg(kNone),       CBstrArg(kNone),       CBstrArg(UserParam1), CBstrArg(UserParam2),
                   CBstrArg(UserParam3)};
  return RunECheck(
      "ECheckOverride", "eCheck Override", engine_, kOverrideRules, args,
      [](const TECheckArgs& a) {
        // The state is passed even when empty, since the override's rules let it be.
        return ECheckOverrideTranReq(a.MICR.Text(), a.CheckAmount.Text(), a.SaleAmount.Text(), a.IDType.Text(),
                                     a.ID.Text(), a.State.Text(), a.MIDLocation.Text());
      },
      pvarAppCode);
}

// Sends the deposit totals: the count and amount of authorisations, then of voids, for one
// merchant location. The caller supplies them; nothing here adds them up or compares them with
// stored rows.
HRESULT CRetail::ECheckDeposit(ComText Auth_Count, ComText Auth_Amount, ComText Void_Count, ComText Void_Amount,
                               ComText MID_Location, ComText UserParam1, ComText UserParam2, ComText UserParam3,
                               ComTextRef pvarAppCode) {
  // The first eight texts are kNone, so the merchant location comes ninth, ahead of the four
  // totals, although it is the method's fifth parameter.
  TECheckArgs args{false,           CBstrArg(kNone),        CBstrArg(kNone),       CBstrArg(kNone),
                   CBstrArg(kNone), CBstrArg(kNone),        CBstrArg(kNone),       CBstrArg(kNone),
                   CBstrArg(kNone), CBstrArg(MID_Location), CBstrArg(Auth_Count),  CBstrArg(Auth_Amount),
                   CBstrArg(Void_Count), CBstrArg(Void_Amount), CBstrArg(UserParam1), CBstrArg(UserParam2),
                   CBstrArg(UserParam3)};
  return RunECheck(
      "ECheckDeposit", "eCheck Deposit", engine_, kDepositRules, args,
      [](const TECheckArgs& a) {
        // Each count is followed by its amount, and the location comes last. All five are texts,
        // so a swapped count and amount would compile and be sent.
        return ECheckDepositTranReq(a.AuthCount.Text(), a.AuthAmount.Text(), a.VoidCount.Text(),
                                    a.VoidAmount.Text(), a.MIDLocation.Text());
      },
      pvarAppCode);
}

}  // namespace quorlen
