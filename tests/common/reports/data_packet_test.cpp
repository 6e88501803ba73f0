// The data packets: the exact bytes of the detail and gift packets, the
// failure mark, the answer placement, card data kept out of the file and the
// one reader.
#include "common/reports/data_packet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/reports/report_data_packet.h"
#include "common/reports/report_detail_items.h"
#include "common/store/gift_detail_items.h"
#include "tests/common/reports/report_fixture.h"
#include "tests/support/trace_capture.h"

namespace quorlen::testing {
namespace {

// The names and their order are written out here instead of being taken from the code under test,
// so a renamed, moved or dropped field makes the byte comparisons fail.
const char* const kDetailNames[] = {
    "FILEVERSION", "TRANTYPE", "KEYED", "ACCOUNT", "EXP", "VERBIAGE", "ITEMNUM", "BATCHNUM", "BATCHAMOUNT",
    "DATE", "TIME", "ACTIONCODE", "APPROVALCODE", "APPROVEDAMOUNT", "APPROVEDAMOUNT2", "TRACKDATA", "RECEIPTNO",
    "CUSTOMERID", "STATECODE", "SHIFTID", "CLERKID", "AUTHCHAR", "AUTHTRANSID", "AVSRESULT", "CVV2RESULT",
    "CUSTOMCLERK", "CUSTOMRCPT", "CUSTOMREGISTER", "POSENTRYMODE", "MARKETDATA", "MERCHANTTYPE", "MERCHANTID",
    "BANKID", "ROUTINGDATA", "ACQUIRERREFDATA", "XACCOUNT", "CCTYPE", "DEBITACCOUNTTYPE", "DEBITREFERENCENUM",
    "DEBITTRACENUM", "MICR", "CHECK_ACCOUNTNO", "CHECK_ROUTINGDATA", "CHECK_CHECKNO"};

const char* const kGiftNames[] = {"CARDTYPE",    "REQTYPE",       "INPUTTYPE",     "RESPONSECODE",   "BATCHNUM",
                                  "BATCHREFNUM", "TRANSID",       "COMMENT",       "ACCOUNT",        "ACCOUNTEXP",
                                  "AMOUNT",      "PREVBALANCE",   "CURRBALANCE",   "DATE",           "TIME",
                                  "REGISTER",    "SALESPERSON",   "CUSTOMCLERK",   "CUSTOMRECEIPT",  "CUSTOMREGISTER"};

// Builds everything before the first row. The META part names each field even when the packet has
// no rows, and success is "T" or "F". Taking the array by reference lets the compiler work out its
// length.
template <size_t N>
std::string Head(const char* const (&names)[N], const char* success = "T") {
  std::string head = std::string("<?XML VERSION=\"1\"?>\n<DATAPACKET VERSION=\"1\"><RESULT><SUCCESS>") + success +
                     "</SUCCESS></RESULT><META>";
  for (const char* name : names) head += std::string("<FIELD NAME=\"") + name + "\" DATATYPE=\"string\"/>";
  return head + "</META><ROWDATA>\n";
}

// A ROW with the given values by field name and every other attribute empty.
template <size_t N>
std::string RowOf(const char* const (&names)[N], const std::vector<std::pair<std::string, std::string>>& values) {
  std::string row = "<ROW";
  for (const char* name : names) {
    std::string value;
    // The search does not stop at a match, so the last value given for a name counts. A name that
    // is not a field is passed over silently. Values go in as they are, so the caller must give
    // them already escaped.
    for (const auto& [n, v] : values) {
      if (n == name) value = v;
    }
    row += std::string(" ") + name + "=\"" + value + "\"";
  }
  return row + "/>\n";
}

const std::string kTail = "</ROWDATA></DATAPACKET>\n";

class DataPacketTest : public ReportTest {
 protected:
  // The default name is what SaveAsDataPacket makes of the base name "PC1_101500" and the
  // extension "QVXMLANS" that most tests here pass.
  std::string Answer(const std::string& name = "PC1_101500.QVXMLANS") const { return root_.Read("Tran/" + name); }
  // The code under test is given a Windows path, while the tests find the resulting files in the
  // Tran folder under root_.
  static std::string Folder() { return "C:\\Tran\\"; }
  void SetUp() override {
    // The base fixture is set up first, and only then is the folder made below its root_.
    ReportTest::SetUp();
    ForceDirectories(root_.File("Tran"));
  }
};

TEST_F(DataPacketTest, TheExactBytesOfATwoRowDetailPacket) {
  TQVTransactionValues first = Row("08:00:00", "1", "1", "1250");
  // Both rows go without a card number, so the ACCOUNT attribute is empty and the whole packet can
  // be written out as fixed text. The second row keeps its masked account, which has to appear in
  // XACCOUNT.
  first.ACCOUNT.clear();
  first.ACCOUNTX.clear();
  first.DESCRIPTION = "A&B <\"C\">";
  TQVTransactionValues second = Row("09:30:05", "4", "2", "500");
  second.ACCOUNT.clear();
  second.ACCOUNTTYPE.clear();
  second.ACCOUNTENTRY = "K";
  second.RESULTCODE = "005";
  second.DESCRIPTION = "DECLINED";
  Store(first);
  Store(second);
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_TRUE(items.SaveAsDataPacket(Folder(), "PC1_101500", "QVXMLANS"));

  // Gives the values that both rows share or that follow from the item number: item "1" has
  // approval code "A1" and receipt "R1". Dates and times are expected without separators, so
  // 08:00:00 becomes 080000.
  auto common = [](const std::string& item, const std::string& time) {
    return std::vector<std::pair<std::string, std::string>>{
        {"FILEVERSION", "2"}, {"EXP", "1226"}, {"ITEMNUM", item}, {"BATCHNUM", "7"}, {"DATE", "20260302"},
        {"TIME", time}, {"APPROVALCODE", "A" + item}, {"RECEIPTNO", "R" + item}, {"MERCHANTID", "MID-1"},
        {"BANKID", "BANK-1"}};
  };
  auto firstValues = common("1", "080000");
  firstValues.insert(firstValues.end(), {{"TRANTYPE", "CC Purchase"}, {"KEYED", "Swiped"},
                                         {"VERBIAGE", "A&amp;B &lt;&quot;C&quot;&gt;"}, {"BATCHAMOUNT", "1250"},
                                         {"ACTIONCODE", "000"}, {"APPROVEDAMOUNT", "1250"}, {"CCTYPE", "VISA"}});
  auto secondValues = common("2", "093005");
  // Type 4 is a return: its approved amount turns negative, -500, while the batch amount stays
  // 500. The cleared account type comes out as "N/A", not as an empty text.
  secondValues.insert(secondValues.end(), {{"TRANTYPE", "CC Return"}, {"KEYED", "Keyed"}, {"VERBIAGE", "DECLINED"},
                                           {"BATCHAMOUNT", "500"}, {"ACTIONCODE", "005"},
                                           {"APPROVEDAMOUNT", "-500"}, {"XACCOUNT", "XXXXXXXXXXXX1111"},
                                           {"CCTYPE", "N/A"}});
  EXPECT_EQ(Answer(), Head(kDetailNames) + RowOf(kDetailNames, firstValues) + RowOf(kDetailNames, secondValues) + kTail);
}

TEST_F(DataPacketTest, TheExactBytesOfAGiftPacket) {
  TQVTransactionValues gift = Row("10:15:00", "402", "3", "2500");
  gift.QVPROCESSOR = "3";
  gift.ACCOUNT.clear();
  gift.ACCOUNTTYPE = "GFT";
  gift.EXPYYMM = "2701";
  // The thousands separator has to go: "5,000" is expected as 5000 in PREVBALANCE.
  gift.GIFT_PREVBALANCEAMT = "5,000";
  gift.GIFT_BALANCEAMT = "2500";
  gift.HOSTTRANSID = "H9";
  gift.CLERK = "Ann";
  gift.RECEIPTNO_RAW = "RR3";
  Store(gift);
  TReportGCDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  // Checked before the bytes, so a row that the gift list did not accept is reported as such and
  // not as a long text difference.
  ASSERT_EQ(items.Count(), 1);
  ASSERT_TRUE(SaveAsDataPacket(items, Folder(), "GIFT_1", "QVXMLANS"));
  const std::string row = RowOf(kGiftNames, {{"REQTYPE", "SV REDEMPTION"}, {"INPUTTYPE", "Swiped"},
                                             {"RESPONSECODE", "000"}, {"BATCHNUM", "7"}, {"BATCHREFNUM", "3"},
                                             {"TRANSID", "H9"}, {"COMMENT", "APPROVED"}, {"ACCOUNTEXP", "2701"},
                                             {"AMOUNT", "2500"}, {"PREVBALANCE", "5000"}, {"CURRBALANCE", "2500"},
                                             {"DATE", "20260302"}, {"TIME", "101500"}, {"SALESPERSON", "Ann"},
                                             {"CUSTOMRECEIPT", "RR3"}});
  EXPECT_EQ(Answer("GIFT_1.QVXMLANS"), Head(kGiftNames) + row + kTail);
}

TEST_F(DataPacketTest, AnEmptyListAndAFailedLoad) {
  TReportDetailItems items;
  // A list that was never loaded is no failure: the packet has a head, no rows and the success
  // mark "T".
  ASSERT_TRUE(items.SaveAsDataPacket(Folder(), "PC1_101500", "QVXMLANS"));
  EXPECT_EQ(Answer(), Head(kDetailNames) + kTail);

  TraceCapture trace;
  // With the table gone Load throws, and the list remembers the error. The save that follows still
  // returns true, because the answer was put in place, but marks it "F" and traces the reason.
  TQVDatabase().Exec("drop table qvaccountentry");
  EXPECT_ANY_THROW(items.Load("Date Range", {}, Day(2), Day(2)));
  ASSERT_TRUE(items.SaveAsDataPacket(Folder(), "PC1_101500", "QVXMLANS"));
  EXPECT_EQ(Answer(), Head(kDetailNames, "F") + kTail);
  EXPECT_TRUE(trace.Contains("ERROR: SaveAsDataPacket- no such table"));

  TReportGCDetailItems gifts;
  // The gift list has had no failed load here. Its error is handed over as the last argument and
  // has the same effect on the mark.
  ASSERT_TRUE(SaveAsDataPacket(gifts, Folder(), "GIFT_1", "QVXMLANS", "database is locked"));
  EXPECT_EQ(Answer("GIFT_1.QVXMLANS"), Head(kGiftNames, "F") + kTail);
}

TEST_F(DataPacketTest, APacketThatCannotBeBuiltSaysF) {
  TraceCapture trace;
  const TDataPacketField fields[] = {{"A"}};
  // The mark stands ahead of the rows in the file, yet the failure comes only after row 1 was
  // added. The finished packet must say "F", keep that row and still be closed properly, and the
  // exception must not reach the caller.
  ASSERT_TRUE(PlaceDataPacket(Folder(), "Q1", "QVXMLANS", fields, [](TDataPacketWriter& packet) {
    packet.AddRow(std::vector<std::string>{"1"});
    throw std::runtime_error("row 2 unreadable");
  }));
  EXPECT_EQ(Answer("Q1.QVXMLANS"),
            "<?XML VERSION=\"1\"?>\n<DATAPACKET VERSION=\"1\"><RESULT><SUCCESS>F</SUCCESS></RESULT><META>"
            "<FIELD NAME=\"A\" DATATYPE=\"string\"/></META><ROWDATA>\n<ROW A=\"1\"/>\n" + kTail);
  EXPECT_TRUE(trace.Contains("ERROR: SaveAsDataPacket- row 2 unreadable"));
}

TEST_F(DataPacketTest, TheAnswerIsPutInPlaceAsATable) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // files in the folder beforehand
  };
  // Each case lists what an earlier exchange may have left under the same base name: hold files, a
  // temporary file or an old answer. After the save exactly one file may remain, with the new
  // contents.
  const Case cases[] = {
      {"nothing held", {}},
      {"both hold files", {"PC1_101500.QVXMLHLD", "PC1_101500.HLD"}},
      {"an older answer and temporary file", {"PC1_101500.QVXMLANS", "PC1_101500.qvh"}},
      {"an older answer spelt in lower case", {"PC1_101500.qvxmlans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& file : c.before) root_.Write("Tran/" + file, "old");
    TReportDetailItems items;
    ASSERT_TRUE(items.SaveAsDataPacket(Folder(), "PC1_101500", "QVXMLANS"));
    std::vector<std::string> names;
    // The folder is listed instead of asking for one name, because an old answer in lower case may
    // leave either spelling behind, and a second file would otherwise go unnoticed.
    for (const auto& entry : std::filesystem::directory_iterator(root_.File("Tran"))) {
      names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(root_.Read("Tran/" + names[0]), Head(kDetailNames) + kTail);
    // Empties the folder, so the next case finds only the files it places itself.
    std::filesystem::remove(root_.File("Tran/" + names[0]));
  }
  // A folder that does not exist: no answer, and nothing claims one.
  TReportDetailItems items;
  TraceCapture trace;
  // Here the result is false, unlike a failed load: without a folder there is no file that could
  // carry an "F" to the reader.
  EXPECT_FALSE(items.SaveAsDataPacket("C:\\NoSuchFolder\\", "PC1_101500", "QVXMLANS"));
  EXPECT_TRUE(trace.Contains("ERROR: SaveAsDataPacket- "));
}

TEST_F(DataPacketTest, CardDataIsNeverInClearAndReadsBackDecrypted) {
  TQVTransactionValues sale = Row("08:00:00", "1", "1", "1250");
  sale.CHECK_CUSTOMERID = "CUSTOMER-77";
  sale.CHECK_STATECODE = "TX";
  Store(sale);
  Store(Row("08:01:00", "6", "1", "1250"));
  TReportDetailItems items;
  items.Load("Date Range", {}, Day(2), Day(2));
  ASSERT_TRUE(items.SaveAsDataPacket(Folder(), "PC1_101500", "QVXMLANS"));
  const std::string packet = Answer();
  // Neither the card number nor the customer id may be found anywhere in the file's text. The
  // masked account is the one readable form of the number.
  EXPECT_EQ(packet.find(kReportCard), std::string::npos);
  EXPECT_EQ(packet.find("CUSTOMER-77"), std::string::npos);
  EXPECT_NE(packet.find("XACCOUNT=\"XXXXXXXXXXXX1111\""), std::string::npos);

  TReportDetailItems back;
  // Reading the packet back must decrypt the protected fields, so the texts of each row equal
  // those of the list it was written from, and rows are numbered from 0 again.
  ASSERT_TRUE(back.LoadFromDataPacket(root_.File("Tran/PC1_101500.QVXMLANS")));
  ASSERT_EQ(back.Count(), items.Count());
  for (int i = 0; i < items.Count(); ++i) {
    const auto written = items.GetColumn(i).Texts;
    EXPECT_EQ(back.GetColumn(i).Texts, written) << i;
    EXPECT_EQ(back.Row(i).RowNumber, i);
    // The packet carries no local date or time.
    EXPECT_EQ(back.Row(i).Slot(rsLocalDate), "");
  }
  // The loop only compares two lists, which would also agree if both held a wrong value. These
  // checks pin the clear values themselves.
  EXPECT_EQ(back.GetColumn(0)[dcACCOUNT], kReportCard);
  EXPECT_EQ(back.GetColumn(0)[dcCUSTOMERID], "CUSTOMER-77");
}

TEST_F(DataPacketTest, TheReaderTakesRowsInDocumentOrderAndMissingAttributesAsEmpty) {
  const TDataPacketField fields[] = {{"A"}, {"B"}, {"MISSING"}};
  // A valid packet in another style: a byte order mark, a comment, single quotes, attributes in
  // another order, an unknown attribute and a ROW with a separate end tag. The ROW after ROWDATA
  // must not be counted, which leaves three.
  root_.Write("Tran/foreign.xml",
              "\xEF\xBB\xBF" "<?xml version=\"1.0\"?>\r\n<!-- written elsewhere -->\r\n"
              "<DATAPACKET Version='2'>\r\n  <RESULT><SUCCESS>T</SUCCESS></RESULT>\r\n"
              "  <ROWDATA>\r\n    <ROW B='2' A=\"1 &amp; &#233;&#x41;\" OTHER=\"x\"/>\r\n"
              "    <ROW></ROW>\r\n    <ROW A=\"a&gt;b\" />\r\n  </ROWDATA>\r\n"
              "  <ROW A=\"not a row of ROWDATA\"/>\r\n</DATAPACKET>\r\n");
  std::vector<std::vector<std::string>> rows;
  const TDataPacketRead read = ReadDataPacket(root_.File("Tran/foreign.xml"), fields,
                        [&](const std::vector<std::string>& row) { rows.push_back(row); });
  EXPECT_TRUE(read.Loaded);
  EXPECT_EQ(read.Success, "T");
  EXPECT_EQ(read.Rows, 3);
  // The reference &#233; becomes the single byte E9 and &#x41; the letter A. The literal is split
  // after \xE9 because a hexadecimal escape takes in every hex digit that follows, and the A would
  // become part of it.
  const std::vector<std::vector<std::string>> expected = {
      {"1 & \xE9" "A", "2", ""}, {"", "", ""}, {"a>b", "", ""}};
  EXPECT_EQ(rows, expected);

  struct Broken {
    const char* name;
    const char* text;
  };
  // The first text breaks off only after a complete ROWDATA, so Loaded has to speak for the whole
  // document and not just for the rows that could be read.
  const Broken broken[] = {
      {"unclosed root", "<DATAPACKET><ROWDATA><ROW A=\"1\"/></ROWDATA>"},
      {"mismatched end", "<DATAPACKET><ROWDATA></ROW></DATAPACKET>"},
      {"unknown entity", "<DATAPACKET><ROWDATA><ROW A=\"&nbsp;\"/></ROWDATA></DATAPACKET>"},
      {"two roots", "<DATAPACKET/><DATAPACKET/>"},
      {"empty file", ""},
  };
  for (const Broken& b : broken) {
    root_.Write("Tran/broken.xml", b.text);
    EXPECT_FALSE(ReadDataPacket(root_.File("Tran/broken.xml"), fields, [](const auto&) {}).Loaded) << b.name;
  }
  // A file that does not exist is reported through Loaded as well, not by an exception.
  EXPECT_FALSE(ReadDataPacket(root_.File("Tran/none.xml"), fields, [](const auto&) {}).Loaded);
}

TEST_F(DataPacketTest, EveryByteTravelsAndWhatXmlCannotHoldBecomesABlank) {
  // The flag on CARD marks a protected field: its value must not be readable in the file but must
  // come back in clear from the reader.
  const TDataPacketField fields[] = {{"V"}, {"CARD", true}};
  const std::string path = root_.File("Tran/bytes.xml");
  std::string all;
  // Byte 0 is left out, and the other 255 values go into one attribute, including quotes,
  // ampersands and angle brackets that need escaping.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  {
    // The writer lives in a block of its own, so it is closed and destroyed before the file is
    // read.
    TDataPacketWriter writer(path, fields);
    writer.AddRow(std::vector<std::string>{all, "5454545454545454"});
    // One value for two fields: the field without a value must read back as empty.
    writer.AddRow(std::vector<std::string>{"short"});
    ASSERT_TRUE(writer.Close());
  }
  EXPECT_EQ(root_.Read("Tran/bytes.xml").find("5454545454545454"), std::string::npos);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(ReadDataPacket(path, fields, [&](const auto& row) { rows.push_back(row); }).Loaded);
  ASSERT_EQ(rows.size(), 2u);
  std::string expected = all;
  for (char& c : expected) {
    // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return,
    // so the other 28 become blanks. The cast matters where char is signed: bytes from 0x80 up
    // would be negative and wrongly count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
  EXPECT_EQ(rows[0][0], expected);
  EXPECT_EQ(rows[0][1], "5454545454545454");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"short", ""}));
}

}  // namespace
}  // namespace quorlen::testing
