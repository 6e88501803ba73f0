// The audit line of an answered sale: an approval no disk could keep is a
// warning, whatever the link or the form of its answer (the money stands at
// the processor until its reversal is answered); every other outcome of a
// sale keeps the level its kind gives.
#include <gtest/gtest.h>

#include <string>

#include "common/com/link_failures.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/sys_event_log.h"
#include "server/core/qv_tran.h"
#include "server/intake/request_file.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"

namespace quorlen {
namespace {

class AnswerAuditLevelTest : public testing::TempRootTest {
 protected:
  testing::AuditCapture audit_;
  TSysEventLog log_{"Quorlen Server"};
};

TEST_F(AnswerAuditLevelTest, AnApprovalNoDiskCouldKeepIsAWarning) {
  SetSysEventLog(&log_);
  const std::string notKept = std::string(" - ") + kApprovalNotKept + " - " + kOutcomeUnknownNote;
  const struct {
    const char* what;
    bool success;
    std::string code;
    std::string description;
    TEventType type;
  } cases[] = {
      {"KdrCom's approval not kept", false, "H17", "Error writing record to Transaction File" + notKept,
       TEventType::Warning},
      {"FennickCom's loyalty approval not kept", false, "H07", "Error writing record" + notKept,
       TEventType::Warning},
      {"the server's own link's approval not kept", false, "UNK",
       std::string("OUTCOME UNKNOWN - ") + kApprovalNotKept, TEventType::Warning},
      {"another answer not kept", false, "H17",
       std::string("Error writing record to Transaction File - ") + kAnswerNotKept + " - " + kOutcomeUnknownNote,
       TEventType::Information},
      {"approved", true, "123456", "Approved", TEventType::Information},
      {"declined", false, "005", "DECLINED", TEventType::Information},
      {"a time-out", false, "H32", std::string("Connection Timed out - ") + kOutcomeUnknownNote,
       TEventType::Information},
      {"a decline that names no reason", false, "H17", "Error writing record to Transaction File",
       TEventType::Information},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQVTran sale;
    sale.TRANSACTIONTYPE = ttPurchase;
    sale.ACCOUNT = "4111111111111111";
    sale.AMOUNT = "10.50";
    sale.RESULT_SUCCESS = c.success;
    sale.RESULT_APPROVALCODE = c.code;
    sale.RESULT_DESCRIPTION = c.description;
    const std::size_t before = audit_.Entries().size();
    TRequestFile::AuditAnswer(sale, "C:\\Tran\\a");
    const auto entries = audit_.Entries();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().type, c.type);
  }
  SetSysEventLog(nullptr);
}

}  // namespace
}  // namespace quorlen
