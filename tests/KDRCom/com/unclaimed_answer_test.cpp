// The report of a host frame no request took: every layout the host answers
// in is read as meant, with every optional field empty, and only a frame
// that says the host moved money is reported; hostile frames (a NUL in each
// field, cut at each field, a card number inside, oversize, garbage) never
// put a NUL, a line break or a card number into the report.
#include "KDRCom/com/unclaimed_answer.h"

#include <gtest/gtest.h>

#include "KDRCom/com/late_answer.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"

#include <optional>
#include <string>
#include <vector>

namespace quorlen {
namespace {

constexpr char kFS = 0x1C;
const std::string kBefore = "CC Purchase of $10.00, card ending 1111";
const std::string kCompare = ". Compare it with the host's batch report: the charge may need a void at the host";
// The request whose call had ended when its answer came.
const TLateRequest kLate{"CRetail::CCPurchaseReq", "XXXXXXXXXXXX1111", "1000", "CC Purchase", ""};
const std::string kLateHead = "CRetail::CCPurchaseReq: LATE HOST ANSWER - the host ";
const std::string kLateTail = ") (XXXXXXXXXXXX1111 - 1000 - CC Purchase)";

std::string Joined(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? "" : std::string(1, kFS)) + fields[i];
  return text;
}

// A card approval: leading, verbiage, batch, item, batch amount, status,
// AVS, approval code, amount, second amount, acquirer data, reversal number,
// CVV2 result.
const std::vector<std::string> kCard = {"L1",   "AP", "0012", "0003",          "1000", "061208134501000", "Y",
                                        "123456", "1000", "",   "aAb1234567890", "",     "M"};

std::optional<std::string> HoldsNothing(const std::string&, const std::string&) { return std::nullopt; }
// The store holds item 3 of batch 12 for $10.00.
std::optional<std::string> HoldsItem3(const std::string& batch, const std::string& item) {
  if (batch == "0012" && item == "0003") return "1000";
  return std::nullopt;
}


// The same frames read as the late answer of a request whose call had
// ended: told with the request's kind, masked card and amount beside what
// the host did and its approval code.
TEST(UnclaimedAnswerTest, EachLayoutIsReadAsMeantAndOnlyWhatMovedMoneyIsReported) {
  const std::string tail = "); the request before it on the line: " + kBefore + kCompare;
  const struct {
    const char* name;
    std::string frame;
    std::string text;
    std::string late;  // its report as a late answer (the head and the request follow)
  } cases[] = {
      {"a card approval", Joined(kCard),
       "the host approved item 0003 of batch 0012 for $10.00 that no request took (\"AP\", approval code 123456" +
           tail,
       "approved for $10.00 after the call had ended (approval code 123456, \"AP\", item 0003 of batch 0012"},
      {"a return approved with every optional field empty",
       Joined({"L1", "AP", "0012", "0004", "", "061208134501000", "", "", "1234C"}),
       "the host approved item 0004 of batch 0012 for ($12.34) that no request took (\"AP\"" + tail,
       "approved for ($12.34) after the call had ended (approval code none, \"AP\", item 0004 of batch 0012"},
      {"a pre-authorisation's approval, no batch or item",
       Joined({"L1", "AP", "", "", "", "061208134501000", "Y", "654321", "1050"}),
       "the host approved for $10.50 that no request took (\"AP\", approval code 654321" + tail,
       "approved for $10.50 after the call had ended (approval code 654321, \"AP\""},
      {"a debit approval",
       Joined({"L1", "AP", "0001", "0002", "2000", "061208134501000", "1000", "", "CH", "000002", "0000000002"}),
       "the host approved item 0002 of batch 0001 for $10.00 that no request took (\"AP\"" + tail,
       "approved for $10.00 after the call had ended (approval code none, \"AP\", item 0002 of batch 0001"},
      {"a partial reversal confirmed", Joined({"L1", "REVERSED", "061208134501000", "1250", "2000", "aAe00"}),
       "the host reversed for $12.50 that no request took (\"REVERSED\"" + tail,
       "reversed for $12.50 after the call had ended (approval code none, \"REVERSED\""},
      {"a check approval", Joined({"T1", "APPROVED", "061208134501000", "123456", "1000"}),
       "the host approved for $10.00 that no request took (\"APPROVED\", approval code 123456" + tail,
       "approved for $10.00 after the call had ended (approval code 123456, \"APPROVED\""},
      {"a card decline", Joined({"L1", "DECLINED", "", "", "", "061208134501051", "", "", "1000"}), "", ""},
      {"a check decline", Joined({"T1", "DECLINED", "061208134501051", "", "1000"}), "", ""},
      {"an empty frame", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnclaimedAnswerText(c.frame, kBefore, HoldsNothing), c.text);
    EXPECT_EQ(LateAnswerText(c.frame, kLate), c.late.empty() ? "" : kLateHead + c.late + kLateTail);
  }
}

// The row of unknown outcome notes the late answer after its reason and
// before what it says of its reversal, which stays the last note (the
// reversals read it there) and keeps the row's state; the reason is
// shortened for it, never a note.
TEST(UnclaimedAnswerTest, ALateAnswersNoteGoesBeforeTheReversalNoteWithinTheColumn) {
  const std::string note = LateAnswerNote("approved", "123456");
  EXPECT_EQ(note, "host approved late (123456)");
  const std::string reason = "OUTCOME UNKNOWN - no usable answer from the host";
  const std::string longReason = "OUTCOME UNKNOWN - " + std::string(60, 'x') + " yyyy zzzz";
  const struct {
    const char* name;
    std::string description;
    std::string noted;
    TUnknownOutcomeState state;
  } cases[] = {
      {"no reversal", reason, reason + "; " + note, TUnknownOutcomeState::Unknown},
      {"its reversal due", reason + "; reversal due", reason + "; " + note + "; reversal due",
       TUnknownOutcomeState::ReversalDue},
      {"reversed already", "OUTCOME UNKNOWN - x; reversal due (tried 2); reversed",
       "OUTCOME UNKNOWN - x; reversal due (tried 2); " + note + "; reversed", TUnknownOutcomeState::Reversed},
      {"a reason too long for both", longReason + "; reversal due",
       CutAtPhrase(longReason, kQVDescriptionWidth - (note.size() + 16)) + "; " + note + "; reversal due",
       TUnknownOutcomeState::ReversalDue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string noted = WithLateAnswerNote(c.description, note);
    EXPECT_EQ(noted, c.noted);
    EXPECT_LE(noted.size(), kQVDescriptionWidth);
    EXPECT_EQ(UnknownOutcomeState(noted), c.state);
    EXPECT_EQ(ReadReversalNote(noted).State, ReadReversalNote(c.description).State);
  }
}

TEST(UnclaimedAnswerTest, AnItemTheStoreHoldsIsSaidToBeTheHostsAnswerAgain) {
  EXPECT_EQ(UnclaimedAnswerText(Joined(kCard), kBefore, HoldsItem3),
            "the host approved item 0003 of batch 0012 for $10.00 that no request took (\"AP\", approval code "
            "123456); the request before it on the line: " + kBefore +
                ". The store holds a row of that item: the host sent its answer again");
  // Without a request before it on the line, and without the store's look-up.
  const std::string alone = UnclaimedAnswerText(Joined(kCard), "", nullptr);
  EXPECT_NE(alone.find("the request before it on the line: none" + kCompare), std::string::npos) << alone;
}

// An item the store holds, but no request before it on the line (the sale in
// hand was the only one, and the host started its items again without a
// settle): no copy can come on a line that carried no answer, so the words
// never say nothing is to be done: a charge may stand at the host.
TEST(UnclaimedAnswerTest, AHeldItemWithNoRequestBeforeItOnTheLineMayBeAChargeAtTheHost) {
  const std::string text = UnclaimedAnswerText(Joined(kCard), "", HoldsItem3);
  EXPECT_EQ(text.find("the host sent its answer again"), std::string::npos) << text;
  EXPECT_NE(text.find("the request before it on the line: none. The store holds a row of that item, but no request "
                      "went before it on this line"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("A charge may stand at the host: compare it with the host's batch report"), std::string::npos)
      << text;
}

// A host that started its items again without a settle gives a sale of
// $40.00 an item the store holds for $10.00: the frame is not the $10.00
// row's answer again, whatever went before it on the line, and the words say
// a charge may stand at the host. A return's answer of the row's amount with
// its credit mark is the row's answer again.
TEST(UnclaimedAnswerTest, AHeldItemOfAnotherAmountMayBeAChargeAtTheHost) {
  std::vector<std::string> forty = kCard;
  forty[8] = "4000";
  const std::string text = UnclaimedAnswerText(Joined(forty), kBefore, HoldsItem3);
  EXPECT_EQ(text.find("the host sent its answer again"), std::string::npos) << text;
  EXPECT_NE(text.find("the host approved item 0003 of batch 0012 for $40.00 that no request took"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(". The store holds a row of that item for $10.00, not this amount: it may be the host's own "
                      "answer to the request in hand"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("A charge may stand at the host: compare it with the host's batch report"), std::string::npos)
      << text;
  std::vector<std::string> credit = kCard;
  credit[8] = "1000C";
  EXPECT_NE(UnclaimedAnswerText(Joined(credit), kBefore, HoldsItem3).find("the host sent its answer again"),
            std::string::npos);
}

TEST(UnclaimedAnswerTest, AHostileFrameNeverPutsANulALineBreakOrACardIntoTheReport) {
  std::vector<std::string> frames;
  for (std::size_t i = 0; i < kCard.size(); ++i) {
    std::vector<std::string> fields = kCard;
    fields[i].insert(fields[i].size() / 2, 1, '\0');
    frames.push_back(Joined(fields));
    const std::vector<std::string> cut(kCard.begin(), kCard.begin() + static_cast<std::ptrdiff_t>(i));
    frames.push_back(Joined(cut) + kFS);
    std::vector<std::string> missing = kCard;
    missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(i));
    frames.push_back(Joined(missing));
  }
  std::vector<std::string> carded = kCard;
  carded[1] = "AP 4111111111111111\r\nX";
  carded[7] = "4111111111111111";
  frames.push_back(Joined(carded));
  std::vector<std::string> oversize = kCard;
  for (std::string& field : oversize) field += std::string(5000, '7');
  frames.push_back(Joined(oversize));
  frames.push_back(std::string(100000, kFS));
  frames.push_back("\xFF\xFE\x01 garbage \x7F");
  for (const std::string& frame : frames) {
    SCOPED_TRACE(frame.substr(0, 80));
    const std::string text = UnclaimedAnswerText(frame, kBefore, HoldsNothing);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
    EXPECT_LT(text.size(), 1000u);
  }
  for (const std::string& frame : frames) {
    SCOPED_TRACE(frame.substr(0, 80));
    const std::string text = LateAnswerText(frame, kLate);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("4111111111111111"), std::string::npos) << text;
    EXPECT_LT(text.size(), 1000u);
  }
  // A NUL in any field, and a frame cut before its status block, report nothing.
  for (std::size_t i = 0; i < kCard.size(); ++i) {
    EXPECT_EQ(UnclaimedAnswerText(frames[3 * i], kBefore, HoldsNothing), "");
    EXPECT_EQ(LateAnswerText(frames[3 * i], kLate), "");
  }
  for (std::size_t i = 0; i <= 5; ++i) {
    EXPECT_EQ(UnclaimedAnswerText(frames[3 * i + 1], kBefore, HoldsNothing), "");
    EXPECT_EQ(LateAnswerText(frames[3 * i + 1], kLate), "");
  }
}

}  // namespace
}  // namespace quorlen
