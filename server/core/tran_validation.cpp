// The checks a transaction passes before it is processed. Every check is one
// row of the catalogue below (what fails, what the requester is told, what is
// traced), and every validator is one row naming its checks in order; one
// routine walks them. A new check or type is a new row.
#include "server/core/tran_validation.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cards/cc_util.h"
#include "common/cards/field_validators.h"
#include "common/com/outcome_words.h"
#include "common/settings/concord_ini.h"
#include "common/settings/monitor_setup.h"
#include "common/settings/request_settings.h"
#include "common/cards/option_tables.h"
#include "common/base/qv_constants.h"
#include "common/base/text_helpers.h"
#include "common/system/transact_log.h"
#include "common/settings/vskkdr_ini.h"
#include "server/core/qv_tran.h"

namespace quorlen {

namespace {

// Given by Validate when no row of Validators() has the record's type. Types that need no checks
// still have a row with an empty check list, so this text marks a type the table does not know at
// all, not a type without checks.
constexpr const char* kUnknownType = "Unknown transaction type - Unable to validate transaction";
// An exception inside a check means the transaction was not checked, so it is
// refused rather than let through with the validity reached so far; nothing
// of it went anywhere, and the answer says so.
std::string ErrorProcessing() { return WithNotSent("Error processing transaction"); }

// Compared with CheckVerType from the server settings. Under this value NoBirthDate demands a DOB;
// under other values that check passes whatever DOB holds.
constexpr int kCheckVerTeleCheck = 5;
// A count that parses to this number is refused by BadCount just like a text that does not parse,
// so a settle total may not use -999 as a real count.
constexpr int kBadCount = -999;

// The hook lives in a function-local static, so it exists from the first call on, whatever the
// start-up order of other statics. It comes back by reference so that the setter can replace it
// and CallHook can test and call it. No lock guards the replacement, so it must be made while no
// validation is running.
std::function<void(const std::string&)>& Hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The settings one validation reads, taken when first needed: the copies the
// request loop's pass shares (request_settings.h), read afresh outside a pass,
// so a validation sees the files as the request's processing sees them. A
// merchant settings object of its own for every line cost a drain more than
// the rest of the checks together.
class ValidationSettings {
 public:
  // The reference points into what this object holds, so it must not be kept longer than the
  // validation that owns the object.
  const TVSKKDRini& Merchant() { return *Taken().merchants; }
  const TMonitorSetup& Server() { return *Taken().server; }

 private:
  const TRequestSettings& Taken() {
    // The server settings alone serve as the mark that the pair was taken, so
    // CurrentRequestSettings has to fill both members. After the first call the same pair is used
    // to the end, and the general checks and the type's own checks judge by the same settings.
    if (!taken_.server) taken_ = CurrentRequestSettings();
    return taken_;
  }

  TRequestSettings taken_;
};

// What one check works on and hands to its texts.
struct CheckState {
  // Not const on purpose: an amount validator works on the record's field itself and may rewrite
  // it, so a later check or text sees the field as the earlier check left it.
  TQVTran& tran;
  ValidationSettings& settings;
  std::string message;  // a field validator's own message (expiry, swipe)
  std::string expiry;   // the expiry as the expiry validator took it (MMYY)
  std::string value;    // the single value a check names, where it is not one field
};

struct CheckDef;
using FailsFn = bool (*)(CheckState&, const CheckDef&);
using AcceptFn = bool (*)(const std::string&);

// One check of the catalogue. Its texts may name a record field as {FIELD},
// the checked field as {field}, the value a check picked out as {value}, and
// {message} / {expiry}; account numbers are shown masked.
struct CheckDef {
  // Returns true when the check fails, the opposite sense of the validators it calls, which return
  // true for a good value. The catalogue fills this struct by position, so moving or inserting a
  // member shifts the entries below.
  FailsFn fails;
  // Null for checks that read fixed record fields. FieldEmpty, FieldRejected, BadCount,
  // KeyedWithoutField, the amount checks and the {field} token use it without testing it, so an
  // entry that goes through one of them must name a field.
  std::string TQVTran::*field;  // the field the check looks at, where it is one
  AcceptFn accept;              // the field validator, for FieldRejected
  const char* error;            // what the requester is told
  const char* trace;            // traced as an error; nullptr: not traced
};

// These two names are what decides masking in Expand. Other fields, CHECKACCOUNTNO among them,
// would be shown in full if a text named them, which is why the check account entries carry no
// token for the number.
bool IsAccountField(std::string_view name) { return name == "ACCOUNT" || name == "ACCOUNT_2ND"; }

std::string ShownValue(std::string_view fieldName, const std::string& value) {
  return IsAccountField(fieldName) ? MaskAccount(value) : value;
}

// Finds the name by comparing member pointers. A field missing from TextFields gives an empty
// name, and ShownValue then shows its value unmasked, so an account field used through {field} has
// to be listed there.
std::string FieldName(std::string TQVTran::*field) {
  for (const auto& f : TQVTran::TextFields())
    if (f.member == field) return f.name;
  return {};
}

// Fills the tokens of a check's text.
std::string Expand(const char* pattern, const CheckState& s, const CheckDef& d) {
  // The pattern is consumed from the left and values are added to the output only, so braces
  // inside a request's value are not expanded again. With AMOUNT "12.00", "ERROR: Invalid amount
  // {AMOUNT}" becomes "ERROR: Invalid amount 12.00". A token that is neither one of the four
  // lower-case words nor a record field adds nothing.
  std::string out;
  std::string_view p(pattern);
  while (!p.empty()) {
    const auto open = p.find('{');
    const auto close = open == std::string_view::npos ? open : p.find('}', open);
    // Covers both a rest without an opening brace and one whose brace is not closed; the rest is
    // copied as it stands and the loop ends.
    if (close == std::string_view::npos) {
      out.append(p);
      break;
    }
    out.append(p.substr(0, open));
    const std::string_view token = p.substr(open + 1, close - open - 1);
    if (token == "message") {
      out += s.message;
    } else if (token == "expiry") {
      out += s.expiry;
    } else if (token == "value") {
      // Goes out without masking, because Expand cannot know which field it came from. A check
      // that stores an account number here must mask it first, as AnyAccountRejected does.
      out += s.value;
    } else if (token == "field") {
      const std::string name = FieldName(d.field);
      out += ShownValue(name, s.tran.*d.field);
    } else if (const std::string* text = s.tran.FindText(token)) {
      out += ShownValue(token, *text);
    }
    p.remove_prefix(close + 1);
  }
  return out;
}

// Compares the whole text exactly, letter case included, so a code in another case or with blanks
// around it does not match.
bool IsOneOf(const std::string& text, std::span<const char* const> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* item) { return text == item; });
}

// ---- What makes a check fail ------------------------------------------------
// The amount checks hand the field itself to the validator, so a valid amount
// stays in the record in its two-decimal form.

bool AmountNotPositive(CheckState& s, const CheckDef& d) {
  return !ValidateAmountPositive(s.tran.*d.field);
}
bool AmountNegative(CheckState& s, const CheckDef& d) {
  return !ValidateAmountNotNegative(s.tran.*d.field);
}
// Its entry stands after an amount check in the lists that use it, so the amount has already
// passed as positive or not negative when it is measured against the maximum.
bool AboveMaximum(CheckState& s, const CheckDef& d) { return !ValidateMaxAmount(s.tran.*d.field); }
bool FieldEmpty(CheckState& s, const CheckDef& d) { return (s.tran.*d.field).empty(); }
bool FieldRejected(CheckState& s, const CheckDef& d) { return !d.accept(s.tran.*d.field); }

bool BadCount(CheckState& s, const CheckDef& d) {
  int32_t count = 0;
  // Parsing alone is not enough: "-999" converts without error and is still refused. Other
  // negative counts pass this check.
  return !TryTextToInt(s.tran.*d.field, count) || count == kBadCount;
}

// The record keeps its expiry year first; the validator takes it month first.
bool ExpiryRejected(CheckState& s, const CheckDef&) {
  // The converted text is kept in the state for the {expiry} token: a record value of "2708" is
  // taken and traced as "0827". EXPIRATION itself is not changed here.
  s.expiry = ExpiryYYMMToMMYY(s.tran.EXPIRATION);
  // The validator gets a copy, so whatever it does to its argument, the trace shows the expiry
  // that was handed in.
  std::string expiry = s.expiry;
  return !ValidateExpiration(expiry, s.message);
}

bool SwipeRejected(CheckState& s, const CheckDef&) {
  // Unlike the expiry check, this passes EXPIRATION in the record's own year-first form. The
  // validator's reason lands in the message, which is both the answer and part of the trace.
  return !ValidateSwipeData(s.tran.TRACK, s.message, s.tran.ACCOUNT, s.tran.EXPIRATION);
}

bool NoApproval(CheckState& s, const CheckDef&) {
  // A missing approval is accepted when LOCATEPREAUTH is set; without that flag a force must bring
  // its ORIGINALAPPROVAL.
  return s.tran.ORIGINALAPPROVAL.empty() && !s.tran.LOCATEPREAUTH;
}

bool UnknownState(CheckState& s, const CheckDef&) {
  int code = 0;
  // Only whether the state can be converted matters here, and the code itself is dropped. The
  // answer depends on the configured CheckVerType, so the same state may pass under one setting
  // and fail under another.
  return !StateToCheckStateCode(s.tran.STATE, s.settings.Server().CheckVerType, code);
}

bool NoBirthDate(CheckState& s, const CheckDef&) {
  return s.settings.Server().CheckVerType == kCheckVerTeleCheck && s.tran.DOB.empty();
}

bool NoVerificationCheckNo(CheckState& s, const CheckDef&) {
  // The check number is demanded under this one verification type; under the others an empty
  // CHECKNO passes here.
  return s.settings.Server().CheckVerType == CheckVerTarnwellDL && s.tran.CHECKNO.empty();
}

// An empty account passes: the debit card comes by its swipe.
bool BadDebitCard(CheckState& s, const CheckDef&) {
  return !s.tran.ACCOUNT.empty() && !IsValidCardNumber(s.tran.ACCOUNT);
}

bool NoTrack2(CheckState& s, const CheckDef&) { return GetTrack2(s.tran.TRACK).empty(); }

bool DebitVoidRefused(CheckState& s, const CheckDef&) {
  // Fails on the configured processor alone, without looking at the request, so under processor 0
  // every debit void that reaches this check is refused.
  return s.settings.Merchant().CreditCardProcessor == 0;
}

bool UnknownReportType(CheckState& s, const CheckDef&) {
  return !IsOneOf(s.tran.REPORTTYPE, ReportKindCodes);
}

bool UnknownGroupBy(CheckState& s, const CheckDef&) {
  // Grouping is optional: an empty REPORTGROUPBY passes, while a filled one must be one of the
  // known codes. REPORTTYPE has no such exception.
  return !s.tran.REPORTGROUPBY.empty() && !IsOneOf(s.tran.REPORTGROUPBY, ReportSortCodes);
}

// A multi-issue may name several cards separated by ";"; each is checked.
bool AnyAccountRejected(CheckState& s, const CheckDef&) {
  const std::string& list = s.tran.ACCOUNT;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find(';', start);
    // For "111;222" the first pass takes 3 characters from position 0, the second takes the rest
    // from position 4. A list ending in ";" gives an empty last account, and an empty list gives
    // one empty account; each of these goes to ValidateAccount like the others.
    const std::string account = list.substr(start, end == std::string::npos ? end : end - start);
    if (!ValidateAccount(account)) {
      // The first rejected account ends the search, so the trace names that one and the cards
      // after it are not checked.
      s.value = MaskAccount(account);
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// A gift adjustment may lower a balance: its amount is checked by its
// magnitude on a copy, and the record keeps the sign for the link.
bool BadAdjustmentAmount(CheckState& s, const CheckDef&) {
  std::string magnitude = s.tran.AMOUNT;
  // One leading minus is taken off: "-5.00" is checked as "5.00", while "--5.00" reaches the
  // validator as "-5.00". Because a copy is checked, any reformatting by the validator does not
  // reach the record either.
  if (!magnitude.empty() && magnitude.front() == '-') magnitude.erase(0, 1);
  return !ValidateAmountNotNegative(magnitude);
}

bool UnknownCheckType(CheckState& s, const CheckDef&) {
  return !IsOneOf(s.tran.CHECKTYPE, CheckTypeCodes);
}

bool IdTypeNeeded(CheckState& s, const CheckDef&) {
  // For check type "A" an ID type is mandatory, so both "N" and an empty text fail. Other check
  // types pass here, and their ID type is judged by the checks that follow.
  return s.tran.CHECKTYPE == "A" && (s.tran.CHECKIDTYPE == "N" || s.tran.CHECKIDTYPE.empty());
}

bool UnknownIdType(CheckState& s, const CheckDef&) {
  // "N" (none) is one of CheckIdTypeCodes, so this also lets it through.
  return !IsOneOf(s.tran.CHECKIDTYPE, CheckIdTypeCodes);
}

bool NoId(CheckState& s, const CheckDef&) {
  // An empty ID type is not "N", so an ID is demanded then as well.
  return s.tran.CHECKIDTYPE != "N" && s.tran.CHECKID.empty();
}

bool NoIdState(CheckState& s, const CheckDef&) {
  return s.tran.CHECKIDTYPE == "D" && s.tran.STATE.empty();
}

bool UnknownEntryType(CheckState& s, const CheckDef&) {
  // An entry type other than "K" or "S" fails here but passes the scanned and keyed checks after
  // it. This text is therefore not overwritten by theirs in an all-run validator, where the last
  // failure is the one reported.
  return s.tran.CHECKENTRY != "K" && s.tran.CHECKENTRY != "S";
}

bool ScannedWithoutMICR(CheckState& s, const CheckDef&) {
  return s.tran.CHECKENTRY == "S" && s.tran.CHECKMICR.empty();
}

bool KeyedWithoutField(CheckState& s, const CheckDef& d) {
  // One function serves three entries, which differ only in the field they point at; for entries
  // not keyed it passes without looking at the field.
  return s.tran.CHECKENTRY == "K" && (s.tran.*d.field).empty();
}

// ---- The check catalogue ------------------------------------------------------

using Q = TQVTran;

// The validator table stores the addresses of these entries, so they must stay objects with static
// lifetime. Several entries share a function and a field and differ only in wording, since the
// texts are what the requester and the log see.
const CheckDef kAmount{AmountNotPositive, &Q::AMOUNT, nullptr, "Invalid Amount",
                       "ERROR: Invalid amount {AMOUNT}"};
// Zero passes here, unlike in the entry above. It serves the void return, the adjustment and the
// gift void.
const CheckDef kAmountNotNegative{AmountNegative, &Q::AMOUNT, nullptr, "Invalid Amount",
                                  "ERROR: Invalid amount {AMOUNT}"};
const CheckDef kMaximum{AboveMaximum, &Q::AMOUNT, nullptr, "Amount exceeds maximum allowed amount",
                        "ERROR: Amount exceeds maximum allowed amount {AMOUNT}"};
const CheckDef kCardNumber{FieldRejected, &Q::ACCOUNT, IsValidCardNumber, "Invalid Credit Card #",
                           "ERROR: Invalid credit card #"};
// Both texts rest on the message ExpiryRejected leaves in the state. Two validators replace the
// trace with their own wording through CheckUse, while the answer to the requester stays the same.
const CheckDef kExpiry{ExpiryRejected, nullptr, nullptr, "{message}", "ERROR: {message} {expiry}"};
// The trace identifies the request by its base name and has no token for the track.
const CheckDef kSwipe{SwipeRejected, nullptr, nullptr, "{message}",
                      "ERROR: {message} {REQUESTBASENAME}"};
const CheckDef kApproval{NoApproval, nullptr, nullptr, "Invalid approval number",
                         "ERROR: Invalid approval number"};
const CheckDef kStateCode{UnknownState, nullptr, nullptr, "Invalid state code",
                          "ERROR: Invalid state code {STATE}"};
const CheckDef kLicence{FieldEmpty, &Q::DLN, nullptr, "Invalid Drivers License #",
                        "ERROR: Invalid Drivers License # "};
const CheckDef kBirthDate{NoBirthDate, nullptr, nullptr, "Invalid Date of Birth",
                          "ERROR: Invalid Date of Birth "};
const CheckDef kVerificationCheckNo{NoVerificationCheckNo, nullptr, nullptr,
                                    "Invalid Check Number", "ERROR: Invalid Check Number "};
const CheckDef kCheckAccount{FieldEmpty, &Q::CHECKACCOUNTNO, nullptr, "Invalid Account Number",
                             "ERROR: Invalid Account Number "};
const CheckDef kMICRCheckNo{FieldEmpty, &Q::CHECKNO, nullptr, "Invalid Check Number",
                            "ERROR: Invalid Check Number"};
const CheckDef kPurchaseAmount{AmountNotPositive, &Q::AMOUNT, nullptr, "Invalid Purchase Amount",
                               "ERROR: Invalid purchase amount {AMOUNT}"};
const CheckDef kCashBack{AmountNegative, &Q::CASHBACKAMOUNT, nullptr, "Invalid Cash Back Amount",
                         "ERROR: Invalid cash back amount {CASHBACKAMOUNT}"};
const CheckDef kDebitCard{BadDebitCard, nullptr, nullptr, "Invalid Debit Card #",
                          "ERROR: Invalid debit card #"};
const CheckDef kTrack2{NoTrack2, nullptr, nullptr, "Invalid card swipe - Track 2 is required",
                       "ERROR: Invalid card swipe - Track 2 is required "};
const CheckDef kPIN{FieldEmpty, &Q::DEBITPIN, nullptr, "Invalid PIN", "ERROR: Invalid PIN "};
const CheckDef kKey{FieldEmpty, &Q::DEBITKEY, nullptr, "Invalid Key", "ERROR: Invalid Key "};
// Answered without a trace line, because its trace is null.
const CheckDef kDebitVoidRefused{DebitVoidRefused, nullptr, nullptr,
                                 "Debit Void is not supported by Tarnwell.  Please use Debit Return.",
                                 nullptr};
// Has the same texts as the debit card entry but sends an empty account to the card number
// validator too, where BadDebitCard lets an empty one pass.
const CheckDef kAdjustmentCard{FieldRejected, &Q::ACCOUNT, IsValidCardNumber,
                               "Invalid Debit Card #", "ERROR: Invalid debit card #"};
const CheckDef kAmount2{AmountNegative, &Q::AMOUNT2, nullptr, "Invalid Amount",
                        "ERROR: Invalid amount 2 {AMOUNT2}"};
const CheckDef kReportType{UnknownReportType, nullptr, nullptr, "Invalid Report Type",
                           "ERROR: Invalid Report Type {REPORTTYPE}"};
const CheckDef kStartDate{FieldRejected, &Q::REPORTSTARTDATE, IsValidDate, "Invalid Start Date",
                          "ERROR: Invalid Start Date {REPORTSTARTDATE}"};
const CheckDef kEndDate{FieldRejected, &Q::REPORTENDDATE, IsValidDate, "Invalid End Date",
                        "ERROR: Invalid End Date {REPORTENDDATE}"};
const CheckDef kGroupBy{UnknownGroupBy, nullptr, nullptr, "Invalid Group By",
                        "ERROR: Invalid Group By {REPORTGROUPBY}"};
const CheckDef kAccount{FieldRejected, &Q::ACCOUNT, ValidateAccount, "Invalid Account",
                        "ERROR: Invalid account {ACCOUNT}"};
const CheckDef kEachAccount{AnyAccountRejected, nullptr, nullptr, "Invalid Account",
                            "ERROR: Invalid account {value}"};
const CheckDef kAccount1{FieldRejected, &Q::ACCOUNT, ValidateAccount, "Invalid Account 1",
                         "ERROR: Invalid account 1 {ACCOUNT}"};
const CheckDef kAccount2{FieldRejected, &Q::ACCOUNT_2ND, ValidateAccount, "Invalid Account 2",
                         "ERROR: Invalid account 2 {ACCOUNT_2ND}"};
const CheckDef kReceipt{FieldRejected, &Q::RECEIPT, ValidateReceipt, "Invalid Receipt",
                        "ERROR: Invalid receipt {RECEIPT}"};
const CheckDef kOriginalReceipt{FieldRejected, &Q::ORIGINALRECEIPT, ValidateReceipt,
                                "Invalid Receipt", "ERROR: Invalid original receipt {ORIGINALRECEIPT}"};
const CheckDef kClerk{FieldRejected, &Q::CLERK, ValidateClerk, "Invalid clerk",
                      "ERROR: Invalid clerk {CLERK}"};
const CheckDef kRegister{FieldRejected, &Q::REGISTER, ValidateRegister, "Invalid Register",
                         "ERROR: Invalid register {REGISTER}"};
const CheckDef kPreviousBatch{FieldRejected, &Q::BATCHNO, ValidatePreviousBatchNo,
                              "Invalid Previous Batch Number",
                              "ERROR: Invalid previous batch number {BATCHNO}"};
const CheckDef kPreviousBatchRef{FieldRejected, &Q::BATCHREFNO, ValidatePreviousBatchRefNo,
                                 "Invalid Previous Batch Reference Number",
                                 "ERROR: Invalid previous batch reference number {BATCHREFNO}"};
const CheckDef kItemNo{FieldRejected, &Q::ITEMNO, ValidateRequiredReceipt, "Invalid Item No",
                       "ERROR: Invalid item no {ITEMNO}"};
const CheckDef kAdjustmentAmount{BadAdjustmentAmount, nullptr, nullptr, "Invalid Adjustment Amount",
                                 "ERROR: Invalid Adjustment Amount {AMOUNT}"};
const CheckDef kAdjustmentMethod{FieldRejected, &Q::GIFTADJUSTMETHOD, ValidateAdjustmentMethod,
                                 "Invalid Adjustment Method",
                                 "ERROR: Invalid adjustment method {GIFTADJUSTMETHOD}"};
const CheckDef kRangeType{FieldRejected, &Q::GIFTMULTIRANGE, ValidateRangeType, "Invalid Range Type",
                          "ERROR: Invalid range type {GIFTMULTIRANGE}"};
const CheckDef kRangeValue{FieldRejected, &Q::GIFTMULTIVALUE, ValidateRangeMultiValue,
                           "Invalid Range multi value",
                           "ERROR: Invalid range multi value {GIFTMULTIVALUE}"};
const CheckDef kGroupCount{FieldRejected, &Q::GIFTGROUPCOUNT, ValidateRangeAccountCount,
                           "Invalid Range Group Count",
                           "ERROR: Invalid range group count {GIFTGROUPCOUNT}"};
const CheckDef kCardCount{FieldRejected, &Q::GIFTACCOUNTCOUNT, ValidateRangeCount,
                          "Invalid Range Account Card Count",
                          "ERROR: Invalid range account count {GIFTACCOUNTCOUNT}"};
const CheckDef kCheckType{UnknownCheckType, nullptr, nullptr, "Invalid Check Type",
                          "ERROR: Invalid check type {CHECKTYPE}"};
const CheckDef kSaleAmount{AmountNotPositive, &Q::SALEAMOUNT, nullptr, "Invalid Sale Amount",
                           "ERROR: Invalid sale amount {SALEAMOUNT}"};
const CheckDef kIdTypeNeeded{IdTypeNeeded, nullptr, nullptr, "Invalid Check ID Type",
                             "ERROR: Invalid check ID type {CHECKIDTYPE}"};
const CheckDef kIdType{UnknownIdType, nullptr, nullptr, "Invalid Check ID Type",
                       "ERROR: Invalid check ID type {CHECKIDTYPE}"};
const CheckDef kId{NoId, nullptr, nullptr, "Invalid Check ID", "ERROR: Invalid check ID"};
const CheckDef kIdState{NoIdState, nullptr, nullptr, "Invalid State", "ERROR: Invalid state "};
const CheckDef kEntryType{UnknownEntryType, nullptr, nullptr, "Invalid Check Entry Type",
                          "ERROR: Invalid check entry type {CHECKENTRY}"};
// Demands the MICR whatever the entry type, for the void and the override; the verification uses
// the next entry, which demands it only for a scanned check.
const CheckDef kMICR{FieldEmpty, &Q::CHECKMICR, nullptr, "Invalid MICR", "ERROR: Invalid MICR"};
const CheckDef kScannedMICR{ScannedWithoutMICR, nullptr, nullptr, "Invalid MICR",
                            "ERROR: Invalid MICR"};
const CheckDef kKeyedCheckAccount{KeyedWithoutField, &Q::CHECKACCOUNTNO, nullptr,
                                  "Invalid Check Account Number",
                                  "ERROR: Invalid check account number"};
const CheckDef kKeyedRouting{KeyedWithoutField, &Q::CHECKROUTINGNO, nullptr,
                             "Invalid Check Routing Number", "ERROR: Invalid check routing number"};
const CheckDef kKeyedCheckNo{KeyedWithoutField, &Q::CHECKNO, nullptr, "Invalid Check Number",
                             "ERROR: Invalid check number"};
// The deposit counts are tested for presence only, not converted to a number as the settle totals
// are.
const CheckDef kAuthCount{FieldEmpty, &Q::DEPOSIT_AUTHCOUNT, nullptr, "Invalid Auth Count",
                          "ERROR: Invalid auth count "};
const CheckDef kAuthAmount{AmountNegative, &Q::DEPOSIT_AUTHAMOUNT, nullptr, "Invalid Auth Amount",
                           "ERROR: Invalid auth amount "};
const CheckDef kVoidCount{FieldEmpty, &Q::DEPOSIT_VOIDCOUNT, nullptr, "Invalid Void Count",
                          "ERROR: Invalid void count "};
const CheckDef kVoidAmount{AmountNegative, &Q::DEPOSIT_VOIDAMOUNT, nullptr, "Invalid Void Amount",
                           "ERROR: Invalid void amount"};

// The totals of a balance: each count, then its amount (only when the count
// passed); the batch count only when the debit returns passed.
const CheckDef kCCPurchaseCount{BadCount, &Q::SETTLE_CCPURCHASETOTAL, nullptr,
                                "Invalid cc purchase count", "ERROR: Invalid cc purchase count {field}"};
const CheckDef kCCPurchaseAmount{AmountNegative, &Q::SETTLE_CCPURCHASEAMOUNT, nullptr,
                                 "Invalid cc purchase amount",
                                 "ERROR: Invalid cc purchase amount {field}"};
const CheckDef kCCReturnCount{BadCount, &Q::SETTLE_CCRETURNTOTAL, nullptr, "Invalid cc return count",
                              "ERROR: Invalid cc return count {field}"};
const CheckDef kCCReturnAmount{AmountNegative, &Q::SETTLE_CCRETURNAMOUNT, nullptr,
                               "Invalid cc return amount", "ERROR: Invalid cc return amount {field}"};
const CheckDef kDBPurchaseCount{BadCount, &Q::SETTLE_DBPURCHASETOTAL, nullptr,
                                "Invalid debit purchase count",
                                "ERROR: Invalid debit purchase count {field}"};
const CheckDef kDBPurchaseAmount{AmountNegative, &Q::SETTLE_DBPURCHASEAMOUNT, nullptr,
                                 "Invalid debit purchase amount",
                                 "ERROR: Invalid debit purchase amount {field}"};
const CheckDef kDBReturnCount{BadCount, &Q::SETTLE_DBRETURNTOTAL, nullptr,
                              "Invalid debit return count", "ERROR: Invalid debit return count {field}"};
const CheckDef kDBReturnAmount{AmountNegative, &Q::SETTLE_DBRETURNAMOUNT, nullptr,
                               "Invalid debit return amount",
                               "ERROR: Invalid debit return amount {field}"};
const CheckDef kBatchCount{BadCount, &Q::SETTLE_BATCHTOTAL, nullptr, "Invalid batch count",
                           "ERROR: Invalid batch count {field}"};

// ---- The validators -------------------------------------------------------------

enum class When {
  Always,
  IdTypeNotNone,   // only when CHECKIDTYPE is not "N"
  PreviousPassed,  // only when the check before this one was made and passed
};

// Stop ends the list at the failing check, so the requester gets the first failure. GoOn makes the
// remaining checks as well and traces each failure that has a trace text, and the requester gets
// the last one.
enum class OnFailure { Stop, GoOn };

struct CheckUse {
  const CheckDef* check;
  // The defaults make a bare {&kX} a check that is made unconditionally, ends the list on failure
  // and uses the catalogue's trace.
  OnFailure onFailure = OnFailure::Stop;
  When when = When::Always;
  // Null here means the catalogue's trace applies, whereas null in CheckDef means no trace at all.
  // A row can therefore reword a trace but not silence it by leaving this out.
  const char* trace = nullptr;  // this validator's own trace text
};

struct ValidatorDef {
  // FindValidator takes the first row with the type, so a second row for the same type would have
  // no effect.
  int type;
  // Passed to the hook before each check that is made, and named in the trace when an exception
  // ends the run. Rows without checks can leave it empty, as neither use arises for them.
  const char* name;
  std::vector<CheckUse> checks;
  bool (*skipAll)(const TQVTran&) = nullptr;  // no check at all when true
};

// Short-circuit: the first failure ends the checks.
std::vector<CheckUse> Stop(std::initializer_list<const CheckDef*> checks) {
  std::vector<CheckUse> uses;
  for (const CheckDef* c : checks) uses.push_back({c});
  return uses;
}

// All-run: every check is made; the last failure's text is reported.
CheckUse GoOn(const CheckDef* check, When when = When::Always) {
  return {check, OnFailure::GoOn, when};
}

// When the flag is set, the balance passes without one check or hook call, so unusable settle
// totals in the record do not refuse it.
bool HostGaveTotals(const TQVTran& t) { return t.SETTLE_FORCEVALUES; }

const std::vector<ValidatorDef>& Validators() {
  // Built once, on the first call, and constant afterwards, so the row pointers FindValidator
  // gives out stay valid. The language makes this first initialisation happen once even when
  // several threads arrive together.
  static const std::vector<ValidatorDef> validators = [] {
    const auto P = When::PreviousPassed;
    const auto N = When::IdTypeNotNone;
    std::vector<ValidatorDef> v;
    // Written out instead of using Stop(), because the expiry row carries its own trace text; the
    // remaining rows take the same stop-at-first-failure defaults.
    v.push_back({ttPurchase, "ValidateSale",
                 {{&kAmount}, {&kMaximum}, {&kCardNumber},
                  {&kExpiry, OnFailure::Stop, When::Always, "ERROR: Invalid expiration: {message}"},
                  {&kSwipe}}});
    v.push_back({ttVoidSale, "ValidateVoidSale",
                 {{&kAmount, OnFailure::Stop, When::Always, "ERROR: Invalid amount: {AMOUNT}"},
                  {&kMaximum}, {&kCardNumber}, {&kExpiry}}});
    v.push_back({ttReturn, "ValidateReturn", Stop({&kAmount, &kMaximum, &kCardNumber, &kExpiry, &kSwipe})});
    v.push_back({ttVoidReturn, "ValidateVoidReturn",
                 Stop({&kAmountNotNegative, &kMaximum, &kCardNumber, &kExpiry})});
    v.push_back({ttForce, "ValidateForce",
                 Stop({&kAmount, &kMaximum, &kCardNumber, &kExpiry, &kSwipe, &kApproval})});
    v.push_back({ttPreAuth, "ValidatePreAuth",
                 Stop({&kAmount, &kMaximum, &kCardNumber, &kExpiry, &kSwipe})});
    v.push_back({ttCheckVerification, "ValidateCheck",
                 Stop({&kAmount, &kMaximum, &kStateCode, &kLicence, &kBirthDate, &kVerificationCheckNo})});
    v.push_back({ttCheckMICRVerification, "ValidateMICR",
                 Stop({&kAmount, &kMaximum, &kCheckAccount, &kMICRCheckNo})});
    v.push_back({ttDebitPurchase, "ValidateDebitSale",
                 Stop({&kPurchaseAmount, &kCashBack, &kMaximum, &kDebitCard, &kTrack2, &kPIN, &kKey})});
    v.push_back({ttDebitReturn, "ValidateDebitReturn",
                 Stop({&kAmount, &kMaximum, &kDebitCard, &kTrack2, &kPIN, &kKey})});
    // The processor's refusal stands first, so the requester learns that the type is unsupported
    // before any complaint about amounts or the card.
    v.push_back({ttDebitVoid, "ValidateDebitVoid",
                 Stop({&kDebitVoidRefused, &kPurchaseAmount, &kCashBack, &kMaximum, &kDebitCard})});
    v.push_back({ttAdjustment, "ValidateAdjust",
                 {{&kAdjustmentCard},
                  {&kExpiry, OnFailure::Stop, When::Always, "ERROR: {message}"},
                  {&kAmountNotNegative}, {&kAmount2}, {&kMaximum}}});
    // A bad purchase count skips only its amount, because the return count after it is
    // unconditional. The batch count hangs on the debit return amount, and that on its count: a
    // bad debit return count skips the amount, a skipped check counts as not passed, and so the
    // batch count is skipped too.
    v.push_back({ttBalanceInquiry, "ValidateBalance",
                 {GoOn(&kCCPurchaseCount), GoOn(&kCCPurchaseAmount, P), GoOn(&kCCReturnCount),
                  GoOn(&kCCReturnAmount, P), GoOn(&kDBPurchaseCount), GoOn(&kDBPurchaseAmount, P),
                  GoOn(&kDBReturnCount), GoOn(&kDBReturnAmount, P), GoOn(&kBatchCount, P)},
                 HostGaveTotals});
    // The empty list still matters: the type is found, the general checks apply to it, and it then
    // passes.
    v.push_back({ttForceBalance, "ValidateForceBalance", {}});
    v.push_back({ttTotalsReview, "", {}});
    v.push_back({ttReport, "ValidateReport", Stop({&kReportType, &kStartDate, &kEndDate, &kGroupBy})});
    v.push_back({ttTransactionHistory, "", {}});
    v.push_back({ttGetQVVersionInfo, "", {}});
    v.push_back({ttGiftIssue, "ValidateGiftIssue",
                 Stop({&kAccount, &kAmount, &kReceipt, &kClerk, &kRegister})});
    v.push_back({ttGiftActivate, "ValidateGiftActivate",
                 Stop({&kAccount, &kAmount, &kRegister, &kClerk, &kReceipt})});
    v.push_back({ttGiftPurchase, "ValidateGiftRedeem",
                 Stop({&kAccount, &kAmount, &kReceipt, &kClerk, &kRegister})});
    // Only the account check goes on after a failure. A bad account with everything else good is
    // answered "Invalid Account"; if the amount is bad as well, both are traced, the answer
    // becomes "Invalid Adjustment Amount" and the list ends there.
    v.push_back({ttGiftAdjustment, "ValidateGiftAdjustment",
                 {{&kAccount, OnFailure::GoOn}, {&kAdjustmentAmount}, {&kAdjustmentMethod},
                  {&kReceipt}, {&kClerk}, {&kRegister}}});
    v.push_back({ttGiftVoid, "ValidateGiftVoid",
                 Stop({&kAccount, &kAmountNotNegative, &kOriginalReceipt, &kReceipt, &kClerk,
                       &kRegister})});
    v.push_back({ttGiftReturn, "ValidateGiftReturn",
                 Stop({&kAccount, &kAmount, &kReceipt, &kClerk, &kRegister})});
    v.push_back({ttGiftBalanceInquiry, "ValidateGiftBalanceInquiry",
                 Stop({&kAccount, &kReceipt, &kClerk, &kRegister})});
    v.push_back({ttGiftReplace, "ValidateGiftReplace",
                 Stop({&kAccount1, &kAccount2, &kReceipt, &kClerk, &kRegister})});
    v.push_back({ttGiftCombine, "ValidateGiftCombine",
                 Stop({&kAccount1, &kAccount2, &kReceipt, &kClerk, &kRegister})});
    v.push_back({ttGiftMultiIssue, "ValidateGiftMultiIssue",
                 Stop({&kEachAccount, &kRangeType, &kRangeValue, &kRegister, &kClerk, &kReceipt,
                       &kGroupCount, &kCardCount})});
    v.push_back({ttGiftBatchClose, "", {}});
    v.push_back({ttQVVoid, "ValidateGiftQVVoid",
                 Stop({&kAccount, &kPreviousBatch, &kPreviousBatchRef, &kItemNo, &kReceipt, &kClerk,
                       &kRegister})});
    // With CHECKTYPE "A" and CHECKIDTYPE "N", the ID type check fails, the three checks marked N
    // are skipped and the entry checks still run. If those pass, the answer is "Invalid Check ID
    // Type"; if the keyed check number is then missing, that later text replaces it.
    v.push_back({ttECheckVerify, "ValidateECheckVerify",
                 {GoOn(&kCheckType), GoOn(&kAmount), GoOn(&kSaleAmount), GoOn(&kIdTypeNeeded),
                  GoOn(&kIdType, N), GoOn(&kId, N), GoOn(&kIdState, N), GoOn(&kEntryType),
                  GoOn(&kScannedMICR), GoOn(&kKeyedCheckAccount), GoOn(&kKeyedRouting),
                  GoOn(&kKeyedCheckNo)}});
    v.push_back({ttECheckVoid, "ValidateECheckVoid",
                 {GoOn(&kAmount), GoOn(&kSaleAmount), GoOn(&kMICR)}});
    v.push_back({ttECheckOverride, "ValidateECheckOverride",
                 {GoOn(&kAmount), GoOn(&kSaleAmount), GoOn(&kMICR), GoOn(&kIdType, N),
                  GoOn(&kId, N), GoOn(&kIdState, N)}});
    v.push_back({ttECheckDeposit, "ValidateECheckDeposit",
                 {GoOn(&kAuthCount), GoOn(&kAuthAmount), GoOn(&kVoidCount), GoOn(&kVoidAmount)}});
    return v;
  }();
  return validators;
}

const ValidatorDef* FindValidator(int type) {
  for (const auto& v : Validators())
    if (v.type == type) return &v;
  return nullptr;
}

// Reached on failure only. A record that passes keeps its result fields as they were, so a pass
// here does not mark the transaction as successful.
void Decline(TQVTran& tran, const std::string& error) {
  tran.RESULT_SUCCESS = false;
  tran.RESULT_DESCRIPTION = error;
}

void CallHook(const char* name) {
  // An empty std::function would throw when called, hence the test. The callers make this call
  // inside their try blocks, so an exception thrown by the hook refuses the transaction just as
  // one from a check does.
  if (Hook()) Hook()(name);
}

// Makes one check; false when it failed, with its text in `error`.
bool MakeCheck(const CheckUse& use, CheckState& s, std::string& error) {
  const CheckDef& def = *use.check;
  // One state serves the whole list, so the texts of the previous check are wiped first; otherwise
  // a message or expiry from an earlier failure could appear in this one's texts.
  s.message.clear();
  s.expiry.clear();
  s.value.clear();
  if (!def.fails(s, def)) return true;
  const char* trace = use.trace != nullptr ? use.trace : def.trace;
  if (trace != nullptr) TransactLog(true, 0, Expand(trace, s, def));
  // Each failure overwrites the text, which is how an all-run list ends up reporting its last
  // failure. A check that passes leaves an earlier text alone.
  error = Expand(def.error, s, def);
  return false;
}

bool RunValidator(const ValidatorDef& v, TQVTran& tran, ValidationSettings& settings,
                  std::string& error) {
  if (v.skipAll != nullptr && v.skipAll(tran)) return true;
  bool valid = true;
  try {
    CheckState state{tran, settings, {}, {}, {}};
    // Starts false, so a list that began with a PreviousPassed check would skip it.
    bool previousPassed = false;
    for (const CheckUse& use : v.checks) {
      const bool make = use.when == When::Always ||
                        (use.when == When::IdTypeNotNone && tran.CHECKIDTYPE != "N") ||
                        (use.when == When::PreviousPassed && previousPassed);
      if (!make) {
        // A skipped check breaks the chain: the next PreviousPassed check is skipped too, although
        // nothing failed in between. Skipping does not make the transaction invalid.
        previousPassed = false;
        continue;
      }
      CallHook(v.name);
      previousPassed = MakeCheck(use, state, error);
      if (!previousPassed) {
        // Set once and not taken back, so passing checks later in an all-run list cannot make the
        // transaction valid again.
        valid = false;
        if (use.onFailure == OnFailure::Stop) break;
      }
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: ") + v.name + "- " + e.what());
    valid = false;
    // Replaces whatever text an earlier failed check left, since the list was not completed.
    error = ErrorProcessing();
  } catch (...) {
    // Catches thrown values that do not derive from std::exception, so these too end in a refusal
    // instead of leaving the validator.
    TransactLog(true, 0, std::string("ERROR: ") + v.name + "- unknown exception");
    valid = false;
    error = ErrorProcessing();
  }
  if (!valid) Decline(tran, error);
  return valid;
}

// Whether the id is one of the EFSNet stores' own, by which an IP request
// is given its store (letter case aside, as there).
bool IsConcordStoreID(const std::string& merchantId) {
  // Uses a store settings object of its own, not the shared pair. The caller asks this last, after
  // the multi-merchant list gave no match, so it is built only when needed.
  const TConcordINI stores;
  for (int i = 0; i < stores.StoreCount; ++i) {
    if (SameName(stores.GetStoreID(i), merchantId)) return true;
  }
  return false;
}

// The merchant of an IP request: under the first processor one of the
// merchant list, under EFSNet one of the multi-merchant list or a store's
// own id (the id a fixed record carries in its merchant columns).
bool ResolveIPMerchant(TQVTran& tran, ValidationSettings& settings, std::string& error) {
  const TVSKKDRini& merchants = settings.Merchant();
  if (merchants.CreditCardProcessor == 0) {
    const int count = merchants.MerchantCount;
    int matches = 0;
    std::string bankId;
    std::string marketType;
    for (int i = 0; i < count; ++i) {
      if (merchants.GetMerchantID(i) != tran.MERCHANTID) continue;
      ++matches;
      // With several matches the values of the last one remain here, but they are used only when
      // exactly one merchant matched.
      bankId = merchants.GetBankID(i);
      marketType = merchants.GetMarketType(i);
    }
    // An empty ID is tolerated with at most one merchant configured, because then there is no
    // choice to make. With two merchants, an empty ID that matches none of them is refused, as is
    // an unknown ID with any number of merchants.
    if (matches == 0 && (!tran.MERCHANTID.empty() || count > 1)) {
      TransactLog(true, 0, "ERROR: Invalid Merchant ID");
      error = "Invalid Merchant ID";
      return false;
    }
    // With more than one merchant the request must name its market type itself, even if its ID
    // matched exactly one of them. The fills from the settings below thus take effect only with a
    // single merchant.
    if (count > 1 && tran.MARKETTYPE.empty()) {
      TransactLog(true, 0, "ERROR: Invalid Market Type");
      error = "Invalid Merchant Market Type";
      return false;
    }
    if (matches == 1) {
      // The configured bank ID replaces the one in the request, while a market type the request
      // brought is kept. When several merchants share the ID, neither branch applies and the
      // record keeps its own bank ID.
      tran.BANKID = bankId;
      if (tran.MARKETTYPE.empty()) tran.MARKETTYPE = marketType;
    } else if (count == 1 && tran.MERCHANTID.empty()) {
      // The single configured merchant stands in for a request that names none, so its ID, its
      // bank ID and, where missing, its market type go into the record.
      tran.MERCHANTID = merchants.GetMerchantID(0);
      tran.BANKID = merchants.GetBankID(0);
      if (tran.MARKETTYPE.empty()) tran.MARKETTYPE = merchants.GetMarketType(0);
    }
    return true;
  }
  if (merchants.CreditCardProcessor == 1) {
    const TMonitorSetup& server = settings.Server();
    // The configured count is capped at the number of entries the settings object has, so the loop
    // does not ask for an index beyond them.
    const int count = std::min(server.MultiMerchantCount, TMonitorSetup::kMultiMerchantEntries);
    int matches = 0;
    for (int i = 0; i < count; ++i)
      if (server.GetMultiMerchantID(i) == tran.MERCHANTID) ++matches;
    if (matches == 0 && !tran.MERCHANTID.empty() && !IsConcordStoreID(tran.MERCHANTID)) {
      TransactLog(true, 0, "ERROR: Invalid Merchant ID");
      error = "Invalid Merchant ID";
      return false;
    }
    // An empty ID is filled only when exactly one entry is configured; with none or several it
    // passes and stays empty.
    if (count == 1 && tran.MERCHANTID.empty()) tran.MERCHANTID = server.GetMultiMerchantID(0);
  }
  return true;
}

bool ValidateGeneral(TQVTran& tran, ValidationSettings& settings, std::string& error) {
  bool valid = true;
  try {
    CallHook("Validate_General");
    // Both settings are asked for up front, inside the try, so a failure to obtain them refuses
    // the request here, before any check reads them or the record is changed.
    settings.Merchant();
    settings.Server();
    if (tran.REQUESTKIND == rkIP) valid = ResolveIPMerchant(tran, settings, error);
    // Made even when the merchant was refused, and its text then replaces the merchant's. A
    // request that is both recurring and contactless is answered with the contactless text, which
    // is set last. Neither refusal is traced.
    if (settings.Merchant().CreditCardProcessor == 1) {
      if (tran.RECURRING) {
        error = "Recurring transactions are not supported by Concord";
        valid = false;
      }
      if (tran.CONTACTLESS) {
        error = "Contactless transactions are not supported by Concord";
        valid = false;
      }
    }
  } catch (const std::exception& e) {
    TransactLog(true, 0, std::string("ERROR: Validate_General- ") + e.what());
    valid = false;
    error = ErrorProcessing();
  } catch (...) {
    TransactLog(true, 0, "ERROR: Validate_General- unknown exception");
    valid = false;
    error = ErrorProcessing();
  }
  if (!valid) Decline(tran, error);
  return valid;
}

}  // namespace

void SetValidationHookForTesting(std::function<void(const std::string& validator)> hook) {
  // An empty function switches the hook off again. The setting is shared by the whole process, so
  // a test should clear it when done.
  Hook() = std::move(hook);
}

bool TQVTran::Validate_General(std::string& error) {
  ValidationSettings settings;
  return ValidateGeneral(*this, settings, error);
}

bool TQVTran::Validate(std::string& error) {
  // One settings object serves both stages, so the processor type that passed the general checks
  // is the one the type's checks see.
  ValidationSettings settings;
  // Comes first because it may fill the merchant fields of an IP request. A failure ends the
  // validation here, with the record already declined, and the type's own checks are not made.
  if (!ValidateGeneral(*this, settings, error)) return false;
  const ValidatorDef* validator = FindValidator(TRANSACTIONTYPE);
  if (validator == nullptr) {
    // This text goes back through the argument alone; unlike the other refusals, it does not pass
    // through Decline, so the record's result fields are not set here.
    error = kUnknownType;
    return false;
  }
  return RunValidator(*validator, *this, settings, error);
}

}  // namespace quorlen
