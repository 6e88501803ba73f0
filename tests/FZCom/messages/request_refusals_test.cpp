// What a request refuses to pack, leaving the caller's buffer as it was; what
// its log text keeps from the traffic log; and the argument lists its
// constructor takes.
#include <functional>
#include <type_traits>
#include <vector>

#include "tests/FZCom/messages/request_builders.h"

namespace quorlen::testing {
namespace {

using FZRequestRefusalsTest = FZRequestTest;

// The constructors take their rows' arguments in number and kind, nothing else.
static_assert(std::is_constructible_v<CSVBalInquiryReq, string, string, string, string, string, string, int, string,
                                      string, string>);
static_assert(
    !std::is_constructible_v<CSVBalInquiryReq, string, string, string, string, string, string, int, string, string>);
static_assert(!std::is_constructible_v<CSVBalInquiryReq, string, string, string, string, string, string, string, string,
                                       string, string>);
static_assert(std::is_constructible_v<CSVRedemptionReq, bool, string, string, string, string, string, string, int,
                                      string, string, string, string, string>);
static_assert(!std::is_constructible_v<CSVRedemptionReq, string, string, string, string, string, string, int, string,
                                       string, string, string, string, bool>);
static_assert(std::is_constructible_v<CLoyBatchCloseReq, string, string, string, string, string, string, int, string,
                                      string, string, string, string, string, string>);

struct Refusal {
  const char* name;
  std::function<int(std::span<char, CFZRequest::kMessageSize>, std::int32_t&)> pack;
  int result;
};

// Packs with `code` into the caller's buffer.
template <class Request, class Arguments>
auto Into(Arguments arguments, const string& code) {
  return [arguments, code](std::span<char, CFZRequest::kMessageSize> out, std::int32_t& length) {
    auto request = std::make_from_tuple<Request>(arguments);
    if constexpr (std::derived_from<Request, CSVRequest>) {
      return request.PackSV(out, length, code);
    } else {
      return request.Pack(out, length, code);
    }
  };
}

template <class Values, class Accounts, class Types>
auto MultipleValue(const Values& values, const Accounts& accounts, const Types& types) {
  return std::tuple_cat(SVLeading(), TDemographics{}.Arguments(), std::tuple("R", "99", "99", values, accounts, types));
}

TEST_F(FZRequestRefusalsTest, RefusedRequestsPackNothing) {
  const string fsName = Fs("JO|HN");
  const string longList(2100, '9');
  // 99 items of 29 bytes each.
  string values, accounts, types;
  for (int i = 0; i < 99; ++i) {
    values += "1234567890;";
    accounts += "6035710012345678;";
    types += "K;";
  }
  const std::vector<Refusal> refusals = {
      {"a field separator in a first name",
       Into<CSVIssuanceReq>(std::tuple_cat(SVLeading(), TDemographics{.first = fsName}.Arguments()), "0101"), -1004},
      {"a field separator in a name the message would not carry",
       Into<CSVIssuanceReq>(std::tuple_cat(SVLeading(), TDemographics{.prefix = "", .first = fsName}.Arguments()),
                            "0101"),
       -1004},
      {"a field separator in an account number", Into<CSVBalInquiryReq>(SVLeading(Fs("60|00")), "0104"), -1004},
      {"a control character beyond the account's width",
       Into<CLoyBalEnquiryReq>(Leading("6035710012345678901234567\x1C"), "0204"), -1004},
      {"a carriage return in a register", Into<CLoyBalEnquiryReq>(Leading("6000", 1, "12\r"), "0204"), -1004},
      {"DEL in registration data",
       Into<CSVAdjustmentReq>(std::tuple_cat(Leading(), std::tuple("RD\x7F", "1500", "250", "M")), "0111"), -1004},
      {"a field separator in a packet list", Into<CSVBatchCloseOutReq>(SVBatch("2", "GC;LY", "3\x1C;4", "1;2"), "0110"),
       -1004},
      {"a missing packet list", Into<CSVBatchCloseOutReq>(SVBatch("2", "GC;LY", nullptr, "1;2"), "0110"), -1012},
      {"a missing points list",
       Into<CLoyBatchCloseReq>(std::tuple("", "", "12", "1", "2", "3", 0, "7", "0", "1", "GC", "3", "1", nullptr),
                               "0210"),
       -1012},
      {"a missing value list", Into<CSVMultIssuanceValueReq>(MultipleValue("1;2", nullptr, "K;S"), "0114"), -1012},
      {"packet lists too long for the message", Into<CSVBatchCloseOutReq>(SVBatch("1", "GC", longList, "1500"), "0110"),
       -1012},
      {"99 items of value lists too long for the message",
       Into<CSVMultIssuanceValueReq>(MultipleValue(values, accounts, types), "0114"), -1012},
  };
  for (const Refusal& refusal : refusals) {
    std::array<char, CFZRequest::kMessageSize> out;
    out.fill('#');
    std::int32_t length = -7;
    EXPECT_EQ(refusal.pack(out, length), refusal.result) << refusal.name;
    EXPECT_EQ(length, -7) << refusal.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char c) { return c == '#'; })) << refusal.name;
  }
}

TEST_F(FZRequestRefusalsTest, TheLogTextMasksAccountsAndBlanksTheCustomer) {
  const string card = "6035710012345678";
  const string other = "7035710087654321";
  const TDemographics customer{.last2 = "JONES"};
  const std::vector<string> customerTexts = {"JOHN",    "SMITH",   "JONES",   "1 MAIN ST", "APT 2", "SPRINGFIELD",
                                             "5551234", "5555678", "J@X.COM", "19700101",  "62701"};
  struct Case {
    const char* name;
    std::function<TPacked()> pack;
    std::vector<string> accounts;
    bool customer = true;  // the message carries the customer's data
  };
  const std::vector<Case> cases = {
      {"issuance",
       [&] { return Packed<CSVIssuanceReq>(std::tuple_cat(SVLeading(card), customer.Arguments()), "0101"); },
       {card}},
      {"account replacement",
       [&] { return Packed<CSVAccountReplaceReq>(std::tuple_cat(SVLeading(card), std::tuple("K", other)), "0108"); },
       {card, other},
       false},
      {"multiple issuance",
       [&] {
         return Packed<CSVMultIssuanceReq>(
             std::tuple_cat(SVLeading(card), customer.Arguments(), std::tuple("R", "1", "1", other, "K")), "0107");
       },
       {card, other}},
      {"multiple issuance with value",
       [&] {
         return Packed<CSVMultIssuanceValueReq>(
             std::tuple_cat(SVLeading(card), customer.Arguments(),
                            std::tuple("R", "2", "2", "1;2", other + ";" + card, "K;S")),
             "0114");
       },
       {card, other}},
      {"enrollment",
       [&] {
         return Packed<CLoyEnrollReq>(
             std::tuple_cat(Leading(card), LoyAmount(), customer.Arguments(), std::tuple(1, "AB", 1, other, 0, "", "")),
             "0201");
       },
       {card, other}},
  };
  for (const Case& c : cases) {
    const TPacked packed = c.pack();
    ASSERT_EQ(packed.result, 0) << c.name;
    EXPECT_EQ(packed.log.size(), packed.message.size()) << c.name;
    EXPECT_EQ(packed.log.substr(0, 4), packed.message.substr(0, 4)) << c.name;
    for (const string& account : c.accounts) {
      EXPECT_NE(packed.message.find(account), string::npos) << c.name;
      EXPECT_NE(packed.log.find("XXXXXXXXXXXX" + account.substr(12)), string::npos) << c.name;
      // No run of the account's digits longer than its last four.
      for (std::size_t at = 0; at + 5 <= account.size(); ++at) {
        EXPECT_EQ(packed.log.find(account.substr(at, 5)), string::npos) << c.name << " " << account.substr(at, 5);
      }
    }
    for (const string& text : customerTexts) {
      if (!c.customer) break;
      EXPECT_NE(packed.message.find(text), string::npos) << c.name << " " << text;
      EXPECT_EQ(packed.log.find(text), string::npos) << c.name << " " << text;
    }
  }
}

}  // namespace
}  // namespace quorlen::testing
