#pragma once
// The server's computer as the not-captured tool finds it: USELOCALMODEM on,
// two merchants and a transaction database whose rows the system's own
// insert stored (cards encrypted). Rows are the report tests' approved VISA
// sales of MID-1; NotCaptured() makes one a "0NC" sale.
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/support/scripted_prompt.h"
#include "tools/maintenance/not_captured/not_captured_list.h"

namespace quorlen::testing {

class NotCapturedTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    SetRunningProgramPathForTesting("/opt/quorlen/bin/QVAPNotCaptured");
    TVSKKDRini settings;
    settings.Load();
    settings.UseLocalModem = true;
    settings.Save();
  }
  void TearDown() override {
    ResetClockForTesting();
    ReportTest::TearDown();
  }

  // Runs on 2 March 2026 at the time given, every question answered Yes.
  void RunAt(int hour, int minute, int second) {
    LocalDateTime now = Day(2);
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    SetFixedLocalTimeForTesting(now);
    prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  }

  static TQVTransactionValues NotCaptured(const std::string& time, const std::string& item,
                                          const std::string& cents) {
    TQVTransactionValues v = Row(time, "1", item, cents);
    v.RESULTCODE = "0NC";
    v.DESCRIPTION = "AP NOT CAPTURED";
    return v;
  }

  static std::vector<TNotCapturedRow> Rows() { return LoadNotCapturedRows(Day(2), Day(2)); }

  PromptScript prompt_;

  // QVTRANSTATUS of the row of that item ("" for NULL).
  static std::string Mark(const std::string& item) {
    TQVDatabase database;
    database.Exec("select ifnull(qvtranstatus, '') as M from qvtransaction where itemno = ?", {item});
    return database.First() ? database.FieldByName("M").AsString() : "(none)";
  }
};

}  // namespace quorlen::testing
