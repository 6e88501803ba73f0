// KdrCom alone ended (SIGTERM, or SIGKILL as a crash) while the first
// processor's slow host holds the first of six sales, sent at once as six
// request files or as the six lines of one file, the server itself left
// running. The sale in hand is the only one that may be of unknown outcome
// (after SIGKILL; SIGTERM lets KdrCom finish it); every other sale never
// reached the ended KdrCom and is either approved once by the host through
// the KdrCom started again, with its row, or answered not sent with no row;
// never "sent; outcome unknown". Where KdrCom cannot be started again, the
// others are not sent, with no row. The host's record and the rows agree.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "common/com/outcome_words.h"
#include "server/processors/base/link_restart.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

// The host holds the first request this long; the rest it answers at once.
constexpr const char* kSlowFirst = R"({"approve": true, "slow": 2, "slow_first": 1})";
constexpr int kSales = 6;

struct TEndCase {
  const char* name;
  int signal;
  bool oneFile;  // the six sales as the lines of one file
  bool startsAgain = true;  // false: KdrCom's class is unregistered once it is asked to end
};

class LinkProgramEndTest : public HostAgreementTest, public ::testing::WithParamInterface<TEndCase> {
 protected:
  // The sale's comma line as the terminal writes it, each field quoted.
  static std::string Line(const TStreamSale& sale) {
    const std::vector<std::string> fields = {"QV_SALE", "", AmountText(sale.Cents), "55401", "", "", sale.Name,
                                             "", "4111111111111111", "2712", "CL", ""};
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "\"" : ",\"") + field + "\"";
    return line + "\r\n";
  }
  static std::string AmountText(std::int64_t cents) {
    const std::string digits = std::to_string(cents);
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  }
  static std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
  // The answer lines of a comma answer file, in order.
  static std::vector<std::string> Lines(const std::string& answer) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < answer.size()) {
      const std::size_t end = answer.find("\r\n", from);
      const std::string line = answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
      if (!line.empty()) lines.push_back(line);
      if (end == std::string::npos) break;
      from = end + 2;
    }
    return lines;
  }
};

TEST_P(LinkProgramEndTest, OnlyTheSaleInHandMayBeUnknownTheOthersAreSentOnceOrNotSent) {
  const TEndCase& c = GetParam();
  InstallOverIp({}, kSlowFirst);
  std::vector<TStreamSale> sales;
  for (int i = 0; i < kSales; ++i) {
    TStreamSale sale;
    sale.Name = "S" + std::to_string(i + 1);
    sale.Cents = 1000 + 2 * i;
    sales.push_back(sale);
  }
  // Written while the server is down, the six are taken at its start all at
  // once, each with KdrCom's objects as they are then.
  KillServer();
  if (c.oneFile) {
    std::string lines;
    for (const TStreamSale& sale : sales) lines += Line(sale);
    WriteRequest(kMerchant + "LINES.req", lines);
  } else {
    for (const TStreamSale& sale : sales) WriteRequest(kMerchant + sale.Name + ".QVR", SaleXml(sale));
  }
  LaunchServer();
  ASSERT_TRUE(Eventually([&] { return HostCalls() >= 1; })) << Log();
  const std::vector<pid_t> kdrCom = ProgramsOfThisRoot("KdrCom");
  ASSERT_FALSE(kdrCom.empty());
  for (const pid_t pid : kdrCom) ASSERT_EQ(::kill(pid, c.signal), 0);
  if (!c.startsAgain) {
    // While KdrCom finishes the call in hand, nothing can start it again.
    const pid_t removal = Start({QUORLEN_KDRCOM_PATH, "/UnregServer"}, root_.File("kdrcom.out"));
    ASSERT_EQ(WaitExit(removal), 0);
  }

  if (c.oneFile) {
    const std::vector<std::string> lines = Lines(Answer(kMerchant + "LINES.ans"));
    ASSERT_EQ(lines.size(), sales.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      sales[i].Answered = true;
      // As the stream's check reads an approval.
      sales[i].Answer = lines[i].rfind("\"Y", 0) == 0 ? "<RESULT_SUCCESS>T</RESULT_SUCCESS>" + lines[i] : lines[i];
    }
  } else {
    for (TStreamSale& sale : sales) {
      sale.Answer = Answer(kMerchant + sale.Name + ".QVA");
      sale.Answered = true;
    }
  }
  int approved = 0;
  int notSent = 0;
  int unknown = 0;
  for (const TStreamSale& sale : sales) {
    SCOPED_TRACE(sale.Name + ": " + sale.Answer);
    if (sale.Approved()) {
      ++approved;
    } else if (SaysOutcomeUnknown(sale.Answer)) {
      ++unknown;
    } else {
      EXPECT_TRUE(SaysNotSent(sale.Answer));
      EXPECT_NE(sale.Answer.find(kLinkEndedBeforeCallText), std::string::npos);
      ++notSent;
    }
  }
  // SIGTERM lets KdrCom answer the call in hand; a kill leaves it unknown.
  EXPECT_EQ(unknown, c.signal == SIGKILL ? 1 : 0) << Log();
  EXPECT_EQ(approved + notSent + unknown, kSales);
  ASSERT_TRUE(Eventually([&] { return HostSettled(); }, 30s));
  // What was not sent has no row, and nothing reached the host twice.
  const std::vector<THostCharge> charges = HostCharges(*host_);
  EXPECT_EQ(charges.size(), static_cast<std::size_t>(approved + unknown));
  EXPECT_EQ(FirstProcessorRows().size(), static_cast<std::size_t>(approved + unknown));
  std::string summary;
  for (const std::string& fault : Disagreements(charges, FirstProcessorRows(), sales, summary)) ADD_FAILURE() << fault;
  std::printf("%s\n", summary.c_str());
  if (c.startsAgain) {
    // One end, one start again, however many requests of the pass met it.
    EXPECT_EQ(Occurrences(Log(), "KdrCom has ended; it is started again"), 1U) << Log();
    EXPECT_NE(Log().find(std::string("(KdrCom): ") + kSentToRestartedText), std::string::npos) << Log();
    EXPECT_EQ(Log().find("had ended; the request was not sent"), std::string::npos) << Log();
  } else {
    // The call in hand was answered; the rest never went anywhere.
    EXPECT_EQ(approved, 1) << Log();
    EXPECT_EQ(notSent, kSales - 1);
    EXPECT_NE(Log().find("could not be started again; answered not sent"), std::string::npos) << Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, LinkProgramEndTest,
                         ::testing::Values(TEndCase{"SixFilesSigterm", SIGTERM, false},
                                           TEndCase{"SixFilesSigkill", SIGKILL, false},
                                           TEndCase{"SixLinesSigterm", SIGTERM, true},
                                           TEndCase{"SixLinesSigkill", SIGKILL, true},
                                           TEndCase{"SixFilesNotStartedAgain", SIGTERM, false, false}),
                         [](const ::testing::TestParamInfo<TEndCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen::testing
