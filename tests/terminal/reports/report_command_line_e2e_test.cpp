// The terminal program run as the server's scheduled reports run it: offscreen,
// on a transaction database of its own root, with the printers of the folder
// back end and the event log in a file. One report printed without a window;
// every run that cannot print ends with a status that says so, its reason
// in the event log; the EFSNet totals come from the simulated service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "common/settings/vskkdr_ini.h"
#include "common/store/qv_database.h"
#include "common/store/due_reversal_rows.h"
#include "common/store/host_total_mark.h"
#include "common/store/qv_transaction_insert.h"
#include "common/store/reversal_notes.h"
#include "common/store/unknown_outcome_row.h"
#include "common/system/system_helpers.h"
#include "common/users/security.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/message_window.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/system_root.h"
#include "tests/common/reports/concord_report_fixture.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/support/build_dir.h"
#include "tests/support/new_installation_key_service.h"

namespace quorlen::testing {
namespace {

using namespace std::chrono_literals;

// Bounds each start of the program, so a run that waits for a window or an answer fails its test
// instead of hanging it.
constexpr auto kRunLimit = 90s;

// Each test starts the built program as a separate process and judges it from outside: by exit
// status, error output, the jobs in the printer folders, the event log and the temporary folder.
class ReportCommandLineTest : public ConcordReportTest {
 protected:
  // The order matters: the database must be in shape before rows are inserted, and the folders
  // named by the environment must exist before a run starts.
  void SetUp() override {
    ConcordReportTest::SetUp();
    BeTheTerminal();
    ForceDirectories(root_.File("Quorlen/History"));
    TQVDatabase(TQVDatabase::GetDatabasePath()).VerifyAndUpgrade();
    Settings([](TVSKKDRini& s) {
      // The first user, whose rights a run uses, may choose every merchant.
      TSecurity first;
      first.EnableUser = true;
      first.AllMIDs = true;
      s.Users[0] = first.SecurityString();
      // With this on, the program works on the database of this root. The workstation case turns
      // it off to make the query depend on a server.
      s.UseLocalModem = true;
      // MID-1 comes first and is therefore the merchant preselected when a run names none.
      s.AddMerchant("MID-1", "BANK-1", "C:\\QUORLEN\\TRANS", "R");
      s.AddMerchant("MID-2", "BANK-2", "C:\\SHOP2", "R");
    });
    // The second merchant's March 2007: three swiped VISA sales and one keyed.
    for (const auto& [item, cents, entry] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"1", "1250", "S"}, {"2", "2000", "S"}, {"3", "500", "S"}, {"4", "725", "K"}})
      Store(item, cents, entry, "MID-2", "BANK-2");
    // A large sale of the other merchant: should the merchant choice fail, its $999.00 would show
    // in the totals.
    Store("9", "99900", "S", "MID-1", "BANK-1");
    // A subfolder is a printer to the folder back end, and its name is the printer's name. Jobs
    // appear in it as numbered files.
    for (const char* printer : {"Capture Printer", "Laser"}) ForceDirectories(root_.File("printers/") + printer);
    ForceDirectories(root_.File("tmp"));
    // Set in the test process because the started program inherits them. TMPDIR points into the
    // root so that report files left behind can be counted.
    environment_ = {{kPrinterFolderVariable, root_.File("printers")},
                    {kEventLogFileVariable, root_.File("events.log")},
                    {"TMPDIR", root_.File("tmp")},
                    {"QT_QPA_PLATFORM", "offscreen"}};
    for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Removes the variables before the base class cleans up, so later tests in this process do not
  // inherit paths of this root. Unsetting a variable a test has already removed does no harm.
  void TearDown() override {
    for (const auto& [name, value] : environment_) ::unsetenv(name.c_str());
    ConcordReportTest::TearDown();
  }

  // Changes the stored settings, which the next run reads at its start. A change remains for later
  // calls, so the cases in one test build on each other.
  template <class Change>
  static void Settings(Change change) {
    TVSKKDRini settings;
    change(settings);
    settings.Save();
  }
  // A row of the report fixture moved to a merchant and a day of March 2007.
  static void Store(const std::string& item, const std::string& cents, const std::string& entry,
                    const std::string& merchant, const std::string& bank) {
    // Row belongs to another fixture that is not a base of this one; the local struct makes it
    // reachable. The unqualified Row used by the EFSNet test is a different function that takes
    // name and value pairs.
    struct TRows : ReportTest {
      using ReportTest::Row;
    };
    TQVTransactionValues v = TRows::Row("10:00:00", "1", item, cents);
    v.ACCOUNTENTRY = entry;
    v.MERCHANTID = merchant;
    v.BANKID = bank;
    // The item number doubles as the last digit of the day, so item 4 falls on 2007-03-14. It must
    // be a single digit to give a valid date.
    v.DATE_TIME = v.DATE_TIME_LOCAL = "2007-03-1" + item + " 10:00:00";
    // A failure leaves this function alone, but as it is called from SetUp, googletest then does
    // not run the test body.
    ASSERT_TRUE(TQVDatabase().InsertTransaction(v));
  }

  // The switches are passed as separate arguments without a shell, so a value with a space, such
  // as the printer name, needs no quoting.
  TCapturedRun Run(const std::vector<std::string>& switches) {
    std::vector<std::string> argv{BuildDir() + "/terminal/Quorlen"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    return RunCaptured(argv, "", kRunLimit);
  }
  // Collects the jobs of all printers. The directory order is unspecified, so tests check the
  // count here and open a job by its full name.
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& printer : std::filesystem::directory_iterator(root_.File("printers")))
      for (const auto& job : std::filesystem::directory_iterator(printer.path())) jobs.push_back(job.path().string());
    return jobs;
  }
  // The report files left in the temporary folder.
  std::vector<std::string> TemporaryFiles() const {
    // Looks at names that begin with ORV, so other files a run may put in the folder do not count.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("tmp")))
      if (entry.path().filename().string().rfind("ORV", 0) == 0) names.push_back(entry.path().filename().string());
    return names;
  }
  // The report-view entries (event 10) of the runs: "W " or "I " and the text.
  std::vector<std::string> ReportViews() const {
    std::vector<std::string> views;
    for (const TEventLogEntry& entry : ReadEventLogFile(root_.File("events.log"))) {
      // Entries of other events are skipped, and the size check guards the access to the third
      // string below.
      if (entry.eventId != 10 || entry.strings.size() != 3) continue;
      // The kind goes in front of the text, so one comparison checks both. Entries keep the order
      // of the log, which makes back() the latest.
      views.push_back(std::string(entry.type == TEventType::Warning ? "W " : "I ") + entry.strings[2]);
    }
    return views;
  }
  // The text of a PDF job, as a reader of it sees it.
  static std::string PdfText(const std::string& pdf) {
    // The final "-" sends the text to standard output, where RunCaptured collects it, and -layout
    // keeps the columns in place.
    const TCapturedRun text = RunCaptured({"/usr/bin/pdftotext", "-layout", pdf, "-"}, "", 30s);
    EXPECT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils) reads the printed PDF: " << text.err;
    return text.out;
  }

  // Kept as a member so that TearDown removes exactly the names SetUp has set.
  std::vector<std::pair<std::string, std::string>> environment_;
  NewInstallationKeyService keyService_;
};

TEST_F(ReportCommandLineTest, TheScheduledCardTotalsPrintOnTheNamedPrinterWithoutAWindow) {
  // The lower-case printer name must find the folder "Capture Printer", as names are matched
  // without regard to case.
  const TCapturedRun run = Run({"/REPORT:CCTOTALS", "/STARTDATE:20070301", "/ENDDATE:20070331",
                                "/PRINTER:capture printer", "/MERCHANTID:", "mid-2"});
  // The id as its own argument is no switch: the merchant preselected, MID-1.
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;

  // Now the id is part of the switch, and mid-2 must select MID-2 despite its case.
  const TCapturedRun second = Run({"/REPORT:CCTOTALS", "/STARTDATE:20070301", "/ENDDATE:20070331",
                                   "/PRINTER:capture printer", "/MERCHANTID:mid-2"});
  ASSERT_FALSE(second.timedOut);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_FALSE(FindWindowOfClass("TfrmTerminal"));
  const std::vector<std::string> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // Jobs are numbered per printer, so the second run's job is 0002 and the first run's is 0001.
  const std::string job = root_.File("printers/Capture Printer/0002.pdf");
  ASSERT_TRUE(FileExists(job));
  const std::string text = PdfText(job);
  EXPECT_NE(text.find("Quorlen Credit Card Totals"), std::string::npos) << text;
  EXPECT_NE(text.find("03/01/2007 to 03/31/2007 (Merch# MID-2)"), std::string::npos) << text;
  // 12.50 + 20.00 + 5.00 + 7.25 = 44.75, so the keyed sale is counted with the swiped ones.
  EXPECT_NE(text.find("$44.75"), std::string::npos) << text;  // the four sales
  EXPECT_EQ(text.find("$999.00"), std::string::npos) << text;  // MID-1's is not there
  EXPECT_TRUE(TemporaryFiles().empty());
  // Both runs log the merchant really used, which is how the first one shows that it fell back to
  // MID-1.
  EXPECT_EQ(ReportViews(), (std::vector<std::string>{
                               "I Unattended report CCTOTALS 03/01/2007 to 03/31/2007, merchant MID-1",
                               "I Unattended report CCTOTALS 03/01/2007 to 03/31/2007, merchant MID-2"}));
}

// The printed detail: a row the host's batch total lacked and a call of
// unknown outcome the owner settled each carry their note under them, as the
// grid's Note column says it; the run that printed ends 0.
TEST_F(ReportCommandLineTest, ThePrintedDetailCarriesTheNotesOfTheRowsToSettle) {
  struct TRows : ReportTest {
    using ReportTest::Row;
  };
  TQVTransactionValues lacking = TRows::Row("10:00:00", "1", "5", "3300");
  lacking.DESCRIPTION = WithHostTotalLacksNote("APPROVED");
  // The row starts as an ordinary sale, becomes a call of unknown outcome, and gets the reversal
  // number of a settled one, which makes it print as SETTLED.
  TQVTransactionValues settled =
      UnknownOutcomeRow(TRows::Row("10:00:00", "1", "6", "4400"), kNoUsableAnswer, SettledNote("a void, item 1234"));
  settled.REVERSALNO = kSettledReversalNo;
  for (TQVTransactionValues* v : {&lacking, &settled}) {
    // Both rows must belong to the merchant the run asks for, or the report would leave them out.
    v->MERCHANTID = "MID-2";
    v->BANKID = "BANK-2";
  }
  // The 20th and 21st lie inside the requested month and after the days the fixture's own rows
  // use.
  lacking.DATE_TIME = lacking.DATE_TIME_LOCAL = "2007-03-20 10:00:00";
  settled.DATE_TIME = settled.DATE_TIME_LOCAL = "2007-03-21 10:00:00";
  ASSERT_TRUE(TQVDatabase().InsertTransaction(lacking));
  ASSERT_TRUE(TQVDatabase().InsertTransaction(settled));

  const TCapturedRun run = Run({"/REPORT:CCDETAIL", "/STARTDATE:20070301", "/ENDDATE:20070331",
                                "/PRINTER:capture printer", "/MERCHANTID:MID-2"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Jobs().size(), 1u);
  const std::string text = PdfText(root_.File("printers/Capture Printer/0001.pdf"));
  EXPECT_NE(text.find("Quorlen Transaction Detail"), std::string::npos) << text;
  EXPECT_NE(text.find("HOST LACKS"), std::string::npos) << text;
  EXPECT_NE(text.find("Note: not in the host's batch total: find it on the processor's statement"), std::string::npos)
      << text;
  EXPECT_NE(text.find("SETTLED"), std::string::npos) << text;
  EXPECT_NE(text.find("Note: settled by a void, item 1234"), std::string::npos) << text;
  // One note each: the other rows carry none.
  size_t notes = 0;
  // Moves on one character past each match, so every note is found once. Four more sales of MID-2
  // are in the report, and a note under any of them would raise the count above 2.
  for (size_t at = text.find("Note:"); at != std::string::npos; at = text.find("Note:", at + 1)) ++notes;
  EXPECT_EQ(notes, 2u) << text;
  EXPECT_TRUE(TemporaryFiles().empty());

  // A machine without a printer: the report becomes a PDF in the root's PDF
  // printer, where it went is the run's note in the event log, and the run
  // that printed still ends 0.
  ::unsetenv(kPrinterFolderVariable);
  ::setenv("CUPS_SERVER", root_.File("no-print-system.sock").c_str(), 1);
  ::unlink(root_.File("events.log").c_str());
  // No printer is named here. The folder variable is gone and CUPS_SERVER points to a socket in
  // the root, so printers installed on the build machine cannot take the job. The log was removed
  // first, so its entries come from this run.
  const TCapturedRun pdf = Run({"/REPORT:CCDETAIL", "/STARTDATE:20070301", "/ENDDATE:20070331", "/MERCHANTID:MID-2"});
  ::unsetenv("CUPS_SERVER");
  ASSERT_FALSE(pdf.timedOut);
  EXPECT_EQ(pdf.exitCode, 0) << pdf.err;
  const std::string written = root_.File(std::string(kPdfPrinterFolder) + "/" + kPdfPrinterName + "/0001.pdf");
  ASSERT_TRUE(FileExists(written));
  EXPECT_NE(PdfText(written).find("Note: settled by a void, item 1234"), std::string::npos);
  // Logged as information and not as a warning, because the report was produced.
  EXPECT_EQ(ReportViews().back(), "I No printer is installed; the report was written to " + written);
}

TEST_F(ReportCommandLineTest, FortyColumnTextGoesToTheNamedPrinterAsOneRawJob) {
  // This setting changes the job from a PDF to plain text, so the file ends in .prn and is read
  // directly, without PdfText.
  Settings([](TVSKKDRini& s) { s.Report40ColumnFormat = true; });
  // Not the default printer ("Capture Printer", the first by name).
  const TCapturedRun run = Run({"/REPORT:CCTOTALS", "/STARTDATE:20070301", "/ENDDATE:20070331",
                                "/PRINTER:LASER", "/MERCHANTID:MID-2"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Jobs().size(), 1u);
  const std::string raw = root_.Read("printers/Laser/0001.prn");
  EXPECT_NE(raw.find("03/01/2007 to 03/31/2007 (Merch# MID-2)"), std::string::npos) << raw;
  EXPECT_NE(raw.find("44.75"), std::string::npos) << raw;
  EXPECT_TRUE(TemporaryFiles().empty());
}

// The cases run in order on one root, so a job or temporary file left by an earlier case would
// also fail the later ones.
TEST_F(ReportCommandLineTest, ARunThatCannotPrintEndsWithItsReasonAndPrintsNothing) {
  const struct {
    const char* name;
    std::vector<std::string> switches;
    // An empty reason means the exact wording is not compared; the warning and its copy in the
    // error output are still required.
    const char* reason;
    // Prepares the settings for a case and may be empty. Its changes stay in force for the cases
    // after it.
    std::function<void()> setUp;
  } cases[] = {
      {"a month 13", {"/REPORT:CCDETAIL", "/STARTDATE:20071301"},
       "Report not printed: the start date \"20071301\" is no calendar date", nullptr},
      {"an unknown report", {"/REPORT:CCDETAILS"}, "Report not printed: \"CCDETAILS\" is no report name", nullptr},
      {"an unknown merchant", {"/REPORT:CCTOTALS", "/MERCHANTID:MID-9"},
       "Report not printed: the merchant id \"MID-9\" is not listed for report CCTOTALS", nullptr},
      {"gift detail with EFSNet gift cards", {"/REPORT:GIFTDETAIL"},
       "Report not printed: the gift-card reports are not offered while EFSNet is the gift-card processor",
       [] { Settings([](TVSKKDRini& s) { s.GiftCardProcessor = 1; }); }},
      {"a workstation whose detail query is never answered", {"/REPORT:CCDETAIL", "/STARTDATE:20070301"}, "",
       [this] {
         // The folder exists but no server watches it, so the query is written for nobody and must
         // end by its timeout.
         ForceDirectories(root_.File("server-folder"));
         Settings([this](TVSKKDRini& s) {
           // Undoes the gift-card case before this one.
           s.GiftCardProcessor = 0;
           s.UseLocalModem = false;
           s.TransactionDir = root_.File("server-folder");
         });
         TMemIniFile local(InstallDirFilePath("Quorlen.ini"));
         // The short timeout lets the program give up long before kRunLimit, which would count as
         // a hanging run.
         local.WriteInteger("GENERAL", "TRANSACTIONTIMEOUT", 2);
         ASSERT_TRUE(local.UpdateFile());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setUp) c.setUp();
    ::unlink(root_.File("events.log").c_str());
    const TCapturedRun run = Run(c.switches);
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Jobs().empty());
    EXPECT_TRUE(TemporaryFiles().empty());
    const std::vector<std::string> views = ReportViews();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().substr(0, 2), "W ") << views.back();
    if (*c.reason != '\0') { EXPECT_EQ(views.back(), std::string("W ") + c.reason); }
    // The same reason must reach the error output; substr(2) drops the "W " that ReportViews put
    // in front.
    EXPECT_NE(run.err.find(views.back().substr(2)), std::string::npos) << run.err;
  }
}

TEST_F(ReportCommandLineTest, TheEFSNetCardTotalsComeFromTheServiceAndAFailedQueryPrintsNothing) {
  // Selects EFSNet for credit cards, so the totals come from the service and the sales stored by
  // SetUp play no part.
  Settings([](TVSKKDRini& s) { s.CreditCardProcessor = 1; });
  auto sale = [](const char* amount) {
    return Row({{"TransactionType", "CreditCardCharge"}, {"TransactionStatus", "Approved"},
                {"TransactionAmount", amount}, {"CardLogo", "VISA"}});
  };
  // Two sales in the scripted answer, 12.50 + 25.00 = 37.50, a sum that none of the stored rows
  // gives.
  Serve(TransactionsScript(sale("12.50") + ", " + sale("25.00")),
        {{kStoreId, kStoreKey}, {"STORE-0043", "K3y-0f-the-2nd"}});
  const TCapturedRun run = Run({"/REPORT:CCTOTALS", "/STARTDATE:20070301", "/ENDDATE:20070331",
                                "/PRINTER:Laser", std::string("/MERCHANTID:") + kStoreId});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Jobs().size(), 1u);
  const std::string text = PdfText(root_.File("printers/Laser/0001.pdf"));
  // This report writes years with two digits, while the event log entry below uses four and says
  // store instead of merchant.
  EXPECT_NE(text.find("03/01/07 to 03/31/07 (Merch# " + std::string(kStoreId) + ")"), std::string::npos) << text;
  EXPECT_NE(text.find("37.50"), std::string::npos) << text;
  EXPECT_EQ(ReportViews().back(),
            "I Unattended report CCTOTALS 03/01/2007 to 03/31/2007, store " + std::string(kStoreId));

  // The new script answers any request with a fault, so the next run fails at the query and not at
  // its switches.
  Serve(R"({"answers": {"*": [{"fail": "fault", "faultstring": "Store is locked"}]}})");
  const TCapturedRun failed = Run({"/REPORT:CCTOTALS", "/STARTDATE:20070301", "/PRINTER:Laser"});
  ASSERT_FALSE(failed.timedOut);
  EXPECT_NE(failed.exitCode, 0);
  // The one job is the successful run's; the failed run added none.
  EXPECT_EQ(Jobs().size(), 1u);
  const std::string reason = ReportViews().back();
  // Tests the beginning of the text, and the service's own fault text must follow somewhere after
  // it.
  EXPECT_EQ(reason.rfind("W Error Querying Report:  ", 0), 0u) << reason;
  EXPECT_NE(reason.find("Store is locked"), std::string::npos) << reason;
}

}  // namespace
}  // namespace quorlen::testing
