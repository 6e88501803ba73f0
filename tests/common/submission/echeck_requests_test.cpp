// The e-check requests: XML documents with their elements in order, empty
// ones kept, and REFERENCE the time of writing; read by the server's own XML
// reader, in clear and as the terminal writes them (encrypted).
#include "common/submission/echeck_requests.h"

#include <functional>
#include <set>

#include "common/submission/cc_term_trans.h"
#include "common/submission/xml_request.h"
#include "server/intake/qv_xml_request_file.h"
#include "server/intake/request.h"
#include "server/intake/xml_request_elements.h"
#include "tests/common/submission/record_fields.h"
#include "tests/common/submission/submission_fixture.h"

namespace quorlen {
namespace {

using testing::SubmissionTest;

using testing::TRecordField;
#define FIELD RECORD_FIELD

// Matches the clock that SetUp fixes: FixClock(2024, 5, 6, 14, 30, 5) comes out as 05-06-24
// 14:30:05, with a two-digit year last in the date. Change the two together, along with the
// REFERENCE fields in the case records.
const char* const kReference = "<REFERENCE>05-06-24 14:30:05</REFERENCE>";

// REFERENCE is put in here as the last element, so a case lists only the elements before it. The
// result has no line breaks, because the test compares it whole with the decrypted request.
std::string Document(const std::string& elements) {
  return "<?XML VERSION=\"1\"?><QVTRANSACTION><TRANSACTION>" + elements + kReference +
         "</TRANSACTION></QVTRANSACTION>";
}

// One row checks both directions: what `write` produces must equal `document`, and what the
// server's reader makes of it must give `type` and `record`.
struct TECheckCase {
  const char* name;
  // Gives true on success and leaves in the string the path of the answer file, from which the
  // test derives the request's path.
  std::function<bool(TCCTermTrans&, std::string&)> write;
  std::string document;
  int type;
  // A row may name fewer fields than its document carries: the void row leaves out SALEAMOUNT and
  // MERCHANTID, which the document comparison still covers.
  std::vector<TRecordField> record;
};

std::vector<TECheckCase> Cases() {
  using T = TCCTermTrans;
  // The lambdas outlive this function, so they capture the pointer by copy. It stays valid because
  // it points to a string literal; a capture by reference would dangle.
  const char* const micr = "T123456780T 0012345678O 1001";
  return {
      {"verification",
       [=](T& t, std::string& a) {
         // The MICR line goes in twice, as CHECKACCOUNTNO and again as CHECKMICR, with CHECKNO
         // between them.
         return t.WriteECheckVerify("P", "D", "D1234567", "CA", "S", "123456780", micr, "1001", micr, "20.00",
                                    "20.00", "CLERK1", "", a);
       },
       Document("<TRANSACTIONTYPE>ECHECK_VERIFY</TRANSACTIONTYPE><CHECKTYPE>P</CHECKTYPE>"
                "<CHECKIDTYPE>D</CHECKIDTYPE><CHECKID>D1234567</CHECKID><STATE>CA</STATE>"
                "<CHECKENTRY>S</CHECKENTRY><CHECKROUTINGNO>123456780</CHECKROUTINGNO>"
                "<CHECKACCOUNTNO>T123456780T 0012345678O 1001</CHECKACCOUNTNO><CHECKNO>1001</CHECKNO>"
                "<CHECKMICR>T123456780T 0012345678O 1001</CHECKMICR><AMOUNT>20.00</AMOUNT>"
                "<SALEAMOUNT>20.00</SALEAMOUNT><CLERK>CLERK1</CLERK><MERCHANTID></MERCHANTID>"),
       ttECheckVerify,
       {FIELD(CHECKTYPE, "P"), FIELD(CHECKIDTYPE, "D"), FIELD(CHECKID, "D1234567"), FIELD(STATE, "CA"),
        FIELD(CHECKENTRY, "S"), FIELD(CHECKROUTINGNO, "123456780"), FIELD(CHECKACCOUNTNO, micr),
        FIELD(CHECKNO, "1001"), FIELD(CHECKMICR, micr), FIELD(AMOUNT, "20.00"), FIELD(SALEAMOUNT, "20.00"),
        FIELD(CLERK, "CLERK1"), FIELD(MERCHANTID, ""), FIELD(REFERENCE, "05-06-24 14:30:05")}},
      {"override",
       [=](T& t, std::string& a) {
         // The leading "S" is the CHECKIDTYPE here, while in the verification the "S" is the
         // CHECKENTRY.
         return t.WriteECheckOverride("S", "123456789", "NY", micr, "30.00", "30.00", "CLERK2", "M1", a);
       },
       Document("<TRANSACTIONTYPE>ECHECK_OVERRIDE</TRANSACTIONTYPE><CHECKIDTYPE>S</CHECKIDTYPE>"
                "<CHECKID>123456789</CHECKID><STATE>NY</STATE>"
                "<CHECKMICR>T123456780T 0012345678O 1001</CHECKMICR><AMOUNT>30.00</AMOUNT>"
                "<SALEAMOUNT>30.00</SALEAMOUNT><CLERK>CLERK2</CLERK><MERCHANTID>M1</MERCHANTID>"),
       ttECheckOverride,
       {FIELD(CHECKIDTYPE, "S"), FIELD(CHECKID, "123456789"), FIELD(STATE, "NY"), FIELD(CHECKMICR, micr),
        FIELD(AMOUNT, "30.00"), FIELD(SALEAMOUNT, "30.00"), FIELD(CLERK, "CLERK2"), FIELD(MERCHANTID, "M1")}},
      {"void with empty elements",
       [=](T& t, std::string& a) { return t.WriteECheckVoid(micr, "30.00", "", "", "", a); },
       Document("<TRANSACTIONTYPE>ECHECK_VOID</TRANSACTIONTYPE>"
                "<CHECKMICR>T123456780T 0012345678O 1001</CHECKMICR><AMOUNT>30.00</AMOUNT>"
                "<SALEAMOUNT></SALEAMOUNT><CLERK></CLERK><MERCHANTID></MERCHANTID>"),
       ttECheckVoid,
       {FIELD(CHECKMICR, micr), FIELD(AMOUNT, "30.00"), FIELD(CLERK, "")}},
      {"deposit",
       [](T& t, std::string& a) { return t.WriteECheckDeposit("4", "80.00", "1", "30.00", "", "", a); },
       Document("<TRANSACTIONTYPE>ECHECK_DEPOSIT</TRANSACTIONTYPE><DEPOSIT_AUTHCOUNT>4</DEPOSIT_AUTHCOUNT>"
                "<DEPOSIT_AUTHAMOUNT>80.00</DEPOSIT_AUTHAMOUNT><DEPOSIT_VOIDCOUNT>1</DEPOSIT_VOIDCOUNT>"
                "<DEPOSIT_VOIDAMOUNT>30.00</DEPOSIT_VOIDAMOUNT><CLERK></CLERK><MERCHANTID></MERCHANTID>"),
       ttECheckDeposit,
       {FIELD(DEPOSIT_AUTHCOUNT, "4"), FIELD(DEPOSIT_AUTHAMOUNT, "80.00"), FIELD(DEPOSIT_VOIDCOUNT, "1"),
        FIELD(DEPOSIT_VOIDAMOUNT, "30.00"), FIELD(REFERENCE, "05-06-24 14:30:05")}},
  };
}

class ECheckRequestsTest : public SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    // The clock must be fixed before a request is written, since REFERENCE carries the time of
    // writing.
    testing::FixClock(2024, 5, 6, 14, 30, 5);
    folder_ = Folder("Quorlen/Transactions/Merchant1");
    // A fatal failure in SetUp keeps the test body from running, so no request is written without
    // the folder.
    ASSERT_TRUE(ForceDirectories(folder_));
    // The Windows form of the merchant folder; it ends in the same Quorlen, Transactions,
    // Merchant1 as `folder_`.
    UseServerFolder("C:\\Quorlen\\Transactions\\Merchant1");
    StartKeyService();
  }

  // The request file read by the server's XML reader.
  static void ReadBack(const std::string& request, const TECheckCase& c) {
    TQVXMLRequestFile reader;
    TRequest taken(TRequest::kFileRequest, request, "", "", nullptr);
    // A failed ASSERT leaves only ReadBack; the calling test goes on with its next reading or
    // case.
    ASSERT_TRUE(reader.Load(taken));
    // Exactly one transaction per file, which is why index 0 is the one fetched below.
    ASSERT_EQ(reader.Count(), 1);
    TQVTran tran;
    ASSERT_TRUE(reader.GetTran(0, tran));
    EXPECT_EQ(tran.TRANSACTIONTYPE, c.type);
    testing::ExpectRecord(tran, c.record);
  }

  std::string folder_;
};

TEST_F(ECheckRequestsTest, EachRequestIsItsDocumentAndTheServerReadsIt) {
  for (const TECheckCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TCCTermTrans writer;
    std::string answer;
    ASSERT_TRUE(c.write(writer, answer));
    ASSERT_EQ(answer.substr(answer.size() - 4), ".qva");
    // Cuts the three letters "qva" and keeps the dot, so a path ending in ".qva" becomes the same
    // path ending in ".qvr".
    const std::string request = answer.substr(0, answer.size() - 3) + "qvr";
    std::string content;
    ASSERT_TRUE(ReadWholeFile(request, content));
    EXPECT_EQ(DecryptedRequest(content), c.document);
    {
      SCOPED_TRACE("encrypted");
      ReadBack(request, c);
    }
    {
      SCOPED_TRACE("in clear");
      const std::string clear = JoinPath(folder_, "clear.qvr");
      // The clear copy gets a closing line end that the document itself lacks, so the reader must
      // accept it. Each case writes to the same clear.qvr.
      ASSERT_TRUE(WriteFileAtomic(clear, c.document + "\r\n"));
      ReadBack(clear, c);
    }
  }
}

TEST(XMLRequestTest, TheRootJoinsTheDocumentWhenTheRequestIsComplete) {
  TXMLRequest request;
  request.AddField("TRANSACTIONTYPE", "ECHECK_VOID");
  request.AddField("CLERK", "");
  request.AddField("NOTE", "a < b & \"c\"");
  // Until AppendRoot is called the text is the prolog alone, even with three fields added.
  EXPECT_EQ(request.GetText(), "<?XML VERSION=\"1\"?>");
  request.AppendRoot();
  // Fields keep the order they were added in, and the empty CLERK stays as a pair of tags. In the
  // text, < and & are escaped but double quotes are left as they are.
  EXPECT_EQ(request.GetText(),
            "<?XML VERSION=\"1\"?><QVTRANSACTION><TRANSACTION><TRANSACTIONTYPE>ECHECK_VOID</TRANSACTIONTYPE>"
            "<CLERK></CLERK><NOTE>a &lt; b &amp; \"c\"</NOTE></TRANSACTION></QVTRANSACTION>");
}

// Every row is found by its type, a type the server's reader accepts, and
// every element one the reader takes into a field.
TEST(ECheckLayoutTest, EveryRowIsOneTheServerReads) {
  std::set<std::string> read;
  for (const TXMLElementRow& row : XMLRequestElements()) {
    // A row may have a null element, and a std::string must not be built from a null pointer.
    if (row.element != nullptr) read.insert(row.element);
  }
  for (const TECheckLayout& layout : ECheckLayouts()) {
    SCOPED_TRACE(layout.type);
    // Compares addresses, not contents: the search must return this very row. Two rows of the same
    // type would fail, as one result can't be both.
    EXPECT_EQ(FindECheckLayout(layout.type), &layout);
    EXPECT_NE(XMLTransactionType(layout.type), ttNone);
    for (const char* element : layout.elements) EXPECT_TRUE(read.count(element)) << element;
  }
  EXPECT_TRUE(read.count("REFERENCE"));
  // An unknown type gives null rather than some default row.
  EXPECT_EQ(FindECheckLayout("ECHECK_IMAGE"), nullptr);
}

}  // namespace
}  // namespace quorlen
