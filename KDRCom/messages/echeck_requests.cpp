/*
 * Builds the electronic-check messages, whose bodies are rows of literal pieces and texts run
 * together, so the colons and letters in the literals are the only separators. The constructors
 * store the caller's texts unchanged through SetCheck and SetIdentification, and the spec given to
 * the base decides which of them are sent and which characters they may not contain. Verification
 * alone picks its spec at run time, by check type; void, override and deposit each have a fixed
 * one.
 */
#include "KDRCom/messages/echeck_requests.h"

namespace quorlen {

namespace {

using enum TField;
using enum TWhen;

// Bodies: pieces joined with nothing between them.
constexpr TFieldRow kVerifyCheckRows[] = {  // check type "P"
    Joined(MIDLocation),         Joined(":SPKT:7:"),          Joined("CR:", None, Scanned),
    Joined("KB:", None, NotScanned), Joined(MICR),            Joined(":", CheckAmount),
    Joined(":", SaleAmount),     Joined(":N", CheckNo, NotScanned), Joined(":", IDType, IdTypeGiven),
    Joined(ID, IdTypeGiven)};
// Differs from type "P" in the code 9 and in the identification: its type and number carry no
// IdTypeGiven condition here.
constexpr TFieldRow kVerifyAchRows[] = {  // check type "A"
    Joined(MIDLocation),  Joined(":SPKT:9:"),          Joined("CR:", None, Scanned),
    Joined("KB:", None, NotScanned), Joined(MICR),     Joined(":", CheckAmount),
    Joined(":", SaleAmount), Joined(":N", CheckNo, NotScanned), Joined(":", IDType),
    Joined(ID)};
// The check number and amount get the markers "N" and "A", and the MICR line is not sent. With
// location LOC, ID type D, ID 55, check 101 and amounts 10.00 and 12.00 the body is
// "LOC:SPKT:5:D55:N101:A10.00:12.00".
constexpr TFieldRow kVerifyIdRows[] = {  // check type "I"
    Joined(MIDLocation), Joined(":SPKT:5:", IDType), Joined(ID), Joined(":N", CheckNo), Joined(":A", CheckAmount),
    Joined(":", SaleAmount)};
constexpr TFieldRow kVerifyOtherRows[] = {Joined(MIDLocation), Joined(":SPKT:")};
// "CR:" is part of the literal here and in the override, since neither request takes a scanned
// flag.
constexpr TFieldRow kVoidRows[] = {Joined(MIDLocation), Joined(":SPKT:V:CR:", MICR), Joined(":", CheckAmount),
                                   Joined(":", SaleAmount)};
constexpr TFieldRow kOverrideRows[] = {
    Joined(MIDLocation),     Joined(":SPKT:71:CR:", MICR),    Joined(":", CheckAmount),
    Joined(":", SaleAmount), Joined(":", IDType, IdTypeGiven), Joined(ID, IdTypeGiven)};
constexpr TFieldRow kDepositRows[] = {Joined(MIDLocation), Joined(":SPKT:L:NA=", AuthCount),
                                      Joined(",AA", AuthAmount), Joined(",NV", VoidCount),
                                      Joined(",AV", VoidAmount)};

constexpr const char* kColon = ":";
// Used where commas separate the values: "1,200.00" as a deposit amount would read as two fields.
// The check amounts of the other requests are barred from holding a colon only.
constexpr const char* kColonOrComma = ":,";
// One table serves all four verification bodies, so it also names texts that some of them leave
// out. The state is in no body at all, yet a colon in it is still refused.
constexpr TTextLimit kVerifyLimits[] = {
    {CheckType, kUnbounded, kColon},   {MICR, kUnbounded, kColon},       {CheckNo, kUnbounded, kColon},
    {State, kUnbounded, kColon},       {MIDLocation, kUnbounded, kColon}, {CheckAmount, kUnbounded, kColon},
    {SaleAmount, kUnbounded, kColon},  {IDType, kUnbounded, kColon},     {ID, kUnbounded, kColon}};
constexpr TTextLimit kVoidLimits[] = {{MICR, kUnbounded, kColon}, {CheckAmount, kUnbounded, kColon},
                                      {SaleAmount, kUnbounded, kColon}, {MIDLocation, kUnbounded, kColon}};
constexpr TTextLimit kOverrideLimits[] = {
    {MICR, kUnbounded, kColon},   {CheckAmount, kUnbounded, kColon}, {SaleAmount, kUnbounded, kColon},
    {IDType, kUnbounded, kColon}, {ID, kUnbounded, kColon},          {State, kUnbounded, kColon},
    {MIDLocation, kUnbounded, kColon}};
// The location is followed by a colon, never a comma, so it keeps the plain colon rule.
constexpr TTextLimit kDepositLimits[] = {
    {AuthCount, kUnbounded, kColonOrComma}, {AuthAmount, kUnbounded, kColonOrComma},
    {VoidCount, kUnbounded, kColonOrComma}, {VoidAmount, kUnbounded, kColonOrComma},
    {MIDLocation, kUnbounded, kColon}};

constexpr TFraming kFramed = TFraming::FramedBody;
// The head is empty in all these specs because the body itself starts with the location.
constexpr TMessageSpec kVerifyCheckSpec{{}, kVerifyCheckRows, kVerifyLimits, kFramed};
constexpr TMessageSpec kVerifyAchSpec{{}, kVerifyAchRows, kVerifyLimits, kFramed};
constexpr TMessageSpec kVerifyIdSpec{{}, kVerifyIdRows, kVerifyLimits, kFramed};
constexpr TMessageSpec kVerifyOtherSpec{{}, kVerifyOtherRows, kVerifyLimits, kFramed};
constexpr TMessageSpec kVoidSpec{{}, kVoidRows, kVoidLimits, kFramed};
constexpr TMessageSpec kOverrideSpec{{}, kOverrideRows, kOverrideLimits, kFramed};
constexpr TMessageSpec kDepositSpec{{}, kDepositRows, kDepositLimits, kFramed};

// The verification's body by check type, compared exactly.
const TMessageSpec& VerificationSpec(const std::string& checkType) {
  // For a scanned check with location LOC, MICR line M, amounts 10.00 and 12.00 and no ID type,
  // the body is "LOC:SPKT:7:CR:M:10.00:12.00". Keyed in with check number 101 it is
  // "LOC:SPKT:7:KB:M:10.00:12.00:N101".
  if (checkType == "P") return kVerifyCheckSpec;
  if (checkType == "A") return kVerifyAchSpec;
  if (checkType == "I") return kVerifyIdSpec;
  // A lower-case "p" or an empty type ends up here too. The specs are constants with static
  // lifetime, so the returned reference stays valid for as long as a request may use it.
  return kVerifyOtherSpec;
}

}  // namespace

void CECheckReqBase::SetCheck(const std::string& micr, const std::string& checkAmount, const std::string& saleAmount,
                              const std::string& midLocation) {
  Text(MICR) = micr;
  Text(CheckAmount) = checkAmount;
  Text(SaleAmount) = saleAmount;
  Text(MIDLocation) = midLocation;
}

// The state is stored for the override as well, though kOverrideRows does not send it.
void CECheckReqBase::SetIdentification(const std::string& idType, const std::string& id, const std::string& state) {
  Text(IDType) = idType;
  Text(ID) = id;
  Text(State) = state;
}

// The body is fixed by the checkType argument before any text is stored; changing the CheckType
// text later would not select another spec.
ECheckVerTranReq::ECheckVerTranReq(const std::string& checkType, bool scanned, const std::string& micr,
                                   const std::string& checkNumber, const std::string& checkAmount,
                                   const std::string& saleAmount, const std::string& idType, const std::string& id,
                                   const std::string& state, const std::string& midLocation)
    : CECheckReqBase(VerificationSpec(checkType)) {
  // Selects "CR:" or "KB:" in the "P" and "A" bodies, and there also whether the check number is
  // sent. The other two bodies do not look at it.
  flags_.Scanned = scanned;
  Text(CheckType) = checkType;
  Text(CheckNo) = checkNumber;
  SetCheck(micr, checkAmount, saleAmount, midLocation);
  SetIdentification(idType, id, state);
}

ECheckVoidTranReq::ECheckVoidTranReq(const std::string& micr, const std::string& checkAmount,
                                     const std::string& saleAmount, const std::string& midLocation)
    : CECheckReqBase(kVoidSpec) {
  SetCheck(micr, checkAmount, saleAmount, midLocation);
}

ECheckOverrideTranReq::ECheckOverrideTranReq(const std::string& micr, const std::string& checkAmount,
                                             const std::string& saleAmount, const std::string& idType,
                                             const std::string& id, const std::string& state,
                                             const std::string& midLocation)
    : CECheckReqBase(kOverrideSpec) {
  SetCheck(micr, checkAmount, saleAmount, midLocation);
  SetIdentification(idType, id, state);
}

// A deposit reports totals and has no MICR line or check amounts, so it bypasses SetCheck and
// stores the location itself.
ECheckDepositTranReq::ECheckDepositTranReq(const std::string& authCount, const std::string& authAmount,
                                           const std::string& voidCount, const std::string& voidAmount,
                                           const std::string& midLocation)
    : CECheckReqBase(kDepositSpec) {
  Text(AuthCount) = authCount;
  Text(AuthAmount) = authAmount;
  Text(VoidCount) = voidCount;
  Text(VoidAmount) = voidAmount;
  Text(MIDLocation) = midLocation;
}

}  // namespace quorlen
