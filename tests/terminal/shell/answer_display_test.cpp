// The receipt data, the clerk's messages and the audit text of an answered
// transaction.
#include "terminal/shell/answer_display.h"

#include <gtest/gtest.h>

#include "common/com/link_failures.h"
#include "platform/local_server/hresult.h"
#include "server/core/answer_text.h"
#include "tests/terminal/shell/page_view_fixture.h"

namespace quorlen {
namespace {

using testing::TMapPage;

TAnswerValues Answer(const std::string& description = "TRNING") {
  return AnswerValuesOf({"APPROVAL=TRNING", "BATCH=12", "ITEM=34", "MERCHANTID=0001", "TERMINALID=T1",
                         "TRAININGMODE=T", "DESCRIPTION=" + description},
                        description, "", "");
}

TEST(AnswerMessagesTest, CardAndGiftApprovals) {
  TAnswerValues answer = Answer();
  EXPECT_EQ(CardApprovedMessage(answer, false), "Approved:  TRNING");
  answer.avsResult = "Y";
  EXPECT_EQ(CardApprovedMessage(answer, true),
            "Approved:  TRNING\n\nAVS Result:  Y - Address and five-digit ZIP match\n\nImprint Credit Card.");
  answer.avsResult = "Q";
  answer.cvResult = "M";
  EXPECT_EQ(CardApprovedMessage(answer, false),
            "Approved:  TRNING\n\nAVS Result:  Q - Unknown result\n\nCVC\\CVV2 Result:  M - CVV2 Match");

  EXPECT_EQ(GiftApprovedMessage("-12.5"),
            "Approved with Additional funds required.\n\nGift Card Balance  $0.00\nAdditional Funds Required =  $12.50");
  EXPECT_EQ(GiftApprovedMessage("25"), "Approved\n\nGift Card Balance  $25.00");
  EXPECT_EQ(GiftApprovedMessage("0"), "Approved\n\nGift Card Balance  $0.00");
  EXPECT_EQ(GiftApprovedMessage("Approved"), "Approved");
  EXPECT_EQ(GiftApprovedMessage(""), "Approved");
}

// A request the link could not bring to the processor is "not sent", with the
// code and the link's text kept below; one that went out with no usable
// answer (or whose link server ended in the middle of it) is of unknown
// outcome, never "not sent"; everything else stays a decline.
TEST(AnswerMessagesTest, LostLineIsNotSentNotDeclined) {
  const std::string notSent = kNotSentText;
  const std::string unknown = kOutcomeUnknownClerkText;
  const std::string reversed = unknown + "\n" + kReversalSentClerkText;
  struct Case {
    std::string description, approval;
    std::optional<std::string> message;
    std::optional<std::string> unknownMessage = std::nullopt;
  };
  const Case cases[] = {
      // Went out: the same codes, the link's text saying so, a reversal where one went.
      {"Connection Timed out - sent, outcome unknown", "H32", std::nullopt,
       unknown + "\n\nH32 Connection Timed out - sent, outcome unknown"},
      {"Connection Timed out - sent, outcome unknown; reversal sent", "H32", std::nullopt,
       reversed + "\n\nH32 Connection Timed out - sent, outcome unknown; reversal sent"},
      {"H32 Connection Timed out - sent, outcome unknown", "", std::nullopt,
       unknown + "\n\nH32 Connection Timed out - sent, outcome unknown"},
      {"Error in Response message from Host - sent, outcome unknown; reversal sent", "H09", std::nullopt,
       reversed + "\n\nH09 Error in Response message from Host - sent, outcome unknown; reversal sent"},
      {"Carrier signal lost - sent, outcome unknown", "H34", std::nullopt,
       unknown + "\n\nH34 Carrier signal lost - sent, outcome unknown"},
      {"IP Connection dropped - sent, outcome unknown", "H1040", std::nullopt,
       unknown + "\n\nH1040 IP Connection dropped - sent, outcome unknown"},
      // The link program ended: said in the clerk's words, the code kept.
      {"The object's server has disconnected", "H264", std::nullopt,
       unknown + "\n\nH264 The link program ended in the middle of the call"},
      {"H264 The object's server has disconnected - sent, outcome unknown; reversal sent", "", std::nullopt,
       reversed + "\n\nH264 The link program ended in the middle of the call - sent, outcome unknown; reversal sent"},
      // Not sent: the line was never reached.
      {"H08 Error dialing Host. Number might be busy.  Try later", "",
       notSent + "\n\nH08 Error dialing Host. Number might be busy.  Try later"},
      {"Error dialing Host. Number might be busy.  Try later", "H08",
       notSent + "\n\nH08 Error dialing Host. Number might be busy.  Try later"},
      {"H08 Error dialing Host.", "H08", notSent + "\n\nH08 Error dialing Host."},
      // The time-out before anything went: the link says so; a plain one
      // (a kind that moves no money, whose sent request the link does not
      // note) may have gone out, and stays a decline.
      {"Connection Timed out - not sent", "H32", notSent + "\n\nH32 Connection Timed out - not sent"},
      {"Connection Timed out", "H32", std::nullopt},
      // The IP link's connect failed: refused, unreachable or not up in
      // time; its TLS handshake or socket; its settings. Nothing went.
      {"IP Connection refused", "H1032", notSent + "\n\nH1032 IP Connection refused"},
      {"IP Connection refused - not sent", "H1032", notSent + "\n\nH1032 IP Connection refused - not sent"},
      {"H1042 WINSOCK Error - not sent", "", notSent + "\n\nH1042 WINSOCK Error - not sent"},
      {"Missing or invalid IP configuration settings", "H1045",
       notSent + "\n\nH1045 Missing or invalid IP configuration settings"},
      // A link without codes (EFSNet, the gift web service) says it in words.
      {"Processor unreachable - not sent", "", notSent + "\n\nProcessor unreachable - not sent"},
      {"Error connecting HOST", "H39", notSent + "\n\nH39 Error connecting HOST"},
      {"No Dial Tone from Modem.", "H23", notSent + "\n\nH23 No Dial Tone from Modem."},
      {"Server Not Running", "H48", notSent + "\n\nH48 Server Not Running"},
      // Declines and refusals the clerk can act on stay declines.
      {"DECLINED", "", std::nullopt},
      {"Invalid parameter passed", "H04", std::nullopt},
      {"Invalid Check Type.", "H51", std::nullopt},
      {"H080 not a code", "", std::nullopt},
      // Failures the IP link gives only after the request went out.
      {"IP Connection dropped", "H1040", std::nullopt},
      {"IP Connection timeout", "H1033", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description + " / " + c.approval);
    EXPECT_EQ(NotSentMessage(c.description, c.approval), c.message);
    EXPECT_EQ(OutcomeUnknownMessage(c.description, c.approval), c.unknownMessage);
  }
}

// A gift page's clerk hears of the gift card, never of a sale or a charge; a
// sale whose reversal the host approved was taken back and may run again.
TEST(AnswerMessagesTest, GiftCardsAndApprovedReversalsAreToldAsTheyAre) {
  const std::string timedOut = "Connection Timed out - sent, outcome unknown";
  const struct {
    std::string description;
    bool gift;
    std::string head;
    std::string code = "H32";
  } cases[] = {
      {timedOut, true, kGiftOutcomeUnknownClerkText},
      {"The object's server has disconnected", true, kGiftOutcomeUnknownClerkText, "H264"},
      {timedOut, false, kOutcomeUnknownClerkText},
      {timedOut + "; reversal sent", false, std::string(kOutcomeUnknownClerkText) + "\n" + kReversalSentClerkText},
      {timedOut + "; reversal approved", false, kTakenBackClerkText},
      // No answer to the reversal yet, or the host refused it: said so.
      {timedOut + "; " + kReversalDueNote, false,
       std::string(kOutcomeUnknownClerkText) + "\n" + kReversalDueClerkText},
      {timedOut + "; " + kReversalDueNote, true,
       std::string(kGiftOutcomeUnknownClerkText) + "\n" + kReversalDueClerkText},
      {timedOut + "; " + kReversalDeclinedNote, false,
       std::string(kOutcomeUnknownClerkText) + "\n" + kReversalDeclinedClerkText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::optional<std::string> message = OutcomeUnknownMessage(c.description, c.code, c.gift);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->substr(0, message->find("\n\n")), c.head);
    // The link program's end in the clerk's words.
    EXPECT_TRUE(message->ends_with(c.code == "H264" ? std::string(kLinkProgramEndedText) : c.description));
    const bool saysAgain = message->find("may be run again") != std::string::npos;
    EXPECT_EQ(saysAgain, SaysReversalApproved(c.description));
    EXPECT_EQ(message->find("Do not run") == std::string::npos, saysAgain);
    if (c.gift) {
      EXPECT_EQ(message->find("sale"), std::string::npos);
      EXPECT_EQ(message->find("charged"), std::string::npos);
      EXPECT_NE(message->find("gift card"), std::string::npos);
    }
  }
  EXPECT_EQ(WithReversalApproved(WithReversalApproved(timedOut)), timedOut + "; reversal approved");
  EXPECT_FALSE(SaysReversalSent(timedOut + "; reversal approved"));
  EXPECT_EQ(WithReversalDue(WithReversalDue(timedOut)), timedOut + "; " + kReversalDueNote);
  EXPECT_FALSE(SaysReversalDue(timedOut + "; " + kReversalDeclinedNote));
  EXPECT_FALSE(SaysReversalDeclined(timedOut + "; " + kReversalDueNote));
}

// What came of the reversal, read as the server writes it: its note added to
// the link's text, then shaped for the answer the point of sale reads (the
// comma-separated answer line, of a file or of the TCP port, turns every
// comma into a semicolon and leads with the code; the XML answer keeps the
// commas and gives the code apart); or, in an answer made after a restart,
// the row's own note. Each says its own sentence; the text below is the
// answer's, a lost link program in the clerk's words.
TEST(AnswerMessagesTest, TheReversalIsReadAsTheServerWritesItInEveryAnswer) {
  const std::string unknown = kOutcomeUnknownClerkText;
  const std::string approved = kTakenBackClerkText;
  const std::string declined = unknown + "\n" + kReversalDeclinedClerkText;
  const std::string due = unknown + "\n" + kReversalDueClerkText;
  const std::string timedOut = WithOutcomeUnknown("Connection Timed out");
  const std::string ended = WithOutcomeUnknown(LocalServerErrorText(local_server_error::Disconnected));
  const struct {
    std::string written, code, sentence;
  } cases[] = {
      {WithReversalApproved(timedOut), "H32", approved},
      {WithReversalDeclined(timedOut), "H32", declined},
      {WithReversalDue(timedOut), "H32", due},
      {WithReversalApproved("IP Connection dropped - sent, outcome unknown"), "H1040", approved},
      {WithReversalDue(ended), "H264", due},
      {WithReversalDeclined(ended), "H264", declined},
      // The row's notes, in an answer made from the row after a restart.
      {"OUTCOME UNKNOWN - no usable answer from the host (Connection Timed out); reversed", "UNK", approved},
      {"OUTCOME UNKNOWN - no usable answer from the host (Connection Timed out); reversal declined (051)", "UNK",
       declined},
      {"OUTCOME UNKNOWN - no usable answer from the host (Connection Timed out); reversal of type 1 due", "UNK", due},
      {"OUTCOME UNKNOWN - no usable answer from the host; reversal due (tried 3)", "UNK", due},
      // Nothing said of a reversal: the outcome alone.
      {timedOut, "H32", unknown},
  };
  for (const auto& c : cases) {
    const struct {
      const char* layout;
      std::string description, approval;
    } answers[] = {
        {"answer line", c.code + " " + AnswerText(c.written, TAnswerLayout::CommaLine), ""},
        {"XML answer", AnswerText(c.written, TAnswerLayout::XMLText), c.code},
    };
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(a.layout) + ": " + a.description);
      const std::optional<std::string> box = OutcomeUnknownMessage(a.description, a.approval);
      ASSERT_TRUE(box.has_value());
      EXPECT_EQ(box->substr(0, box->find("\n\n")), c.sentence);
      EXPECT_TRUE(box->ends_with(InLinkFailureWords(a.description))) << *box;
      EXPECT_EQ(box->find("The object's server"), std::string::npos);
    }
  }
  // The answer line's shape of the due note, as the clerk's terminal gets it.
  const std::string line = "H32 Connection Timed out - sent; outcome unknown; reversal due; retried until answered";
  EXPECT_EQ(AnswerText(WithReversalDue(timedOut), TAnswerLayout::CommaLine), line.substr(4));
  EXPECT_EQ(AnswerReversalOf(line), TAnswerReversal::Due);
  EXPECT_EQ(OutcomeUnknownMessage(line, "")->substr(0, due.size() + 1), due + "\n");
}

TEST(BuildReceiptDataTest, GiftPagesByTheirTable) {
  struct Case {
    int page;
    std::string account, amount, receipt;
  };
  TMapPage page;
  page.texts["txtGFPurchReceipt"] = "R1";
  page.texts["txtGFReplaceReceipt"] = "R2";
  page.texts["txtGFMultiReceipt"] = "R3";
  page.texts["txtGFVoidAmount"] = "4.00";
  const Case cases[] = {
      {11, "6035710001234", "10.00", "R1"},       {14, "6035710001234", "4.00", ""},
      {15, "6035710001234", "0.00", ""},          {16, "6035710005678", "0.00", "R2"},
      {17, "6035710005678", "0.00", ""},          {18, "n/a", "n/a", "R3"},
      {13, "6035710001234", "10.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const Rcpt_Data r = BuildReceiptData(c.page, page, Answer("-12.5"), "DOE/JANE", true, "Gift Card - X", 2);
    EXPECT_TRUE(r.IsGift);
    EXPECT_EQ(r.GiftAccount, c.account);
    EXPECT_EQ(r.GiftAmount, c.amount);
    EXPECT_EQ(r.ReceiptNo, c.receipt);
    EXPECT_EQ(r.GiftBalance, "-12.5");
    EXPECT_EQ(r.CardNumber, "");
    EXPECT_TRUE(r.Training);
    EXPECT_EQ(r.Approval, "TRNING");
    EXPECT_EQ(r.TranType, "Gift Card - X");
  }
  EXPECT_FALSE(AuditResultText(BuildReceiptData(11, page, Answer(), "", true, "", 2)));
}

TEST(BuildReceiptDataTest, CreditPagesDebitAndCheck) {
  TMapPage page;
  page.texts["txtDebitPurchCashBack"] = "5.00";
  page.texts["txtDebitPurchReceipt"] = "8";
  TAnswerValues answer = Answer();
  answer.avsResult = "Y";
  answer.cvResult = "M";
  const Rcpt_Data debit = BuildReceiptData(2, page, answer, "DOE/JANE", false, "Debit Purchase", 2);
  EXPECT_TRUE(debit.IsDebit);
  EXPECT_FALSE(debit.Keyed);
  EXPECT_EQ(debit.CardNumber, "4111111111111111");
  EXPECT_EQ(debit.Expiration, "");
  EXPECT_EQ(debit.ReceiptNo, "8");
  EXPECT_EQ(debit.Amount, "10.00");
  EXPECT_EQ(debit.DebitAmount, "10.00");
  EXPECT_EQ(debit.CashBack, "5.00");
  EXPECT_EQ(debit.DebitTotal, "15.00");
  EXPECT_EQ(debit.Batch, "12");
  EXPECT_EQ(debit.Item, "34");
  EXPECT_EQ(debit.MerchantId, "0001");
  EXPECT_EQ(debit.TerminalId, "T1");
  EXPECT_EQ(debit.AvsResult, "Y");
  EXPECT_EQ(debit.CvResult, "M");
  EXPECT_EQ(debit.CardholderName, "DOE/JANE");
  EXPECT_EQ(AuditResultText(debit), "Approved (411111XXXXXX1111 - 10.00)");

  const Rcpt_Data purchase = BuildReceiptData(0, page, answer, "", true, "Purchase", 2);
  EXPECT_TRUE(purchase.Keyed);
  EXPECT_FALSE(purchase.IsDebit);
  EXPECT_EQ(purchase.Expiration, "1230");
  EXPECT_EQ(AuditResultText(purchase), "Approved (411111XXXXXX1111 - TRNING - 10.00)");
  EXPECT_EQ(BuildReceiptData(7, page, answer, "", true, "", 2).ReceiptNo, "");

  const Rcpt_Data check = BuildReceiptData(8, page, answer, "DOE/JANE", true, "Check", 2);
  EXPECT_TRUE(check.IsCheck);
  EXPECT_FALSE(check.Training);
  EXPECT_EQ(check.Approval + check.Batch + check.Item + check.MerchantId + check.TerminalId + check.CardholderName +
                check.TranType + check.CheckNote + check.CardNumber,
            "");
  EXPECT_FALSE(AuditResultText(check));

  page.texts["txtECheckRoutingNo"] = "123456780";
  page.texts["txtECheckCheckNo"] = "1001";
  const Rcpt_Data echeck = BuildReceiptData(8, page, answer, "DOE/JANE", true, "Check", 10);
  EXPECT_EQ(echeck.CheckResult, "Personal Check ");
  EXPECT_EQ(echeck.RoutingNo, "123456780");
  EXPECT_EQ(echeck.Micr, "t123456789t 1234567890o 1001");
  EXPECT_EQ(echeck.CheckNo, "1001");
  EXPECT_EQ(echeck.CheckAmount, "10.00");
  EXPECT_EQ(echeck.CheckApproval, "TRNING");
  EXPECT_EQ(echeck.CheckBatch, "12");
  EXPECT_EQ(echeck.Approval, "TRNING");
  EXPECT_EQ(echeck.MerchantId, "0001");
  EXPECT_EQ(echeck.TerminalId, "");
  EXPECT_TRUE(echeck.Training);
  EXPECT_EQ(echeck.CheckNote, "?");
}

}  // namespace
}  // namespace quorlen
