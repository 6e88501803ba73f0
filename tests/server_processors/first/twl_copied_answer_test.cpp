// A copy of an earlier answer before the host's own, end to end through the
// real QorlnSrv and KdrCom against the first processor's simulated host
// (keeping its own batch), over IP and over a modem line held between calls:
// a copy of an approval names the item the store holds for the sale before,
// so it never approves a later sale; a sale that a copy of a decline would
// pass for goes on a line of its own; a copy passed over is in KdrCom's
// error log and the audit with the card masked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/system_root.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

constexpr const char* kVisa = "4111111111111111";
constexpr const char* kMaster = "5454545454545454";

const std::string kApproved = "<RESULT_SUCCESS>T</RESULT_SUCCESS>";
const std::string kDeclined = "<RESULT_SUCCESS>F</RESULT_SUCCESS>";
const std::string kNoRequestTook = "that no request took";

// The Mastercard's expiry, by which the host knows it (no card number goes
// into the host's script).
constexpr const char* kMasterExpiry = "2811";

std::string Card(const std::string& type, const std::string& account, const std::string& amount,
                 const std::string& receipt) {
  const std::string expiry = account == kMaster ? kMasterExpiry : "2712";
  return "<TRANSACTIONTYPE>" + type + "</TRANSACTIONTYPE><ACCOUNT>" + account + "</ACCOUNT><EXPIRATION>" + expiry +
         "</EXPIRATION><AMOUNT>" + amount + "</AMOUNT><RECEIPT>" + receipt + "</RECEIPT>";
}

// The host approves as the processor does, declines every sale of the
// Mastercard, and before its answer to a sale sends the last answer of the
// line once more (a host that did not hear the ACK, a gateway that
// retransmits).
std::string HostOptions() {
  return std::string(R"({"approve": true, "decline": ["field:)") + kMasterExpiry +
         R"("], "repeat_first": ["purchase"]})";
}

class TWLCopiedAnswerTest : public TWLServerTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Ip() const { return GetParam(); }

  void Start() {
    if (Ip()) {
      host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), HostOptions());
      InstallIp(*host_);
    } else {
      // The call is held between the sales, so that the copy can meet the next one.
      merchantKeys_.emplace_back("MODEM SETTINGS", "HOLDLINETIME", "600");
      InstallCalls({HostOptions()});
    }
  }
  // What the host recorded of a kind ("message", "repeat", "reply").
  std::vector<std::string> Host(const std::string& kind) const {
    return Ip() ? host_->Details(kind) : modem_->Details(kind);
  }
  // The answers the host sent as its own, after any repeat, in their order.
  std::vector<std::string> Replies() const {
    std::vector<std::string> replies;
    for (const std::string& hex : Host("reply")) replies.push_back(FromHex(hex));
    return replies;
  }
  std::string ErrorLog() const {
    std::string text;
    return ReadWholeFile(root_.File("TWL/kdrcom_errors.log"), text) ? text : "";
  }
  // The audit entries that tell of an answer no request took; none shows a card.
  std::vector<std::string> UnclaimedAudits() const {
    std::vector<std::string> texts;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      for (const std::string& text : entry.strings) {
        EXPECT_EQ(text.find(kVisa), std::string::npos) << text;
        EXPECT_EQ(text.find(kMaster), std::string::npos) << text;
        if (text.find(kNoRequestTook) != std::string::npos) texts.push_back(text);
      }
    }
    return texts;
  }
  static std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
};

// The copy of the first sale's approval comes before the host's decline of
// the second sale of the same amount: it names the item the first sale's row
// holds, so it is passed over; the second sale is declined, its row too, and
// nothing is approved twice.
TEST_P(TWLCopiedAnswerTest, ACopyOfTheLastApprovalNeverApprovesTheNextSaleOfTheSameAmount) {
  Start();
  ASSERT_NE(Send("SALE1", Card("QV_SALE", kVisa, "10.00", "R1")).find(kApproved), std::string::npos) << Log();
  const std::string second = Send("SALE2", Card("QV_SALE", kMaster, "10.00", "R2"));
  EXPECT_NE(second.find(kDeclined), std::string::npos) << second << Log();
  EXPECT_EQ(Rows("RESULTCODE || '/' || ifnull(ITEMNO, '') || '/' || ACCOUNTX"),
            (std::vector<std::string>{"000/0001/" + MaskAccount(kVisa), "051//" + MaskAccount(kMaster)}));
  EXPECT_EQ(Host("message").size(), 2u);
  EXPECT_EQ(Host("repeat").size(), 1u);
  // The host approved one item; the store holds it once.
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].find("AP"), std::string::npos);
  EXPECT_NE(replies[1].find("DECLINED"), std::string::npos);
  // The copy passed over is traced as the host's answer again, with the store's row of it.
  EXPECT_NE(ErrorLog().find("The store holds a row of that item"), std::string::npos) << ErrorLog();
  EXPECT_EQ(Log().find("CCParReversalReq"), std::string::npos);
}

// Two approved sales of one amount, the second met first by a copy of the
// first one's approval: each row holds its own item, and the point of sale's
// void of the second takes the second out at the host.
TEST_P(TWLCopiedAnswerTest, TwoApprovedSalesOfOneAmountKeepTheirOwnItemsAndTheVoidTakesOutTheSecond) {
  Start();
  ASSERT_NE(Send("SALE1", Card("QV_SALE", kVisa, "10.00", "R1")).find(kApproved), std::string::npos) << Log();
  const std::string visaAgain = "4012888888881881";
  ASSERT_NE(Send("SALE2", Card("QV_SALE", visaAgain, "10.00", "R2")).find(kApproved), std::string::npos) << Log();
  EXPECT_EQ(Rows("ifnull(ITEMNO, '')"), (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(Host("repeat").size(), 1u);

  const std::string voided = Send("VOID", "<TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE><ACCOUNT>" + visaAgain +
                                              "</ACCOUNT><EXPIRATION>2712</EXPIRATION><AMOUNT>10.00</AMOUNT>"
                                              "<RECEIPT>R2</RECEIPT>");
  EXPECT_NE(voided.find(kApproved), std::string::npos) << voided << Log();
  const std::vector<std::string> messages = Host("message");
  ASSERT_EQ(messages.size(), 3u);
  // The void names the second sale's item, and the host took that item out.
  EXPECT_NE(FromHex(messages[2]).find(std::string(1, kFS) + "2" + kFS), std::string::npos) << FromHex(messages[2]);
  const std::vector<std::string> replies = Replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_NE(replies[2].find(std::string(1, kFS) + "0002" + kFS), std::string::npos) << replies[2];
  EXPECT_EQ(replies[2].find("NO SUCH ITEM"), std::string::npos) << replies[2];
  EXPECT_EQ(Rows("TRANTYPE || '/' || RESULTCODE || '/' || ifnull(ITEMNO, '')"),
            (std::vector<std::string>{"1/000/0001", "1/000/0002", "6/000/0002"}));
}

// A decline names nothing but its amount, so a copy of the first sale's
// decline would pass for the answer to a second sale of that amount: the
// second sale goes on a line of its own (a new call or connection), where no
// earlier answer can come, and gets the host's own approval. The sale
// after it, on the held line, meets a copy of that approval: it names the
// item the store holds, is passed over, and is told once in KdrCom's error
// log and once in the audit, with the card's last four, never the card.
TEST_P(TWLCopiedAnswerTest, ACopyOfADeclineNeverMeetsTheNextSaleOfItsAmount) {
  Start();
  ASSERT_NE(Send("SALE1", Card("QV_SALE", kMaster, "10.00", "R1")).find(kDeclined), std::string::npos) << Log();
  EXPECT_NE(Send("SALE2", Card("QV_SALE", kVisa, "10.00", "R2")).find(kApproved), std::string::npos) << Log();
  EXPECT_TRUE(Host("repeat").empty());
  EXPECT_NE(Send("SALE3", Card("QV_SALE", "4012888888881881", "2.00", "R3")).find(kApproved), std::string::npos)
      << Log();
  EXPECT_EQ(Rows("RESULTCODE"), (std::vector<std::string>{"051", "000", "000"}));
  EXPECT_EQ(Host("message").size(), 3u);
  EXPECT_EQ(Host("repeat").size(), 1u);

  const std::string told = "the host approved item 0001 of batch 0001 for $10.00 " + kNoRequestTook;
  const std::string errors = ErrorLog();
  EXPECT_EQ(Occurrences(errors, told), 1u) << errors;
  EXPECT_NE(errors.find("CC Purchase of $10.00, card ending 1111"), std::string::npos) << errors;
  EXPECT_NE(errors.find("The store holds a row of that item: the host sent its answer again"), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find(kVisa), std::string::npos);
  const std::vector<std::string> audits = UnclaimedAudits();
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_NE(audits[0].find(told), std::string::npos) << audits[0];
  EXPECT_NE(audits[0].find("card ending 1111"), std::string::npos) << audits[0];
}

INSTANTIATE_TEST_SUITE_P(Links, TWLCopiedAnswerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ip" : "HeldModemLine"; });

}  // namespace
}  // namespace quorlen
