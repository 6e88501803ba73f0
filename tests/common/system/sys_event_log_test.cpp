/*
 * Checks which event id, severity and list of strings the log's methods produce for logins,
 * security changes, transactions and report views. The methods put the user and the system account
 * ahead of their own texts, and an audit capture in the fixture collects the resulting entries for
 * comparison. ReportEvent, the general entry point, validates the id and the number of strings
 * before anything is recorded. The last test has no capture and points the syslog socket at a
 * missing path, so that entries land in a file instead.
 */
#include "common/system/sys_event_log.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/system_root.h"
#include "tests/support/audit_capture.h"
#include "tests/support/temp_root.h"
#include "tests/support/trace_capture.h"

namespace quorlen {
namespace {

class SysEventLogTest : public testing::TempRootTest {
 protected:
  testing::AuditCapture audit_;
  TSysEventLog log_{"Quorlen Server"};
};

TEST_F(SysEventLogTest, EntriesCarryProgramUserWindowsUserAndTexts) {
  // The expected account comes from the process's real user id, so the test does not depend on
  // environment variables such as USER.
  const std::string me = ::getpwuid(::getuid())->pw_name;
  EXPECT_EQ(TSysEventLog::LoggedOnUserName(), me);

  // The meaning of the flag differs between methods: false makes a login or a security state
  // change a warning, while for a user security change it is true that does so. Check the expected
  // table below before changing a call.
  EXPECT_TRUE(log_.LogLogin("", "Login failed", false));
  EXPECT_TRUE(log_.LogLogin("Manager", "Success", true));
  EXPECT_TRUE(log_.LogUserSecurityChange("", "Enabled for QV user Bob", true));
  EXPECT_TRUE(log_.LogUserSecurityChange("", "Disabled for all QV users", false));
  EXPECT_TRUE(log_.LogSecurityStateChange("", "Security DISABLED for all QV users", false));
  EXPECT_TRUE(log_.LogDataProtectionEvent("", "Purge"));
  EXPECT_TRUE(log_.LogTransactionEvent("", "Return", "APPROVED", "C:\\Tran\\a", 2));
  EXPECT_TRUE(log_.LogTransactionEvent("", "Purchase", "APPROVED", "10.0.0.5", 0));

  struct Expected {
    std::uint32_t id;
    TEventType type;
    std::vector<std::string> strings;
  };
  const Expected expected[] = {
      {1, TEventType::Warning, {"N/A", me, "Login failed"}},
      {1, TEventType::Information, {"Manager", me, "Success"}},
      {5, TEventType::Warning, {"N/A", me, "Enabled for QV user Bob"}},
      {5, TEventType::Information, {"N/A", me, "Disabled for all QV users"}},
      {7, TEventType::Warning, {"N/A", me, "Security DISABLED for all QV users"}},
      {8, TEventType::Information, {"N/A", me, "Purge"}},
      {9, TEventType::Warning, {"N/A", me, "Return", "APPROVED", "C:\\Tran\\a"}},
      {9, TEventType::Information, {"N/A", me, "Purchase", "APPROVED", "10.0.0.5"}},
  };
  const auto entries = audit_.Entries();
  // This must be an ASSERT: the loop indexes the expected table by the number of entries, and a
  // surplus entry would read past its end.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].source, "Quorlen Server");
    EXPECT_EQ(entries[i].eventId, expected[i].id) << i;
    EXPECT_EQ(entries[i].type, expected[i].type) << i;
    EXPECT_EQ(entries[i].category, 0u);
    EXPECT_EQ(entries[i].strings, expected[i].strings) << i;
  }
}

TEST_F(SysEventLogTest, TransactionTypesWrittenAsWarnings) {
  // The range from -1 to 36 gives 38 entries and includes values on both sides of the warning
  // types. An entry's index is its type plus one, so type -1 is at 0 and type 36 at 37.
  for (int type = -1; type <= 36; ++type) log_.LogTransactionEvent("", "T", "D", "S", type);
  const auto entries = audit_.Entries();
  ASSERT_EQ(entries.size(), 38u);
  for (int type = -1; type <= 36; ++type) {
    const bool warning = type == 1 || type == 2 || type == 9 || type == 10 || type == 11;
    EXPECT_EQ(entries[static_cast<size_t>(type + 1)].type, warning ? TEventType::Warning : TEventType::Information)
        << type;
  }
}

TEST_F(SysEventLogTest, ReportEventRefusesWrongIdsAndCountsAndCutsLongStrings) {
  // Event 9 takes five strings, as the transaction entries show, so four are refused. The ids 11
  // and 0 are refused too, and a refusal leaves no entry behind.
  EXPECT_FALSE(log_.ReportEvent(9, {"a", "b", "c", "d"}, TEventType::Information));
  EXPECT_FALSE(log_.ReportEvent(11, {"a", "b", "c"}, TEventType::Information));
  EXPECT_FALSE(log_.ReportEvent(0, {}, TEventType::Information));
  EXPECT_TRUE(audit_.Entries().empty());

  // An overlong string does not make the call fail: 600 characters are cut to 512 and the entry is
  // still written, with its short neighbour unchanged.
  EXPECT_TRUE(log_.ReportEvent(2, {std::string(600, 'x'), "short"}, TEventType::Information));
  const auto entries = audit_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].strings[0], std::string(512, 'x'));
  EXPECT_EQ(entries[0].strings[1], "short");
}

TEST_F(SysEventLogTest, DefaultUserStandsInForAnEmptyUser) {
  // The default user takes the place of the "N/A" that an empty user otherwise gives.
  log_.SetDefaultUser("Clerk 2");
  log_.LogDataProtectionEvent("", "x");
  ASSERT_EQ(audit_.Entries().size(), 1u);
  EXPECT_EQ(audit_.Entries()[0].strings[0], "Clerk 2");

  EXPECT_EQ(SysEventLog(), nullptr);
  // The global pointer now refers to a member of this fixture, so it has to be cleared before the
  // test ends or it would dangle.
  SetSysEventLog(&log_);
  EXPECT_EQ(SysEventLog(), &log_);
  SetSysEventLog(nullptr);
}

TEST_F(SysEventLogTest, TerminalEntriesClientTransactionAndReportView) {
  const std::string me = ::getpwuid(::getuid())->pw_name;
  TSysEventLog client("Quorlen Client");
  EXPECT_TRUE(client.LogClientTransaction("", "Credit Card - Purchase", "Approved (APPR01)"));
  EXPECT_TRUE(client.LogReportView("", "Transaction Lookup", false));
  EXPECT_TRUE(client.LogReportView("", "Transaction Detail Report - Viewing full CC#", true));
  // From here an empty user becomes "Clerk 2", but a user passed by name, such as "Manager" below,
  // still wins over the default.
  client.SetDefaultUser("Clerk 2");
  EXPECT_TRUE(client.LogClientTransaction("", "ECheck - S", "Approved "));
  EXPECT_TRUE(client.LogReportView("Manager", "Transaction Lookup - Void", false));

  struct Expected {
    std::uint32_t id;
    TEventType type;
    std::vector<std::string> strings;
  };
  // For report views a true flag gives the warning, and the trailing space in "Approved " is kept
  // as passed.
  const Expected expected[] = {
      {3, TEventType::Information, {"N/A", me, "Credit Card - Purchase", "Approved (APPR01)"}},
      {10, TEventType::Information, {"N/A", me, "Transaction Lookup"}},
      {10, TEventType::Warning, {"N/A", me, "Transaction Detail Report - Viewing full CC#"}},
      {3, TEventType::Information, {"Clerk 2", me, "ECheck - S", "Approved "}},
      {10, TEventType::Information, {"Manager", me, "Transaction Lookup - Void"}},
  };
  const auto entries = audit_.Entries();
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].source, "Quorlen Client");
    EXPECT_EQ(entries[i].eventId, expected[i].id) << i;
    EXPECT_EQ(entries[i].type, expected[i].type) << i;
    EXPECT_EQ(entries[i].strings, expected[i].strings) << i;
  }

  // Both events refuse lists of other lengths.
  EXPECT_FALSE(client.ReportEvent(3, {"a", "b", "c"}, TEventType::Information));
  EXPECT_FALSE(client.ReportEvent(10, {"a", "b", "c", "d"}, TEventType::Information));
  // Event 3 takes four strings and event 10 three, so both calls above are refused and the count
  // stays at five.
  EXPECT_EQ(audit_.Entries().size(), std::size(expected));
}

// A machine without a syslog socket keeps the entries in the system root and
// the server's log says where, once.
using SysEventLogFallbackTest = testing::TempRootTest;

TEST_F(SysEventLogFallbackTest, WithoutSyslogEntriesGoToTheAuditFileAndTheTraceLogSaysSo) {
  ::unsetenv(kEventLogFileVariable);
  // No socket exists at this path, which forces the fallback to the file.
  SetSyslogSocketForTesting(root_.File("run/no-syslog"));
  testing::TraceCapture trace;
  {
    TSysEventLog log("Quorlen Server");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(log.LogLogin("", "Success", true));
    EXPECT_TRUE(log.LogTransactionEvent("", "Purchase", "APPROVED", "127.0.0.1", 0));
    ::testing::internal::GetCapturedStderr();
  }
  // Reset ahead of the ASSERTs below, because a failing one returns at once and would leave the
  // setting in place for later tests.
  SetSyslogSocketForTesting("");
  const auto entries = ReadEventLogFile(root_.File("Logs/audit.log"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].eventId, 1u);
  EXPECT_EQ(entries[1].strings.back(), "127.0.0.1");
  // Two entries were written but the notice appears once, marked as an error and naming the file.
  ASSERT_EQ(trace.Entries().size(), 1u);
  EXPECT_TRUE(trace.Entries()[0].isError);
  EXPECT_NE(trace.Entries()[0].text.find(root_.File("Logs/audit.log")), std::string::npos);
}

}  // namespace
}  // namespace quorlen
