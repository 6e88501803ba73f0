#pragma once
// Gift-card host answers for the response tests, written with "|" for each
// field separator and built from the parts every answer shares, and the
// reading of any response class into one comparable set of values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FZCom/messages/loyalty_responses.h"
#include "FZCom/messages/stored_value_responses.h"
#include "FZCom/storage/tran_history.h"
#include "tests/FZCom/messages/request_builders.h"

namespace quorlen::testing {

inline constexpr char kETX = 0x03;

// The answer's head up to its indicator: the client id "CLIENT1" (or none),
// store 0001, register 12, the host's date and time, batch 1, reference 2,
// sales person 3, empty reconciliation fields and nine status characters.
inline string AnswerHead(const string& code, const string& indicator, char status = ' ',
                         const string& dateTime = "19991231235959", const string& clientId = "CLIENT1") {
  return "0085A0110 |FZ|" + code + "0000" + clientId + "|0001|12|" + dateTime + "1|2|3|||" + string(9, status) +
         indicator;
}
// The host's date and time in the loyalty answers.
inline const string kLoyDateTime = "20261201120101";

// An answer in "|" notation, with its closing ETX.
inline string Answer(const string& text) { return Fs(text) + kETX; }

// The same answer with FS shown as "|", for messages.
inline string Shown(string text) {
  std::replace(text.begin(), text.end(), CFZResponse::kFS, '|');
  return text;
}

// The columns of a record line without its CR LF, split at " , ".
inline std::vector<string> SplitRecordLine(const string& line) {
  std::vector<string> columns;
  const string text = line.ends_with("\r\n") ? line.substr(0, line.size() - 2) : line;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(" , ", at);
    columns.push_back(text.substr(at, next == string::npos ? string::npos : next - at));
    if (next == string::npos) break;
    at = next + 3;
  }
  return columns;
}

// Everything a response read, whatever its class.
struct TRead {
  string responseCode, hostTransId, date, time, balance, prevBalance, amount, description, sixthField, voidAmount;
  std::array<bool, static_cast<std::size_t>(TFZAnswerGroup::kCount)> groups{};
  string log;
  bool whole = false;

  // The flags are set for exactly the groups given.
  void ExpectGroups(const std::vector<TFZAnswerGroup>& given) const {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const bool expected = std::find(given.begin(), given.end(), static_cast<TFZAnswerGroup>(g)) != given.end();
      EXPECT_EQ(groups[g], expected) << "group " << g;
    }
  }

  std::vector<string> Values() const {
    return {responseCode, hostTransId, date, time, balance, prevBalance, amount, description, sixthField, voidAmount};
  }
};

template <class Response>
TRead ReadOf(const Response& response) {
  TRead read;
  read.whole = response.IsWhole();
  read.responseCode = response.GetResponseCode();
  read.hostTransId = response.GetHostTransId();
  read.date = response.GetDate();
  read.time = response.GetTime();
  read.balance = response.GetBalance();
  read.prevBalance = response.GetPrevBalance();
  read.amount = response.GetAmount();
  read.description = response.GetDescription();
  if constexpr (requires { response.GetSixthField(); }) read.sixthField = response.GetSixthField();
  if constexpr (requires { response.GetVoidAmount(); }) read.voidAmount = response.GetVoidAmount();
  for (std::size_t g = 0; g < read.groups.size(); ++g)
    read.groups[g] = response.HasGroup(static_cast<TFZAnswerGroup>(g));
  read.log = response.GetLogText();
  return read;
}

// One answer and how to read it.
struct TAnswerCase {
  const char* name;
  string answer;  // with FS and ETX
  std::function<TRead(std::string_view)> read;
};

template <class Response>
std::function<TRead(std::string_view)> Reader(const char* recordType = "STOREDVALUE TRANSACTION") {
  return [recordType](std::string_view answer) {
    const Response response(recordType, "NAME", answer, "u1", "u2", "u3");
    return ReadOf(response);
  };
}

}  // namespace quorlen::testing

namespace quorlen::testing {

// ---- Stored value ---------------------------------------------------------------

// Account 6035710000001234 with its Amount Transaction Group, then the result
// group: host transaction id H123, balance 2500-, previous balance 1000+, amount 1500+.
inline string SVMiddle(char status) { return "S6035710000001234|RD1|1500|" + string(4, status) + "  "; }
inline const string kSVResult = "H123|2500-|1000+|1500+|F5|F6|";
inline string Demographics(char status) {
  return "MR|JOHN|Q||SMITH|JR|1 MAIN ST|APT 2|SPRINGFIELD|IL|62701|USA|5551234|5555678|J@X.COM|19700101|Y" +
         string(17, status);
}
inline const string kCard = "6035710000001234";
inline const string kCardX = "XXXXXXXXXXXX1234";

// The account of a history record: number, masked number, entry.
struct TSVAccount {
  string account, accountX, entry;
};
inline const TSVAccount kCardAccount{kCard, kCardX, "K"};
inline const TSVAccount kNewAccount{"7000111122223333", "XXXXXXXXXXXX3333", "K"};

struct TSVCase {
  TAnswerCase answer;
  string description;
  // The history record with the user parameters TIP, B and C.
  std::function<CFZTranData(std::string_view)> record;
  string tranType;
  TSVAccount account;
  std::vector<TFZAnswerGroup> groups;
  string hostTransId = "H123", balance = "2500-", prevBalance = "1000+", amount = "1500+";
};

// What a response of the class builds from an answer for the request: its
// history record or its line.
template <class Response, class Request, class Arguments>
auto Built(const char* recordType, const char* name, const Arguments& arguments, std::array<const char*, 3> params) {
  using TResult =
      std::remove_cvref_t<decltype(std::declval<Response&>().GetTransactionRecord(std::declval<const Request&>()))>;
  return std::function<TResult(std::string_view)>([=](std::string_view answer) -> TResult {
    Response response(recordType, name, answer, params[0], params[1], params[2]);
    const auto request = std::make_from_tuple<Request>(arguments);
    return response.GetTransactionRecord(request);
  });
}

template <class Response, class Request, class Arguments>
std::function<CFZTranData(std::string_view)> SVRecord(const char* name, const Arguments& arguments) {
  return Built<Response, Request>("STOREDVALUE TRANSACTION", name, arguments, {"TIP", "B", "C"});
}

// Every stored-value class, with its status characters (' ' or 'E').
inline std::vector<TSVCase> StoredValueCases(char s) {
  using G = TFZAnswerGroup;
  const string st = string(1, s);
  const auto issuance = SVRecord<CSVIssuanceResp, CSVIssuanceReq>(
      "SV ISSUANCE", std::tuple_cat(SVLeading(kCard), TDemographics{}.Arguments()));
  const auto tipRedemption = SVRecord<CSVRedemptionResp, CSVRedemptionReq>(
      "SV REDEMPTION", std::tuple_cat(std::tuple(true), SVLeading(kCard), std::tuple("", "")));
  const auto adjustment = SVRecord<CSVAdjustmentResp, CSVAdjustmentReq>(
      "SV ADJUSTMENT", std::tuple_cat(SVLeading(kCard), std::tuple("500", "A")));
  const auto voidRecord = SVRecord<CSVTranVoidResp, CSVTranVoidReq>(
      "SV TRANSACTION VOID", std::tuple_cat(Leading(kCard), std::tuple("RD1", "PB1", "PR2", "PT3")));
  const auto head = [s](const char* code, const char* indicator) { return AnswerHead(code, indicator, s); };
  const string middle = SVMiddle(s) + kSVResult;
  return {
      {{"issuance 0000: no description, nothing after the result group read",
        Answer(head("0101", "0000") + middle + " NOT READ|"), Reader<CSVIssuanceResp>()},
       "",
       issuance,
       "400",
       kCardAccount,
       {}},
      {{"issuance 0010: the description from the second character of the next field",
        Answer(head("0101", "0010") + middle + "XTHANK YOU|"), Reader<CSVIssuanceResp>()},
       "THANK YOU",
       issuance,
       "400",
       kCardAccount,
       {G::Description}},
      {{"issuance 1010: after the demographics",
        Answer(head("0101", "1010") + middle + Demographics(s) + " THANK YOU|"), Reader<CSVIssuanceResp>()},
       "THANK YOU",
       issuance,
       "400",
       kCardAccount,
       {G::Demographics, G::Description}},
      {{"return issuance 1110: demographics and the five-character group",
        Answer(head("0106", "1110") + middle + Demographics(s) + "12345 RETURNED|"), Reader<CSVIssuanceResp>()},
       "RETURNED",
       SVRecord<CSVIssuanceResp, CSVMercRetIssuanceReq>(
           "SV RETURN ISSUANCE", std::tuple_cat(SVLeading(kCard, 2), TDemographics{}.Arguments())),
       "405",
       kCardAccount,
       {G::Demographics, G::FiveCharacter, G::Description}},
      {{"activation 1100", Answer(head("0102", "1100") + middle + Demographics(s) + " ACTIVE|"),
        Reader<CSVActivationResp>()},
       "ACTIVE",
       SVRecord<CSVActivationResp, CSVActivationReq>(
           "SV ACTIVATION", std::tuple_cat(SVLeading(kCard), TDemographics{}.Arguments(), std::tuple("", "", ""))),
       "401",
       kCardAccount,
       {G::Demographics, G::Description}},
      {{"redemption 0010: the description from the third character",
        Answer(head("0103", "0010") + middle + "ABREDEEMED|"), Reader<CSVRedemptionResp>()},
       "REDEEMED",
       tipRedemption,
       "402",
       kCardAccount,
       {G::Description}},
      {{"redemption 1111: the one-field and five-character groups, a group after the description",
        Answer(head("0103", "1111") + middle + "OPT|12345 DONE|AFTER|"), Reader<CSVRedemptionResp>()},
       "DONE",
       tipRedemption,
       "402",
       kCardAccount,
       {G::OneField, G::FiveCharacter, G::Description, G::AfterDescription}},
      {{"redemption without a client id in the header",
        Answer(AnswerHead("0103", "0010", s, "19991231235959", "") + middle + "ABREDEEMED|"),
        Reader<CSVRedemptionResp>()},
       "REDEEMED",
       tipRedemption,
       "402",
       kCardAccount,
       {G::Description}},
      {{"void 1110: void detail and the Void Specific Values group",
        Answer(head("0105", "1110") + middle + "a|b|c|Xd|e|f|g|h|i|" + string(3, s) + " VOIDED|"),
        Reader<CSVTranVoidResp>()},
       "VOIDED",
       voidRecord,
       "403",
       kCardAccount,
       {G::VoidDetail, G::VoidSpecific, G::Description}},
      {{"void 0010: one character for each absent group", Answer(head("0105", "0010") + middle + "12 VOIDED|"),
        Reader<CSVTranVoidResp>()},
       "VOIDED",
       voidRecord,
       "403",
       kCardAccount,
       {G::Description}},
      {{"account replacement 1100: the new account is recorded",
        Answer(head("0108", "1100") + middle + "K7000111122223333|X|" + string(17, s) + "Z|Q REPLACED|"),
        Reader<CSVAccountReplaceResp>()},
       "REPLACED",
       SVRecord<CSVAccountReplaceResp, CSVAccountReplaceReq>(
           "SV ACCOUNT REPLACEMENT", std::tuple_cat(SVLeading(kCard), std::tuple("K", "7000111122223333"))),
       "410",
       kNewAccount,
       {G::AccountDetail, G::Description}},
      {{"account combination 0100", Answer(head("0109", "0100") + middle + " COMBINED|"),
        Reader<CSVAccountReplaceResp>()},
       "COMBINED",
       SVRecord<CSVAccountReplaceResp, CSVAccountCombinationReq>(
           "SV ACCOUNT COMBINATION", std::tuple_cat(SVLeading(kCard), std::tuple("S", "7000111122223333"))),
       "409",
       kNewAccount,
       {G::Description}},
      {{"batch close-out 1000: the result group directly after the indicator",
        Answer(head("0110", "1000") + "H9|5000+|4000+|1000+|F5|F6| CLOSED|"), Reader<CSVBatchCloseOutResp>()},
       "CLOSED",
       SVRecord<CSVBatchCloseOutResp, CSVBatchCloseOutReq>("SV BATCH CLOSEOUT",
                                                           SVBatch("1", string("GIFT"), string("7"), string("700"))),
       "411",
       TSVAccount{},
       {G::Description},
       "H9",
       "5000+",
       "4000+",
       "1000+"},
      {{"adjustment 1100: the field taken always, then the adjustment group",
        Answer(head("0111", "1100") + middle + "ADJ|123456X| ADJUSTED|"), Reader<CSVAdjustmentResp>()},
       "ADJUSTED",
       adjustment,
       "404",
       kCardAccount,
       {G::Adjustment, G::Description}},
      {{"adjustment 0100", Answer(head("0111", "0100") + middle + "ADJ|Z ADJUSTED|"), Reader<CSVAdjustmentResp>()},
       "ADJUSTED",
       adjustment,
       "404",
       kCardAccount,
       {G::Description}},
      {{"multiple issuance with value 1111",
        Answer(head("0114", "1111") + middle + Demographics(s) + "Z12345R02 02 1000|6000111122223333|K  MULTI|"),
        Reader<CSVMultIssuanceValueResp>()},
       "MULTI",
       SVRecord<CSVMultIssuanceValueResp, CSVMultIssuanceValueReq>(
           "SV MULTI ISSUANCE VALUE", std::tuple_cat(SVLeading(kCard), TDemographics{}.Arguments(),
                                                     std::tuple("R", "1", "1", "1000", "6000", "K"))),
       "408",
       kCardAccount,
       {G::Demographics, G::FiveCharacter, G::MultipleAccountWithValue, G::Description}},
      {{"balance inquiry 1100: after the account detail group",
        Answer(head("0104", "1100") + middle + "A|B|" + string(16, 'x') + " BALANCE|"), Reader<CSVBalInquiryResp>()},
       "BALANCE",
       SVRecord<CSVBalInquiryResp, CSVBalInquiryReq>("SV BALANCE INQUIRY", SVLeading(kCard)),
       "406",
       kCardAccount,
       {G::AccountDetail, G::Description}},
  };
}

// ---- Loyalty ------------------------------------------------------------------

struct TLoyCase {
  TAnswerCase answer;
  // The expected columns 1 to 20, column 9 in clear.
  std::vector<string> columns;
  std::vector<TFZAnswerGroup> groups;
  // The line for the user parameters u1, u2 and u3.
  std::function<string(std::string_view)> line;
};

template <class Response, class Request, class Arguments>
std::function<string(std::string_view)> LoyLine(const char* name, const Arguments& arguments) {
  return Built<Response, Request>("LOYALTY TRANSACTION", name, arguments, {"u1", "u2", "u3"});
}

// Columns 1 and 2, then 3 to 8 for input type 1 and the host transaction id H1.
inline std::vector<string> LoyColumns(const string& name, const string& description, const string& account,
                                      const string& amount, const string& type = "1", const string& hostId = "H1") {
  // clang-format off
  return {"LOYALTY TRANSACTION", name, type, "0000", "1", "2", hostId, description, account, "F6", amount,
          "50", "100", "20261201", "120101", "12", "3", "u1", "u2", "u3"};
  // clang-format on
}

inline std::vector<TLoyCase> LoyaltyCases(char s) {
  using G = TFZAnswerGroup;
  const auto head = [s](const char* code, const char* indicator) {
    return AnswerHead(code, indicator, s, kLoyDateTime) + "S6000|  " + string(2, s);
  };
  const string amounts = "RD1|1500|15|PC|" + string(4, s);
  const string result = "H1|100|50|25|X|F6|a|b|c|d|e|f|";
  const string product = "ABCDp1|p2|p3|p4|Z";
  const auto enroll = LoyLine<CLoyEnrollResp, CLoyEnrollReq>(
      "LOY ENROLLMENT",
      std::tuple_cat(Leading(), LoyAmount(), TDemographics{}.Arguments(), std::tuple(0, "", 0, "", 0, "", "")));
  const auto pointAcc = [](const char* name) {
    return LoyLine<CLoyPointAccResp, CLoyPointAccReq>(name, std::tuple_cat(Leading(), LoyAmount(), Product()));
  };
  return {
      {{"enrollment 0001: the description three characters after the result group",
        Answer(head("0201", "0001") + amounts + result + "ABCWELCOME|"), Reader<CLoyEnrollResp>()},
       LoyColumns("LOY ENROLLMENT", "WELCOME", "6000", "25"),
       {G::Description},
       enroll},
      {{"enrollment 0000: nothing after the result group read",
        Answer(head("0201", "0000") + amounts + result + "ABCWELCOME|"), Reader<CLoyEnrollResp>()},
       LoyColumns("LOY ENROLLMENT", "", "6000", "25"),
       {},
       enroll},
      {{"enrollment 1111: demographics, association and preference",
        Answer(head("0201", "1111") + amounts + result + Demographics(s) + "X0102 ID99998888|Y1PREF WELCOME|"),
        Reader<CLoyEnrollResp>()},
       LoyColumns("LOY ENROLLMENT", "WELCOME", "6000", "25"),
       {G::Demographics, G::Association, G::Preference, G::Description},
       enroll},
      {{"point accumulation 1100: two characters after the product group's fourth separator",
        Answer(head("0202", "1100") + amounts + result + product + "YPOINTS|"), Reader<CLoyPointAccResp>()},
       LoyColumns("LOY POINT ACCUMULATION", "POINTS", "6000", "25"),
       {G::Product, G::Description},
       pointAcc("LOY POINT ACCUMULATION")},
      {{"return issuance: the point accumulation's columns but the name",
        Answer(head("0206", "1100") + amounts + result + product + "YPOINTS|"), Reader<CLoyPointAccResp>()},
       LoyColumns("LOY RETURN ISSUANCE", "POINTS", "6000", "25"),
       {G::Product, G::Description},
       LoyLine<CLoyPointAccResp, CLoyRetIssuanceReq>("LOY RETURN ISSUANCE",
                                                     std::tuple_cat(Leading(), LoyAmount(), Product()))},
      {{"redemption 0110: the option absent, the product present",
        Answer(head("0203", "0110") + amounts + result + product + "YREDEEMED|"), Reader<CLoyRedemptionResp>()},
       LoyColumns("LOY REDEMPTION", "REDEEMED", "6000", "25"),
       {G::Product, G::Description},
       LoyLine<CLoyRedemptionResp, CLoyRedemptionReq>(
           "LOY REDEMPTION", std::tuple_cat(Leading(), LoyAmount(), std::tuple(""), Product()))},
      {{"adjustment 1110: seven fields after the sixth result field",
        Answer(head("0211", "1110") + amounts + result + "g|a|b|c|M" + string(4, s) + "ABCDp1|p2|p3|Z ADJUSTED|"),
        Reader<CLoyAdjustmentResp>()},
       LoyColumns("LOY ADJUSTMENT", "ADJUSTED", "6000", "25"),
       {G::Adjustment, G::Product, G::Description},
       LoyLine<CLoyAdjustmentResp, CLoyAdjustmentReq>(
           "LOY ADJUSTMENT", std::tuple_cat(Leading(), LoyAmount(), std::tuple("1", "2", "3", "A"), Product()))},
      {{"balance enquiry 1100: after the account detail group",
        Answer(head("0204", "1100") + result + "a|b|c|" + string(14, 'x') + "d|e|Z BALANCE|"),
        Reader<CLoyBalEnquiryResp>()},
       LoyColumns("LOY BALANCE INQUIRY", "BALANCE", "6000", "25"),
       {G::AccountDetail, G::Description},
       LoyLine<CLoyBalEnquiryResp, CLoyBalEnquiryReq>("LOY BALANCE INQUIRY", Leading())},
      {{"void 1100: the void amount in column 11",
        Answer(head("0205", "1100") + "RD1||15|PC|" + string(3, s) + "H1|100|50|75|X|F6|1|2|3|4|5|6|7|8|9|" +
               string(3, s) + "a|b|c|d|e|f|" + string(14, 'x') + " VOIDED|"),
        Reader<CLoyTranVoidResp>()},
       LoyColumns("LOY VOID", "VOIDED", "6000", "75"),
       {G::VoidDetail, G::Description},
       LoyLine<CLoyTranVoidResp, CLoyTranVoidReq>(
           "LOY VOID", std::tuple_cat(Leading(), std::tuple("RD1", "15", "PC", "PB1", "PR2", "PT3")))},
      {{"account replacement 1110: the old account is recorded",
        Answer(head("0208", "1110") + result + "a|b|c|" + string(14, 'x') + "d|e|ZK7000111122223333| REPLACED|"),
        Reader<CLoyAccReplacementResp>()},
       LoyColumns("LOY ACCOUNT REPLACEMENT", "REPLACED", "6000", "25"),
       {G::AccountDetail, G::NewAccount, G::Description},
       LoyLine<CLoyAccReplacementResp, CLoyAccReplacementReq>(
           "LOY ACCOUNT REPLACEMENT", std::tuple_cat(Leading(), std::tuple("K", "7000111122223333")))},
      {{"account combination 0010: one character for each absent group",
        Answer(head("0209", "0010") + result + "12 COMBINED|"), Reader<CLoyAccReplacementResp>()},
       LoyColumns("LOY ACCOUNT COMBINATION", "COMBINED", "6000", "25"),
       {G::Description},
       LoyLine<CLoyAccReplacementResp, CLoyAccCombinationReq>(
           "LOY ACCOUNT COMBINATION", std::tuple_cat(Leading(), std::tuple("K", "7000111122223333")))},
      {{"batch close 1000: the result group directly after the indicator, input type 0, no account",
        Answer(AnswerHead("0210", "1000", s, kLoyDateTime) + "H9|100|50|25|X|F6| CLOSED|"),
        Reader<CLoyBatchCloseResp>()},
       LoyColumns("LOY BATCH CLOSE", "CLOSED", "", "25", "0", "H9"),
       {G::Description},
       LoyLine<CLoyBatchCloseResp, CLoyBatchCloseReq>(
           "LOY BATCH CLOSE", std::tuple_cat(std::tuple("", "", "12", "1", "2", "3", 1, "7", "0", "1"),
                                             std::tuple(string("GIFT"), string("7"), string("700"), string("70"))))},
      {{"a negative input type keeps its sign", Answer(head("0204", "0100") + result + "Z BALANCE|"),
        Reader<CLoyBalEnquiryResp>()},
       LoyColumns("LOY BALANCE INQUIRY", "BALANCE", "6000", "25", "-2"),
       {G::Description},
       LoyLine<CLoyBalEnquiryResp, CLoyBalEnquiryReq>("LOY BALANCE INQUIRY", Leading("6000", -2))},
  };
}

}  // namespace quorlen::testing
