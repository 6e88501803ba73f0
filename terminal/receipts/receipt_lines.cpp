/*
 * Assembles receipts from top to bottom: small helpers each add a block to one list of lines, and
 * the two public builders choose the blocks and their order. Both start with the store's head. A
 * card receipt goes on with either the gift lines or the card lines and ends with the policies. A
 * check receipt follows its result kind, and only a sale gets the authorization text and a
 * signature line. No state is kept between calls.
 */
#include "terminal/receipts/receipt_lines.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/base/text_helpers.h"
#include "common/settings/vskkdr_ini.h"
#include "common/store/report_utility.h"
#include "platform/ascii_text.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kBlank = " ";
constexpr const char* kTimeFormat = "mm/dd/yy hh:nn:ss";
constexpr const char* kSignatureLine = "X_______________________________________";
constexpr const char* kTrainingSignatureLines[] = {"          NOT A VALID RECEIPT           ",
                                                   "X____________TRAINING MODE______________"};
constexpr const char* kTrainingBanners[] = {"********* NOT A VALID RECEIPT *********",
                                            "**********   TRAINING MODE   **********"};
constexpr const char* kAgreement[] = {
    " ", "BUYER AGREES TO PAY TOTAL AMOUNT ABOVE", "ACCORDING TO CARDHOLDER'S AGREEMENT", "WITH ISSUER", " ", " "};
constexpr const char* kCheckAuthorization[] = {
    "I authorize the merchant to convert my",  "check to an Electronic Funds Transfer",
    "or Paper Draft, and to debit my account", "for the amount of the transaction.  In",
    "the event that my draft or EFT is",       "returned unpaid, I agree that a fee of",
    "$25.00 or as allowable by law may be",    "charged to my account via draft or EFT."};
// Compared as whole texts with the record's TranType. A new caption that the cardholder must sign
// has to be added here, or its card lines end after the amounts, with no signature line and no
// agreement.
constexpr std::string_view kSignedCaptions[] = {
    "CC Purchase", "CC Purchase Override", "Purchase", "CC Force",    "CC Pre-Auth Completion", "Force",
    "CC Return",   "CC Return Override",   "Return",   "CC Pre-Auth", "Pre-Authorization"};

// The amount labels line up their "$" in column 29.
constexpr const char* kTotalAmount = "               Total Amount $";
constexpr const char* kAmount = "                     Amount $";
constexpr const char* kCashBack = "                  Cash Back $";

// Takes C arrays as well as std::array, of C strings or of std::string; the insert makes a
// std::string of each element.
void Append(Lines& lines, const auto& texts) { lines.insert(lines.end(), std::begin(texts), std::end(texts)); }

// The count must not be negative: the cast to size_t would turn -1 into a huge number of lines.
void AppendBlanks(Lines& lines, int count) { lines.insert(lines.end(), static_cast<size_t>(count), kBlank); }

void AppendWhenSet(Lines& lines, const std::string& prefix, const std::string& value) {
  if (!value.empty()) lines.push_back(prefix + value);
}

void AppendHead(Lines& lines, const TReceiptHeading& heading, bool training, bool reprint) {
  AppendBlanks(lines, 3);
  lines.push_back(CenterText(heading.storeName));
  lines.push_back(CenterText(heading.address1));
  if (!heading.address2.empty()) lines.push_back(CenterText(heading.address2));
  // The comma only between a city and a state: an empty address gives no lone ",".
  const std::string separator = !heading.city.empty() && !heading.state.empty() ? ", " : "";
  // Trim drops the blank that an empty part leaves, so that it does not shift the centring: with
  // neither city nor state, " 43004" becomes "43004".
  lines.push_back(CenterText(Trim(heading.city + separator + heading.state + " " + heading.zip)));
  lines.push_back(kBlank);
  if (training) Append(lines, kTrainingBanners);
  if (reprint) lines.push_back(CenterText("REPRINT"));
  lines.push_back(kBlank);
}

void AppendPolicies(Lines& lines, const TReceiptHeading& heading) {
  for (const std::string* policy : {&heading.policy1, &heading.policy2, &heading.policy3}) {
    if (!Trim(*policy).empty()) lines.push_back(*policy);
  }
}

void AppendSignatureLine(Lines& lines, bool training) {
  if (training) {
    Append(lines, kTrainingSignatureLines);
  } else {
    lines.push_back(kSignatureLine);
  }
}

// The brand line under the card number; "Other" for a credit card of no
// known brand.
std::string BrandLine(const Rcpt_Data& receipt) {
  const std::string brand = CardTypeName(receipt.CardNumber);
  if (receipt.IsDebit) return brand + " (Debit)";
  return brand == "Unknown" ? "Other" : brand;
}

void AppendGiftLines(Lines& lines, const Rcpt_Data& receipt, bool reprint) {
  lines.push_back("Account# " + receipt.GiftAccount);
  // On a reprint the record's balance is left out even when it is set.
  if (reprint || receipt.GiftBalance == "?") {
    lines.push_back("Balance Not Available");
  } else {
    lines.push_back("Balance " + receipt.GiftBalance);
  }
  lines.push_back(kBlank);
  lines.push_back(std::string(15, ' ') + receipt.TranType);
  lines.push_back(kTotalAmount + receipt.GiftAmount);
  lines.push_back(kBlank);
}

void AppendAmountLines(Lines& lines, const Rcpt_Data& receipt) {
  // The debit test comes first, so a debit record never gets the tip lines of a pre-authorization.
  // An empty amount or cash back is left out, but the total line is printed even when its value is
  // empty.
  if (receipt.IsDebit) {
    AppendWhenSet(lines, kAmount, receipt.DebitAmount);
    AppendWhenSet(lines, kCashBack, receipt.CashBack);
    lines.push_back(kTotalAmount + receipt.DebitTotal);
  } else if (receipt.TranType == "Pre-Authorization") {
    // Tip and total are left as rules to write on. The "$" of these three lines stand in column
    // 23, not in column 29.
    Append(lines, std::array<std::string, 5>{"               Amount $ " + receipt.Amount, kBlank,
                                             "                  Tip $_________________", kBlank,
                                             "                Total $_________________"});
  } else {
    lines.push_back(kTotalAmount + receipt.Amount);
  }
}

void AppendCardLines(Lines& lines, const Rcpt_Data& receipt) {
  // The item number has no line of its own: without a batch it is not printed.
  if (!receipt.Batch.empty()) lines.push_back("Batch# " + receipt.Batch + "   Item# " + receipt.Item);
  AppendWhenSet(lines, "Terminal# ", receipt.MerchantId);
  if (!receipt.CardNumber.empty()) {
    lines.push_back("Card# " + MaskAccount(receipt.CardNumber) + (receipt.Keyed ? "  Keyed" : "  Swiped"));
    lines.push_back(BrandLine(receipt));
  }
  lines.push_back("Approval " + receipt.Approval);
  lines.push_back(receipt.TranType);
  lines.push_back(kBlank);
  AppendAmountLines(lines, receipt);
  lines.push_back(kBlank);
  // Everything below belongs to the signature, so a transaction that needs none ends here;
  // CardReceiptLines still adds the policies after it.
  if (!SignatureRequired(receipt.TranType, receipt.IsGift)) return;
  lines.push_back("Signature");
  AppendBlanks(lines, 3);
  AppendSignatureLine(lines, receipt.Training);
  if (!receipt.CardholderName.empty()) {
    lines.push_back(kBlank);
    lines.push_back(FormatCardholderName(receipt.CardholderName));
  }
  Append(lines, kAgreement);
}

}  // namespace

TReceiptHeading TReceiptHeading::FromSettings(const TVSKKDRini& settings) {
  // The values are matched to the fields of TReceiptHeading by position. All the fields are
  // std::string, so a changed order would still compile and print the wrong values.
  return {settings.StoreName, settings.Address1, settings.Address2, settings.City,    settings.State,
          settings.Zip,       settings.Policy1,  settings.Policy2,  settings.Policy3, settings.CheckMID};
}

std::string CenterText(const std::string& text) {
  // This test must come first: the subtraction below is unsigned, and for 41 characters it would
  // wrap to a huge count. "REPRINT", 7 long, gets (40 - 7) / 2 = 16 blanks.
  if (text.size() > static_cast<size_t>(kReceiptWidth)) return text;
  return std::string((static_cast<size_t>(kReceiptWidth) - text.size()) / 2, ' ') + text;
}

bool SignatureRequired(const std::string& tranType, bool isGift) {
  if (isGift) return false;
  return std::find(std::begin(kSignedCaptions), std::end(kSignedCaptions), tranType) != std::end(kSignedCaptions);
}

std::vector<std::string> CardReceiptLines(const Rcpt_Data& receipt, bool reprint, const TReceiptHeading& heading,
                                          const LocalDateTime& now) {
  Lines lines;
  AppendHead(lines, heading, receipt.Training, reprint);
  AppendWhenSet(lines, "Receipt# ", receipt.ReceiptNo);
  // A reprint of a record without a time gets no transaction time at all, only the "Reprinted"
  // line with the present time.
  if (!receipt.DateTime.empty()) {
    lines.push_back(receipt.DateTime);
  } else if (!reprint) {
    lines.push_back(FormatDateTime(kTimeFormat, now));
  }
  if (reprint) lines.push_back("Reprinted " + FormatDateTime(kTimeFormat, now));
  if (receipt.IsGift) {
    AppendGiftLines(lines, receipt, reprint);
  } else {
    AppendCardLines(lines, receipt);
  }
  AppendPolicies(lines, heading);
  return lines;
}

std::vector<std::string> ECheckReceiptLines(const Rcpt_Data& receipt, bool reprint, const TReceiptHeading& heading) {
  Lines lines;
  AppendHead(lines, heading, receipt.Training, reprint);
  // The capitals are for the comparison only; the receipt prints the result as the record holds
  // it.
  const std::string kind = UpperCase(receipt.CheckResult);
  const bool sale = kind == "SALE";
  const bool sold = sale || kind == "VOID";
  Append(lines, std::array<std::string, 5>{"Merchant ID: " + heading.checkMid, kBlank, CenterText(receipt.CheckResult),
                                           kBlank, "<provider name & phone #>"});
  if (sold) {
    // These lines are printed even when a value is empty. The array size must match the number of
    // texts: a larger one would add empty lines at the end.
    Append(lines, std::array<std::string, 10>{receipt.RoutingNo, receipt.Micr, receipt.CheckNo, kBlank,
                                              "Total:   $ " + receipt.CheckAmount, kBlank, receipt.DateTime,
                                              "Receipt#   " + receipt.ReceiptNo, "Ap Code:   " + receipt.CheckApproval,
                                              "Batch#     " + receipt.CheckBatch});
  } else {
    // A result that is neither a sale nor a void prints its note in place of the check data, and
    // gets neither signature nor policies below.
    lines.push_back(receipt.CheckNote);
  }
  if (receipt.Override) lines.push_back("\"Override\"");
  if (sale) {
    lines.push_back(kBlank);
    for (const char* line : kCheckAuthorization) lines.push_back(CenterText(line));
    AppendBlanks(lines, 3);
    AppendSignatureLine(lines, receipt.Training);
    lines.push_back(CenterText("Signature"));
  }
  if (sold) {
    AppendBlanks(lines, 3);
    AppendPolicies(lines, heading);
  }
  return lines;
}

}  // namespace quorlen
