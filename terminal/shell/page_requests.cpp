/*
 * Turns a page number into one written request. A table indexed by that number names the writer
 * and the source of each argument; SubmitPage runs the checks, confirms a picked row, takes the
 * PIN, collects the arguments in table order and calls the writer. The steps that can refuse come
 * before the writer's call, so a refusal leaves nothing written. Arguments travel as a plain list
 * of texts, so a table row and its writer function must agree on count and order.
 */
#include "terminal/shell/page_requests.h"

#include <optional>
#include <vector>

#include "common/base/text_helpers.h"
#include "common/cards/cc_util.h"
#include "common/settings/vskkdr_ini.h"
#include "common/submission/cc_term_trans.h"
#include "platform/clock.h"
#include "terminal/submission/gift_multi_issue.h"
#include "terminal/submission/value_checks.h"

namespace quorlen {

namespace {

enum class TSource {
  Box,
  SelectedTrack,
  Track2,
  Fixed,
  Expiry,      // the box's MMYY sent as YYMM
  DebitTotal,  // amount and cash back of the Debit Purchase page
  PinBlock,
  KeySerial,
  Check,  // by verification type: 0 date, 1 state, 2 check type, 3 check number
  Multi,  // the multiple issue's field: 0 accounts, 1 type, 2 group count, 3 account count, 4 amounts, 5 methods
};

// `text` is used by Box, Expiry and Fixed, `field` by Check and Multi; the other sources need
// neither.
struct TArg {
  TSource source;
  std::string text = {};  // the box, the fixed value
  int field = 0;
};

using TArgs = std::vector<std::string>;
using TWriter = bool (*)(TCCTermTrans&, const TArgs&, std::string&);

// The void and force pages' boxes of a call of unknown outcome picked for them.
struct TPickedBoxes {
  const char* kind;
  const char* row;
  const char* card;
  const char* amount;
  const char* merchant;  // nullptr: the page has none
};
constexpr TPickedBoxes kForcePicked{"F", "txtForcePickedRow", "txtForceCC", "txtForceAmt", nullptr};
constexpr TPickedBoxes kVoidPicked{"V", "txtVoidPickedRow", "txtVoidCC", "txtVoidAmt", "txtVoidMerchantID"};

// Position n of `args` becomes a[n] in the writer function, which does not check the count: a row
// that is too short would read past the end. The debit rows also keep their amount at position 3,
// where EnterPin looks for it.
struct TPageRequest {
  TWriter writer;
  std::vector<TArg> args;
  const char* cardBox = nullptr;  // debit pages: PIN entry with this card box
  const TPickedBoxes* picked = nullptr;
};

TArg Box(const char* box) { return {TSource::Box, box}; }
TArg Fixed(const char* text) { return {TSource::Fixed, text}; }
TArg Expiry(const char* box) { return {TSource::Expiry, box}; }
const TArg kSelectedTrack{TSource::SelectedTrack};
const char* const kRegister = "QUORLEN";
const char* const kKeyed = "M";

// The four gift pages of one shape: amount, account, receipt, clerk.
std::vector<TArg> GiftArgs(const std::string& stem) {
  // The stem completes the box names: "Issue" gives "txtGFIssueAmount", "txtGFIssueAccount",
  // "txtGFIssueReceipt" and "cmbGFIssueClerk".
  return {{TSource::Box, "txtGF" + stem + "Amount"}, {TSource::Box, "txtGF" + stem + "Account"}, Fixed(kKeyed),
          {TSource::Box, "txtGF" + stem + "Receipt"}, {TSource::Box, "cmbGF" + stem + "Clerk"}, Fixed(kRegister)};
}
std::vector<TArg> PairArgs(const std::string& stem) {
  return {{TSource::Box, "txtGF" + stem + "Account1"}, {TSource::Box, "txtGF" + stem + "Account2"}, Fixed(kKeyed),
          {TSource::Box, "txtGF" + stem + "Receipt"}, {TSource::Box, "cmbGF" + stem + "Clerk"}, Fixed(kRegister)};
}

// This and the functions below give the writers, which differ in their number of parameters, one
// common signature, so that the table can hold them. The last parameter receives the answer path.
bool Sale(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteSale(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], p);
}
bool Return(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteReturn(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool DebitSale(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteDebitSale(a[0], a[1], a[2], a[3], a[4], a[5], a[6], p);
}
bool DebitReturn(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteDebitReturn(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool Force(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteForce(a[0], a[1], a[2], a[3], a[4], a[5], a[6], p);
}
bool PreAuth(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WritePreAuth(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], p);
}
bool Adjustment(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteAdjustment(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool Void(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteVoid(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool Check(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteCheck(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], p);
}
bool GiftIssue(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftIssue(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftActivate(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftActivate(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftRedeem(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftRedeem(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftReturn(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftReturn(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftBalance(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftBalance(a[0], a[1], a[2], a[3], a[4], p);
}
bool GiftAdjust(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftAdjust(a[0], a[1], a[2], a[3], a[4], a[5], a[6], p);
}
bool GiftVoid(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftVoid(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], p);
}
bool GiftReplace(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftReplace(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftCombine(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftCombine(a[0], a[1], a[2], a[3], a[4], a[5], p);
}
bool GiftMultiIssue(TCCTermTrans& t, const TArgs& a, std::string& p) {
  return t.WriteGiftMultiIssue(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], p);
}

// The requests of the pages, by page number.
std::vector<TPageRequest> MakePageRequests() {
  auto multi = [](int field) { return TArg{TSource::Multi, "", field}; };
  auto check = [](int field) { return TArg{TSource::Check, "", field}; };
  // The position in this list is the page number, 0 for Sale up to 18 for GiftMultiIssue.
  // Inserting or moving a row would send the pages behind it to the wrong writer.
  return {
      {Sale,
       {kSelectedTrack, Box("txtPurchAmt"), Box("txtPurchCC"), Expiry("txtPurchExp"), Box("cmbPurchZip"),
        Box("txtPurchAddress"), Box("txtPurchCVV2"), Box("cmbPurchClerk"), Box("txtPurchRcpt")}},
      {Return,
       {kSelectedTrack, Box("txtRetAmt"), Box("txtRetCC"), Expiry("txtRetExp"), Box("cmbRetClerk"),
        Box("txtRetRcpt")}},
      {DebitSale,
       {{TSource::Track2}, {TSource::PinBlock}, {TSource::KeySerial}, {TSource::DebitTotal},
        Box("txtDebitPurchCashBack"), Box("cmbDebitPurchClerk"), Box("txtDebitPurchReceipt")},
       "txtDebitPurchCardScan"},
      {DebitReturn,
       {{TSource::Track2}, {TSource::PinBlock}, {TSource::KeySerial}, Box("txtDebitReturnAmt"),
        Box("cmbDebitReturnClerk"), Box("txtDebitReturnReceipt")},
       "txtDebitReturnCardScan"},
      {Force,
       {kSelectedTrack, Box("txtForceAmt"), Box("txtForceCC"), Expiry("txtForceExp"), Box("txtForceAuth"),
        Box("cmbForceClerk"), Box("txtForceRcpt")},
       nullptr,
       &kForcePicked},
      {PreAuth,
       {kSelectedTrack, Box("txtPreAuthAmt"), Box("txtPreAuthCCNum"), Expiry("txtPreAuthExpiration"),
        Box("cmbPreAuthZip"), Box("txtPreAuthAddress"), Box("txtPreAuthCVV2"), Fixed("F"), Box("cmbPreAuthClerk"),
        Box("txtPreAuthRcpt")}},
      {Adjustment,
       {Box("txtAdjustCC"), Expiry("txtAdjustExp"), Box("txtAdjustAmt"), Box("txtAdjustItemNo"), Fixed("F"),
        Box("cmbAdjustClerk")}},
      {Void,
       {Box("txtVoidAmt"), Box("txtVoidCC"), Expiry("txtVoidExp"), Box("txtVoidItem"), Box("cmbVoidClerk"),
        Box("txtVoidMerchantID")},
       nullptr,
       &kVoidPicked},
      {Check,
       {Box("txtCheckAmt"), Box("txtCheckCustID"), check(0), check(1), check(2), check(3), Fixed(""),
        Box("cmbCheckClerk")}},
      {GiftActivate, GiftArgs("Activate")},
      {GiftIssue, GiftArgs("Issue")},
      {GiftRedeem, GiftArgs("Purch")},
      {GiftReturn, GiftArgs("Return")},
      {GiftAdjust,
       {Box("txtGFAdjAccount"), Fixed(kKeyed), Box("txtGFAdjAmount"), Fixed("A"), Box("txtGFAdjReceipt"),
        Box("cmbGFAdjClerk"), Fixed(kRegister)}},
      {GiftVoid,
       {Box("txtGFVoidAccount"), Fixed(kKeyed), Fixed(""), Box("cmbGFVoidClerk"), Fixed(kRegister),
        Box("txtGFVoidBatch"), Box("txtGFVoidBatchRefNo"), Box("txtGFVoidItemNo")}},
      {GiftBalance,
       {Box("txtGFBalanceAccount"), Fixed(kKeyed), Fixed(""), Box("cmbGFBalanceClerk"), Fixed(kRegister)}},
      {GiftReplace, PairArgs("Replace")},
      {GiftCombine, PairArgs("Combine")},
      {GiftMultiIssue,
       {multi(0), multi(1), multi(2), multi(3), multi(4), multi(5), Box("txtGFMultiReceipt"), Box("cmbGFMultiClerk"),
        Fixed(kRegister)}},
  };
}

const std::vector<TPageRequest>& PageRequests() {
  // Built once and kept for the program's life, so the reference SubmitPage takes to a row stays
  // valid.
  static const std::vector<TPageRequest> requests = MakePageRequests();
  return requests;
}

// Date, state, check type and check number of the check request by the
// verification type; nothing for a type without a request.
std::optional<std::vector<std::string>> CheckFields(const TPageView& page, int type) {
  const std::string state = page.Text("cmbCheckState");
  // Any text other than "Personal", an empty box included, counts as "2".
  const std::string kind = page.Text("cmbCheckType") == "Personal" ? "1" : "2";
  switch (type) {
    case 1:
    case 3:
      // Types 1 and 3 take today's local date and never read the date box: 5 March 2024 becomes
      // "030524".
      return std::vector<std::string>{FormatDateTime("mmddyy", LocalNow()), state, "", ""};
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
      return std::vector<std::string>{page.Text("txtCheckDate"), state, "", ""};
    case 8:
      // With "Personal" and number "1234" the fields are "", the state, "1" and "1234"; type 9
      // differs only in leaving the state empty too.
      return std::vector<std::string>{"", state, kind, page.Text("txtCheckNumber")};
    case 9:
      return std::vector<std::string>{"", "", kind, page.Text("txtCheckNumber")};
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<std::string>> MultiIssueFields(const TPageView& page) {
  // Filled by position: start, count and amount of the count entry, the list rows, then start, end
  // and amount of the range. All three entries are passed, and the chosen type goes along to
  // GiftMultiIssueFields.
  TGiftMultiIssuePage values{page.Text("txtGFMultiCountStart"),  page.Text("txtGFMultiCountCnt"),
                             page.Text("txtGFMultiCountAmount"), page.ListRows(),
                             page.Text("txtGFMultiRangeStart"),  page.Text("txtGFMultiRangeEnd"),
                             page.Text("txtGFMultiRangeAmount")};
  TGiftMultiIssueFields f;
  if (!GiftMultiIssueFields(page.Text("cmbGFMultiType"), values, f)) return std::nullopt;
  // The order here is what the numbers in multi(0) to multi(5) refer to; change both together.
  return std::vector<std::string>{f.accounts, f.rangeType, f.groupCount, f.accountCount, f.values, f.modes};
}

// Texts that held a PIN block, a key serial number or a track, wiped when
// the request is done, also when its writer fails.
void Wipe(std::string& text) { text.assign(text.size(), '\0'); }

// Overwrites every argument of the request, not just the sensitive ones, so no table row has to be
// marked for it.
struct TWiped {
  std::vector<std::string> texts;
  ~TWiped() {
    for (std::string& text : texts) Wipe(text);
  }
};

// Lives in SubmitPage until the request is done, so the destructor also covers a failed PIN entry
// and each later return.
struct TPinEntry {
  std::string pinBlock;
  std::string keySerial;
  ~TPinEntry() {
    Wipe(pinBlock);
    Wipe(keySerial);
  }
};

bool EnterPin(const TPageRequest& request, TRequestContext& c, TPinEntry& entry) {
  // Debit Purchase takes the PIN on the amount with cash back, from the same boxes and function as
  // the request's own total; Debit Return uses its amount box as it stands.
  const std::string amount = request.args[3].source == TSource::DebitTotal
                                 ? DebitTotal(c.page.Text("txtDebitPurchAmt"), c.page.Text("txtDebitPurchCashBack"))
                                 : c.page.Text(request.args[3].text);
  std::string card = c.page.Text(request.cardBox);
  // The flag before `card` is true just when the card box is empty. `card` is a local copy, so a
  // failed entry leaves the box as it was.
  const int result = c.pad.PINDevice_PromptAll(c.owner, amount, card.empty(), card, entry.pinBlock, entry.keySerial);
  if (result != kPinPadSuccess) {
    if (c.showError) c.showError(PinPadErrorText(c.pad, result));
    return false;
  }
  // The card text goes back into its box after the PIN entry, and the pump then lets the window
  // handle pending messages before the request is built.
  c.page.SetText(request.cardBox, card);
  if (c.pump) c.pump();
  return true;
}

}  // namespace

std::string DebitTotal(const std::string& amount, const std::string& cashBack) {
  int64_t a = 0, b = 0;
  // A text that cannot be read counts as 0, so an empty cash back leaves the amount alone: "20.00"
  // and "" give "20.00", "20.00" and "5.50" give "25.50".
  if (!ParseAmountToCents(amount, a)) a = 0;
  if (!ParseAmountToCents(cashBack, b)) b = 0;
  return CentsToAmountText(a + b);
}

bool SubmitPage(int page, TRequestContext& c, std::string& answerPath) {
  // A page number outside the table is refused before it is used as an index.
  if (page < 0 || page >= static_cast<int>(PageRequests().size())) return false;
  const TPageRequest& request = PageRequests()[static_cast<std::size_t>(page)];
  // The checks run first because they may fill or change boxes that the steps below read.
  if (c.check && !c.check(page)) return false;
  if (request.picked && c.confirmPickedRow) {
    const TPickedBoxes& boxes = *request.picked;
    const TPickedRowOnPage picked{boxes.kind, c.page.Text(boxes.row), c.page.Text(boxes.card),
                                  c.page.Text(boxes.amount), boxes.merchant ? c.page.Text(boxes.merchant) : ""};
    // An empty row box means that nothing was picked, so no question is asked. Kind, card and
    // amount are passed as the page holds them now, which lets the owner compare them with the
    // picked row.
    if (!picked.pickedRow.empty() && !c.confirmPickedRow(picked)) return false;
  }
  TPinEntry entry;
  // Only rows with a card box ask for a PIN; for the others the entry stays empty and no argument
  // refers to it.
  if (request.cardBox && !EnterPin(request, c, entry)) return false;

  // The check and the multiple issue: their fields, or no request at all.
  std::optional<std::vector<std::string>> derived;
  // The writer function itself identifies these two rows, so no page number is repeated here.
  if (request.writer == Check) derived = CheckFields(c.page, c.settings.CheckVerificationType);
  if (request.writer == GiftMultiIssue) derived = MultiIssueFields(c.page);
  // Without this return the Check and Multi arguments below would read an empty optional.
  if ((request.writer == Check || request.writer == GiftMultiIssue) && !derived) return false;
  TWiped wiped;
  // An alias, not a copy: the writer reads the very texts that `wiped` overwrites on leaving, also
  // when an exception passes through.
  TArgs& args = wiped.texts;
  for (const TArg& arg : request.args) {
    switch (arg.source) {
      case TSource::Box:
        args.push_back(c.page.Text(arg.text));
        break;
      case TSource::SelectedTrack:
        // Card data is read here, after the checks and the PIN entry, so whatever those steps
        // stored in the parser is what gets sent.
        args.push_back(c.cardUtil.DefaultTrackData);
        break;
      case TSource::Track2:
        args.push_back(c.cardUtil.Track2Data);
        break;
      case TSource::Fixed:
        args.push_back(arg.text);
        break;
      case TSource::Expiry:
        args.push_back(ExpiryYYMMToMMYY(c.page.Text(arg.text)));
        break;
      case TSource::DebitTotal:
        args.push_back(DebitTotal(c.page.Text("txtDebitPurchAmt"), c.page.Text("txtDebitPurchCashBack")));
        break;
      case TSource::PinBlock:
        args.push_back(entry.pinBlock);
        break;
      case TSource::KeySerial:
        args.push_back(entry.keySerial);
        break;
      case TSource::Check:
      case TSource::Multi:
        args.push_back((*derived)[static_cast<std::size_t>(arg.field)]);
        break;
    }
  }
  TCCTermTrans writer;
  // Set before the call so that the writer knows which picked row the void or force belongs to; an
  // empty box gives an empty name.
  if (request.picked) writer.PickedRow = c.page.Text(request.picked->row);
  return request.writer(writer, args, answerPath);
}

}  // namespace quorlen
