// An offline spell cut by kills, end to end: the real QorlnSrv and KdrCom
// over the first processor's IP link to its simulated host
// (tests/peers/tarnwell_host.py). Whatever instant a kill (or a power cut)
// hits, every line the till was told "OFFLIN" reaches the host once: an
// offline line kept is answered, one answered is kept; a replay cut at any
// line is taken back at the next start with a warning, its rest kept to be
// sent the owner's way; a replayed pre-authorisation's approval answered
// from its row is kept for its completion.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/system/system_helpers.h"
#include "common/settings/monitor_setup.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/safe_file.h"
#include "platform/system_root.h"
#include "platform/test_stop_point.h"
#include "server/processing/offline_requests.h"
#include "tests/support/tarnwell_ip_host.h"
#include "tests/support/twl_server_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Fields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end = text.find(separator); ; end = text.find(separator, start)) {
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

class OfflineSpellKillTest : public TWLServerTest {
 protected:
  void SetUp() override {
    TWLServerTest::SetUp();
    host_ = std::make_unique<testing::TarnwellIpHost>(root_.File("ip-host"), R"({"fresh_approvals": true})");
    InstallIp(*host_);
  }

  // A card line of the kind ("C1" a sale, "C6" a pre-authorisation, "C5" its
  // completion), its receipt and amount its own.
  static std::string Card(const char* code, int receipt, const std::string& amount, const std::string& more = "") {
    return std::string(code) + ",CL," + std::to_string(receipt) + ",4111111111111111,2712," + amount + more;
  }
  std::string Till(const std::string& line) { return SendRequest("TILL" + std::to_string(++files_), line); }

  // The server ends as a kill or a power cut ends it, its link program too,
  // once it stopped at the step asked.
  void KillWhenStopped(const char* program = "QorlnSrv") {
    ASSERT_TRUE(Eventually([&] { return testing::StoppedAtItsPoint(program); }, testing::Stretched(60s))) << Log();
    ASSERT_EQ(::kill(server_, SIGKILL), 0);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
    testing::KillProgramsOfThisRoot("KdrCom");
  }

  std::vector<std::string> KeptLines() const {
    std::vector<std::string> lines;
    (void)ReadOfflineRequestLines(lines);
    return lines;
  }
  std::size_t Told(const std::string& text) const {
    const std::string log = Log();
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // The audit's warnings that say `text`.
  std::size_t Warned(const std::string& text) const {
    std::size_t n = 0;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      if (entry.type != TEventType::Warning) continue;
      for (const std::string& said : entry.strings) n += said.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  // Each amount at the host exactly once.
  void ExpectEachAtTheHostOnce(const std::vector<std::string>& cents) {
    EXPECT_EQ(host_->CountWhenAt("message", cents.size(), testing::Stretched(60s)), cents.size()) << Log();
    // A request's fields follow its "*02" prefix; its amount is one of them, in cents.
    std::vector<std::vector<std::string>> requests;
    for (const std::string& hex : host_->Details("message")) {
      const std::string message = FromHex(hex);
      requests.push_back(Fields(message.size() > 3 ? message.substr(3) : std::string(), kFS));
    }
    for (const std::string& amount : cents) {
      EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                              [&](const std::vector<std::string>& fields) {
                                return std::find(fields.begin(), fields.end(), amount) != fields.end();
                              }),
                1)
          << amount;
    }
  }

  std::unique_ptr<testing::TarnwellIpHost> host_;
  int files_ = 0;
};

// A kill at each instant of keeping an offline pre-authorisation (its note
// written; its line in the offline file; its entry in the offline record;
// its answer journalled): the next start answers it "OFFLIN", its line is in
// the offline file once and its entry in the offline record once (a
// completion naming OFFLIN finds it alone, neither missing nor two).
TEST_F(OfflineSpellKillTest, AKillAtEachInstantOfKeepingAnOfflineLineLeavesTheLineAndItsAnswer) {
  const char* const steps[] = {"offline-noted", "offline-line-kept", "offline-original-kept", kStepLineJournalled};
  int receipt = 500;
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    StartAgain(true, [] {
      std::error_code error;
      std::filesystem::remove_all(MapPath(JoinPath(InstallDir(), "Offline")), error);
    });
    const std::string preAuth = Card("C6", ++receipt, "31.20");
    testing::AskToStopAt("QorlnSrv", step);
    const std::string name = "PRE" + std::to_string(receipt);
    WriteRequest(kMerchant + name + ".req", preAuth + "\r\n");
    KillWhenStopped();
    if (HasFatalFailure()) return;
    LaunchServer();
    EXPECT_EQ(Answer(kMerchant + name + ".ans"), "\"YOFFLIN\"\r\n") << Log();
    EXPECT_EQ(KeptLines(), std::vector<std::string>{preAuth}) << Log();
    EXPECT_EQ(Till(Card("C5", receipt, "33.00", ",OFFLIN")), "\"YOFFLIN\"\r\n") << Log();
    EXPECT_EQ(KeptLines().size(), 2u) << Log();
  }
  EXPECT_TRUE(host_->Details("message").empty());
}

// A replay of a spell of three sales killed (with its link program) after
// its first or its second line was answered: the next start answers the
// lines that went from their rows and the rest "not sent", and takes the
// replay back as one answered in its own run: its audit entries warnings,
// the lines not sent kept in "LocalTran/offline.err"; sent the owner's way
// (that file sent again as the menu sends it), each sale reaches the host
// once. A start killed before it got there leaves it to the next.
TEST_F(OfflineSpellKillTest, AReplayKilledAtEachLineIsTakenBackAtTheNextStartAndItsRestSentOnce) {
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  const std::string replay = root_.File("Quorlen/LocalTran/offline.req");
  std::vector<std::string> cents;
  int receipt = 600;
  std::size_t takenBack = 0;
  struct TCut {
    int cut;
    bool startKilledToo;
    // Down longer than any point of sale waits: the server waits for its own.
    bool longerThanAnyWait;
  };
  for (const TCut& c : {TCut{1, false, false}, TCut{1, true, false}, TCut{2, false, false}, TCut{2, false, true}}) {
    const int cut = c.cut;
    const bool startKilledToo = c.startKilledToo;
    {
      SCOPED_TRACE("cut after line " + std::to_string(cut) + (startKilledToo ? ", the next start killed too" : "") +
                   (c.longerThanAnyWait ? ", down longer than any wait" : ""));
      StartAgain(true);
      std::vector<std::string> spell;
      for (int i = 0; i < 3; ++i) {
        // Even cents, which the host approves; none shared with another line.
        const std::string whole = std::to_string(40 + ++receipt % 50);
        spell.push_back(Card("C1", receipt, whole + ".1" + std::to_string(i * 2)));
        cents.push_back(whole + "1" + std::to_string(i * 2));
        ASSERT_EQ(Till(spell.back()), "\"YOFFLIN\"\r\n") << Log();
      }
      const std::size_t seen = host_->Details("message").size();
      testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
      Replay(OfflineRequestFilePath());
      for (int line = 1; line < cut; ++line) {
        ASSERT_TRUE(Eventually([] { return testing::StoppedAtItsPoint("QorlnSrv"); }, testing::Stretched(60s)));
        testing::AskToStopAt("QorlnSrv", kStepLineJournalled);
        ASSERT_EQ(::kill(server_, SIGCONT), 0);
      }
      KillWhenStopped();
      if (HasFatalFailure()) return;
      EXPECT_EQ(host_->Details("message").size(), seen + cut);
      if (c.longerThanAnyWait) {
        TMemIniFile settings(TMonitorSetup::FileName());
        settings.WriteString("SETUP", "ANSWERWAITTIME", "1");
        ASSERT_TRUE(settings.UpdateFile());
        std::this_thread::sleep_for(2500ms);
      }
      if (startKilledToo) {
        testing::AskToStopAt("QorlnSrv", "stale-files");
        LaunchServer(false);
        KillWhenStopped();
        if (HasFatalFailure()) return;
      }
      const std::string told = "3 lines, " + std::to_string(cut) + " approved, " + std::to_string(3 - cut) +
                               " not approved (" + std::to_string(3 - cut) + " of them not sent), kept in " + kept;
      const std::string interrupted =
          "Request file " + replay + " was interrupted after " + std::to_string(cut) + " of 3 lines went to a host";
      const std::size_t toldBefore = Told(told);
      const std::size_t warnedBefore = Warned(told);
      const std::size_t interruptedBefore = Warned(interrupted);
      LaunchServer();
      ExpectTakenBack(static_cast<int>(++takenBack));
      EXPECT_EQ(Told(told), toldBefore + 1) << Log();
      EXPECT_EQ(Warned(told), warnedBefore + 1);
      EXPECT_EQ(Warned(interrupted), interruptedBefore + 1);
      // The owner's way: the kept file sent again where it lies.
      ASSERT_EQ(::rename(kept.c_str(), replay.c_str()), 0) << Log();
      ExpectTakenBack(static_cast<int>(++takenBack));
      ExpectEachAtTheHostOnce(cents);
      EXPECT_FALSE(FileExists(kept)) << Log();
    }
  }
}

// A replayed pre-authorisation killed once its row was stored, before the
// server heard of it: the next start answers it from its row and keeps its
// approval, so its completion naming OFFLIN online completes it.
TEST_F(OfflineSpellKillTest, APreAuthsReplayCutAfterItsApprovalIsCompletedByItsCompletion) {
  StartAgain(true);
  const std::string preAuth = Card("C6", 701, "52.40");
  ASSERT_EQ(Till(preAuth), "\"YOFFLIN\"\r\n") << Log();
  testing::AskToStopAt("KdrCom", kStepRowStored);
  Replay(OfflineRequestFilePath());
  KillWhenStopped("KdrCom");
  if (HasFatalFailure()) return;
  LaunchServer();
  ExpectTakenBack(1);
  const std::string completion = Till(Card("C5", 701, "55.00", ",OFFLIN"));
  EXPECT_EQ(completion.rfind("\"Y", 0), 0u) << completion << Log();
  const std::vector<std::string> rows = Rows("TRANTYPE || '/' || RESULTCODE");
  EXPECT_EQ(rows, (std::vector<std::string>{"7/000", "12/000"})) << Log();
}

// The owner's Yes to "Process all pending Offline transactions?" that a stop
// (or a kill) cut before the work took it, as it leaves it: the next start
// offline says that the spell waits, and how many lines where; the next
// start online carries it out, each line at the host once.
TEST_F(OfflineSpellKillTest, AConfirmedReplayAStopCutIsCarriedOutAtTheFirstStartOnline) {
  StartAgain(true);
  const std::vector<std::string> spell = {Card("C1", 801, "61.20"), Card("C1", 802, "62.40")};
  for (const std::string& line : spell) ASSERT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
  const std::string asked = root_.File("Quorlen/Offline/Replay.asked");
  const std::string waits = "Offline transactions wait to be sent to the processor, 2 lines: 2 lines in " +
                            OfflineRequestFilePath();
  StartAgain(true, [&] { ASSERT_TRUE(WriteFileAtomic(asked, "", 0660)); });
  ASSERT_TRUE(Eventually([&] { return Told(waits) == 1; }, testing::Stretched(60s))) << Log();
  EXPECT_EQ(Told("was confirmed before the last stop and was not done; the server runs offline: it is carried out "
                 "at the first start online"),
            1u)
      << Log();
  EXPECT_TRUE(FileExists(asked));
  EXPECT_EQ(KeptLines(), spell);

  StartAgain(false);
  ExpectTakenBack(1);
  EXPECT_EQ(Told("was confirmed before the last stop: it is carried out now"), 1u) << Log();
  ExpectEachAtTheHostOnce({"6120", "6240"});
  EXPECT_FALSE(FileExists(asked));
  EXPECT_FALSE(FileExists(OfflineRequestFilePath()));
  // Nothing waits any more: a start after says nothing of it, and carries
  // out nothing again (its first pass is over once a sale is answered).
  StartAgain(false);
  EXPECT_EQ(Till(Card("C1", 803, "63.60")).rfind("\"Y", 0), 0u) << Log();
  EXPECT_EQ(Told("Offline transactions wait to be sent"), 1u) << Log();
  EXPECT_EQ(host_->Details("message").size(), 3u);
}

}  // namespace
}  // namespace quorlen
