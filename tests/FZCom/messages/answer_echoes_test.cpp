// The test of a frame after a request against what its answer echoes: a
// frame is passed over only where a field it echoes names another request;
// the answers the layouts allow (a field left empty, no client id, another
// entry letter, a decline of the request's own card) stay the request's own.
#include "FZCom/messages/answer_echoes.h"
#include "tests/FZCom/messages/response_cases.h"

namespace quorlen::testing {
namespace {

using enum TFZAnswerField;

// What a request sends that its answer echoes: register 12, batch 1, reference 2.
TFZAnswerValues Own(const string& code, const string& account, const string& amount) {
  TFZAnswerValues own{};
  own[static_cast<std::size_t>(Code)] = code;
  own[static_cast<std::size_t>(Register)] = "12";
  own[static_cast<std::size_t>(BatchNo)] = "1";
  own[static_cast<std::size_t>(BatchRefNo)] = "2";
  own[static_cast<std::size_t>(Account)] = account;
  own[static_cast<std::size_t>(PurchAmt)] = amount;
  return own;
}

string With(string text, const string& from, const string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, string::npos) << from;
  if (at != string::npos) text.replace(at, from.size(), to);
  return text;
}

// A redemption's answer: card 6035710000001234, 1500 cents, register 12, batch 1, reference 2.
const string kRedemption = AnswerHead("0103", "0000") + SVMiddle(' ') + kSVResult + "F7|00";
const string kInquiry = AnswerHead("0204", "0100", ' ', kLoyDateTime) + "S6000|    H123|1500|1000|500|X|F6|a|b|c|d|e|f|  THANK YOU|";
const string kCloseOut = AnswerHead("0110", "0000") + "H9|5000+|4000+|1000+|F5|F6|";

struct TCase {
  const char* name;
  string frame;  // in "|" notation
  TFZAnswerValues own;
  bool namesAnother;
};

TEST(FZAnswerEchoesTest, AFrameIsPassedOverOnlyWhereAnEchoedFieldNamesAnotherRequest) {
  const TFZAnswerValues redemption = Own("0103", kCard, "1500");
  const TCase cases[] = {
      // Valid answers: the request's own.
      {"the redemption's own answer", kRedemption, redemption, false},
      {"its own decline", With(kRedemption, "01030000", "01030014"), redemption, false},
      {"no client id", With(kRedemption, "CLIENT1", ""), redemption, false},
      {"another entry letter", With(kRedemption, "S6035", "K6035"), redemption, false},
      {"the register left empty", With(kRedemption, "|12|", "||"), redemption, false},
      {"the batch left empty", With(kRedemption, "2359591|", "235959|"), redemption, false},
      {"the reference left empty", With(kRedemption, "1|2|3", "1||3"), redemption, false},
      {"the card left empty", With(kRedemption, "S6035710000001234|", "S|"), redemption, false},
      {"the amount left empty", With(kRedemption, "|RD1|1500|", "|RD1||"), redemption, false},
      {"an amount the request did not send", kRedemption, Own("0103", kCard, ""), false},
      {"the worked inquiry", kInquiry, Own("0204", "6000", ""), false},
      {"a close-out's own answer", kCloseOut, Own("0110", "", ""), false},
      // Frames that cannot be read name none: they are refused as the answer.
      {"a NUL in the card", With(kRedemption, "6035710000001234", string("60357100\0", 9) + "00001234"), redemption,
       false},
      {"an approval of another card cut before its result group",
       With(kRedemption.substr(0, kRedemption.find("H123")), "1234|", "9999|"), redemption, false},
      {"a code no kind sends", With(kRedemption, "01030000", "01990000"), redemption, false},
      // Another request's answers.
      {"another kind", With(kRedemption, "01030000", "01020000"), redemption, true},
      {"another kind's decline cut after its code",
       With(kRedemption, "01030000", "01020014").substr(0, kRedemption.find("0000") + 4), redemption, true},
      {"another register", With(kRedemption, "|12|", "|13|"), redemption, true},
      {"another batch", With(kRedemption, "2359591|", "2359597|"), redemption, true},
      {"another reference", With(kRedemption, "1|2|3", "1|9|3"), redemption, true},
      {"another card", With(kRedemption, "S6035710000001234", "S6035710000009999"), redemption, true},
      {"another card's decline", With(With(kRedemption, "01030000", "01030014"), "1234|", "9999|"), redemption, true},
      {"another amount", With(kRedemption, "|RD1|1500|", "|RD1|1600|"), redemption, true},
      {"a longer card", With(kRedemption, "S6035710000001234", "S60357100000012345"), redemption, true},
      {"the inquiry of another card", With(kInquiry, "S6000", "S7000"), Own("0204", "6000", ""), true},
      {"another close-out", With(kCloseOut, "1|2|3", "1|7|3"), Own("0110", "", ""), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FZNamesAnother(Fs(c.frame) + kETX, c.own), c.namesAnother);
  }
}

TEST_F(FZRequestTest, ARequestsEchoedValuesAreTheOnesItSends) {
  const auto request = std::make_from_tuple<CSVRedemptionReq>(
      std::tuple_cat(std::tuple<bool>(false), SVLeading(kCard), std::tuple<string, string>("", "")));
  EXPECT_EQ(FZEchoValuesOf(request, "0103"), Own("0103", kCard, "1500"));
  // The answer the request's own fields echo is its own.
  EXPECT_FALSE(FZNamesAnother(Fs(kRedemption), FZEchoValuesOf(request, "0103")));
}

// Every row names fields the layout of its answer reads.
TEST(FZAnswerEchoesTest, EveryRowComparesTheCodeAndTheReferenceNumber) {
  for (const TFZEchoRow& row : kFZAnswerEchoes) {
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(FZEchoRowOf(row.Code), &row);
    for (const TFZAnswerField field : {Code, BatchNo, BatchRefNo}) {
      EXPECT_NE(std::find(row.Echoes.begin(), row.Echoes.end(), field), row.Echoes.end());
    }
  }
}

}  // namespace
}  // namespace quorlen::testing
