// The not-captured tool end to end: its window forces the "0NC" sales that
// KdrCom stored through the real QorlnSrv, the real KdrCom, the simulated
// modem and the first processor's host, never twice, also when two runs in
// two processes go at once or when the host never answered a Force; the
// owner's way out of such a Force at the terminal's Force page; and the
// server's menu item starts the program.
// Every file below the root (requests, logs, saved log lists, the tool's
// traces) is scanned for card numbers at the end of each test.
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KDRCom/storage/transaction_row.h"
#include "common/base/text_helpers.h"
#include "common/store/qv_database.h"
#include "platform/ascii_text.h"
#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "server/loop/connection_processing.h"
#include "server/shell/forms/Fmonitor.h"
#include "terminal/reports/forms/lookup_entry_points.h"
#include "terminal/reports/item_no_lookup.h"
#include "terminal/shell/forms/Fterminal.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/trace_capture.h"
#include "tests/support/twl_server_fixture.h"
#include "tools/maintenance/not_captured/forms/Fnotcaptured.h"
#include "tools/maintenance/not_captured/not_captured_list.h"
#include "tools/maintenance/not_captured/not_captured_run.h"

namespace quorlen {
namespace {

constexpr const char* kVisa = "4111111111111111";
constexpr const char* kMasterCard = "5454545454545454";
constexpr const char* kForceCode = "183001";
constexpr const char* kCompletionCode = "153001";
constexpr int kForcePage = 4;
// "mm-dd-yy hh:nn:ss" and two blanks before the text of a log line.
constexpr std::size_t kLogTextStart = 19;

// An earlier row of today at the given time: before whatever the test's runs
// store (rows of one second are in the order of their item numbers as text).
TQVTransactionValues Today(TQVTransactionValues row, const std::string& time) {
  row.DATE_TIME_LOCAL = FormatDateTime("yyyy-mm-dd", LocalNow()) + " " + time;
  return row;
}

// A sale the host approved without capturing it, as KdrCom stores it.
TQVTransactionValues NotCapturedSale(const std::string& account, const std::string& cents, const std::string& receipt,
                                     const std::string& item) {
  return With(Today(EarlierRow("1", account, cents, receipt, item), "00:00:00"), [](auto& v) {
    v.RESULTCODE = "0NC";
    v.DESCRIPTION = "AP NOT CAPTURED";
  });
}

// The approved Force of that sale, stored after it.
TQVTransactionValues ForceOf(const TQVTransactionValues& sale, const std::string& item) {
  return With(Today(sale, "00:00:01"), [&item](auto& v) {
    v.TRANTYPE = "3";
    v.RESULTCODE = "000";
    v.DESCRIPTION = "APPROVED";
    v.ITEMNO = item;
  });
}

std::vector<std::string> TextsOf(const std::vector<std::string>& log) {
  std::vector<std::string> texts;
  for (const std::string& line : log) texts.push_back(line.size() > kLogTextStart ? line.substr(kLogTextStart) : "");
  return texts;
}

int CountHolding(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// A child of this process running `program`, or -1.
pid_t ChildRunning(const std::string& program) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) != std::filesystem::path(program)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, command, state;
    pid_t parent = -1;
    stat >> pid >> command >> state >> parent;
    if (parent == ::getpid()) return static_cast<pid_t>(std::stol(name));
  }
  return -1;
}

class NotCapturedEndToEndTest : public TWLServerTest {
 protected:
  void SetUp() override {
    testing::QtTestApp();
    TWLServerTest::SetUp();
    prompt_->SetDefaultAnswer(TPromptAnswer::Yes);
  }

  void Store(const std::vector<TQVTransactionValues>& rows) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    for (const TQVTransactionValues& row : rows) ASSERT_TRUE(database.InsertTransaction(row, KdrComRowWriter()));
  }

  struct ToolRun {
    std::vector<std::string> log;    // the texts of the log lines
    std::vector<std::string> boxes;  // the texts of the boxes shown
  };

  // One click of Process in the tool's window with its own writer and
  // waiter. Its log list is saved and its traces kept below the root, where
  // the scan at the end reads them.
  ToolRun RunTool() {
    prompt_->ClearShown();
    testing::TraceCapture traces;
    TForm1 form;
    EXPECT_FALSE(form.EndRequested());
    form.btnProcessClick();
    ++runs_;
    form.SaveLogTo(root_.File("AP NOT CAPTURED " + std::to_string(runs_) + ".txt"));
    std::ofstream(root_.File("tool traces " + std::to_string(runs_) + ".log")) << JoinLines(traces.Lines());
    return {TextsOf(form.LogLines()), prompt_->Texts()};
  }

  static std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  // QVTRANSTATUS of the row of that item ("-" for NULL).
  std::string Mark(const std::string& item) {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.ExecWaiting("select ifnull(qvtranstatus, '-') as M from qvtransaction where itemno = ?", {item});
    return database.First() ? database.FieldByName("M").AsString() : "(none)";
  }

  void ClearMarks() {
    TQVDatabase database(MapPath("C:\\Quorlen\\History\\tran.qdb"));
    database.Exec("update qvtransaction set qvtranstatus = null");
  }

  // How many "0NC" rows the tool's list of today would force.
  static int ToForceToday() {
    const LocalDateTime today = LocalNow();
    return CountToForce(LoadNotCapturedRows(today, today));
  }

  testing::PromptScript prompt_;
  int runs_ = 0;
};

TEST_F(NotCapturedEndToEndTest, TwoSalesAreForcedThroughTheHostAndASecondRunFindsNothing) {
  InstallAnswersByAmount({Approval("PA0201", 1, "1250"), Approval("PA0202", 2, "2000")});
  const TQVTransactionValues forcedBefore = NotCapturedSale(kVisa, "3000", "R203", "63");
  Store({NotCapturedSale(kVisa, "1250", "R201", "61"), NotCapturedSale(kMasterCard, "2000", "R202", "62"),
         forcedBefore, ForceOf(forcedBefore, "64")});

  const ToolRun first = RunTool();
  ASSERT_EQ(first.boxes.size(), 2u);
  EXPECT_EQ(first.boxes[0],
            "2 \"AP NOT CAPTURED\" transactions were found. \n\nForce transactions into current batch now?");
  EXPECT_EQ(first.boxes[1], "Processing Complete.");
  ASSERT_EQ(first.log.size(), 7u) << JoinLines(first.log);
  EXPECT_EQ(first.log[3], "Forcing XXXXXXXXXXXX1111 for $12.50 (Receipt R201)");
  EXPECT_EQ(first.log[4].rfind("   Approved - ", 0), 0u) << first.log[4];
  EXPECT_EQ(first.log[5], "Forcing XXXXXXXXXXXX5454 for $20.00 (Receipt R202)");
  EXPECT_EQ(first.log[6].rfind("   Approved - ", 0), 0u) << first.log[6];
  // Forces with the amounts and approval codes of the sales, the expiry as stored.
  std::size_t seen = 0;
  ExpectHostCalls(seen, {{kForceCode, {"1250", "PA0201", "2712"}, ""}, {kForceCode, {"2000", "PA0202"}, ""}});
  EXPECT_EQ(Mark("61") + Mark("62") + Mark("63"), "22-");

  const ToolRun second = RunTool();
  EXPECT_EQ(second.boxes, std::vector<std::string>{"No \"AP NOT CAPTURED\" transactions found"});
  EXPECT_TRUE(second.log.empty());
  EXPECT_EQ(modem_->Details("message").size(), 2u);
  // The Forces KdrCom stored count by themselves, as before the mark.
  ClearMarks();
  EXPECT_EQ(ToForceToday(), 0);
}

TEST_F(NotCapturedEndToEndTest, AForceOfAPreAuthorisedSaleBecomesItsCompletionAndIsNotForcedAgain) {
  InstallAnswersByAmount({Approval("PA0301", 1, "2000")});
  // The pre-authorisation of the sale's account and approval code, stored before it.
  Store({Today(EarlierRow("7", kMasterCard, "2000", "R301", "71"), "00:00:00"),
         NotCapturedSale(kMasterCard, "2000", "R301", "72")});

  const ToolRun first = RunTool();
  ASSERT_EQ(first.log.size(), 5u) << JoinLines(first.log);
  EXPECT_EQ(first.log[4].rfind("   Approved - ", 0), 0u) << first.log[4];
  EXPECT_NE(Log().find("CCPreAuthCompletion - Contacting Processor..."), std::string::npos) << Log();
  EXPECT_EQ(Stored("TRANTYPE"), "12");
  EXPECT_EQ(Mark("72"), "2");

  const ToolRun second = RunTool();
  EXPECT_EQ(second.boxes, std::vector<std::string>{"No \"AP NOT CAPTURED\" transactions found"});
  std::size_t seen = 0;
  ExpectHostCalls(seen, {{kCompletionCode, {"2000", "PA0301"}, ""}});
  // A completion counts as the sale's Force also without the tool's mark.
  ClearMarks();
  EXPECT_EQ(ToForceToday(), 0);
}

// Two runs in two processes, both with lists loaded before either forced:
// each row is taken by one run, skipped by the other and sent to the host once.
TEST_F(NotCapturedEndToEndTest, TwoRunsInTwoProcessesForceEachSaleOnce) {
  InstallAnswersByAmount({Approval("PA0401", 1, "1250"), Approval("PA0402", 2, "2000"), Approval("PA0403", 3, "300")});
  Store({NotCapturedSale(kVisa, "1250", "R401", "81"), NotCapturedSale(kMasterCard, "2000", "R402", "82"),
         NotCapturedSale(kVisa, "300", "R403", "83")});

  const std::string barrier = root_.File("barrier");
  ASSERT_TRUE(ForceDirectories(barrier));
  std::vector<pid_t> runs;
  for (int n = 1; n <= 2; ++n) {
    runs.push_back(
        testing::Start({QUORLEN_NOT_CAPTURED_RUN_PATH, barrier}, root_.File("run " + std::to_string(n) + ".out")));
    ASSERT_GT(runs.back(), 0);
  }
  const bool loaded = Eventually([&] {
    std::error_code error;
    return std::distance(std::filesystem::directory_iterator(barrier, error), {}) == 2;
  });
  if (!loaded) std::for_each(runs.begin(), runs.end(), testing::StopProgram);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(WriteFileAtomic(barrier + "/go", "", 0600));
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < runs.size(); ++n) {
    EXPECT_EQ(testing::WaitExit(runs[n], std::chrono::seconds(120)), 0) << "run " << n + 1;
    for (const std::string& line : SplitTextLines(root_.Read("run " + std::to_string(n + 1) + ".out"))) {
      lines.push_back(line);
    }
  }
  EXPECT_EQ(CountHolding(lines, "3 \"AP NOT CAPTURED\" transactions were found."), 2) << JoinLines(lines);
  // A look-up of the server that met the other run's mark being written
  // once declined the Force ("database is locked").
  EXPECT_EQ(CountHolding(lines, "   Approved - "), 3) << JoinLines(lines) << Log();
  EXPECT_EQ(CountHolding(lines, kTakenElsewhere), 3) << JoinLines(lines);
  EXPECT_EQ(Mark("81") + Mark("82") + Mark("83"), "222");
  const std::vector<std::string> messages = modem_->Details("message");
  ASSERT_EQ(messages.size(), 3u);
  for (const char* approval : {"PA0401", "PA0402", "PA0403"}) {
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& m) { return FromHex(m).find(approval) != std::string::npos; }),
              1)
        << approval;
  }
}

// A Force the host took and never answered: its outcome is unknown, so the
// row keeps its mark and the log says so in the system's words, never as a
// decline; the next run names it for the owner and forces nothing, and the
// host has seen one Force.
TEST_F(NotCapturedEndToEndTest, AForceOfUnknownOutcomeIsNotForcedAgain) {
  ::setenv(kLinkWindowsVariable, testing::kSilentHostLinkWindows, 1);
  InstallCalls({R"({"approve": true, "silent": ["force"]})"});
  Store({NotCapturedSale(kVisa, "1250", "R501", "91")});

  const ToolRun first = RunTool();
  ASSERT_EQ(first.log.size(), 6u) << JoinLines(first.log) << Log();
  EXPECT_EQ(first.log[3], "Forcing XXXXXXXXXXXX1111 for $12.50 (Receipt R501)");
  EXPECT_EQ(first.log[4].rfind(" ? OUTCOME UNKNOWN", 0), 0u) << first.log[4];
  EXPECT_EQ(first.log[4].find("DECLINED"), std::string::npos) << first.log[4];
  EXPECT_EQ(first.log[5], kLeftToCheck);
  EXPECT_EQ(Mark("91"), "1");
  std::size_t seen = 0;
  ExpectHostCalls(seen, {{kForceCode, {"1250", "PA0501"}, ""}});

  const ToolRun second = RunTool();
  ASSERT_EQ(second.boxes.size(), 1u);
  EXPECT_EQ(second.boxes[0].rfind(std::string(kNothingFound) + "\n\n1 ", 0), 0u) << second.boxes[0];
  ASSERT_EQ(second.log.size(), 4u) << JoinLines(second.log);
  EXPECT_EQ(second.log[3], std::string("XXXXXXXXXXXX1111 for $12.50 (Receipt R501)") + kAwaitsCheck);
  EXPECT_EQ(modem_->Details("message").size(), 1u);
  EXPECT_EQ(Mark("91"), "1");
}

// The owner's way out of such a Force, step by step as the owner's guide
// gives it: at the terminal's Force page, Search..., the sale (result "0NC"),
// OK, Process; the host approves that Force with an approval code of its
// own. The tool's next run names the sale no more, marks it forced and
// forces nothing.
TEST_F(NotCapturedEndToEndTest, ASaleForcedAtTheTerminalAfterAForceOfUnknownOutcomeIsNamedNoMore) {
  ::setenv(kLinkWindowsVariable, testing::kSilentHostLinkWindows, 1);
  InstallCalls({R"({"approve": true, "silent": ["force"]})", R"({"approve": true, "approval": "100006"})"});
  Store({NotCapturedSale(kVisa, "1250", "R501", "91")});
  const ToolRun first = RunTool();
  ASSERT_EQ(Mark("91"), "1") << JoinLines(first.log) << Log();

  TMemIniFile terminalSettings(MapPath("C:\\Quorlen\\Quorlen.ini"));
  terminalSettings.WriteString("MULTIUSER", "USELOCALMODEM", "1");
  ASSERT_TRUE(terminalSettings.UpdateFile());
  InstallLookupEntryPoints();
  prompt_->ClearShown();
  {
    TfrmTerminal form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The log-in runs once the window is up; it offers the Force page.
    for (int i = 0; i < 500 && !form.TransactionItem(kForcePage)->isVisible(); ++i) QTest::qWait(10);
    ASSERT_TRUE(form.TransactionItem(kForcePage)->isVisible());
    form.SelectPage(kForcePage);
    // The picker: the sale is the row whose result is "0NC"; the tool's Force
    // of unknown outcome is listed too, with its state.
    std::vector<std::string> results;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      auto* grid = dialog != nullptr ? dialog->findChild<QTableWidget*>("gridItem") : nullptr;
      if (grid == nullptr) return;
      picker.stop();
      for (int row = 0; row < grid->rowCount(); ++row) {
        results.push_back(grid->item(row, pcResult)->text().toStdString());
        if (results.back() == "0NC") grid->selectRow(row);
      }
      dialog->findChild<QPushButton*>("btnOK")->click();
    });
    picker.start(10);
    form.Control<QPushButton>("btnForceSearch")->click();
    EXPECT_EQ(results, (std::vector<std::string>{"0NC", "UNKNOWN"}));
    auto text = [&](const char* box) { return form.Control<QLineEdit>(box)->text().toStdString(); };
    // The card is shown as the picker shows it, never whole; the completion
    // below carries the whole number to the host.
    EXPECT_EQ(text("txtForceCC"), "411111XXXXXX1111");
    for (const QLineEdit* box : form.findChildren<QLineEdit*>()) {
      EXPECT_EQ(box->text().toStdString().find(kVisa), std::string::npos) << box->objectName().toStdString();
    }
    EXPECT_EQ(text("txtForceAmt"), "12.50");
    EXPECT_EQ(text("txtForceAuth"), "PA0501");
    form.ProcessButton()->click();
  }
  bool approved = false;
  for (const TPromptRequest& shown : prompt_->Shown()) {
    approved = approved || (shown.caption == "Quorlen Transaction" && shown.text.rfind("Approved:", 0) == 0);
  }
  EXPECT_TRUE(approved) << JoinLines(prompt_->Texts()) << Log();
  std::size_t seen = 0;
  ExpectHostCalls(seen, {{kForceCode, {"1250", "PA0501"}, ""}, {kForceCode, {"1250", "PA0501", kVisa}, ""}});
  EXPECT_EQ(Stored("APPROVALCODE"), "100006");

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const ToolRun next = RunTool();
    EXPECT_EQ(next.boxes, std::vector<std::string>{kNothingFound});
    EXPECT_TRUE(next.log.empty()) << JoinLines(next.log);
    EXPECT_EQ(Mark("91"), "2");
  }
  EXPECT_EQ(modem_->Details("message").size(), 2u);
}

TEST_F(NotCapturedEndToEndTest, TheServersMenuItemStartsTheProgramInTheInstallationFolder) {
  PrepareDefaultInstallation(installation_);
  TfrmMonitor monitor(nullptr, CreateConnectionProcessing);
  auto* item = monitor.findChild<QAction*>("APNotCapturedUtility1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "TWL AP Not Captured Utility...");
  item->trigger();
  pid_t program = -1;
  ASSERT_TRUE(Eventually([&] { return (program = ChildRunning(QUORLEN_NOT_CAPTURED_PATH)) > 0; }));
  std::error_code error;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/cwd", error),
            std::filesystem::path(MapPath(installation_.installDir)));
  // The window stays open until it is closed: the program is ended here.
  ::kill(program, SIGTERM);
  EXPECT_TRUE(Eventually([&] { return ::kill(program, 0) != 0; }));
}

}  // namespace
}  // namespace quorlen
