// The electronic check of the check page against the simulated server side
// of its transaction folder (folder_server.py answering the XML requests):
// the requests written, the boxes and the question shown, the receipts
// printed and the audit entries, for each road through the sequence.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "common/base/text_helpers.h"
#include "common/com/outcome_words.h"
#include "common/submission/cc_term_trans.h"
#include "common/users/security.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "terminal/shell/echeck_process.h"
#include "terminal/shell/forms/Fterminal.h"
#include "terminal/shell/pin_pad_texts.h"
#include "tests/common/forms/qt_test_app.h"
#include "tests/common/submission/folder_server_peer.h"
#include "tests/support/audit_capture.h"
#include "tests/support/scripted_prompt.h"
#include "tests/terminal/shell/forms/merchant_folder_fixture.h"
#include "tests/terminal/shell/forms/terminal_window_fixture.h"
#include "tests/terminal/shell/simulated_pad.h"

namespace quorlen {
namespace {

using testing::FolderServerPeer;
using TElements = std::map<std::string, std::string>;

constexpr int kCheckPage = 8;
// Sent as it stands, this line goes out with CHECKENTRY "S"; a bare account number such as
// 0012345678 goes out with "K".
constexpr const char* kMicr = "T123456780T 0012345678O 1001";

// An XML answer of the server to an e-check request.
std::string Answer(bool approved, const std::string& text) {
  // The same text serves two purposes: the approval code of an approval, or the description of a
  // refusal. Batch 0007 and item 0042 come with approvals only, and the void test looks for them
  // in the receipt data.
  const std::string result = approved ? "<RESULT_SUCCESS>T</RESULT_SUCCESS><RESULT_APPROVALCODE>" + text +
                                            "</RESULT_APPROVALCODE><RESULT_BATCHNO>0007</RESULT_BATCHNO>"
                                            "<RESULT_ITEMNO>0042</RESULT_ITEMNO>"
                                      : "<RESULT_SUCCESS>F</RESULT_SUCCESS><RESULT_DESCRIPTION>" + text +
                                            "</RESULT_DESCRIPTION>";
  // These are lines of the peer's script. The XML stays on one line and ends with a newline, so
  // several answers can be joined to serve successive requests.
  return "answer\ntext <?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>" + result +
         "</TRANSACTION></QVTRANSACTION>\n";
}

// This answer and the next arrive as plain refusals, with RESULT_SUCCESS F like any decline. Only
// their text sets them apart, and it must lead to a warning box and a receipt heading of their own
// instead of "Declined:".
constexpr const char* kNotSentAnswer = "H35 No response from host - not sent";
constexpr const char* kUnknownAnswer = "H32 Connection Timed out - sent, outcome unknown";

// One road through the sequence.
struct TSequence {
  const char* name;
  // One answer for each request, in the order the requests are written, so this list is as long as
  // `requests` in every road.
  std::vector<std::string> answers;
  std::vector<TPromptAnswer> replies;  // to the signature question
  std::vector<std::string> requests;   // TRANSACTIONTYPE of each request taken
  std::vector<std::pair<TPromptIcon, std::string>> boxes;
  std::vector<std::string> receipts;  // the result word of each receipt printed, "+Override" when it says so
  std::vector<std::string> audit;     // the transaction texts of the approval entries
  // Can differ from the last receipt printed: when a void is declined, the only paper is the SALE,
  // yet the data kept says DECLINE.
  std::string receiptResult;          // CheckResult of the receipt data kept
};

// Expected wherever a verification or an override is approved, and in no other road.
const std::pair<TPromptIcon, std::string> kSigned{TPromptIcon::Question, kSignedQuestion};

// The roads branch at two points. A refusal saying "manager needed", in any of the spellings used
// here, leads to an override request; an approval leads to the signature question, where Yes ends
// the sequence and No sends a void. A failed void prints no second receipt, and its outcome shows
// only in the box and in the receipt data.
std::vector<TSequence> Sequences() {
  return {
      {"approved and signed", {Answer(true, "EC1234")}, {TPromptAnswer::Yes}, {"ECHECK_VERIFY"}, {kSigned},
       {"SALE"}, {"ECheck - S"}, "SALE"},
      {"approved, not signed, voided",
       {Answer(true, "EC1234"), Answer(true, "VD0001")},
       {TPromptAnswer::No},
       {"ECHECK_VERIFY", "ECHECK_VOID"},
       {kSigned, {TPromptIcon::Information, kECheckVoided}},
       {"SALE", "VOID"},
       {"ECheck - S", "ECheck - V"},
       "VOID"},
      {"approved, not signed, void declined",
       {Answer(true, "EC1234"), Answer(false, "VOID NOT ALLOWED")},
       {TPromptAnswer::No},
       {"ECHECK_VERIFY", "ECHECK_VOID"},
       {kSigned, {TPromptIcon::Warning, "Error voiding ECheck transaction:  VOID NOT ALLOWED"}},
       {"SALE"},
       {"ECheck - S"},
       "DECLINE"},
      {"declined",
       {Answer(false, "INSUFFICIENT FUNDS")},
       {},
       {"ECHECK_VERIFY"},
       {{TPromptIcon::Error, "Declined:  INSUFFICIENT FUNDS"}},
       {"DECLINE"},
       {},
       "DECLINE"},
      // Not sent, or of unknown outcome: told and headed in the table's words.
      {"not sent",
       {Answer(false, kNotSentAnswer)},
       {},
       {"ECHECK_VERIFY"},
       {{TPromptIcon::Warning, std::string(kNotSentText) + "\n\n" + kNotSentAnswer}},
       {"NOT SENT"},
       {},
       "NOT SENT"},
      {"outcome unknown",
       {Answer(false, kUnknownAnswer)},
       {},
       {"ECHECK_VERIFY"},
       {{TPromptIcon::Warning, std::string(kOutcomeUnknownClerkText) + "\n\n" + kUnknownAnswer}},
       {"OUTCOME UNKNOWN"},
       {},
       "OUTCOME UNKNOWN"},
      {"approved, not signed, void of unknown outcome",
       {Answer(true, "EC1234"), Answer(false, kUnknownAnswer)},
       {TPromptAnswer::No},
       {"ECHECK_VERIFY", "ECHECK_VOID"},
       {kSigned,
        {TPromptIcon::Warning, std::string(kECheckVoidError) + kVoidOutcomeUnknownClerkText + "\n\n" + kUnknownAnswer}},
       {"SALE"},
       {"ECheck - S"},
       "OUTCOME UNKNOWN"},
      {"manager needed, override approved",
       {Answer(false, "Manager Needed"), Answer(true, "OV5555")},
       {TPromptAnswer::Yes},
       {"ECHECK_VERIFY", "ECHECK_OVERRIDE"},
       {kSigned},
       {"SALE+Override"},
       {"ECheck - O"},
       "SALE"},
      {"manager needed, override declined",
       {Answer(false, "MANAGER NEEDED"), Answer(false, "OVERRIDE REFUSED")},
       {},
       {"ECHECK_VERIFY", "ECHECK_OVERRIDE"},
       {{TPromptIcon::Error, "Declined:  OVERRIDE REFUSED"}},
       {"DECLINE"},
       {},
       "DECLINE"},
  };
}

class ECheckProcessTest : public testing::MerchantFolderFormsTest {
 protected:
  void SetUp() override {
    MerchantFolderFormsTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so this one must stop by
    // itself before using folders that may not exist.
    if (HasFatalFailure()) return;
    // User security off: no log-in box, every right.
    TSecurity manager;
    manager.EnableAllUserSecurity = false;
    // The same security text goes into both the merchant folder and the TWL folder, so the two
    // copies agree that user security is off.
    const std::string merchant = "[SECURITY]\r\nUSER1=" + manager.SecurityString() + "\r\n";
    root_.Write("merchant/DezOri.INI", merchant);
    root_.Write("TWL/DezOri.INI", merchant);
    // Remote mode, with the folder the peer will watch. One receipt per result makes the printed
    // jobs match the expected list one to one, and CM01 is the merchant number the receipt data
    // must show.
    WriteInstalled("Quorlen.ini",
                   "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=" + folder_ +
                       "\r\n[GENERAL]\r\nUSECHECKVERIFICATION=1\r\nCHECKVERIFICATIONTYPE=10\r\nCHECKMID=CM01\r\n"
                       "TRANSACTIONTIMEOUT=5\r\n[RECEIPTS]\r\nNUMBER_RECEIPTS=1\r\nRECEIPT_PRINTER=\"receipt\"\r\n"
                       "STORE_NAME=Corner Shop\r\n");
    ASSERT_TRUE(ForceDirectories(root_.File("printers/receipt")));
    // The backend is global to the process, so the previous one is kept and put back in TearDown;
    // otherwise later tests would print into this test's folder.
    previousBackend_ = SetPrinterBackend(std::make_shared<TFolderPrinterBackend>(root_.File("printers"), "receipt"));
    SetPrinterIndex(-1);
    pad_ = std::make_unique<testing::SimulatedPad>(root_, "flags=6 7\n");
  }
  void TearDown() override {
    // The window goes first, while the pad and the printer backend it was opened with are still in
    // place.
    form_.reset();
    pad_.reset();
    SetPrinterBackend(previousBackend_);
    SetPrinterIndex(-1);
    // Needed after the test that fixes the local time; without it the following tests would run at
    // that frozen second.
    ResetClockForTesting();
    SubmissionTest::TearDown();
  }

  void OpenCheckPage() {
    form_ = testing::OpenTerminal(kCheckPage);
    form_->ConfigurePages();
    form_->SelectPage(kCheckPage);
    // The check amount and the sale amount differ on purpose, so a request that swapped them would
    // not match.
    testing::SetBoxes(*form_, {{"cmbECheckCheckType", "Payroll Check"},
                               {"txtECheckAmount", "20.00"},
                               {"txtECheckSaleAmount", "25.00"},
                               {"txtECheckMICR", kMicr},
                               {"txtECheckRoutingNo", "123456780"},
                               {"txtECheckCheckNo", "1001"},
                               {"cmbECheckIDType", "Drivers License #"},
                               {"txtECheckID", "D1234567"},
                               {"cmbECheckState", "CA"},
                               {"cmbECheckClerk", "CLERK1"}});
    // Drops what opening the window showed and logged, so the boxes and the display lines read
    // later come from Process alone.
    prompt_->ClearShown();
    root_.Write("pinpad.log", "");
  }

  // Presses Process with the folder's server answering as `script` says;
  // gives the elements of each request it took.
  std::vector<TElements> Process(const std::string& script) {
    // Each peer gets a numbered folder, the first "peer1", so a second call in the same test never
    // reads the first one's records.
    const std::string work = Folder("peer" + std::to_string(++peers_));
    EXPECT_TRUE(ForceDirectories(work));
    FolderServerPeer peer(folder_, script, work);
    EXPECT_TRUE(peer.Running());
    // The peer must already be running, as the click works through the whole sequence, with any
    // override or void, before it returns. Prompt answers must be queued by then as well.
    form_->ProcessButton()->click();
    std::vector<TElements> requests;
    for (const std::string& bytes : peer.Recorded()) {
      pugi::xml_document document;
      const std::string text = DecryptedRequest(bytes);
      EXPECT_TRUE(document.load_string(text.c_str())) << text;
      TElements elements;
      // Elements become a map by name, so their order in the request does not matter. An empty
      // element stays as an empty string, which is how MERCHANTID is told from one left out.
      for (const pugi::xml_node field : document.select_node("/QVTRANSACTION/TRANSACTION").node().children()) {
        elements[field.name()] = field.text().get();
      }
      requests.push_back(elements);
    }
    return requests;
  }

  // The result word of each receipt printed, in order.
  std::vector<std::string> Receipts() const {
    std::vector<std::string> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("printers/receipt"))) {
      jobs.push_back(entry.path().string());
    }
    // A directory is listed in no set order, so the jobs are sorted by path and the order of
    // printing is taken from their names.
    std::sort(jobs.begin(), jobs.end());
    std::vector<std::string> kinds;
    for (const std::string& job : jobs) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(job, bytes));
      // Stays "?" when no heading is found, so an unexpected receipt fails the comparison instead
      // of dropping out of the list.
      std::string kind = "?";
      bool overridden = false;
      std::istringstream lines(bytes);
      for (std::string line; std::getline(lines, line);) {
        // The whole trimmed line must equal a heading, so a longer line that merely contains SALE
        // does not count.
        const std::string word = Trim(RemoveCharacter(line, '\r'));
        for (const char* heading : {"SALE", "VOID", "DECLINE", "NOT SENT", "OUTCOME UNKNOWN"}) {
          if (word == heading) kind = word;
        }
        // The quotation marks are part of the printed line. The note is kept apart from the
        // heading and joined at the end, giving "SALE+Override".
        if (word == "\"Override\"") overridden = true;
      }
      kinds.push_back(overridden ? kind + "+Override" : kind);
    }
    return kinds;
  }

  std::vector<std::string> ApprovalEntries() const {
    std::vector<std::string> texts;
    for (const TEventLogEntry& entry : audit_.Entries()) {
      // Other events may be logged in between, so only the approval entries are taken. Their third
      // string is the transaction text and their fourth the result, trailing space included.
      if (entry.eventId != 3) continue;
      EXPECT_EQ(entry.strings.size(), 4u);
      // EXPECT_EQ does not stop the test, so the size is tested again before the strings are
      // indexed.
      if (entry.strings.size() == 4) {
        EXPECT_EQ(entry.strings[3], "Approved ");
        texts.push_back(entry.strings[2]);
      }
    }
    return texts;
  }

  // Also checks the form of each box: the e-check title, Yes and No for a question, a single OK
  // for the rest. A validation box has another title, so the test of a failing page reads the
  // prompts directly.
  std::vector<std::pair<TPromptIcon, std::string>> Boxes() const {
    std::vector<std::pair<TPromptIcon, std::string>> boxes;
    for (const TPromptRequest& box : prompt_->Shown()) {
      EXPECT_EQ(box.caption, kECheckTitle) << box.text;
      EXPECT_EQ(box.buttons, box.icon == TPromptIcon::Question ? TPromptButtons::YesNo : TPromptButtons::Ok);
      boxes.emplace_back(box.icon, box.text);
    }
    return boxes;
  }

  std::string Text(const char* box) const { return form_->Control<QLineEdit>(box)->text().toStdString(); }

  int peers_ = 0;
  testing::PromptScript prompt_;
  testing::AuditCapture audit_;
  std::shared_ptr<TPrinterBackend> previousBackend_;
  std::unique_ptr<testing::SimulatedPad> pad_;
  std::unique_ptr<TfrmTerminal> form_;
};

TEST_F(ECheckProcessTest, EachRoadThroughTheSequence) {
  for (const TSequence& sequence : Sequences()) {
    SCOPED_TRACE(sequence.name);
    // Receipts() reads everything in the folder, so the jobs of the road before must go first.
    std::filesystem::remove_all(root_.File("printers/receipt"));
    ASSERT_TRUE(ForceDirectories(root_.File("printers/receipt")));
    OpenCheckPage();
    for (const TPromptAnswer reply : sequence.replies) prompt_->QueueAnswer(reply);
    // The audit capture keeps growing across the roads, so only entries past this count belong to
    // the current one. The first road adds one and the second two, so the third compares from
    // index 3.
    const size_t entriesBefore = ApprovalEntries().size();
    std::string script = "take 0.05\nhold 0.05\n";
    for (const std::string& answer : sequence.answers) script += answer;

    const std::vector<TElements> requests = Process(script);

    std::vector<std::string> types;
    for (const TElements& request : requests) types.push_back(request.at("TRANSACTIONTYPE"));
    EXPECT_EQ(types, sequence.requests);
    EXPECT_EQ(Boxes(), sequence.boxes);
    EXPECT_EQ(Receipts(), sequence.receipts);
    const std::vector<std::string> entries = ApprovalEntries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<long>(entriesBefore), entries.end()),
              sequence.audit);
    EXPECT_EQ(form_->Receipt.CheckResult, sequence.receiptResult);
    EXPECT_TRUE(form_->Receipt.IsCheck);
    // Holds for declined and unsent checks too: the receipt data is filled whatever the outcome.
    EXPECT_EQ(form_->Receipt.MerchantId, "CM01");
    // The page is cleared, the check type back at its first entry.
    EXPECT_EQ(Text("txtECheckMICR"), "");
    EXPECT_EQ(form_->Control<QComboBox>("cmbECheckCheckType")->currentIndex(), 0);
    // Never a receipt button for a check.
    EXPECT_FALSE(form_->Control<QToolButton>("btnReceipt")->isEnabled());
    // Closes the window before the next road opens its own.
    form_.reset();
  }
}

TEST_F(ECheckProcessTest, TheRequestsCarryThePageAndItsCodes) {
  OpenCheckPage();
  prompt_->QueueAnswer(TPromptAnswer::No);
  // The longest road: the verification is refused for want of a manager, the override is approved,
  // and the No queued above sends the void. That gives three requests from one click.
  const auto requests = Process("take 0.05\n" + Answer(false, "manager needed") + Answer(true, "OV5555") +
                                Answer(true, "VD0001"));
  ASSERT_EQ(requests.size(), 3u);
  TElements verify = requests[0];
  EXPECT_EQ(verify.count("REFERENCE"), 1u);
  // The reference is only checked for presence, then taken out. Comparing the whole map afterwards
  // also catches an element too many.
  verify.erase("REFERENCE");
  EXPECT_EQ(verify, (TElements{{"TRANSACTIONTYPE", "ECHECK_VERIFY"},
                               {"CHECKTYPE", "A"},
                               {"CHECKIDTYPE", "D"},
                               {"CHECKID", "D1234567"},
                               {"STATE", "CA"},
                               {"CHECKENTRY", "S"},
                               {"CHECKROUTINGNO", "123456780"},
                               {"CHECKACCOUNTNO", kMicr},
                               {"CHECKNO", "1001"},
                               {"CHECKMICR", kMicr},
                               {"AMOUNT", "20.00"},
                               {"SALEAMOUNT", "25.00"},
                               {"CLERK", "CLERK1"},
                               {"MERCHANTID", ""}}));
  TElements override = requests[1];
  override.erase("REFERENCE");
  // The override leaves out the check type, the entry mode and the routing, account and check
  // numbers; the MICR line alone identifies the check.
  EXPECT_EQ(override, (TElements{{"TRANSACTIONTYPE", "ECHECK_OVERRIDE"},
                                 {"CHECKIDTYPE", "D"},
                                 {"CHECKID", "D1234567"},
                                 {"STATE", "CA"},
                                 {"CHECKMICR", kMicr},
                                 {"AMOUNT", "20.00"},
                                 {"SALEAMOUNT", "25.00"},
                                 {"CLERK", "CLERK1"},
                                 {"MERCHANTID", ""}}));
  TElements voided = requests[2];
  voided.erase("REFERENCE");
  // The void drops the ID type, the ID and the state as well.
  EXPECT_EQ(voided, (TElements{{"TRANSACTIONTYPE", "ECHECK_VOID"},
                               {"CHECKMICR", kMicr},
                               {"AMOUNT", "20.00"},
                               {"SALEAMOUNT", "25.00"},
                               {"CLERK", "CLERK1"},
                               {"MERCHANTID", ""}}));
  // The void's receipt data, with the answer's batch and item.
  EXPECT_EQ(form_->Receipt.CheckResult, "VOID");
  EXPECT_EQ(form_->Receipt.CheckApproval, "VD0001");
  EXPECT_EQ(form_->Receipt.CheckBatch, "0007");
  EXPECT_EQ(form_->Receipt.Item, "0042");
  EXPECT_EQ(form_->Receipt.Micr, kMicr);
  // The override was approved, but the data now describes the void, which is not marked as one.
  EXPECT_FALSE(form_->Receipt.Override);
  // The customer display: processing and the outcome per request, then the picture.
  std::vector<std::string> display;
  std::istringstream log(root_.Read("pinpad.log"));
  for (std::string line; std::getline(log, line);) {
    // The text is cut out right after "text=", five characters on, and keeps its quotation marks;
    // the expected texts are quoted for that reason.
    if (line.rfind("PINDevice_DisplayText", 0) == 0) display.push_back(line.substr(line.find("text=") + 5));
    if (line.rfind("PINDevice_ShowLogo", 0) == 0) display.push_back("logo");
  }
  const std::string processing = std::string("\"") + kPadProcessing + "\"";
  const std::string approved = std::string("\"") + kPadApproved + "\"";
  const std::string declined = std::string("\"") + kPadDeclined + "\"";
  // The customer sees the refusal that asks for a manager as declined, although the clerk gets no
  // box for it. Three requests give six texts, and the picture ends the sequence.
  EXPECT_EQ(display, (std::vector<std::string>{processing, declined, processing, approved, processing, approved,
                                               "logo"}));
}

TEST_F(ECheckProcessTest, AKeyedAccountAndTheOtherChoicesGoAsTheirCodes) {
  OpenCheckPage();
  // Only these boxes change; the rest keep what OpenCheckPage entered.
  testing::SetBoxes(*form_, {{"cmbECheckCheckType", "ID-Based Verification"},
                             {"txtECheckMICR", "0012345678"},
                             {"cmbECheckIDType", "Social Security Number"},
                             {"txtECheckID", "123456789"}});
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  const auto requests = Process("take 0.05\n" + Answer(true, "EC1"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].at("CHECKTYPE"), "I");
  EXPECT_EQ(requests[0].at("CHECKIDTYPE"), "S");
  EXPECT_EQ(requests[0].at("CHECKENTRY"), "K");
  EXPECT_EQ(requests[0].at("CHECKACCOUNTNO"), "0012345678");

  // Closed first because the assignment in OpenCheckPage builds the new window before it lets go
  // of the old one.
  form_.reset();
  OpenCheckPage();
  // The trailing space belongs to the list entry. "<None>" is sent as the code N and not left out.
  testing::SetBoxes(*form_, {{"cmbECheckCheckType", "Personal Check "}, {"cmbECheckIDType", "<None>"}});
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  const auto personal = Process("take 0.05\n" + Answer(true, "EC2"));
  ASSERT_EQ(personal.size(), 1u);
  EXPECT_EQ(personal[0].at("CHECKTYPE"), "P");
  EXPECT_EQ(personal[0].at("CHECKIDTYPE"), "N");
}

TEST_F(ECheckProcessTest, AFolderThatCannotBeWrittenClearsTheReceiptData) {
  OpenCheckPage();
  // Stands for data left by an earlier sale, so that its clearing can be seen.
  form_->Receipt.CardNumber = "4111111111111111";
  // Every name of this second is taken: the writer gives up.
  SetFixedLocalTimeForTesting({2026, 6, 15, 12, 0, 0, 0, 1});
  // The name comes from the clock fixed above, so the writer arrives at the same base name when
  // Process is pressed.
  const std::string base = TCCTermTrans::MakeBaseFileName();
  root_.Write("merchant/" + base + ".qva", "");
  // The plain name and each suffix from _1 up to and including kMaxNameSuffix are taken; one name
  // left free would let the request through.
  for (int n = 1; n <= TCCTermTrans::kMaxNameSuffix; ++n) root_.Write("merchant/" + base + "_" + std::to_string(n) + ".qva", "");
  // Pressed directly, without a peer, since no request should ever reach the folder.
  form_->ProcessButton()->click();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, TPromptIcon::Warning);
  // Only the start is compared, because the message goes on with the folder's path.
  EXPECT_EQ(boxes[0].second.rfind("Error:  No free request file name in ", 0), 0u) << boxes[0].second;
  EXPECT_EQ(form_->Receipt.CardNumber, "");
  // Unlike a decline, which leaves a check's data behind, this failure leaves the receipt data
  // empty. The page is cleared all the same.
  EXPECT_FALSE(form_->Receipt.IsCheck);
  EXPECT_TRUE(Receipts().empty());
  EXPECT_TRUE(ApprovalEntries().empty());
  EXPECT_EQ(Text("txtECheckMICR"), "");
}

TEST_F(ECheckProcessTest, LocalModeWritesNoAuditEntry) {
  ServerRuns();
  SetLocal("MULTIUSER", "USELOCALMODEM", "1");
  // Process hands folder_ to its peer, so it must point to the local folder before the request is
  // written.
  folder_ = root_.File("Quorlen/LocalTran");
  ASSERT_TRUE(ForceDirectories(folder_));
  OpenCheckPage();
  prompt_->QueueAnswer(TPromptAnswer::Yes);
  ASSERT_EQ(Process("take 0.05\n" + Answer(true, "EC1234")).size(), 1u);
  EXPECT_EQ(Receipts(), std::vector<std::string>{"SALE"});
  // The same approved and signed road leaves an "ECheck - S" entry in remote mode.
  EXPECT_TRUE(ApprovalEntries().empty());
}

TEST_F(ECheckProcessTest, APageThatFailsItsChecksSendsNothingAndKeepsThePage) {
  OpenCheckPage();
  testing::SetBoxes(*form_, {{"txtECheckMICR", ""}});
  // The peer runs with an answer ready, so the empty result shows that nothing was written, not
  // that nobody was there to take it.
  EXPECT_TRUE(Process("take 0.05\n" + Answer(true, "EC1")).empty());
  const auto shown = prompt_->Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Validation Error");
  EXPECT_EQ(shown[0].text, "Invalid MICR");
  // The amount is still there for the clerk to correct the page, whereas a check that was sent
  // clears it even when declined.
  EXPECT_EQ(Text("txtECheckAmount"), "20.00");
}

}  // namespace
}  // namespace quorlen
