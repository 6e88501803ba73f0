/*
 * Tests the XML request format in both directions: request documents become TQVTran records, and
 * results become an answer document. Some tests drive TQVXMLRequestFile directly, calling Load,
 * then GetTran or AddTransactionResultToAnswerFile, then Finish before the reply is read. Others
 * run a whole TRequest through StubProcessing, over IP or from a request file. IP replies have
 * their closing EOT cut off before they are parsed, while file answers are read from the ".QVA"
 * file. AnswerTransactions turns either into ordered name and text pairs, so a comparison checks
 * element order and absent elements as well as texts.
 */
#include "server/intake/qv_xml_request_file.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

#include "common/system/system_helpers.h"
#include "common/base/text_helpers.h"
#include "platform/system_root.h"
#include "server/intake/qv_tran_file.h"
#include "server/intake/xml_request_elements.h"
#include "tests/server_intake/intake_fixture.h"

namespace quorlen {
namespace {

using testing::ProcessInCallingOrder;
using testing::RequestFolderTest;

// Closes an IP reply. XML 1.0 does not allow this byte in a document, so the tests drop the last
// byte of a reply before they parse it.
const char kEOT = '\x04';

// The text goes in unescaped, so callers pass finished markup; an empty string gives a well-formed
// document with no transactions.
std::string Document(const std::string& transactions) {
  return "<?xml version=\"1.0\"?><QVTRANSACTION>" + transactions + "</QVTRANSACTION>";
}

std::string Transaction(const std::string& elements) { return "<TRANSACTION>" + elements + "</TRANSACTION>"; }

// The answer's TRANSACTION elements as (name, text) lists.
using Elements = std::vector<std::pair<std::string, std::string>>;

// Returns a value, so a failed parse can only be noted with EXPECT, not ASSERT, and the caller
// still gets a list, possibly empty. Callers therefore assert the size before they index into it.
std::vector<Elements> AnswerTransactions(const std::string& answer) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(answer.c_str())) << answer;
  std::vector<Elements> out;
  // With another root or none, pugixml gives a null node with no children, and the result is an
  // empty list. All children are visited, so a stray sibling fails the name check instead of being
  // passed over.
  for (const pugi::xml_node& t : doc.child("QVTRANSACTION").children()) {
    EXPECT_STREQ(t.name(), "TRANSACTION");
    Elements elements;
    // An element without text yields an empty string, which keeps "present but empty" distinct
    // from "absent".
    for (const pugi::xml_node& e : t.children()) elements.emplace_back(e.name(), e.text().get());
    out.push_back(elements);
  }
  return out;
}

// Stands in for request processing: approves every transaction it is given
// with the approval code "A" and its index, in the framework's calling order.
class StubProcessing {
 public:
  // Optional hook, called after the approval fields are filled, so it can inspect or overwrite
  // them. It also runs while the request is still in progress, which the hold file test relies on.
  std::function<void(int, TQVTran&)> onTransaction;
  // Goes up once per transaction handed over, so 0 proves that nothing of a request reached
  // processing.
  int processed = 0;

  // Passes on the result of ProcessInCallingOrder. The tests expect false when the request cannot
  // be loaded, and true when it loads, even if no transaction in it is accepted.
  bool Execute(TRequest& request) {
    return ProcessInCallingOrder(request, [this](int i, TQVTran& tran) {
      ++processed;
      tran.RESULT_SUCCESS = true;
      tran.RESULT_APPROVALCODE = "A" + std::to_string(i);
      tran.RESULT_DESCRIPTION = "Approved";
      if (onTransaction) onTransaction(i, tran);
    });
  }
};

using XMLRequestTest = RequestFolderTest;

// ---- Reading -----------------------------------------------------------------

struct ReadCase {
  const char* label;
  std::string elements;
  int type;
  std::vector<std::pair<const char*, const char*>> texts;  // record field -> value
  // Kept apart from the texts because flags are looked up with FindFlag. Fields that a case does
  // not list are not checked.
  std::vector<std::pair<const char*, bool>> flags;
};

// Each case is sent as a document with one transaction and read back by field name, so a new
// element needs only a new entry in the table.
TEST_F(XMLRequestTest, EachFamilyIsReadIntoTheRecord) {
  // The cases fix the conversions: "4111 1111 1111 1111" loses its blanks, "55555-1234" its
  // hyphen, and approval "123" is padded to six places. SALEAMOUNT falls back to AMOUNT (-12.50)
  // when it is not sent, but keeps its own 4.00 beside an AMOUNT of 5. A TRACK makes KEYED false
  // even when an account is sent too; the account is then taken from ACCOUNT and not from the
  // track.
  const std::vector<ReadCase> cases = {
      {"keyed sale",
       "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111 1111 1111 1111</ACCOUNT>"
       "<EXPIRATION>2512</EXPIRATION><AMOUNT>-12.50</AMOUNT><ZIP>55555-1234</ZIP><CV>123</CV>"
       "<RECEIPT>R1</RECEIPT><REFERENCE>ref-7</REFERENCE><CONTACTLESS>yes</CONTACTLESS>"
       "<PURCHASECARD>X</PURCHASECARD><RECURRING>1</RECURRING><SALESTAXAMOUNT>1.25</SALESTAXAMOUNT>",
       ttPurchase,
       {{"ACCOUNT", "4111111111111111"}, {"EXPIRATION", "2512"}, {"AMOUNT", "-12.50"}, {"ZIP", "555551234"},
        {"CV", "123"}, {"RECEIPT", "R1"}, {"REFERENCE", "ref-7"}, {"SALEAMOUNT", "-12.50"},
        {"SALESTAXAMOUNT", "1.25"}, {"TAXAMOUNT", "1.25"}, {"AMOUNT2", "0.00"}, {"TIPAMOUNT", "0.00"},
        {"REQUESTLINE", ""}, {"QVID", ""}},
       {{"KEYED", true}, {"CONTACTLESS", true}, {"PURCHASECARD", false}, {"RECURRING", true}}},
      {"swiped sale without account",
       "<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE>"
       "<TRACK>%B4111111111111111^DOE/JOHN^2612101?;4111111111111111=2612101?</TRACK><AMOUNT>5</AMOUNT>"
       "<SALEAMOUNT>4.00</SALEAMOUNT>",
       ttPurchase,
       {{"ACCOUNT", "4111111111111111"}, {"EXPIRATION", "2612"}, {"AMOUNT", "5"}, {"SALEAMOUNT", "4.00"}},
       {{"KEYED", false}}},
      {"swiped with account: track not parsed",
       "<TRANSACTIONTYPE>QV_RETURN</TRANSACTIONTYPE><ACCOUNT>5500000000000004</ACCOUNT>"
       "<EXPIRATION>2701</EXPIRATION><TRACK>;4111111111111111=2612101?</TRACK>",
       ttReturn,
       {{"ACCOUNT", "5500000000000004"}, {"EXPIRATION", "2701"}, {"AMOUNT", "0.00"}},
       {{"KEYED", false}}},
      {"void with short approval",
       "<TRANSACTIONTYPE>QV_VOID</TRANSACTIONTYPE><ORIGINALAPPROVAL>123</ORIGINALAPPROVAL>"
       "<ORIGINALRECEIPT>R9</ORIGINALRECEIPT>",
       ttVoidSale,
       {{"ORIGINALAPPROVAL", "123   "}, {"ORIGINALRECEIPT", "R9"}},
       {}},
      {"debit with key and PIN in one",
       "<TRANSACTIONTYPE>QV_DEBITSALE</TRANSACTIONTYPE><DEBITPIN>KKKKKKKKKKKKKKKKKKKKPPPPPPPPPPPPPPPP</DEBITPIN>"
       "<CASHBACKAMOUNT>20.00</CASHBACKAMOUNT>",
       ttDebitPurchase,
       {{"DEBITKEY", "KKKKKKKKKKKKKKKKKKKK"}, {"DEBITPIN", "PPPPPPPPPPPPPPPP"}, {"CASHBACKAMOUNT", "20.00"}},
       {}},
      {"check",
       "<TRANSACTIONTYPE>QV_MICR</TRANSACTIONTYPE><CHECKMICR>t123t456o</CHECKMICR><CHECKNO>1001</CHECKNO>"
       "<STATE>MN</STATE><DLN>D123</DLN><DOB>19700101</DOB>",
       ttCheckMICRVerification,
       {{"CHECKMICR", "t123t456o"}, {"CHECKNO", "1001"}, {"STATE", "MN"}, {"DLN", "D123"}, {"DOB", "19700101"}},
       {}},
      {"gift",
       "<TRANSACTIONTYPE>GCMULTIISSUE</TRANSACTIONTYPE><ACCOUNT>6000123412341234</ACCOUNT>"
       "<GIFTACCOUNTCOUNT>5</GIFTACCOUNTCOUNT><GIFTMULTIVALUE>25.00</GIFTMULTIVALUE>",
       ttGiftMultiIssue,
       {{"GIFTACCOUNTCOUNT", "5"}, {"GIFTMULTIVALUE", "25.00"}},
       {}},
      {"force balance",
       "<TRANSACTIONTYPE>QV_FORCE_BAL</TRANSACTIONTYPE><SETTLE_FORCEVALUES>F</SETTLE_FORCEVALUES>"
       "<SETTLE_CCPURCHASEAMOUNT>100.00</SETTLE_CCPURCHASEAMOUNT><SETTLE_BATCHTOTAL>3</SETTLE_BATCHTOTAL>",
       ttForceBalance,
       {{"SETTLE_CCPURCHASEAMOUNT", "100.00"}, {"SETTLE_BATCHTOTAL", "3"}},
       {{"SETTLE_FORCEVALUES", true}}},
      {"report",
       "<TRANSACTIONTYPE>QV_REPORT</TRANSACTIONTYPE><REPORTTYPE>detail</REPORTTYPE>"
       "<REPORTGROUPBY>Clerk</REPORTGROUPBY><SETTLE_FORCEVALUES></SETTLE_FORCEVALUES>",
       ttReport,
       {{"REPORTTYPE", "DETAIL"}, {"REPORTGROUPBY", "CLERK"}},
       {{"SETTLE_FORCEVALUES", false}}},
      {"electronic check deposit",
       "<TRANSACTIONTYPE>ECHECK_DEPOSIT</TRANSACTIONTYPE><DEPOSIT_AUTHCOUNT>2</DEPOSIT_AUTHCOUNT>"
       "<DEPOSIT_AUTHAMOUNT>30.00</DEPOSIT_AUTHAMOUNT>",
       ttECheckDeposit,
       {{"DEPOSIT_AUTHCOUNT", "2"}, {"DEPOSIT_AUTHAMOUNT", "30.00"}},
       {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto request = IPRequest(Document(Transaction(c.elements)));
    TQVXMLRequestFile format;
    ASSERT_TRUE(format.Load(*request));
    ASSERT_EQ(format.Count(), 1);
    TQVTran tran;
    // Stale values are planted so that the keyed sale, which expects both fields empty, shows that
    // GetTran clears what an earlier use of the record left behind.
    tran.REQUESTLINE = "left over";
    tran.QVID = "77";
    ASSERT_TRUE(format.GetTran(0, tran));
    EXPECT_EQ(tran.TRANSACTIONTYPE, c.type);
    EXPECT_EQ(tran.REQUESTFORMAT, rfXML);
    EXPECT_EQ(tran.REQUESTKIND, rkIP);
    EXPECT_EQ(tran.CLIENTADDRESS, "10.1.2.3");
    EXPECT_EQ(tran.REQUESTBASENAME, "qviptemp");
    // The pointer is dereferenced at once, so a case must name a real text field here and a real
    // flag in the next loop.
    for (const auto& [field, value] : c.texts) EXPECT_EQ(*tran.FindText(field), value) << field;
    for (const auto& [flag, value] : c.flags) EXPECT_EQ(*tran.FindFlag(flag), value) << flag;
  }
}

// The lookup is exact in case and blanks: "QV_SALE" with a leading blank or in lower case gives
// ttNone. GETCLIENTINFO and GIFTREPORTDETAIL are refused here although the report-query format
// knows them.
TEST_F(XMLRequestTest, OnlyTheTableTypesAreAcceptedExactly) {
  for (const char* refused : {"qv_sale", "", "QV_GET_VERSION_INFO", "GIFTREPORTDETAIL", "GETCLIENTINFO",
                              "QV_CREATE_TRANS_HISTORY", " QV_SALE"}) {
    EXPECT_EQ(XMLTransactionType(refused), ttNone) << refused;
  }
  EXPECT_EQ(XMLTransactionType("GCQVVOID"), ttQVVoid);
  EXPECT_EQ(XMLTransactionType("REPORTDETAIL"), ttReportDetailQuery);
  EXPECT_EQ(XMLTransactionType("QV_ADJUSTMENT"), ttAdjustment);

  // A refused type does not fail Load. It shows only at GetTran, which returns false and leaves a
  // description quoting the type as it was sent.
  auto request = IPRequest(Document(Transaction("<TRANSACTIONTYPE>qv_sale</TRANSACTIONTYPE>")));
  TQVXMLRequestFile format;
  ASSERT_TRUE(format.Load(*request));
  TQVTran tran;
  EXPECT_FALSE(format.GetTran(0, tran));
  EXPECT_FALSE(tran.RESULT_SUCCESS);
  EXPECT_EQ(tran.RESULT_DESCRIPTION, "Invalid transaction type - qv_sale");
}

// Ties the element table to the record: a row whose field name the record does not know makes the
// lookup return null and fails here.
TEST_F(XMLRequestTest, EveryRequestElementNamesARecordField) {
  TQVTran tran;
  for (const TXMLElementRow& row : XMLRequestElements()) {
    // Text and empty kinds are looked up as texts and all other kinds as flags, so a new text-like
    // kind has to be added to this condition.
    const bool text = row.kind == xkText || row.kind == xkEmpty;
    EXPECT_TRUE(text ? tran.FindText(row.field) != nullptr : tran.FindFlag(row.field) != nullptr) << row.field;
  }
}

// ---- Answers ------------------------------------------------------------------

TEST_F(XMLRequestTest, AnswerElementsComeInTheirFixedOrder) {
  // Loading an empty document is enough to collect answers: the results below are built by hand
  // and no record is read from the request.
  auto request = IPRequest(Document(""));
  TQVXMLRequestFile format;
  ASSERT_TRUE(format.Load(*request));

  // The fields are set in another order than the answer lists them, with the report before the AVS
  // code and the balance before the item number, so the order checked below can only come from the
  // format.
  TQVTran approved;
  approved.RESULT_SUCCESS = true;
  approved.RESULT_APPROVALCODE = "123456";
  approved.RESULT_DESCRIPTION = "APPROVED";
  approved.RESULT_REPORT = "report text";
  approved.RESULT_AVSRESULTCODE = "Y";
  approved.RESULT_BALANCE = "10.00";
  approved.RESULT_ITEMNO = "007";
  approved.REFERENCE = "ref-1";
  format.AddTransactionResultToAnswerFile(approved);

  // An approval keeps its RESULT_APPROVALCODE element even when the code is empty, while other
  // empty fields are left out altogether.
  TQVTran emptyApproval;
  emptyApproval.RESULT_SUCCESS = true;
  emptyApproval.RESULT_DESCRIPTION = "APPROVED";
  format.AddTransactionResultToAnswerFile(emptyApproval);

  // A decline carries neither approval code nor AVS code, though both are set here; the reference
  // is still returned.
  TQVTran declined;
  declined.RESULT_APPROVALCODE = "05";
  declined.RESULT_AVSRESULTCODE = "N";
  declined.RESULT_DESCRIPTION = "   ";
  declined.REFERENCE = "ref-3";
  format.AddTransactionResultToAnswerFile(declined);
  // The default text replaces a description of blanks in the caller's record too, not just in the
  // document, so the record passed in can change.
  EXPECT_EQ(declined.RESULT_DESCRIPTION, "Error Processing Transaction");

  ASSERT_TRUE(format.Finish(*request));
  const std::string reply = Reply();
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), kEOT);
  // Exactly one EOT: the byte before the last must not be another.
  EXPECT_NE(reply[reply.size() - 2], kEOT);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test.
  EXPECT_EQ(reply.rfind("<?xml version=\"1.0\"?>", 0), 0u) << reply;
  // Without a declared encoding an XML reader takes the document as UTF-8, so the texts in it have
  // to be valid UTF-8.
  EXPECT_EQ(reply.find("encoding"), std::string::npos);
  EXPECT_NE(reply.find("\n\t<TRANSACTION>"), std::string::npos) << "formatted output";

  const std::vector<Elements> answers = AnswerTransactions(reply.substr(0, reply.size() - 1));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], (Elements{{"RESULT_SUCCESS", "T"},
                                  {"RESULT_APPROVALCODE", "123456"},
                                  {"RESULT_DESCRIPTION", "APPROVED"},
                                  {"RESULT_AVSRESULTCODE", "Y"},
                                  {"RESULT_ITEMNO", "007"},
                                  {"RESULT_BALANCE", "10.00"},
                                  {"RESULT_REPORT", "report text"},
                                  {"REFERENCE", "ref-1"}}));
  EXPECT_EQ(answers[1],
            (Elements{{"RESULT_SUCCESS", "T"}, {"RESULT_APPROVALCODE", ""}, {"RESULT_DESCRIPTION", "APPROVED"}}));
  EXPECT_EQ(answers[2], (Elements{{"RESULT_SUCCESS", "F"},
                                  {"RESULT_DESCRIPTION", "Error Processing Transaction"},
                                  {"REFERENCE", "ref-3"}}));
}

// Host texts with line breaks, quotes, commas, TAB, control and high bytes:
// the answer stays a well-formed document of one TRANSACTION per answer, each
// text as the host gave it but for the bytes XML cannot carry.
TEST_F(XMLRequestTest, HostTextsCannotSpoilTheAnswerDocument) {
  using namespace std::string_literals;
  auto request = IPRequest(Document(""));
  TQVXMLRequestFile format;
  ASSERT_TRUE(format.Load(*request));
  TQVTran approved;
  approved.RESULT_SUCCESS = true;
  // The s suffix keeps the literal's full length; as a plain C string it would end at "A1". The
  // zero byte comes back as a blank.
  approved.RESULT_APPROVALCODE = "A1\0" "B2"s;
  // Markup inside a host text has to come back as plain text of the one element, not as a second
  // RESULT_SUCCESS. CR and LF each become a blank, hence the two blanks expected below.
  approved.RESULT_DESCRIPTION = "Approved\r\n</RESULT_DESCRIPTION><RESULT_SUCCESS>T";
  // The TAB becomes a blank, and the lone byte E9, an accented letter in Latin-1, becomes the
  // UTF-8 pair C3 A9.
  approved.RESULT_BALANCE = "1\t0,\"00\xE9";
  // The report is the one text here that keeps its line breaks: CR LF is read back as a single LF.
  // The control byte turns into a blank beside the one already there, which gives two.
  approved.RESULT_REPORT = "line 1\r\nline\x01 2";
  approved.REFERENCE = "ref \"1\", <a>";
  format.AddTransactionResultToAnswerFile(approved);
  TQVTran declined;
  // EOT and ESC each become a blank, and the printable "[2J" after them stays. FF is converted to
  // C3 BF.
  declined.RESULT_DESCRIPTION = "Declined\x04\x1B[2J\xFF";
  format.AddTransactionResultToAnswerFile(declined);
  // An accented decline: Latin-1 from the host becomes UTF-8, UTF-8 stays.
  TQVTran accented;
  // Both encodings stand in one text, so the choice is made byte sequence by byte sequence: C9
  // followed by a blank is no UTF-8 and becomes C3 89, while the C3 89 at the end is left alone.
  accented.RESULT_DESCRIPTION = "REFUS\xC9 - PIN ERRON\xC3\x89";
  format.AddTransactionResultToAnswerFile(accented);
  ASSERT_TRUE(format.Finish(*request));
  const std::string reply = Reply();
  ASSERT_FALSE(reply.empty());
  // The declined text held an EOT of its own; left in, it would look like the end of the reply to
  // a client that reads up to that byte.
  EXPECT_EQ(reply.find('\x04'), reply.size() - 1) << "only the EOT that ends the reply";
  // The raw bytes are checked before parsing, because a lenient parser may accept control bytes
  // and hide them.
  for (const char c : reply.substr(0, reply.size() - 1)) {
    // Where char is signed, a byte such as C3 is negative and would fail the comparison with 0x20.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\t' || byte == '\n' || byte == '\r' || byte >= 0x20) << int(byte);
    EXPECT_NE(byte, 0x7F);
  }
  const std::vector<Elements> answers = AnswerTransactions(reply.substr(0, reply.size() - 1));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], (Elements{{"RESULT_SUCCESS", "T"},
                                  {"RESULT_APPROVALCODE", "A1 B2"},
                                  {"RESULT_DESCRIPTION", "Approved  </RESULT_DESCRIPTION><RESULT_SUCCESS>T"},
                                  {"RESULT_BALANCE", "1 0,\"00\xC3\xA9"},
                                  {"RESULT_REPORT", "line 1\nline  2"},
                                  {"REFERENCE", "ref \"1\", <a>"}}));
  EXPECT_EQ(answers[1], (Elements{{"RESULT_SUCCESS", "F"}, {"RESULT_DESCRIPTION", "Declined  [2J\xC3\xBF"}}));
  EXPECT_EQ(answers[2], (Elements{{"RESULT_SUCCESS", "F"}, {"RESULT_DESCRIPTION", "REFUS\xC3\x89 - PIN ERRON\xC3\x89"}}));
}

// Text that does not parse makes Execute return false and is answered with the parser's message. A
// document that parses but holds no acceptable transaction returns true and gets the general
// error. Either way there is one TRANSACTION with two elements, and processing is never called.
TEST_F(XMLRequestTest, MalformedOrEmptyRequestsGetTheErrorAnswer) {
  struct Case {
    const char* label;
    std::string text;
    // Expected result of Execute; false also means that the description must say more than its
    // fixed start.
    bool loads;
    std::string descriptionStart;
  };
  const std::vector<Case> cases = {
      {"not closed", "<?xml version=\"1.0\"?><QVTRANSACTION><TRANSACTION>", false, "XML Error - "},
      {"garbage", "<?xml version=\"1.0\"?>\x01\x02<<>>&&", false, "XML Error - "},
      {"bad entity", "<QVTRANSACTION><TRANSACTION><AMOUNT>&bogus;</AMOUNT></TRANSACTION>", false,
       "XML Error - "},
      {"no transactions", Document(""), true, "Error processing request"},
      {"another root", "<?xml version=\"1.0\"?><OTHER><TRANSACTION/></OTHER>", true, "Error processing request"},
      {"only refused types", Document(Transaction("<TRANSACTIONTYPE>QV_GET_VERSION_INFO</TRANSACTIONTYPE>")), true,
       "Error processing request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto request = IPRequest(c.text);
    StubProcessing processing;
    EXPECT_EQ(processing.Execute(*request), c.loads);
    EXPECT_EQ(processing.processed, 0);
    const std::string reply = Reply();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply.back(), kEOT);
    const std::vector<Elements> answers = AnswerTransactions(reply.substr(0, reply.size() - 1));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), 2u);
    EXPECT_EQ(answers[0][0], (std::pair<std::string, std::string>{"RESULT_SUCCESS", "F"}));
    EXPECT_EQ(answers[0][1].first, "RESULT_DESCRIPTION");
    EXPECT_EQ(answers[0][1].second.rfind(c.descriptionStart, 0), 0u) << answers[0][1].second;
    // The fixed start "XML Error - " has 12 characters, so a longer description shows that a
    // message follows it.
    if (!c.loads) {
      EXPECT_GT(answers[0][1].second.size(), c.descriptionStart.size()) << "the parser's error";
    }
  }
}

// ---- Through the file protocol and over IP ----------------------------------

TEST_F(XMLRequestTest, RequestFileIsHeldAnsweredAndReplacedByItsAnswer) {
  // A refused type stands between two good ones, to show that it stops neither of its neighbours.
  const std::string text = Document(
      Transaction("<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><ACCOUNT>4111111111111111</ACCOUNT>"
                  "<AMOUNT>10.00</AMOUNT><REFERENCE>first</REFERENCE>") +
      Transaction("<TRANSACTIONTYPE>NOT_A_TYPE</TRANSACTIONTYPE><REFERENCE>second</REFERENCE>") +
      Transaction("<TRANSACTIONTYPE>GCBALANCE</TRANSACTIONTYPE><REFERENCE>third</REFERENCE>"));
  Write("order.qvr", text);
  // An answer file already exists under the same name and has to be replaced, not added to, or the
  // parse below would fail.
  Write("order.QVA", "an old answer");

  std::string held;
  StubProcessing processing;
  // The hold file exists only while the request is being worked on, so it has to be looked at from
  // inside the hook.
  processing.onTransaction = [&](int index, TQVTran& tran) {
    if (index == 0) {
      EXPECT_FALSE(Exists("order.qvr"));
      held = ReadFile("order.QVHLD");
      EXPECT_EQ(tran.REQUESTFOLDER, Folder() + "/");
      EXPECT_EQ(tran.REQUESTKIND, rkFile);
    }
  };
  TRequest request(TRequest::kFileRequest, InFolder("order.qvr"), "", "", nullptr);
  ASSERT_TRUE(processing.Execute(request));

  // The held text goes through HeldRequest before it is compared, unlike a report query, whose
  // hold file is compared directly.
  EXPECT_EQ(HeldRequest(held), text);
  EXPECT_EQ(processing.processed, 2);
  EXPECT_FALSE(Exists("order.QVHLD"));
  EXPECT_FALSE(Exists("order.qvh"));
  const std::vector<Elements> answers = AnswerTransactions(ReadFile("order.QVA"));
  // Three transactions went in and two answers come out, as the refused one gets a trace line
  // instead. Answers thus cannot be matched to requests by position; REFERENCE, the last element,
  // tells them apart.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].back().second, "first");
  EXPECT_EQ(answers[1].back().second, "third");
  EXPECT_TRUE(Traced("Invalid transaction type - NOT_A_TYPE"));

  // One audit entry for each transaction processed, none for the refused one.
  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 2u);
}

// A request that cannot be parsed goes through the same renaming as a good one: the request and
// hold files are gone afterwards and only the answer remains.
TEST_F(XMLRequestTest, MalformedRequestFileIsAnsweredAndItsHoldFileRemoved) {
  Write("bad.QVR", "<QVTRANSACTION><TRANSACTION>");
  StubProcessing processing;
  TRequest request(TRequest::kFileRequest, InFolder("bad.QVR"), "", "", nullptr);
  EXPECT_FALSE(processing.Execute(request));
  EXPECT_FALSE(Exists("bad.QVR"));
  EXPECT_FALSE(Exists("bad.QVHLD"));
  EXPECT_FALSE(Exists("bad.qvh"));
  const std::vector<Elements> answers = AnswerTransactions(ReadFile("bad.QVA"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0][0].second, "F");
  EXPECT_EQ(answers[0][1].second.rfind("XML Error - ", 0), 0u);
}

TEST_F(XMLRequestTest, RequestFileGoneBeforeTheRenameIsNotAnswered) {
  // This test writes no request, so it makes the folder itself; only the file is then missing.
  ASSERT_TRUE(ForceDirectories(Folder()));
  StubProcessing processing;
  TRequest request(TRequest::kFileRequest, InFolder("gone.QVR"), "", "", nullptr);
  EXPECT_FALSE(processing.Execute(request));
  EXPECT_FALSE(Exists("gone.QVA"));
  EXPECT_FALSE(Exists("gone.qvh"));
}

TEST_F(XMLRequestTest, IPRequestIsRecognisedAndAnsweredWithTheDocumentAndEOT) {
  // The text has no XML declaration, so recognition cannot depend on one.
  auto request = IPRequest("<QVTRANSACTION>" +
                           Transaction("<TRANSACTIONTYPE>QV_SALE</TRANSACTIONTYPE><AMOUNT>1.00</AMOUNT>") +
                           "</QVTRANSACTION>");
  EXPECT_EQ(TQVTranFile::GetFileKind(request->GetFileName()), fkXML);
  // An IP request has a fixed file name in the install folder; its base is the "qviptemp" that
  // records carry as REQUESTBASENAME.
  EXPECT_EQ(request->GetFileName(), JoinPath(InstallDir(), "qviptemp.QVR"));
  StubProcessing processing;
  ASSERT_TRUE(processing.Execute(*request));
  EXPECT_TRUE(request->IsDone());
  const std::string reply = Reply();
  ASSERT_GE(reply.size(), 2u);
  EXPECT_EQ(reply.back(), kEOT);
  EXPECT_NE(reply.substr(reply.size() - 3, 2), "\r\n") << "no line end added after the document";
  const std::vector<Elements> answers = AnswerTransactions(reply.substr(0, reply.size() - 1));
  ASSERT_EQ(answers.size(), 1u);
  // "A0" is the stub's code for index 0, so the answer carries what processing put into the
  // record.
  EXPECT_EQ(answers[0][1], (std::pair<std::string, std::string>{"RESULT_APPROVALCODE", "A0"}));
  EXPECT_TRUE(Traced("Parsing XML IP Request"));
  // The answer goes back over the connection alone, and no answer file is left under the request's
  // name.
  EXPECT_FALSE(FileExists(JoinPath(InstallDir(), "qviptemp.QVA")));

  const std::vector<TEventLogEntry> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
}

}  // namespace
}  // namespace quorlen
