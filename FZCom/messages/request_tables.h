/*
 * Describes each transaction code as constant rows, so that argument checking and packing both
 * work from data. Argument rows say which field a constructor argument fills and how wide it may
 * be; message rows say in which order and alignment the fields go out, and the two meet through
 * the shared TFZField names. Group layouts tie message rows to a presence flag, bodies put the
 * groups in sending order, and kFZRequestClasses joins a class's arguments to its body.
 * FZRequestClass picks an entry by the enumerator's value, so enum and table must keep the same
 * order. A flagged group also needs its flag in kIndicators under the same code.
 */
#pragma once
// FennickCom's host requests as data: the groups of the message, the
// arguments of each request class and the groups its body sends. The
// constructors' argument lists are checked against these rows when a request
// is built (request.h), so a class and its callers cannot disagree.
#include <array>
#include <cstddef>

#include "FZCom/messages/request_layout.h"

namespace quorlen {

// The request classes, one per transaction code (the code the class is packed with).
enum class TFZClass : std::uint8_t {
  // The value is the index into kFZRequestClasses, starting here at 0. A new class goes at the
  // same place in both lists.
  SVIssuance,            // 0101
  SVActivation,          // 0102
  SVRedemption,          // 0103
  SVBalInquiry,          // 0104
  SVTranVoid,            // 0105
  SVMercRetIssuance,     // 0106
  SVMultIssuance,        // 0107
  SVAccountReplace,      // 0108
  SVAccountCombination,  // 0109
  SVBatchCloseOut,       // 0110
  SVAdjustment,          // 0111
  // There is no class for 0112, so the index cannot be worked out from the code: SVAdjustment is
  // 10 and this is 11, although their codes differ by two.
  SVTipRedemption,       // 0113
  SVMultIssuanceValue,   // 0114
  LoyEnroll,             // 0201
  LoyPointAcc,           // 0202
  LoyRedemption,         // 0203
  LoyBalEnquiry,         // 0204
  LoyTranVoid,           // 0205
  LoyRetIssuance,        // 0206
  // 0207 has no class either; the index simply runs on from LoyRetIssuance.
  LoyAccReplacement,     // 0208
  LoyAccCombination,     // 0209
  LoyBatchClose,         // 0210
  LoyAdjustment,         // 0211
  // Not a class but the number of them, 23, against which the table's size is checked.
  kCount
};

// The flag each of the group indicator's four characters shows for a code.
struct TFZIndicatorRow {
  // The code as four digits of text, leading zero included.
  const char* Code;
  // Position in the array is position in the indicator. Places left out of a row become
  // TFZGroup::None, the zero enumerator: 0202 lists Product alone, so it shows "1000" with a
  // product and "0000" without. 0103 begins with None, so a request with just the second option
  // shows "0010".
  std::array<TFZGroup, 4> Flags;
};

namespace fz_tables {

using namespace fz_rows;
using enum TFZField;

// ---- The frame of every message ----------------------------------------------

// The four reserved bytes take the length when the message is complete.
inline constexpr TFZRow kTransactionHeaderRows[] = {Field("0000A0100 "), Field("FZ"), Joined(Code),
                                                    Field("0000", ClientId)};
// The time field is always "120101".
inline constexpr TFZRow kRegisterHeaderRows[] = {
    Field(StoreNumber), Field(Register),     Joined(Date),    Field("120101", BatchNo), Field(BatchRefNo),
    Field(SalesPerNo),  Field(ReconTransId), Field(ReconAmt), Literal("         "),     Joined(Indicator)};
// The letter stands directly before the account number, with no FS between. Registration data and
// amounts are not here: loyalty requests send them in the body, through kLoyAmount.
inline constexpr TFZRow kLoyAccountHeaderRows[] = {Joined(EntryLetter), Field(AccountNo), Literal("    ")};
// With the stored-value Amount Transaction Group.
inline constexpr TFZRow kSVAccountHeaderRows[] = {Joined(EntryLetter), Field(AccountNo), Field(RegData),
                                                  Field(PurchAmt),     Literal("    "),  Joined(TipMarker)};

// Codes not listed (0111 among them) send "0000".
inline constexpr TFZIndicatorRow kIndicators[] = {
    {"0201", {TFZGroup::Demographics, TFZGroup::Association, TFZGroup::Preference, TFZGroup::None}},
    {"0202", {TFZGroup::Product}},
    {"0206", {TFZGroup::Product}},
    {"0211", {TFZGroup::Product}},
    {"0203", {TFZGroup::RedemptionOption1, TFZGroup::Product}},
    {"0101", {TFZGroup::Demographics}},
    {"0106", {TFZGroup::Demographics}},
    {"0102", {TFZGroup::Demographics, TFZGroup::Preference}},
    {"0103", {TFZGroup::None, TFZGroup::RedemptionOption1, TFZGroup::RedemptionOption2}},
    {"0107", {TFZGroup::Demographics, TFZGroup::None, TFZGroup::MultipleAccount}},
    {"0114", {TFZGroup::Demographics, TFZGroup::None, TFZGroup::MultipleAccountWithValue}},
    {"0113", {TFZGroup::TipCrossReference}},
};

// ---- Arguments ----------------------------------------------------------------

inline constexpr TFZArgRow kEntryType{None, TFZArgKind::EntryType, 0};

// The stored-value requests begin with these ten; the void stops after the
// registration data, the batch close-out after the sales person number.
inline constexpr TFZArgRow kSVLeading[] = {
    Text(ReconTransId, 12), Text(ReconAmt, 15), Text(Register, 11),  Text(BatchNo, 6),  Text(BatchRefNo, 6),
    Text(SalesPerNo, 10),   kEntryType,         Text(AccountNo, 19), Text(RegData, 16), Text(PurchAmt, 15)};
// Cut by position: nine rows end at RegData and leave out PurchAmt. A row added or moved in
// kSVLeading shifts this cut and the next one.
inline constexpr std::span<const TFZArgRow> kSVLeadingWithoutAmount = std::span(kSVLeading).first(9);
// Six rows end just before kEntryType, so the stored-value close-out takes neither input type nor
// account.
inline constexpr std::span<const TFZArgRow> kSVLeadingOfBatch = std::span(kSVLeading).first(6);

// The loyalty requests begin with these eight; the batch close stops after the input type.
inline constexpr TFZArgRow kLoyLeading[] = {
    Text(ReconTransId, 12), Text(ReconAmt, 15),   Text(Register, 8), Text(BatchNo, 6),
    Text(BatchRefNo, 6),    Text(SalesPerNo, 10), kEntryType,        Text(AccountNo, 25)};
// Seven rows, one more than the stored-value cut: the loyalty close still takes an input type as
// an argument, although its class sends no Account Header group.
inline constexpr std::span<const TFZArgRow> kLoyLeadingOfBatch = std::span(kLoyLeading).first(7);
// RegData may be 25 characters here but 16 in kSVLeading; the width belongs to the argument row,
// not to the field.
inline constexpr TFZArgRow kLoyAmountArgs[] = {Text(RegData, 25), Text(PurchAmt, 15), Text(Points, 15),
                                               Text(PointsConv, 15)};

// Seventeen texts in a row. FZAccepts compares number and kind, not meaning, so two of them
// exchanged at a call still compile; the order here is the one callers must follow.
inline constexpr TFZArgRow kDemographicArgs[] = {
    Text(PrefixName, 10), Text(FirstName, 40), Text(MiddleName, 30), Text(LastName1, 45), Text(LastName2, 45),
    Text(SuffixName, 10), Text(Addr1, 55),     Text(Addr2, 55),      Text(City, 45),      Text(State, 8),
    Text(Zip, 12),        Text(Country, 3),    Text(Phone1, 18),     Text(Phone2, 18),    Text(Email, 50),
    Text(Birth, 8),       Text(Privacy, 1)};

// The count comes as text here, while kEnrollArgs takes the same field as a number. Both fill the
// same three fields, so one kPreference group serves 0102 and 0201.
inline constexpr TFZArgRow kSVPreferenceArgs[] = {Text(PreferenceCount, 1), Text(PreferenceType, 5),
                                                  Text(Preference, 60)};
// An array of one, because TFZArgPart is built from arrays and spans, not from a single row. The
// row names no field, as the flag is not a text to store.
inline constexpr TFZArgRow kTipMarkArg[] = {{None, TFZArgKind::TipMark, 0}};
inline constexpr TFZArgRow kRedemptionOptionArgs[] = {Text(RedemptionOption1, 1), Text(RedemptionOption2, 1)};
inline constexpr TFZArgRow kVoidArgs[] = {Text(PrevBatchNo, 6), Text(PrevBatchRefNo, 6), Text(PrevTransId, 12)};
inline constexpr TFZArgRow kMultipleAccountArgs[] = {Text(MultRange, 1), Text(MultCount, 2), Text(MultNumAccounts, 2),
                                                     Text(MultAccountNo, 19), Text(MultInputType, 1)};
inline constexpr TFZArgRow kSVNewAccountArgs[] = {Text(NewAccType, 1), Text(NewAccNo, 19)};
// Same fields as the stored-value rows, but 25 characters for the account instead of 19, matching
// AccountNo in each family's leading arguments.
inline constexpr TFZArgRow kLoyNewAccountArgs[] = {Text(NewAccType, 1), Text(NewAccNo, 25)};
// The four lists run in parallel: the first item of each belongs to the first packet, and so on,
// with SummaryCount giving the number of packets. They have no width, since a cut could lose whole
// items.
inline constexpr TFZArgRow kBatchArgs[] = {Text(TotalAcc, 5),        Text(TotalRejected, 5), Text(SummaryCount, 2),
                                           List(PacketTypeList),     List(PacketCountList),  List(PacketTotAmtList),
                                           List(PacketTotPointsList)};
// Leaves out PacketTotPointsList. kSVBatchItemRows leaves out the matching message row, so the two
// cuts must change together.
inline constexpr std::span<const TFZArgRow> kSVBatchArgs = std::span(kBatchArgs).first(6);
inline constexpr TFZArgRow kSVAdjustmentArgs[] = {Text(AdjustedAmt, 15), Text(AdjustmentMethod, 1)};
inline constexpr TFZArgRow kTipCrossReferenceArgs[] = {Text(CrossRef1, 6), Text(CrossRef2, 6), Text(CrossRef3, 12),
                                                       Text(CrossRef4, 10)};
// MultCount decides how the three lists are split, so each list needs that many items in the same
// order.
inline constexpr TFZArgRow kMultipleValueArgs[] = {Text(MultRange, 1),  Text(MultCount, 2),    Text(MultNumAccounts, 2),
                                                   List(MultValueList), List(MultAccountList), List(MultInputTypeList)};
// Both counts and the sharing value are numbers here, unlike the other enrolment values; a caller
// passing them as text fails the FZAccepts check.
inline constexpr TFZArgRow kEnrollArgs[] = {Count(AssocCount, 2), Text(AssocType, 2),        Count(AssocSharing, 2),
                                            Text(AssocId, 25),    Count(PreferenceCount, 1), Text(PreferenceType, 5),
                                            Text(Preference, 60)};
inline constexpr TFZArgRow kProductArgs[] = {Text(ProdCount, 2),   Text(ProdType, 2),  Text(ProdData, 99),
                                             Text(ProdAmount, 15), Text(ProdConv, 15), Text(ProdPoints, 15)};
inline constexpr TFZArgRow kLoyOptionArg[] = {Text(RedemptionOption1, 1)};
// The loyalty void takes no purchase amount.
inline constexpr TFZArgRow kLoyVoidArgs[] = {Text(RegData, 25),    Text(Points, 15),        Text(PointsConv, 15),
                                             Text(PrevBatchNo, 6), Text(PrevBatchRefNo, 6), Text(PrevTransId, 12)};
inline constexpr TFZArgRow kLoyAdjustmentArgs[] = {Text(AdjustedAmt, 15), Text(AdjustedMRAmt, 15),
                                                   Text(AdjustedPoints, 15), Text(AdjustmentMethod, 1)};

// ---- Groups -------------------------------------------------------------------

inline constexpr TFZRow kLoyAmountRows[] = {Field(RegData), Field(PurchAmt), Field(Points), Field(PointsConv),
                                            Literal("    ")};
inline constexpr TFZRow kDemographicsRows[] = {Field(PrefixName), Field(FirstName), Field(MiddleName),
                                               Field(LastName1),  Field(LastName2), Field(SuffixName),
                                               Field(Addr1),      Field(Addr2),     Field(City),
                                               Field(State),      Field(Zip),       Field(Country),
                                               Field(Phone1),     Field(Phone2),    Field(Email),
                                               Field(Birth),      Joined(Privacy),  Literal("                 ")};
// The first three values have no FS, so their fixed width is what keeps them apart: count 1, type
// "A" and sharing 0 go out as " 1 A 0", directly followed by the id.
inline constexpr TFZRow kAssociationRows[] = {Blanks(AssocCount, 2), Blanks(AssocType, 2), Blanks(AssocSharing, 2),
                                              Field(AssocId), Literal(" ")};
// The count is not padded, the type fills five places: count 1 and type "AB" give "1   AB".
inline constexpr TFZRow kPreferenceRows[] = {Joined(PreferenceCount), Blanks(PreferenceType, 5), Field(Preference)};
// ProdCount is sent as a value and splits nothing, because kProduct names no count field; ProdData
// goes out whole.
inline constexpr TFZRow kProductRows[] = {Blanks(ProdCount, 2), Blanks(ProdType, 2), Field(ProdData), Field(ProdAmount),
                                          Field(ProdConv),      Field(ProdPoints),   Literal(" ")};
inline constexpr TFZRow kVoidRows[] = {Field(PrevBatchNo), Field(PrevBatchRefNo), Field(PrevTransId), Literal("   ")};
inline constexpr TFZRow kLoyAdjustmentRows[] = {Field(AdjustedAmt), Field(AdjustedMRAmt), Field(AdjustedPoints),
                                                Joined(AdjustmentMethod), Literal("    ")};
inline constexpr TFZRow kSVAdjustmentRows[] = {Field(AdjustedAmt), Joined(AdjustmentMethod), Literal("  ")};
inline constexpr TFZRow kNewAccountRows[] = {Joined(NewAccType), Field(NewAccNo), Literal(" ")};
// Counts are padded with blanks here and with zeros in kMultipleValueRows: a count of "3" is " 3"
// in 0107 but "03" in 0114.
inline constexpr TFZRow kMultipleAccountRows[] = {Joined(MultRange), Blanks(MultCount, 2), Blanks(MultNumAccounts, 2),
                                                  Literal(" "),      Field(MultAccountNo), Joined(MultInputType)};
inline constexpr TFZRow kMultipleValueRows[] = {Joined(MultRange), Zeros(MultCount, 2), Zeros(MultNumAccounts, 2),
                                                Literal(" ")};
// Written once per item. The input type has no FS, so the next item's value follows it at once:
// values "5;7", accounts "A;B" and types "1;2" with a count of 2 give 5 FS A FS 1 7 FS B FS 2.
inline constexpr TFZRow kMultipleValueItemRows[] = {Field(MultValueList), Field(MultAccountList),
                                                    Joined(MultInputTypeList)};
inline constexpr TFZRow kTipCrossReferenceRows[] = {Field(CrossRef1), Field(CrossRef2), Field(CrossRef3),
                                                    Field(CrossRef4), Literal("    ")};
inline constexpr TFZRow kLoyOptionRows[] = {Joined(RedemptionOption1)};
inline constexpr TFZRow kSVOption1Rows[] = {Field(RedemptionOption1), Literal("  ")};
inline constexpr TFZRow kSVOption2Rows[] = {Joined(RedemptionOption2)};
inline constexpr TFZRow kBatchRows[] = {Field(TotalAcc), Field(TotalRejected), Blanks(SummaryCount, 2)};
// A packet type longer than 4 characters is sent whole.
inline constexpr TFZRow kBatchItemRows[] = {Blanks(PacketTypeList, 4), Field(PacketCountList), Field(PacketTotAmtList),
                                            Field(PacketTotPointsList)};
// Ends at the amount, without the points row, as the stored-value close-out takes no points list.
inline constexpr std::span<const TFZRow> kSVBatchItemRows = std::span(kBatchItemRows).first(3);

// TFZGroup::None as the flag means the group is sent every time and has no character in the
// indicator.
inline constexpr TFZGroupLayout kLoyAmount{TFZGroup::None, kLoyAmountRows};
inline constexpr TFZGroupLayout kDemographics{TFZGroup::Demographics, kDemographicsRows};
inline constexpr TFZGroupLayout kAssociation{TFZGroup::Association, kAssociationRows};
inline constexpr TFZGroupLayout kPreference{TFZGroup::Preference, kPreferenceRows};
inline constexpr TFZGroupLayout kProduct{TFZGroup::Product, kProductRows};
inline constexpr TFZGroupLayout kVoid{TFZGroup::None, kVoidRows};
inline constexpr TFZGroupLayout kLoyAdjustment{TFZGroup::None, kLoyAdjustmentRows};
inline constexpr TFZGroupLayout kSVAdjustment{TFZGroup::None, kSVAdjustmentRows};
inline constexpr TFZGroupLayout kNewAccount{TFZGroup::None, kNewAccountRows};
inline constexpr TFZGroupLayout kMultipleAccount{TFZGroup::MultipleAccount, kMultipleAccountRows};
// The rows go out once, then the item rows as often as MultCount says. With a count of 1 the lists
// are sent whole as one item, even if they contain ';'.
inline constexpr TFZGroupLayout kMultipleValue{TFZGroup::MultipleAccountWithValue, kMultipleValueRows,
                                               kMultipleValueItemRows, MultCount};
// The empty item rows and None just fill the places before Absent. Without cross references a
// single FS (0x1C) is sent; the other groups leave nothing behind when absent.
inline constexpr TFZGroupLayout kTipCrossReference{
    TFZGroup::TipCrossReference, kTipCrossReferenceRows, {}, None, "\x1C"};
// Shares flag and field with kSVOption1 but not the rows: loyalty sends the bare option, stored
// value adds an FS and blanks.
inline constexpr TFZGroupLayout kLoyOption{TFZGroup::RedemptionOption1, kLoyOptionRows};
inline constexpr TFZGroupLayout kSVOption1{TFZGroup::RedemptionOption1, kSVOption1Rows};
inline constexpr TFZGroupLayout kSVOption2{TFZGroup::RedemptionOption2, kSVOption2Rows};
// Differs from kLoyBatch in its item rows alone. A SummaryCount of 2 gives the totals followed by
// two packets of three values each.
inline constexpr TFZGroupLayout kSVBatch{TFZGroup::None, kBatchRows, kSVBatchItemRows, SummaryCount};
inline constexpr TFZGroupLayout kLoyBatch{TFZGroup::None, kBatchRows, kBatchItemRows, SummaryCount};

// ---- Bodies -------------------------------------------------------------------

using TBody = const TFZGroupLayout* const;
inline constexpr TBody kIssuanceBody[] = {&kDemographics};
// The groups follow the order of their flags in the 0102 indicator row; keep both in step when
// adding one.
inline constexpr TBody kActivationBody[] = {&kDemographics, &kPreference};
inline constexpr TBody kSVRedemptionBody[] = {&kSVOption1, &kSVOption2};
inline constexpr TBody kSVVoidBody[] = {&kVoid};
inline constexpr TBody kMultIssuanceBody[] = {&kDemographics, &kMultipleAccount};
// Used by four codes, 0108, 0109, 0208 and 0209, so a change here reaches both families.
inline constexpr TBody kNewAccountBody[] = {&kNewAccount};
inline constexpr TBody kSVBatchBody[] = {&kSVBatch};
inline constexpr TBody kSVAdjustmentBody[] = {&kSVAdjustment};
inline constexpr TBody kTipRedemptionBody[] = {&kTipCrossReference};
inline constexpr TBody kMultValueBody[] = {&kDemographics, &kMultipleValue};
inline constexpr TBody kEnrollBody[] = {&kLoyAmount, &kDemographics, &kAssociation, &kPreference};
// Serves 0202 and 0206, which also take the same arguments.
inline constexpr TBody kPointAccBody[] = {&kLoyAmount, &kProduct};
inline constexpr TBody kLoyRedemptionBody[] = {&kLoyAmount, &kLoyOption, &kProduct};
// The void has no purchase amount argument, yet kLoyAmount still writes that field's FS, so the
// points after it keep their place.
inline constexpr TBody kLoyVoidBody[] = {&kLoyAmount, &kVoid};
inline constexpr TBody kLoyBatchBody[] = {&kLoyBatch};
// Three groups, of which just the product is optional; the adjustment values stand between the
// amounts and the product.
inline constexpr TBody kLoyAdjustmentBody[] = {&kLoyAmount, &kLoyAdjustment, &kProduct};

// The request classes, in the order of TFZClass: the constructor's arguments and the body.
inline constexpr TFZRequestClass kFZRequestClasses[] = {
    // CSVIssuanceReq 0101
    {{kSVLeading, kDemographicArgs}, kIssuanceBody},
    // CSVActivationReq 0102
    {{kSVLeading, kDemographicArgs, kSVPreferenceArgs}, kActivationBody},
    // CSVRedemptionReq 0103: the tip mark comes first
    {{kTipMarkArg, kSVLeading, kRedemptionOptionArgs}, kSVRedemptionBody},
    // CSVBalInquiryReq 0104
    {{kSVLeading}, {}},
    // CSVTranVoidReq 0105: no purchase amount
    {{kSVLeadingWithoutAmount, kVoidArgs}, kSVVoidBody},
    // CSVMercRetIssuanceReq 0106
    {{kSVLeading, kDemographicArgs}, kIssuanceBody},
    // CSVMultIssuanceReq 0107
    {{kSVLeading, kDemographicArgs, kMultipleAccountArgs}, kMultIssuanceBody},
    // CSVAccountReplaceReq 0108
    {{kSVLeading, kSVNewAccountArgs}, kNewAccountBody},
    // CSVAccountCombinationReq 0109
    {{kSVLeading, kSVNewAccountArgs}, kNewAccountBody},
    // CSVBatchCloseOutReq 0110: input type 0, no account
    {{kSVLeadingOfBatch, kSVBatchArgs}, kSVBatchBody, false},
    // CSVAdjustmentReq 0111
    {{kSVLeading, kSVAdjustmentArgs}, kSVAdjustmentBody},
    // CSVTipRedemptionReq 0113
    {{kSVLeading, kTipCrossReferenceArgs}, kTipRedemptionBody},
    // CSVMultIssuanceValueReq 0114
    {{kSVLeading, kDemographicArgs, kMultipleValueArgs}, kMultValueBody},
    // CLoyEnrollReq 0201
    {{kLoyLeading, kLoyAmountArgs, kDemographicArgs, kEnrollArgs}, kEnrollBody},
    // CLoyPointAccReq 0202
    {{kLoyLeading, kLoyAmountArgs, kProductArgs}, kPointAccBody},
    // CLoyRedemptionReq 0203
    {{kLoyLeading, kLoyAmountArgs, kLoyOptionArg, kProductArgs}, kLoyRedemptionBody},
    // CLoyBalEnquiryReq 0204
    {{kLoyLeading}, {}},
    // CLoyTranVoidReq 0205
    {{kLoyLeading, kLoyVoidArgs}, kLoyVoidBody},
    // CLoyRetIssuanceReq 0206
    {{kLoyLeading, kLoyAmountArgs, kProductArgs}, kPointAccBody},
    // CLoyAccReplacementReq 0208
    {{kLoyLeading, kLoyNewAccountArgs}, kNewAccountBody},
    // CLoyAccCombinationReq 0209
    {{kLoyLeading, kLoyNewAccountArgs}, kNewAccountBody},
    // CLoyBatchCloseReq 0210: no account
    {{kLoyLeadingOfBatch, kBatchArgs}, kLoyBatchBody, false},
    // CLoyAdjustmentReq 0211
    {{kLoyLeading, kLoyAmountArgs, kLoyAdjustmentArgs, kProductArgs}, kLoyAdjustmentBody},
};
// Catches a class added to one list and not the other. It compares sizes only, so two rows in the
// wrong order pass.
static_assert(std::size(kFZRequestClasses) == static_cast<std::size_t>(TFZClass::kCount));

}  // namespace fz_tables

// Takes a real class, not kCount, which would index one past the last row. The reference is to a
// constant table and stays valid for the whole run.
constexpr const TFZRequestClass& FZRequestClass(TFZClass requestClass) {
  // For example, SVTipRedemption is 11 and selects the twelfth row, the one for 0113.
  return fz_tables::kFZRequestClasses[static_cast<std::size_t>(requestClass)];
}

}  // namespace quorlen
