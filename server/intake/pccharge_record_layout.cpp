#include "server/intake/pccharge_record_layout.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/base/qv_exception.h"
#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "platform/clock.h"
#include "server/core/answer_text.h"
#include "server/intake/intake_text.h"

namespace quorlen {

namespace {

constexpr auto kCodes = std::to_array<TPCChargeCodeRow>({
    {"01", pfCard, ttPurchase, false},
    {"02", pfCard, ttReturn, false},
    {"03", pfCard, ttVoidSale, true},
    {"04", pfCard, ttPreAuth, false},
    {"05", pfCard, ttForce, true},
    {"06", pfCard, ttVoidReturn, true},
    {"07", pfCard, ttVoidSale, true},
    {"14", pfCard, ttPurchase, false},
    {"20", pfCheck, ttCheckMICRVerification, false},
    {"21", pfCheck, ttNone, false},
    {"22", pfCheck, ttCheckVerification, false},
    {"23", pfCheck, ttCheckVerification, false},
    {"24", pfCheck, ttNone, false},
    {"30", pfBatch, ttNone, false},
    {"31", pfBatch, ttForceBalance, false},
    {"39", pfBatch, ttNone, false},
    {"41", pfDebit, ttDebitPurchase, false},
    {"42", pfDebit, ttDebitReturn, false},
    {"43", pfDebit, ttDebitVoid, true},
    {"46", pfDebit, ttDebitVoid, true},
    {"48", pfDebit, ttNone, false},
    {"49", pfDebit, ttNone, false},
});

constexpr unsigned kTrimmed = ptTrim;

constexpr auto kCardFields = std::to_array<TPCChargeFieldRow>({
    {0, 0, "MERCHANTID", ptEmpty, nullptr},
    {37, 56, "ACCOUNT", ptRemoveF | ptTrim, nullptr},
    {57, 60, "EXPIRATION", ptSwapExpiry | ptTrim, nullptr},
    {64, 72, "AMOUNT", kTrimmed, nullptr},
    {81, 120, "TRACK", ptTrim | ptDropFirstF, nullptr},
    {121, 145, "PURCHASECARDCID", kTrimmed, nullptr},
    {146, 154, "TAXAMOUNT", kTrimmed, nullptr},
    {199, 218, "NAME", kTrimmed, nullptr},
    {161, 169, "ZIP", kTrimmed, nullptr},
    {170, 189, "ADDRESS", kTrimmed, nullptr},
    {190, 198, "RECEIPT", kTrimmed, nullptr},
    {219, 233, "QVID", kTrimmed, nullptr},
    {234, 242, "AMOUNT2", kTrimmed, nullptr},
    {252, 255, "CV", kTrimmed, nullptr},
});

// The check family carries the amount in 234-242 and the second amount in
// 64-72, the reverse of the card family. The merchant id is trimmed as every
// other text column is: its 32 columns kept whole would name no merchant and
// fit no host's field. The check's account number in 37-56 is the account
// a MICR verification is checked and sent by.
constexpr auto kCheckFields = std::to_array<TPCChargeFieldRow>({
    {5, 36, "MERCHANTID", kTrimmed, nullptr},
    {37, 56, "ACCOUNT", ptRemoveF | ptTrim, "20,23"},
    {37, 56, "CHECKACCOUNTNO", ptRemoveF | ptTrim, "20,23"},
    {37, 56, "DLN", ptRemoveF | ptTrim, "22"},
    {81, 120, "DLN", kTrimmed, "23"},
    {161, 169, "CHECKROUTINGNO", kTrimmed, "20,23"},
    {190, 198, "DOB", kTrimmed, "22"},
    {219, 233, "CHECKNO", kTrimmed, nullptr},
    {57, 60, "STATE", kTrimmed, nullptr},
    {73, 80, "ORIGINALAPPROVAL", kTrimmed, nullptr},
    {170, 189, "ADDRESS", kTrimmed, nullptr},
    {234, 242, "AMOUNT", kTrimmed, nullptr},
    {146, 154, "TAXAMOUNT", kTrimmed, nullptr},
    {64, 72, "AMOUNT2", kTrimmed, nullptr},
});

constexpr auto kDebitFields = std::to_array<TPCChargeFieldRow>({
    {5, 36, "MERCHANTID", kTrimmed, nullptr},
    {37, 56, "ACCOUNT", ptRemoveF | ptTrim, nullptr},
    {57, 60, "EXPIRATION", ptSwapExpiry | ptTrim, nullptr},
    {64, 72, "AMOUNT", kTrimmed, nullptr},
    {73, 80, "ORIGINALAPPROVAL", kTrimmed, nullptr},
    {219, 233, "QVID", kTrimmed, nullptr},
    {81, 120, "TRACK", kTrimmed, nullptr},
    {121, 145, "DEBITKEY", kTrimmed, nullptr},
    {170, 189, "DEBITPIN", kTrimmed, nullptr},
    {190, 198, "RECEIPT", kTrimmed, nullptr},
    {199, 218, "NAME", kTrimmed, nullptr},
});

constexpr auto kBatchFields = std::to_array<TPCChargeFieldRow>({
    {5, 36, "MERCHANTID", kTrimmed, nullptr},
});

constexpr auto kAnswerFields = std::to_array<TPCChargeAnswerRow>({
    {1, 21, asResultText, nullptr},
    {22, 16, asField, "RESULT_APPROVALCODE"},
    {54, 2, asField, "RESULT_AVSRESULTCODE"},
    {56, 4, asMonthYear, nullptr},
    {60, 10, asField, "RECEIPT"},
    // After processing, the id of the stored transaction that answered it.
    {70, 10, asField, "QVID"},
    {80, 3, asField, "ITEMNO"},
    {83, 1, asField, "BATCHNO"},
    // Blank in an approved card answer; why a record was not approved, and
    // the outcome of a request that has no card columns to answer by.
    {84, 39, asOutcomeWords, nullptr},
    {123, 3, asLiteral, "-1 "},
    {127, 1, asField, "RESULT_CVRESULTCODE"},
    {128, 1, asLiteral, "0"},
});

struct TResultTextRow {
  const char* word;
  const char* alsoWord;  // nullptr: the first word alone decides
  const char* text;
};

// Tested in this order on the upper-cased description of a declined record
// (MODEM, TIMEOUT: a link's own text of a failure it declines as such).
constexpr auto kResultTexts = std::to_array<TResultTextRow>({
    {"MODEM", nullptr, "4"},
    {"TIMEOUT", nullptr, "5"},
    {"INVALID CREDIT CARD", nullptr, "7"},
    {"UNKNOWN TRANSACTION", nullptr, "8"},
    {"UNSUPPORTED", nullptr, "8"},
    // A kind the store's processor does not take ("... not supported by
    // ..."): the same answer as a code the server does not take.
    {"NOT SUPPORTED", nullptr, "8"},
    {"INVALID EXPIRATION", nullptr, "9"},
    {"INVALID", "AMOUNT", "10"},
});

bool CodeListed(const char* codes, const std::string& code) {
  if (codes == nullptr) return true;
  const std::string list = std::string(",") + codes + ",";
  return list.find("," + code + ",") != std::string::npos;
}

std::string Treated(const std::string& columns, unsigned treatment) {
  std::string value = columns;
  if (treatment & ptRemoveF) value = RemoveCharacter(value, 'F');
  if (treatment & ptSwapExpiry) value = ExpiryYYMMToMMYY(value);
  if (treatment & ptTrim) value = Trim(value);
  if ((treatment & ptDropFirstF) && !value.empty() && value.front() == 'F') value.erase(0, 1);
  return value;
}

}  // namespace

const TPCChargeCodeRow* FindPCChargeCode(const std::string& code) {
  for (const TPCChargeCodeRow& row : kCodes) {
    if (code == row.code) return &row;
  }
  return nullptr;
}

std::span<const TPCChargeFieldRow> PCChargeRequestFields(TPCChargeFamily family) {
  switch (family) {
    case pfCard:
      return kCardFields;
    case pfCheck:
      return kCheckFields;
    case pfDebit:
      return kDebitFields;
    case pfBatch:
      return kBatchFields;
    case pfNone:
      break;
  }
  return {};
}

void ReadPCChargeFields(TPCChargeFamily family, const std::string& code, const std::string& text,
                        TQVTran& tran) {
  for (const TPCChargeFieldRow& row : PCChargeRequestFields(family)) {
    if (!CodeListed(row.codes, code)) continue;
    std::string* field = tran.FindText(row.field);
    if (field == nullptr) throw EQuorlenError(std::string("No record field ") + row.field);
    *field = (row.treatment & ptEmpty)
                 ? std::string()
                 : Treated(SubText(text, row.first, row.last - row.first + 1), row.treatment);
  }
}

const TPCChargeFieldRow* PCChargeFieldWithControlCharacter(TPCChargeFamily family, const std::string& code,
                                                           const TQVTran& tran) {
  for (const TPCChargeFieldRow& row : PCChargeRequestFields(family)) {
    if (!CodeListed(row.codes, code)) continue;
    const std::string* field = tran.FindText(row.field);
    if (field != nullptr && HasControlCharacter(*field)) return &row;
  }
  return nullptr;
}

std::span<const TPCChargeAnswerRow> PCChargeAnswerFields() { return kAnswerFields; }

std::string PCChargeResultText(const TQVTran& tran) {
  // Approved, not sent and of unknown outcome each have the record's own
  // text; only a decline is told by its words.
  const TOutcome outcome = OutcomeOf(tran.RESULT_SUCCESS, tran.RESULT_APPROVALCODE, tran.RESULT_DESCRIPTION);
  if (const char* text = WordsOf(outcome).fixedRecord; *text != '\0') return text;
  const std::string description = UpperCase(tran.RESULT_DESCRIPTION);
  for (const TResultTextRow& row : kResultTexts) {
    if (description.find(row.word) == std::string::npos) continue;
    if (row.alsoWord != nullptr && description.find(row.alsoWord) == std::string::npos) continue;
    return row.text;
  }
  return "NOT CAPTURED";
}

namespace {

// The host's batch close as the link's administrative line gives it: quoted
// fields of the date and time, the batch number, its count, a total, then
// the count and amount of credit purchases, credit returns, debit purchases
// and debit returns.
constexpr int64_t kLargestTotal = 1'000'000'000'000'000;  // cents

std::string BatchClosedWords(const std::string& adminLine) {
  const std::vector<std::string> fields = SplitCommaText(adminLine);
  const auto field = [&](std::size_t at) { return at < fields.size() ? Trim(fields[at]) : std::string(); };
  int64_t net = 0;
  bool amounts = true;
  for (const auto& [at, sign] : {std::pair{5u, 1}, {7u, -1}, {9u, 1}, {11u, -1}}) {
    // The line's amounts are written for reading: group commas, a
    // negative in brackets. Each total counts by its size.
    std::string amount = field(at);
    std::erase_if(amount, [](char c) { return c == ',' || c == '(' || c == ')'; });
    int64_t cents = 0;
    // A total beyond any batch's is no total: the net is left out, never
    // summed past the range of the cents.
    amounts = amounts && ParseAmountToCents(amount, cents) && cents > -kLargestTotal && cents < kLargestTotal;
    if (amounts) net += sign * (cents < 0 ? -cents : cents);
  }
  std::string words = "Batch " + (field(1).empty() ? std::string("?") : field(1)) + " closed";
  if (!field(2).empty()) words += ", " + field(2) + " items";
  if (amounts) words += ", net " + CentsToAmountText(net);
  return words;
}

}  // namespace

std::string PCChargeOutcomeWords(const TQVTran& tran) {
  // A refusal's result text is a word or a number at most: the words say why.
  if (!tran.RESULT_SUCCESS) return tran.RESULT_DESCRIPTION;
  if (tran.IsCreditCardOrCheck() || tran.IsGift()) return {};
  if (tran.TRANSACTIONTYPE == ttForceBalance) return BatchClosedWords(tran.RESULT_ADMINLINE);
  return tran.RESULT_DESCRIPTION;
}

std::string BuildPCChargeAnswer(const TQVTran& tran, const std::string& resultText) {
  std::string record(kPCChargeAnswerLength, ' ');
  for (const TPCChargeAnswerRow& row : kAnswerFields) {
    std::string value;
    switch (row.source) {
      case asResultText:
        value = resultText;
        break;
      case asField: {
        const std::string* field = tran.FindText(row.value);
        if (field == nullptr) throw EQuorlenError(std::string("No record field ") + row.value);
        value = *field;
        break;
      }
      case asLiteral:
        value = row.value;
        break;
      case asMonthYear:
        value = FormatDateTime("mmyy", LocalNow());
        break;
      case asOutcomeWords:
        value = PCChargeOutcomeWords(tran);
        break;
    }
    record = SetFixedField(record, row.first, row.width, AnswerText(value, TAnswerLayout::FixedRecord));
  }
  return record;
}

}  // namespace quorlen
