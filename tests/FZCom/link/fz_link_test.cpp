// FennickCom's host link: the shared engine and line with FennickCom's
// settings, modem and logging, against the gift-card host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "FZCom/com/fz_errors.h"
#include "tests/FZCom/link/fz_link_fixture.h"
#include "tests/support/link_test_windows.h"

namespace quorlen {
namespace {

using std::chrono::milliseconds;
using testing::GiftCall;
using testing::kPrimary;
using testing::kSecondary;
using testing::TGiftSettings;
using testing::Holds;
using testing::LogEntry;

// Submits gift requests through a started engine and the simulated modem to the gift host, then
// compares the result code and text with what the modem, the host and the traffic log recorded.
// The clock is fixed before each test because log entries are compared whole. A test that needs
// other link windows sets them in the environment before it starts the engine. The line may stay
// up after an exchange, so the number of dials depends on the hold time as well as on the
// requests.
class FZLinkExchangeTest : public testing::FZLinkTest {
 protected:
  void SetUp() override {
    FZLinkTest::SetUp();
    testing::FixClock(2026, 12, 13);
  }
};

// The first exchange supplies its own log texts, the second none, and neither may put message
// content in the log. The answer has 8 + 1 + 16 = 25 characters; the caller's response carries the
// ETX as well, but the log callback is given the 25 without it.
TEST_F(FZLinkExchangeTest, TheTrafficLogHoldsTheExchangesTextsAndNoByteOfItsMessages) {
  StartGiftHost(GiftAnswering("APPROVED 6000123412341234"));
  const std::string request = GiftRequest();
  const auto r = Submit(request, "REQUEST XXXXXXXXXXXX1234", [](std::string_view answer) {
    return "ANSWER OF " + std::to_string(answer.size());
  });
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Text, "No Error");
  EXPECT_EQ(r.Response, std::string("APPROVED 6000123412341234") + testing::kEtx);
  EXPECT_EQ(Messages(), std::vector<std::string>{request});
  // The whole file is compared, so an additional entry or another order fails as well as a missing
  // one.
  EXPECT_EQ(GiftLog(), LogEntry("   ", "DIALING 5550100") +
                           LogEntry("   ", "CONNECTED SUCCESSFULLY...WAITING FOR ENQ...") +
                           LogEntry("RCV", "ENQ RECEIVED...") + LogEntry("XMT", "REQUEST XXXXXXXXXXXX1234") +
                           LogEntry("RCV", "ANSWER OF 25") + LogEntry("XMT", "\x06"));
  EXPECT_FALSE(Holds(GiftLog(), "6000123412341234"));
  EXPECT_FALSE(Holds(GiftLog(), "JOHN"));
  struct stat st {};
  ASSERT_EQ(::stat(root_.File("FZ/txrx.log").c_str(), &st), 0);
  // Owner and group may read and write the log, others have no access.
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  // Without texts of its own an exchange is logged by its code and length only.
  const std::size_t before = GiftLog().size();
  EXPECT_EQ(Submit(request).Code, 0);
  // There is no dial or ENQ entry this time, since the line is still held from the first exchange.
  // The 2400 is the transaction code at positions 14 to 17 of the request.
  EXPECT_EQ(GiftLog().substr(before), LogEntry("XMT", "2400 (" + std::to_string(request.size()) + " bytes)") +
                                          LogEntry("RCV", "(25 bytes)") + LogEntry("XMT", "\x06"));
}

TEST_F(FZLinkExchangeTest, DiallingGoesThroughTheNumbersAsTheSettingsSay) {
  const std::string noEnq = GiftCall(R"({"greeting": "none"})");
  const std::string eot = GiftCall(R"({"greeting": "eot"})");
  const std::string answered = GiftCall(GiftAnswering("OK"));
  struct Case {
    const char* name;
    TGiftSettings settings;
    std::string numbers;
    int code;
    std::vector<std::string> dials;
    std::vector<std::string> logged;
  };
  // Each case joins these prefixes with lists of call outcomes into the modem's table of numbers.
  const std::string p = std::string("\"") + kPrimary + "\": ";
  const std::string s = std::string("\"") + kSecondary + "\": ";
  // With two attempts per number and no ENQ from either, 2 x 2 = 4 dials are made, the primary's
  // first, and the result is -1029. With an empty secondary one dial is made and the result is
  // -1018, not -1029.
  const Case cases[] = {
      {"busy primary, then the secondary", {}, p + R"([{"outcome": "busy"}], )" + s + "[" + answered + "]", 0,
       {kPrimary, kSecondary}, {"ERROR - Couldn't Connect to Host", "ATTEMPTING REDIAL...", "DIALING 5550200"}},
      {"two dials per number, no ENQ: all routes bad", {.DialAttempts = 2},
       p + "[" + noEnq + "], " + s + "[" + noEnq + "]", -1029, {kPrimary, kPrimary, kSecondary, kSecondary},
       {"Timed Out Waiting for ENQ..."}},
      // Not dialled: the call ends as the primary's dial did.
      {"empty secondary number", {.Secondary = ""}, p + "[" + noEnq + "]", -1018, {kPrimary},
       {"Timed Out Waiting for ENQ..."}},
      {"EOT instead of ENQ", {}, p + "[" + eot + "], " + s + "[" + eot + "]", -1029, {kPrimary, kSecondary},
       {"EOT RECEIVED...WHEN WAITING FOR ENQ"}},
  };
  ::setenv(kLinkWindowsVariable, testing::kDialTableWindows, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gift(c.settings);
    StartGift(c.numbers);
    // The log carries on from case to case, so only what is added after this offset belongs to the
    // current one.
    const std::size_t before = GiftLog().size();
    const auto r = Submit(GiftRequest());
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Text, c.code == 0 ? "No Error" : "Could not connect");
    EXPECT_EQ(modem_->Dials(), c.dials);
    if (c.code != 0 && !c.dials.empty()) {
      EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));
    }
    const std::string log = GiftLog().substr(before);
    for (const std::string& text : c.logged) EXPECT_TRUE(Holds(log, text)) << text << log;
  }
  // The same -1029 has two texts: the agent says "Could not connect", while the mapped HRESULT
  // loads the string about bad routes.
  EXPECT_EQ(FZMapResultToHResult(-1029), MakeHResult(0x80040029));
  EXPECT_EQ(LoadComString(ErrorStringId(MakeHResult(0x80040029), FennickComErrors()), FennickComErrors()),
            "All routes are bad.. Try later");
}

TEST_F(FZLinkExchangeTest, FrameFaultsAreAnsweredAndBounded) {
  struct Case {
    const char* name;
    std::string more;
    std::string answer;
    int code;
    std::size_t messages;
    std::size_t naks;
  };
  // The messages column counts requests that reached the host, the naks column those the link sent
  // back. Four bad frames therefore give one message and four NAKs, whereas a host that keeps
  // refusing gets the request 1 + 3 = 4 times and no NAK.
  const Case cases[] = {
      {"a bad LRC, then a good frame", R"(, "bad_lrc": 1)", "OK", 0, 1, 1},
      {"four bad frames fail", R"(, "bad_lrc": 4)", "OK", -1020, 1, 4},
      {"a 600-byte answer fails", "", std::string(600, 'A'), -1020, 1, 1},
      {"a NAK storm ends after three resends", R"(, "nak": 50)", "OK", -1020, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartGiftHost(GiftAnswering(c.answer, c.more));
    const auto r = Submit(GiftRequest());
    EXPECT_EQ(r.Code, c.code);
    // The code -1020 is also the one for a request that timed out in the queue; only the text
    // tells the two apart.
    EXPECT_EQ(r.Text, c.code == 0 ? "No Error" : "Host Error");
    EXPECT_EQ(Messages().size(), c.messages);
    EXPECT_EQ(CountWhenAt("nak", c.naks), c.naks);
  }
}

TEST_F(FZLinkExchangeTest, TheHoldTimeKeepsTheLineForTheNextExchangeOrDropsIt) {
  for (const int hold : {20, 0}) {
    SCOPED_TRACE(hold);
    Gift({.HoldLineTime = hold});
    StartGiftHost(GiftAnswering("OK"));
    ASSERT_EQ(Submit(GiftRequest()).Code, 0);
    if (hold == 0) {
      // With no hold time the line drops after the exchange. Waiting for the hangup makes sure
      // that the second request finds it down and has to dial, giving two dials against one for a
      // held line.
      ASSERT_TRUE(modem_->WaitFor({"hangup", "local"}));
    }
    ASSERT_EQ(Submit(GiftRequest()).Code, 0);
    EXPECT_EQ(modem_->Dials().size(), hold == 0 ? 2u : 1u);
  }
}

TEST_F(FZLinkExchangeTest, DropLineWhileTheLineIsHeldSendsEotAndHangsUp) {
  StartGiftHost(GiftAnswering("OK"));
  ASSERT_EQ(Submit(GiftRequest()).Code, 0);
  // No EOT has been sent yet, so the one awaited below comes from DropLine and not from the end of
  // the exchange.
  ASSERT_EQ(Count("eot"), 0u);
  EXPECT_TRUE(api_->DropLine());
  EXPECT_TRUE(modem_->WaitFor({"eot", ""}));
  EXPECT_TRUE(modem_->WaitFor({"hangup", "local"}));
  EXPECT_TRUE(Holds(GiftLog(), LogEntry("   ", "SENDING EOT...") + LogEntry("XMT", "\x04")));
  EXPECT_TRUE(Holds(GiftLog(), "DROPPED LINE..."));
}

TEST_F(FZLinkExchangeTest, QueuedPastItsDeadlineTimesOutWithoutDiallingAndAStoppedEngineAnswersAtOnce) {
  ::setenv(kLinkWindowsVariable, testing::kShortDeadlineWindows, 1);
  StartGiftHost(GiftAnswering("SLOW", R"(, "slow": 1.5)"));
  testing::FZLinkTest::TGiftResult first;
  // The slow answer keeps the line busy for 1.5 s, so the first request needs a thread of its own
  // while the second is submitted.
  std::thread caller([&] { first = Submit(GiftRequest()); });
  // Once the host has the first message, the second request is certain to queue behind it.
  ASSERT_TRUE(modem_->WaitFor({"message", Hex(GiftRequest())}));
  const auto second = Submit(GiftRequest("2401"));
  // The thread writes first, so it is read only after the join.
  caller.join();
  EXPECT_EQ(first.Code, 0);
  EXPECT_EQ(second.Code, -1020);
  EXPECT_EQ(second.Text, "Transaction Timed Out");
  // One message and one dial in total show that the expired request never reached the line.
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(modem_->Dials().size(), 1u);

  api_->Stop();
  EXPECT_FALSE(api_->IsRunning());
  const auto start = MonotonicNow();
  // A stopped engine refuses with -1030 at once instead of letting the caller wait out a deadline.
  EXPECT_EQ(Submit(GiftRequest()).Code, -1030);
  EXPECT_LT(MonotonicNow() - start, std::chrono::seconds(1));
}

TEST_F(FZLinkExchangeTest, ASilentHostNeverKeepsTheCallerPastItsBound) {
  // Short enough that the caller's bound stays well inside the frame's 30 s,
  // long enough that the call comes up and the request goes out on a busy
  // machine.
  ::setenv(kLinkWindowsVariable, "carrier=4000,enq=2000,deadline=3000,overhead=2000", 1);
  StartGiftHost(GiftAnswering("OK", R"(, "silent": true)"));
  // The bound is taken from the running engine, so it follows the windows set above; the two
  // seconds added below are slack for a busy machine.
  const auto bound = api_->Engine().CallerBound();
  const auto start = MonotonicNow();
  EXPECT_EQ(Submit(GiftRequest()).Code, -1020);
  EXPECT_LT(MonotonicNow() - start, bound + std::chrono::seconds(2));
}

}  // namespace
}  // namespace quorlen
