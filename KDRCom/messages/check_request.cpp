/*
 * Builds the check verification request from the caller's values. The row table fixes the order of
 * the fields after the common head, and the constructor fills the texts and sets the FullCheck
 * flag on which the last three rows depend. Texts are filled for every check type, so the flag and
 * not an empty value decides whether those three are sent.
 */
#include "KDRCom/messages/check_request.h"

#include "KDRCom/messages/card_rules.h"

namespace quorlen {

namespace {

using enum TField;
using enum TWhen;

// An empty state code or date leaves its field empty; the last three fields
// are sent for the processor's own check service only, and the last one ends
// the message without FS.
constexpr TFieldRow kCheckRows[] = {
    Field(PosCode), Field(CustId), Field(StateCode), Field(Date),   Field(Amount),
    Field(Shift),   Field(Clerk),  Empty(),          Field(PersonalOrBusiness, FullCheck),
    Field(CheckNo, FullCheck),     Joined(AddCustId, FullCheck)};

constexpr TTextLimit kCheckLimits[] = {
    {CustId, 19}, {Date, 14}, {Amount, 14}, {StateCode, 2}, {CheckNo, 20}, {TranCode, 6, "", 6}};

constexpr TMessageSpec kCheckSpec{kCommonHead, kCheckRows, kCheckLimits};

// By check type 1 to 8.
constexpr const char* kCheckCodes[] = {"045701", "045801", "045901", "036001",
                                       "036101", "036201", "036301", "036401"};
// Also the last place in the code table, so type 8 has the code "036401".
constexpr std::int32_t kOwnCheckService = 8;

}  // namespace

CCHVerTranReq::CCHVerTranReq(std::int32_t checkType, const std::string& customerId, const std::string& date,
                             std::int32_t amount, const std::string& stateCode, std::int32_t personalOrBusiness,
                             const std::string& checkNo, const std::string& additionalCustomerId,
                             const std::string& routing, const std::string& shift, const std::string& clerk,
                             const std::string& merchantId, const std::string& bankId, const std::string& marketType)
    : CRequest(kCheckSpec) {
  SetCommon(routing, shift, clerk, merchantId, bankId, marketType);
  // Type 1 reads entry 0, "045701". The range test keeps types such as 0 and 9 from reading
  // outside the table and leaves their code unset.
  if (checkType >= 1 && checkType <= static_cast<std::int32_t>(std::size(kCheckCodes))) {
    Text(TranCode) = kCheckCodes[checkType - 1];
  }
  flags_.FullCheck = checkType == kOwnCheckService;
  Text(PosCode) = kCheckPosCode;
  Text(CustId) = customerId;
  Text(Date) = date;
  Text(Amount) = Number(amount);
  // "6" becomes "06", while an empty or two-digit state code passes unchanged.
  Text(StateCode) = stateCode.size() == 1 ? "0" + stateCode : stateCode;
  Text(PersonalOrBusiness) = personalOrBusiness == 1 ? "1" : "2";
  Text(CheckNo) = checkNo;
  Text(AddCustId) = additionalCustomerId;
}

}  // namespace quorlen
