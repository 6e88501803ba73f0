// A replayed line of unknown outcome at an EFSNet store, end to end: the real
// QorlnSrv and the simulated EFSNet service (tests/peers/efsnet_service.py),
// which acts on the replay's first call at once but holds its answer past
// the link's time-out. The line is reversed where its kind is, and kept to
// be sent again only then; otherwise it stays with its row, named to the
// owner. Whatever the owner sends again the menu's way, the service holds
// each customer's line once.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/settings/concord_ini.h"
#include "common/system/system_helpers.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/processing/offline_requests.h"
#include "tests/fault/host_agreement_fixture.h"

namespace quorlen {
namespace {

using namespace std::chrono_literals;

// The kind a spell's lines are: its request code and the service's method.
struct TReplayKind {
  const char* name;
  const char* code;
  const char* method;
};

void PrintTo(const TReplayKind& kind, std::ostream* out) { *out << kind.name; }

constexpr TReplayKind kReplayKinds[] = {
    {"sale", "C1", "CreditCardCharge"},
    {"return", "C3", "CreditCardCredit"},
};

class ReplayEfsNetTest : public testing::HostAgreementTest, public ::testing::WithParamInterface<TReplayKind> {
 protected:
  void SetUp() override {
    HostAgreementTest::SetUp();
    gate_ = root_.File("efsnet-gate");
    ASSERT_TRUE(WriteFileAtomic(gate_, "0"));
    ASSERT_NO_FATAL_FAILURE(InstallEfsNet(
        R"({"simulate": true, "slow": 120, "gate": ")" + gate_ + R"(", "gate_methods": [")" + GetParam().method +
            R"("]})",
        [] {
          // The link gives a call up in seconds.
          TMemIniFile concord(MapPath(TConcordINI().FileName()));
          concord.WriteString("SETUP", "CALLTIMEOUT", "10");
          ASSERT_TRUE(concord.UpdateFile());
        }));
  }

  std::string Till(const std::string& line) { return SendRequest("TILL" + std::to_string(++tills_), line); }

  static std::string Param(const testing::RecordedCall& call, const std::string& name) {
    for (const auto& [key, value] : call.params) {
      if (key == name) return value;
    }
    return {};
  }

  // The service's calls of the kind's method that carry the amount and
  // stand: approved, and not taken back by an approved time-out reversal of
  // their reference.
  std::size_t Standing(const std::string& amount) const {
    const std::vector<testing::RecordedCall> calls = efsnet_->Calls();
    std::size_t n = 0;
    for (const testing::RecordedCall& call : calls) {
      if (call.method != GetParam().method || call.result != "00" || Param(call, "TransactionAmount") != amount) {
        continue;
      }
      bool reversed = false;
      for (const testing::RecordedCall& later : calls) {
        reversed = reversed || (later.method == "TimeOutReversal" && later.result == "00" &&
                                Param(later, "ReferenceNumber") == Param(call, "ReferenceNumber"));
      }
      if (!reversed) ++n;
    }
    return n;
  }

  std::size_t CallsOfTheKind() const {
    std::size_t n = 0;
    for (const testing::RecordedCall& call : efsnet_->Calls()) n += call.method == GetParam().method ? 1 : 0;
    return n;
  }

  std::string gate_;
  int tills_ = 0;
};

TEST_P(ReplayEfsNetTest, ALineOfUnknownOutcomeIsNeverSentAgainUnreversedEveryLineAtTheServiceOnce) {
  const TReplayKind& kind = GetParam();
  const std::vector<std::string> amounts = {"31.04", "32.04", "33.04"};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    lines.push_back(std::string(kind.code) + ",CL," + std::to_string(601 + i) + "," +
                    (i % 2 == 0 ? "4111111111111111" : "5454545454545454") + ",2712," + amounts[i]);
  }
  StartAgain(true);
  for (const std::string& line : lines) EXPECT_EQ(Till(line), "\"YOFFLIN\"\r\n") << Log();
  Replay(OfflineRequestFilePath());
  if (HasFatalFailure()) return;
  // The second line's call at the service: the first was given up before it.
  ASSERT_TRUE(Eventually([&] { return CallsOfTheKind() >= 2; }, testing::Stretched(120s))) << Log();
  ASSERT_TRUE(WriteFileAtomic(gate_, "100"));
  ExpectTakenBack(1);
  const std::string log = Log();
  const std::string kept = root_.File("Quorlen/LocalTran/offline.err");
  // Reversed where its kind is: then it moved nothing and is kept to be sent again.
  const bool takenBack = Standing(amounts[0]) == 0;
  if (takenBack) {
    EXPECT_NE(log.find("3 lines, 2 approved, 1 not approved (0 of them not sent), kept in " + kept), std::string::npos)
        << log;
  } else {
    EXPECT_NE(log.find("3 lines, 2 approved, 1 of unknown outcome, not kept to be sent again"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Offline replay "), std::string::npos) << log;
    EXPECT_FALSE(FileExists(kept)) << log;
  }
  EXPECT_EQ(log.find("4111111111111111"), std::string::npos) << "a card in clear";
  if (FileExists(kept)) {
    // The owner's way: the kept file sent again where it lies.
    ASSERT_EQ(::rename(kept.c_str(), root_.File("Quorlen/LocalTran/offline.req").c_str()), 0);
    ExpectTakenBack(2);
  }
  for (const std::string& amount : amounts) EXPECT_EQ(Standing(amount), 1u) << amount << " " << Log();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplayEfsNetTest, ::testing::ValuesIn(kReplayKinds),
                         [](const ::testing::TestParamInfo<TReplayKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlen
