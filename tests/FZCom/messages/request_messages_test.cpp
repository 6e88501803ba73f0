// Every gift-card and loyalty request message byte for byte, and the length
// field of short and long messages.
#include <functional>
#include <vector>

#include "tests/FZCom/messages/request_builders.h"

namespace quorlen::testing {
namespace {

using FZRequestMessagesTest = FZRequestTest;

struct Case {
  const char* name;
  std::function<TPacked()> pack;
  string expected;  // "|" for FS
};

const TDemographics kGiven{};
const TDemographics kBothLastNames{.last2 = "JONES", .privacy = ""};
const TDemographics kNoPrefix{.prefix = ""};
const std::tuple<string, string, string> kNoPreference{"", "", ""};

// The stored-value Account Header and Amount Transaction Groups of SVLeading().
const string kSVAccount = "S6000|RD1|1500|      ";

std::vector<Case> StoredValueCases() {
  const string account25 = "6035710012345678901234567";
  const string register12 = "ABCDEFGHIJKL";
  return {
      {"0101 issuance: a lone last name moves to the second place",
       [] { return Packed<CSVIssuanceReq>(std::tuple_cat(SVLeading(), kGiven.Arguments()), "0101"); },
       WithLength(Head("0101", "1000") + kSVAccount + kGiven.Sent())},
      {"0101 issuance without a prefix name sends no demographics",
       [] { return Packed<CSVIssuanceReq>(std::tuple_cat(SVLeading(), kNoPrefix.Arguments()), "0101"); },
       WithLength(Head("0101", "0000") + kSVAccount)},
      {"0102 activation: both last names kept, empty privacy a blank, preference count cut to 1",
       [] {
         return Packed<CSVActivationReq>(
             std::tuple_cat(SVLeading(), kBothLastNames.Arguments(), std::tuple("12", "AB", "PREF")), "0102");
       },
       WithLength(Head("0102", "1100") + kSVAccount + kBothLastNames.Sent() + "1   ABPREF|")},
      {"0102 activation without a preference count",
       [] { return Packed<CSVActivationReq>(std::tuple_cat(SVLeading(), kGiven.Arguments(), kNoPreference), "0102"); },
       WithLength(Head("0102", "1000") + kSVAccount + kGiven.Sent())},
      {"0103 tip redemption: the tip marker ends the amount group, the body is empty",
       [] {
         return Packed<CSVRedemptionReq>(std::tuple_cat(std::tuple(true), SVLeading(), std::tuple("", "")), "0103");
       },
       WithLength(Head("0103", "0000") + "S6000|RD1|1500|     T")},
      {"0103 redemption with both options",
       [] {
         return Packed<CSVRedemptionReq>(std::tuple_cat(std::tuple(false), SVLeading(), std::tuple("XY", "Z")), "0103");
       },
       WithLength(Head("0103", "0110") + kSVAccount + "X|  Z")},
      {"0104 balance inquiry: register cut to 11, account to 19, type 2 is 'B'",
       [=] { return Packed<CSVBalInquiryReq>(SVLeading(account25, 2, register12), "0104"); },
       WithLength(Head("0104", "0000", "ABCDEFGHIJK") + "B6035710012345678901|RD1|1500|      ")},
      {"0105 void: the purchase amount is empty",
       [] { return Packed<CSVTranVoidReq>(std::tuple_cat(Leading(), std::tuple("RD1", "PB1", "PR2", "PT3")), "0105"); },
       WithLength(Head("0105", "0000") + "S6000|RD1||      PB1|PR2|PT3|   ")},
      {"0106 merchandise return issuance",
       [] { return Packed<CSVMercRetIssuanceReq>(std::tuple_cat(SVLeading(), kGiven.Arguments()), "0106"); },
       WithLength(Head("0106", "1000") + kSVAccount + kGiven.Sent())},
      {"0107 multiple issuance with the MultipleAccount group",
       [] {
         return Packed<CSVMultIssuanceReq>(
             std::tuple_cat(SVLeading(), kGiven.Arguments(), std::tuple("R", "3", "2", "6000111122223333", "K")),
             "0107");
       },
       WithLength(Head("0107", "1010") + kSVAccount + kGiven.Sent() + "R 3 2 6000111122223333|K")},
      {"0108 account replacement: the input type as given, the new account cut to 19",
       [=] {
         return Packed<CSVAccountReplaceReq>(std::tuple_cat(SVLeading(), std::tuple("Keyed", account25)), "0108");
       },
       WithLength(Head("0108", "0000") + kSVAccount + "K6035710012345678901| ")},
      {"0109 account combination, type 4 is 'P'",
       [] {
         return Packed<CSVAccountCombinationReq>(std::tuple_cat(SVLeading("6000", 4), std::tuple("S", "7000")), "0109");
       },
       WithLength(Head("0109", "0000") + "P6000|RD1|1500|      S7000| ")},
      {"0110 batch close-out: two packets split, no account header",
       [] { return Packed<CSVBatchCloseOutReq>(SVBatch("2", "GC;LY", "3;4", "1500;2000"), "0110"); },
       WithLength(Head("0110", "0000") + "7|0| 2  GC3|1500|  LY4|2000|")},
      {"0110 batch close-out with the count 1 sends the lists whole",
       [] { return Packed<CSVBatchCloseOutReq>(SVBatch("1", "GC;LY", "3;4", "1500;2000"), "0110"); },
       WithLength(Head("0110", "0000") + "7|0| 1GC;LY3;4|1500;2000|")},
      {"0110 batch close-out with an empty count sends the lists whole",
       [] { return Packed<CSVBatchCloseOutReq>(SVBatch("", "GC", "3", "1500"), "0110"); },
       WithLength(Head("0110", "0000") + "7|0|    GC3|1500|")},
      {"0110 batch close-out: missing items empty, a long type whole",
       [] { return Packed<CSVBatchCloseOutReq>(SVBatch("3", "GIFTC;LY", "3;4", "1500;2000"), "0110"); },
       WithLength(Head("0110", "0000") + "7|0| 3GIFTC3|1500|  LY4|2000|    ||")},
      {"0111 adjustment",
       [] { return Packed<CSVAdjustmentReq>(std::tuple_cat(SVLeading(), std::tuple("250", "MX")), "0111"); },
       WithLength(Head("0111", "0000") + kSVAccount + "250|M  ")},
      {"0113 tip redemption with cross references",
       [] {
         return Packed<CSVTipRedemptionReq>(std::tuple_cat(SVLeading(), std::tuple("B1", "R1", "T1234567890123", "X1")),
                                            "0113");
       },
       WithLength(Head("0113", "1000") + kSVAccount + "B1|R1|T12345678901|X1|    ")},
      {"0113 tip redemption without cross references sends a single FS",
       [] {
         return Packed<CSVTipRedemptionReq>(std::tuple_cat(SVLeading(), std::tuple("", "R1", "T1", "X1")), "0113");
       },
       WithLength(Head("0113", "0000") + kSVAccount + "|")},
      {"0114 multiple issuance with value: three items",
       [] {
         return Packed<CSVMultIssuanceValueReq>(
             std::tuple_cat(SVLeading(), kGiven.Arguments(), std::tuple("R", "3", "3", "1;2;3", "A;B;C", "K;S;K")),
             "0114");
       },
       WithLength(Head("0114", "1010") + kSVAccount + kGiven.Sent() + "R0303 1|A|K2|B|S3|C|K")},
      {"0114 multiple issuance with value: count 1 sends the lists whole",
       [] {
         return Packed<CSVMultIssuanceValueReq>(
             std::tuple_cat(SVLeading(), kNoPrefix.Arguments(), std::tuple("R", "1", "3", "1;2", "A;B", "K;S")),
             "0114");
       },
       WithLength(Head("0114", "0010") + kSVAccount + "R0103 1;2|A;B|K;S")},
      {"0114 without a multiple range needs no lists",
       [] {
         return Packed<CSVMultIssuanceValueReq>(
             std::tuple_cat(SVLeading(), kGiven.Arguments(), std::tuple("", "3", "3", nullptr, nullptr, nullptr)),
             "0114");
       },
       WithLength(Head("0114", "1000") + kSVAccount + kGiven.Sent())},
  };
}

// Association count, type, sharing, id; preference count, type, preference.
auto Enrollment(std::int32_t assoc, std::int32_t sharing, std::int32_t preference) {
  return std::tuple_cat(std::tuple(assoc, "AB", sharing, "ASSOC1"), std::tuple(preference, "PT", "PREF"));
}

std::vector<Case> LoyaltyCases() {
  const string account30 = "603571001234567890123456789012";
  const string loyAmount = "RD1|1500|15|PC|    ";
  return {
      {"0201 enrollment with every part: counts cut, indicator 1110",
       [] {
         return Packed<CLoyEnrollReq>(
             std::tuple_cat(Leading(), LoyAmount(), kGiven.Arguments(), Enrollment(123, 7, 12)), "0201");
       },
       WithLength(Head("0201", "1110") + "S6000|    " + loyAmount + kGiven.Sent() + "12AB 7ASSOC1| 1   PTPREF|")},
      {"0201 enrollment: negative counts are present and cut",
       [] {
         return Packed<CLoyEnrollReq>(
             std::tuple_cat(Leading(), LoyAmount(), kNoPrefix.Arguments(), Enrollment(-15, 123, -3)), "0201");
       },
       WithLength(Head("0201", "0110") + "S6000|    " + loyAmount + "-1AB12ASSOC1| 0   PTPREF|")},
      {"0201 enrollment: counts of 0 send neither group",
       [] {
         return Packed<CLoyEnrollReq>(
             std::tuple_cat(Leading(), LoyAmount(), kNoPrefix.Arguments(), Enrollment(0, 5, 0)), "0201");
       },
       WithLength(Head("0201", "0000") + "S6000|    " + loyAmount)},
      {"0201 enrollment: the association count -4",
       [] {
         return Packed<CLoyEnrollReq>(
             std::tuple_cat(Leading(), LoyAmount(), kNoPrefix.Arguments(), Enrollment(-4, 0, 0)), "0201");
       },
       WithLength(Head("0201", "0100") + "S6000|    " + loyAmount + "-4AB 0ASSOC1| ")},
      {"0202 point accumulation with a product",
       [] { return Packed<CLoyPointAccReq>(std::tuple_cat(Leading(), LoyAmount(), Product()), "0202"); },
       WithLength(Head("0202", "1000") + "S6000|    " + loyAmount + kProductSent)},
      {"0202 point accumulation without a product count",
       [] { return Packed<CLoyPointAccReq>(std::tuple_cat(Leading(), LoyAmount(), Product("")), "0202"); },
       WithLength(Head("0202", "0000") + "S6000|    " + loyAmount)},
      {"0203 redemption with a product: the option is never given",
       [] {
         return Packed<CLoyRedemptionReq>(std::tuple_cat(Leading(), LoyAmount(), std::tuple(""), Product()), "0203");
       },
       WithLength(Head("0203", "0100") + "S6000|    " + loyAmount + kProductSent)},
      {"0203 redemption with an option",
       [] {
         return Packed<CLoyRedemptionReq>(std::tuple_cat(Leading(), LoyAmount(), std::tuple("OPT"), Product("")),
                                          "0203");
       },
       WithLength(Head("0203", "1000") + "S6000|    " + loyAmount + "O")},
      {"0204 balance inquiry of the worked example", [] { return Packed<CLoyBalEnquiryReq>(Leading(), "0204"); },
       "0083A0100 |FZ|02040000CLIENT1|0001|12|202612131201011|2|3|||         0000S6000|    "},
      {"0204 balance inquiry: register cut to 8, account to 25, type 3 is 'M'",
       [=] { return Packed<CLoyBalEnquiryReq>(Leading(account30, 3, "ABCDEFGHIJKL"), "0204"); },
       WithLength(Head("0204", "0000", "ABCDEFGH") + "M6035710012345678901234567|    ")},
      {"0204 balance inquiry: an unknown type is 'M'",
       [] { return Packed<CLoyBalEnquiryReq>(Leading("6000", 9), "0204"); },
       WithLength(Head("0204", "0000") + "M6000|    ")},
      {"0205 void: the purchase amount is empty",
       [] {
         return Packed<CLoyTranVoidReq>(std::tuple_cat(Leading(), std::tuple("RD1", "15", "PC", "PB1", "PR2", "PT3")),
                                        "0205");
       },
       WithLength(Head("0205", "0000") + "S6000|    RD1||15|PC|    PB1|PR2|PT3|   ")},
      {"0206 return issuance with a product",
       [] { return Packed<CLoyRetIssuanceReq>(std::tuple_cat(Leading(), LoyAmount(), Product()), "0206"); },
       WithLength(Head("0206", "1000") + "S6000|    " + loyAmount + kProductSent)},
      {"0208 account replacement: the new account cut to 25",
       [=] { return Packed<CLoyAccReplacementReq>(std::tuple_cat(Leading(), std::tuple("KX", account30)), "0208"); },
       WithLength(Head("0208", "0000") + "S6000|    K6035710012345678901234567| ")},
      {"0209 account combination",
       [] { return Packed<CLoyAccCombinationReq>(std::tuple_cat(Leading(), std::tuple("S", "7000")), "0209"); },
       WithLength(Head("0209", "0000") + "S6000|    S7000| ")},
      {"0210 batch close with the points list",
       [] {
         return Packed<CLoyBatchCloseReq>(
             std::tuple("", "", "12", "1", "2", "3", 0, "7", "0", "2", "GC;LY", "3;4", "1500;2000", "15;20"), "0210");
       },
       WithLength(Head("0210", "0000") + "7|0| 2  GC3|1500|15|  LY4|2000|20|")},
      {"0211 adjustment with a product",
       [] {
         return Packed<CLoyAdjustmentReq>(
             std::tuple_cat(Leading(), LoyAmount(), std::tuple("AA", "AM", "AP", "MX"), Product()), "0211");
       },
       WithLength(Head("0211", "1000") + "S6000|    " + loyAmount + "AA|AM|AP|M    " + kProductSent)},
  };
}

TEST_F(FZRequestMessagesTest, EveryCodePacksItsGroupsByteForByte) {
  for (const auto& cases : {StoredValueCases(), LoyaltyCases()}) {
    for (const Case& c : cases) {
      const TPacked packed = c.pack();
      EXPECT_EQ(packed.result, 0) << c.name;
      EXPECT_EQ(packed.message, c.expected) << c.name;
    }
  }
}

TEST_F(FZRequestMessagesTest, TheLengthCountsTheWholeMessageUpTo2000Bytes) {
  // The packet count list fills a batch close-out to the wanted size.
  const auto batch = [](std::size_t fill) {
    return Packed<CSVBatchCloseOutReq>(SVBatch("", "GC", string(fill, '9'), "1500"), "0110");
  };
  const std::size_t bare = batch(0).message.size();
  for (const auto& [size, digits] :
       {std::pair<std::size_t, string>{167, "0167"}, {999, "0999"}, {1203, "1203"}, {2000, "2000"}}) {
    const TPacked packed = batch(size - bare);
    ASSERT_EQ(packed.result, 0) << size;
    EXPECT_EQ(packed.message.size(), size);
    EXPECT_EQ(packed.message.substr(0, 4), digits);
  }
  EXPECT_EQ(batch(2001 - bare).result, CFZRequest::kAllocationError);
}

TEST_F(FZRequestMessagesTest, TheResponseSideReadsTheMembersAsCut) {
  auto replace = std::make_from_tuple<CSVAccountReplaceReq>(
      std::tuple_cat(std::tuple("RECON1234567890", "1234567890123456", "ABCDEFGHIJKL", "1234567", "7654321",
                                "SALES123456", 3, "6035710012345678901234567"),
                     SVAmount(), std::tuple("K", "7035710012345678901234567")));
  EXPECT_EQ(replace.GetReconTransId(), "RECON1234567");
  EXPECT_EQ(replace.GetReconAmt(), "123456789012345");
  EXPECT_EQ(replace.GetRegister(), "ABCDEFGHIJK");
  EXPECT_EQ(replace.GetBatchNo(), "123456");
  EXPECT_EQ(replace.GetBatchRefNo(), "765432");
  EXPECT_EQ(replace.GetSalesPersonNo(), "SALES12345");
  EXPECT_EQ(replace.GetAccountEntryType(), 3);
  EXPECT_EQ(replace.GetAccountNo(), "6035710012345678901");
  EXPECT_EQ(replace.GetNewAccountNo(), "7035710012345678901");

  const auto loyalty =
      std::make_from_tuple<CLoyBalEnquiryReq>(Leading("603571001234567890123456789012", 1, "ABCDEFGHIJ"));
  EXPECT_EQ(loyalty.GetRegister(), "ABCDEFGH");
  EXPECT_EQ(loyalty.GetAccountNo(), "6035710012345678901234567");
}

}  // namespace
}  // namespace quorlen::testing
