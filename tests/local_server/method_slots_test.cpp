// The slots of the local servers' interfaces as they cross the wire: a
// method's place in its interface, its name and its argument kinds. Programs
// built at different times meet over this, so a reordered, renamed or
// re-typed method must show here before it ships.
#include <gtest/gtest.h>

#include <span>

#include "common/com/com_igeneral.h"
#include "common/com/com_iretail.h"
#include "common/com/com_istorevalue.h"
#include "common/com/com_marshal.h"

namespace quorlen {
namespace {

// The tables here are a written-out copy of what each interface must put on the wire, kept apart
// from the tables that the program itself uses. ExpectSlots walks such a copy beside the list that
// ComMethodsOf returns, and the position in the array serves as the slot number. A deliberate
// change to an interface therefore has to be made here as well, in the same position.
struct TSlot {
  const char* name;
  const char* kinds;  // i integer, t text, I integer out, T text out
};

// LastItemReviewReq stands at index 8, so 8 is its slot. Its kinds read as nine texts in, one text
// out and one integer out, in the order of the C++ parameters.
constexpr TSlot kRetailSlots[] = {
    {"CCPurchaseReq", "iiiiiiiittttttttttttttttttT"},
    {"BalanceReq", "iiiiiiiiittttttttttT"},
    {"CCReturnReq", "iiiiiitttttiiitttttttttT"},
    {"CCForceReq", "iiiiiiiiititttttttttttttttttttttttttT"},
    {"CCVoidReq", "ttiittttttttttT"},
    {"CCAdjustmentReq", "ittiiitttttttttT"},
    {"SingleItemReviewReq", "itttttttttTI"},
    {"ThruItemReviewReq", "itttttttttTI"},
    {"LastItemReviewReq", "tttttttttTI"},
    {"ForceBalReq", "tttttttttTI"},
    {"ClearHostReq", "tttttttttTI"},
    {"TotalsReviewReq", "tttttttttTI"},
    {"CHVerificationReq", "iittiitttttttttttT"},
    {"DBPurchase", "itttiitttttttttttT"},
    {"DBReturn", "itttititttttttttttttttT"},
    {"DBReversal", "ittiitttttttttttT"},
    {"CCParReversalReq", "ittiittttiiiitttttttttT"},
    {"CCPreAuthReq", "iiiiiittttttttttttttttT"},
    {"CCPreAuthCompletion", "iiiiiiiiititttttttttttttttttttttttttT"},
    {"ECheckVerification", "titttttttttttT"},
    {"ECheckVoid", "tttttttT"},
    {"ECheckOverride", "ttttttttttT"},
    {"ECheckDeposit", "ttttttttT"},
};

// Every method here except SVBatchCloseOutReq takes an integer as its seventh argument, and each
// one ends with a text out.
constexpr TSlot kStoreValueSlots[] = {
    {"SVIssuanceReq", "ttttttitttttttttttttttttttttttT"},
    {"SVActivationReq", "ttttttittttttttttttttttttttttttttT"},
    {"SVRedemptionReq", "ttttttittttttT"},
    {"SVBalInquiryReq", "ttttttittttttT"},
    {"SVTranVoid", "ttttttittttttttT"},
    {"SVMercRetIssuanceReq", "ttttttitttttttttttttttttttttttT"},
    {"SVAccountReplaceReq", "ttttttittttttttT"},
    {"SVAccountCombinationReq", "ttttttittttttttT"},
    {"SVBatchCloseOutReq", "tttttttttttttttT"},
    {"SVAdjustmentReq", "ttttttittttttttT"},
    {"SVMultIssuanceValueReq", "ttttttitttttttttttttttttttttttttttttT"},
};

// The two IGeneral interfaces share most names but not their places: GetVersionInfo is slot 3 here
// and slot 4 in the fennickcom table, so neither table can stand in for the other.
constexpr TSlot kKdrComGeneralSlots[] = {
    {"StartServer", ""},
    {"StopServer", ""},
    {"CreateTransHistory", ""},
    {"GetVersionInfo", "T"},
    {"ConfigureKdrCom", ""},
    {"DropLine", ""},
    {"SetRequestLine", "t"},
    {"GetReversalAnswerMoment", "T"},
    {"SetRefundedSale", "t"},
};

constexpr TSlot kFennickComGeneralSlots[] = {
    {"StartServer", ""},
    {"StopServer", ""},
    {"CreateTransHistory", ""},
    {"ConfigureFZCom", ""},
    {"GetVersionInfo", "T"},
    {"DropLine", ""},
    {"SetRequestLine", "t"},
};

void ExpectSlots(std::span<const TComMethod> methods, std::span<const TSlot> slots) {
  // The sizes must agree before the loop indexes both spans. A failed ASSERT returns from this
  // helper only, so the caller still checks the remaining interfaces.
  ASSERT_EQ(methods.size(), slots.size());
  for (std::size_t index = 0; index < slots.size(); ++index) {
    // Both sides are C strings, so the contents have to be compared; a plain equality would
    // compare addresses.
    EXPECT_STREQ(methods[index].name, slots[index].name) << "slot " << index;
    EXPECT_STREQ(methods[index].kinds, slots[index].kinds) << slots[index].name;
  }
}

TEST(MethodSlotsTest, EveryInterfaceKeepsItsSlotsNamesAndArgumentKinds) {
  // No object is needed: the null pointer serves only to select the interface by its type.
  ExpectSlots(ComMethodsOf(static_cast<const IRetail*>(nullptr)), kRetailSlots);
  ExpectSlots(ComMethodsOf(static_cast<const IStoreValue*>(nullptr)), kStoreValueSlots);
  ExpectSlots(ComMethodsOf(static_cast<const kdrcom::IGeneral*>(nullptr)), kKdrComGeneralSlots);
  ExpectSlots(ComMethodsOf(static_cast<const fennickcom::IGeneral*>(nullptr)), kFennickComGeneralSlots);
}

}  // namespace
}  // namespace quorlen
