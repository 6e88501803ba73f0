/*
 * Each test puts INI text under the fixture's root, builds a TVSKKDRini, which loads during
 * construction, and checks its fields. Two files feed one object: the main DezOri.INI with
 * merchants, connection and processors, and the local Quorlen.ini with receipts and general
 * options. Tests of Save then open the files again with TMemIniFile or load a second object. The
 * fixture's role, server or terminal, has to be set before an object is built, because it takes
 * part in choosing the main file.
 */
#include "common/settings/vskkdr_ini.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/system_root.h"
#include "tests/support/settings_fixture.h"

namespace quorlen {
namespace {

using std::chrono::hours;
using testing::SettingsTest;

// Reading back with TMemIniFile keeps the check apart from TVSKKDRini, so a mistake that its load
// and its Save share cannot cancel itself out.
class VskkdrIniTest : public SettingsTest {
 protected:
  // The place under the root where the file lies that objects report as C:\TWL\DezOri.INI.
  std::string MainFile() const { return root_.File("TWL/DezOri.INI"); }
  // Builds a new reader on each call, so a call made after another Save sees that Save's text.
  TMemIniFile MainOnDisk() const { return TMemIniFile(MainFile()); }
  TMemIniFile LocalOnDisk() const { return TMemIniFile(root_.File("Quorlen/Quorlen.ini")); }
};

TEST_F(VskkdrIniTest, MissingFilesGiveTheDefaults) {
  const TVSKKDRini s;
  // The name is set even though no such file exists.
  EXPECT_EQ(s.MainFileName, "C:\\TWL\\DezOri.INI");
  EXPECT_EQ(s.MerchantCount, 0);
  EXPECT_EQ(s.MerchantType, "R");
  EXPECT_EQ(s.CommerceType, "T");
  EXPECT_EQ(s.CommTypePrimary, "MODEM");
  EXPECT_EQ(s.CommTypeSecondary, "MODEM");
  EXPECT_EQ(s.IPPort, "18128");
  EXPECT_EQ(s.IPType, "IPSSL");
  // Only that an address is there is checked, so a different default address does not break the
  // test.
  EXPECT_FALSE(s.IPAddress.empty());
  EXPECT_FALSE(s.IPSSLAddressPrimary.empty());
  EXPECT_EQ(s.HoldLineTime, 30);
  EXPECT_TRUE(s.HostInitSettlement);
  EXPECT_EQ(s.TranFileBackupTime, hours(2));
  EXPECT_EQ(s.ReviewTime, hours(1));
  EXPECT_EQ(s.GiftBatchCloseTime, hours(1));
  EXPECT_EQ(s.CreditCardProcessor, 0);
  EXPECT_EQ(s.GiftCardProcessor, 0);
  for (const std::string& user : s.Users) EXPECT_EQ(user, "");
  EXPECT_TRUE(s.LineFeedAfterLine);
  EXPECT_TRUE(s.PageFeedAtEnd);
  EXPECT_FALSE(s.WindowsRcptPrinting);
  EXPECT_TRUE(s.UseLocalModem);
  EXPECT_EQ(s.CheckVerificationType, 2);  // 0 reads as 2
  EXPECT_EQ(s.CreditCardDelay, 2000);
  EXPECT_EQ(s.TransactionTimeout, 90);
  EXPECT_EQ(s.CCStartColor, "8388608");
  EXPECT_EQ(s.GFStartColor, "4210688");
  EXPECT_EQ(s.CCEndColor, "0");
}

TEST_F(VskkdrIniTest, IpTypeFollowsTheConnectionTypesWhenAbsent) {
  // One IP connection of the two is enough for IPVPN; with both on MODEM, as in the defaults test,
  // the type is IPSSL.
  root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=MODEM\r\nCOMMTYPESECONDARY=IP\r\n");
  EXPECT_EQ(TVSKKDRini().IPType, "IPVPN");
  // The primary connection is IP here, which alone would lead to IPVPN, but a type given in the
  // file wins.
  root_.Write("TWL/DezOri.INI",
              "[COMM TYPE]\r\nCOMMTYPEPRIMARY=IP\r\n[IP DETAILS]\r\nIPTYPE=IPSSL\r\n");
  EXPECT_EQ(TVSKKDRini().IPType, "IPSSL");
}

TEST_F(VskkdrIniTest, SaveRoundTripKeepsUnknownKeysAndQuotesApplicationDetails) {
  // OWNKEY and the KDRCOM section mean nothing to the object; they are here to show that Save
  // edits the file and does not rebuild it from its own fields.
  root_.Write("TWL/DezOri.INI",
              "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nTRANSACTIONFOLDER1=<Default>\r\n"
              "MERCHANTID1=111\r\nBANKID1=213500\r\nMARKETTYPE1=R\r\nOWNKEY=kept\r\n"
              "[APPLICATION DETAILS]\r\nAPPLICATIONID=\"APP 1\"\r\n[KDRCOM]\r\nX=1\r\n");
  WriteInstalled("Quorlen.ini",
                 "[RECEIPTS]\r\nSTORE_NAME=\"Corner Shop\"\r\n[GENERAL]\r\nTRANSACTIONTIMEOUT=45\r\n"
                 "CHECKMID=\"77\"\r\n[OTHER]\r\nY=2\r\n");
  {
    TVSKKDRini s;
    EXPECT_EQ(s.ApplicationID, "APP 1");
    EXPECT_EQ(s.StoreName, "Corner Shop");
    EXPECT_EQ(s.CheckMID, "\"77\"");  // not through StripQuotes
    EXPECT_EQ(s.TransactionTimeout, 45);
    s.TransactionTimeout = 10;  // never saved
    s.SysInfo = "sys";
    s.CommTypePrimary = "IP";
    s.Users[0] = "SECURITYSTRING1";
    s.ReviewTime = hours(3);
    s.Save();
  }
  const TMemIniFile main = MainOnDisk();
  EXPECT_EQ(main.ReadString("MERCHANT DETAILS", "OWNKEY", ""), "kept");
  EXPECT_EQ(main.ReadString("KDRCOM", "X", ""), "1");
  // The quotes came off at load and go back on at save, so a value passing through the object
  // neither loses them nor gains a second pair.
  EXPECT_EQ(main.ReadString("APPLICATION DETAILS", "APPLICATIONID", ""), "\"APP 1\"");
  EXPECT_EQ(main.ReadString("APPLICATION DETAILS", "SYSINFO", ""), "\"sys\"");
  // Array index 0 is key USER1, and unlike SYSINFO the value is written without quotes.
  EXPECT_EQ(main.ReadString("SECURITY", "USER1", ""), "SECURITYSTRING1");
  // Selectors go to disk as names. Both are 0 here, yet 0 is written as TWL for credit cards and
  // as FENNICK for gift cards.
  EXPECT_EQ(main.ReadString("PROCESSOR", "CREDITCARD", ""), "TWL");
  EXPECT_EQ(main.ReadString("PROCESSOR", "GIFTCARD", ""), "FENNICK");  // missing read as 0
  const TMemIniFile local = LocalOnDisk();
  // Unchanged, it keeps the file's own text: rewritten in this program's
  // form it would count as a change and undo another program's save.
  EXPECT_EQ(local.ReadString("RECEIPTS", "STORE_NAME", ""), "\"Corner Shop\"");
  EXPECT_EQ(local.ReadString("GENERAL", "TRANSACTIONTIMEOUT", ""), "45");
  EXPECT_EQ(local.ReadString("OTHER", "Y", ""), "2");

  // A second load shows that the written forms can be read again: sys comes back without its
  // quotes and the three hours as a duration.
  const TVSKKDRini again;
  EXPECT_EQ(again.CommTypePrimary, "IP");
  EXPECT_EQ(again.ReviewTime, hours(3));
  EXPECT_EQ(again.SysInfo, "sys");
  EXPECT_EQ(again.GetMerchantID(0), "111");
}

// An empty application id or system info is written empty, not as two
// quotes that the link servers would send.
TEST_F(VskkdrIniTest, EmptyApplicationDetailsAreWrittenEmpty) {
  {
    TVSKKDRini s;
    s.SysInfo = "";
    s.ApplicationID = "";
    s.Save();
  }
  const TMemIniFile main = MainOnDisk();
  // Tells an empty value from a missing key; the default x in the reads below does the same.
  EXPECT_TRUE(main.ValueExists("APPLICATION DETAILS", "SYSINFO"));
  EXPECT_EQ(main.ReadString("APPLICATION DETAILS", "SYSINFO", "x"), "");
  EXPECT_EQ(main.ReadString("APPLICATION DETAILS", "APPLICATIONID", "x"), "");
}

TEST_F(VskkdrIniTest, ProcessorSelectorsCompareExactly) {
  struct Case {
    const char* creditCard;
    int selector;
    int checkVerificationType;
  };
  // The comparison is case-sensitive: CONCORD gives 1, while Concord falls to 0 like any other
  // name. The check verification type follows the credit card selector, 1 giving 1 and 0 giving 2.
  // The gift card stays at CONCORD throughout, so it cannot be what moves that type.
  const Case cases[] = {{"CONCORD", 1, 1}, {"Concord", 0, 2}, {"TWL", 0, 2}, {"OTHER", 0, 2}};
  for (const Case& c : cases) {
    root_.Write("TWL/DezOri.INI",
                std::string("[PROCESSOR]\r\nCREDITCARD=") + c.creditCard + "\r\nGIFTCARD=CONCORD\r\n");
    const TVSKKDRini s;
    EXPECT_EQ(s.CreditCardProcessor, c.selector) << c.creditCard;
    EXPECT_EQ(s.CheckVerificationType, c.checkVerificationType) << c.creditCard;
    EXPECT_EQ(s.GiftCardProcessor, 1);
  }
}

TEST_F(VskkdrIniTest, MainFileChoice) {
  // The merchant ids FIXED and COPY tell which of the two files an object has loaded.
  root_.Write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=FIXED\r\n");
  root_.Write("Share/DezOri.INI", "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1\r\nMERCHANTID1=COPY\r\n");
  const std::string share = root_.File("Share");
  WriteInstalled("Quorlen.ini",
                 "[MULTIUSER]\r\nUSELOCALMODEM=0\r\n[DIRECTORIES]\r\nTRANSACTIONDIR=\"" + share + "\"\r\n");

  {
    // A client reads the server's copy, the folder taken without its quotes.
    TVSKKDRini client;
    // The file name is joined with a backslash even behind a host path, and the merchant id below
    // shows that the file is still found.
    EXPECT_EQ(client.MainFileName, share + "\\DezOri.INI");
    EXPECT_EQ(client.GetMerchantID(0), "COPY");
    client.CommTypePrimary = "IP";
    client.Save();  // the copy is never written
    // The key was never in the copy, so the default coming back means that Save added nothing.
    EXPECT_EQ(TMemIniFile(root_.File("Share/DezOri.INI")).ReadString("COMM TYPE", "COMMTYPEPRIMARY", "-"), "-");
  }

  // The server always reads the fixed file, but writes it only with the option on.
  BeTheServer("/usr/lib/quorlen/qorlnsrv.EXE");
  {
    TVSKKDRini server;
    EXPECT_EQ(server.MainFileName, "C:\\TWL\\DezOri.INI");
    // USELOCALMODEM is still 0 here, the setting that sent the client to the copy; for the server
    // it decides only about writing.
    EXPECT_EQ(server.GetMerchantID(0), "FIXED");
    server.CommTypePrimary = "IP";
    server.StoreName = "Server Shop";
    server.Save();
    // With the option off, Save leaves the main file alone but still writes the local one.
    EXPECT_EQ(MainOnDisk().ReadString("COMM TYPE", "COMMTYPEPRIMARY", "-"), "-");
    EXPECT_EQ(LocalOnDisk().ReadString("RECEIPTS", "STORE_NAME", ""), "Server Shop");
    server.UseLocalModem = true;
    server.Save();
    // The connection type was changed before the first Save, which held it back. It must still go
    // out now, so a skipped main file must not count as saved.
    EXPECT_EQ(MainOnDisk().ReadString("COMM TYPE", "COMMTYPEPRIMARY", "-"), "IP");
  }

  // The save above switched the local option back on: a terminal now reads the fixed file.
  BeTheTerminal();
  EXPECT_EQ(TVSKKDRini().MainFileName, "C:\\TWL\\DezOri.INI");
}

TEST_F(VskkdrIniTest, OldMerchantKeysAreConverted) {
  const std::string old =
      "[MERCHANT DETAILS]\r\nMERCHANTID=123\r\nBANKID=213500\r\nMERCHANTTYPE=R\r\nCOMMERCETYPE=T\r\n";
  root_.Write("TWL/DezOri.INI", old);
  {
    // Without conversion the old unnumbered keys are not taken as a merchant, and the file stays
    // the same byte for byte.
    const TVSKKDRini untouched(false);
    EXPECT_EQ(untouched.MerchantCount, 0);
    EXPECT_EQ(root_.Read("TWL/DezOri.INI"), old);
  }
  // The conversion writes the file during construction; no Save is called. MERCHANTID becomes
  // MERCHANTID1, the folder missing from the old form becomes <Default>, and types R and T give
  // market type R.
  const TVSKKDRini converted(true);
  EXPECT_EQ(converted.MerchantCount, 1);
  EXPECT_EQ(converted.GetTransactionFolder(0), "<Default>");
  EXPECT_EQ(converted.GetMerchantID(0), "123");
  EXPECT_EQ(converted.GetBankID(0), "213500");
  EXPECT_EQ(converted.GetMarketType(0), "R");
  const TMemIniFile main = MainOnDisk();
  EXPECT_EQ(main.ReadString("MERCHANT DETAILS", "MERCHANTCOUNT", ""), "1");
  EXPECT_EQ(main.ReadString("MERCHANT DETAILS", "MARKETTYPE1", ""), "R");
  // The old keys must go, or the merchant would stand in the file in both forms.
  for (const char* key : {"MERCHANTID", "BANKID", "MERCHANTTYPE", "COMMERCETYPE"}) {
    EXPECT_FALSE(main.ValueExists("MERCHANT DETAILS", key)) << key;
  }

  // A file with neither the list nor the old keys gets an empty first slot and
  // no merchant; the marker of absent values stays for the next conversion.
  root_.Write("TWL/DezOri.INI", "[COMM TYPE]\r\nCOMMTYPEPRIMARY=IP\r\n");
  const TVSKKDRini empty(true);
  EXPECT_EQ(empty.MerchantCount, 0);
  EXPECT_EQ(empty.MerchantType, "R");
  EXPECT_EQ(empty.CommerceType, "T");
  const TMemIniFile emptyMain = MainOnDisk();
  EXPECT_EQ(emptyMain.ReadString("MERCHANT DETAILS", "MERCHANTCOUNT", ""), "0");
  EXPECT_EQ(emptyMain.ReadString("MERCHANT DETAILS", "TRANSACTIONFOLDER1", ""), "<Default>");
  EXPECT_EQ(emptyMain.ReadString("MERCHANT DETAILS", "MERCHANTID1", ""), "NA");
  EXPECT_EQ(emptyMain.ReadString("MERCHANT DETAILS", "BANKID1", ""), "NA");
  // With no old keys the types default to R and T, and that pair converts to R.
  EXPECT_EQ(emptyMain.ReadString("MERCHANT DETAILS", "MARKETTYPE1", ""), "R");
  EXPECT_EQ(emptyMain.ReadString("COMM TYPE", "COMMTYPEPRIMARY", ""), "IP");

  // A missing main file is not created by the conversion.
  ASSERT_EQ(::unlink(MainFile().c_str()), 0);
  const TVSKKDRini none(true);
  EXPECT_EQ(none.MerchantCount, 0);
  EXPECT_FALSE(FileExists(MainFile()));
}

TEST_F(VskkdrIniTest, OldMarketTypes) {
  struct Case {
    const char* merchantType;
    const char* commerceType;
    const char* marketType;
  };
  // Commerce type E decides alone, whatever the merchant type. With T the merchant type R or M is
  // passed on, and an unknown one such as X gives an empty market type.
  const Case cases[] = {{"R", "T", "R"}, {"M", "T", "M"}, {"R", "E", "E"}, {"M", "E", "E"},
                        {"X", "T", ""}};
  for (const Case& c : cases) {
    // Written anew for each case, since a conversion removes the old keys it has read.
    root_.Write("TWL/DezOri.INI", std::string("[MERCHANT DETAILS]\r\nMERCHANTID=1\r\nMERCHANTTYPE=") +
                                      c.merchantType + "\r\nCOMMERCETYPE=" + c.commerceType + "\r\n");
    EXPECT_EQ(TVSKKDRini(true).GetMarketType(0), c.marketType) << c.merchantType << c.commerceType;
  }
}

TEST_F(VskkdrIniTest, DeletingAMerchantRenumbersTheKeys) {
  TVSKKDRini s;
  ASSERT_TRUE(s.AddMerchant("M1", "213500", "F1", "R"));
  ASSERT_TRUE(s.AddMerchant("M2", "025600", "F2", "M"));
  ASSERT_TRUE(s.AddMerchant("M3", "095000", "F3", "E"));
  s.Save();
  // Makes sure the third merchant's keys reached the disk; otherwise finding them absent at the
  // end would prove nothing.
  ASSERT_EQ(MainOnDisk().ReadString("MERCHANT DETAILS", "MERCHANTID3", ""), "M3");

  // A second object, so that the deletion works on a list loaded from the file.
  TVSKKDRini t;
  ASSERT_EQ(t.MerchantCount, 3);
  // All four values of a merchant have to move down together: M2 goes to index 0 with its market
  // type M, and M3 to index 1 with E.
  ASSERT_TRUE(t.DeleteMerchant(0));
  EXPECT_EQ(t.MerchantCount, 2);
  EXPECT_EQ(t.GetMerchantID(0), "M2");
  EXPECT_EQ(t.GetMarketType(0), "M");
  EXPECT_EQ(t.GetMerchantID(1), "M3");
  EXPECT_EQ(t.GetMarketType(1), "E");
  t.Save();
  const TMemIniFile main = MainOnDisk();
  EXPECT_EQ(main.ReadString("MERCHANT DETAILS", "MERCHANTCOUNT", ""), "2");
  // Indexes count from 0 and keys from 1, so M3, now at index 1, has its bank in BANKID2.
  EXPECT_EQ(main.ReadString("MERCHANT DETAILS", "BANKID2", ""), "095000");
  // Save has to remove the keys past the new count, not just write the two that remain.
  for (const char* key : {"TRANSACTIONFOLDER3", "MERCHANTID3", "BANKID3", "MARKETTYPE3"}) {
    EXPECT_FALSE(main.ValueExists("MERCHANT DETAILS", key)) << key;
  }
}

TEST_F(VskkdrIniTest, MerchantListBounds) {
  TVSKKDRini s;
  for (int i = 0; i < TVSKKDRini::kMaxMerchants; ++i) {
    ASSERT_TRUE(s.AddMerchant("M" + std::to_string(i), "213500", "F", "R"));
  }
  // The list is full at kMaxMerchants; a refused add leaves the count as it was.
  EXPECT_FALSE(s.AddMerchant("extra", "213500", "F", "R"));
  EXPECT_EQ(s.MerchantCount, 1000);
  // With 1000 merchants the valid indexes are 0 to 999, so 1000 is the first one refused.
  EXPECT_FALSE(s.ModifyMerchant(1000, "x", "x", "x", "x"));
  EXPECT_FALSE(s.ModifyMerchant(-1, "x", "x", "x", "x"));
  EXPECT_FALSE(s.DeleteMerchant(-1));
  EXPECT_TRUE(s.ModifyMerchant(999, "last", "213500", "F", "R"));
  EXPECT_EQ(s.GetMerchantID(999), "last");
  EXPECT_TRUE(s.DeleteMerchant(0));
  // Deleting index 0 moves the rest down by one, from 999 to 998. The getter still answers for
  // index 999, which is now past the count.
  EXPECT_EQ(s.GetMerchantID(998), "last");
  EXPECT_EQ(s.GetMerchantID(999), "last");  // the last slot keeps its values

  // A count beyond the slots reads as the slots.
  root_.Write("TWL/DezOri.INI", "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=5000\r\n");
  EXPECT_EQ(TVSKKDRini().MerchantCount, 1000);
}

// Objects loaded from the same files share what the load gave, the merchant
// list included; each one's changes stay its own until it saves them.
TEST_F(VskkdrIniTest, ObjectsLoadedFromTheSameFilesKeepTheirChangesApart) {
  TVSKKDRini s;
  for (const char* id : {"M1", "M2", "M3"}) ASSERT_TRUE(s.AddMerchant(id, "213500", std::string("F") + id, "R"));
  s.Save();
  TVSKKDRini a;
  const TVSKKDRini b;
  // The list goes from M1, M2, M3 to X1, M2, M3, then X1, M3, then X1, M3, M4. The count ends at 3
  // again, so only the ids can show a change leaking into another object.
  ASSERT_TRUE(a.ModifyMerchant(0, "X1", "025600", "FX", "M"));
  ASSERT_TRUE(a.DeleteMerchant(1));
  ASSERT_TRUE(a.AddMerchant("M4", "213500", "F4", "E"));
  a.StoreName = "changed";
  // Two objects are checked: b, loaded before the changes, and for the null pointer one loaded
  // after them, which would show a change made to the shared load itself. The cast gives both list
  // elements one type, without which the loop does not compile.
  for (const TVSKKDRini* other : {&b, static_cast<const TVSKKDRini*>(nullptr)}) {
    const TVSKKDRini fresh;
    const TVSKKDRini& o = other != nullptr ? *other : fresh;
    EXPECT_EQ(o.MerchantCount, 3);
    EXPECT_EQ(o.GetMerchantID(0), "M1");
    EXPECT_EQ(o.GetTransactionFolder(0), "FM1");
    EXPECT_EQ(o.GetMerchantID(1), "M2");
    EXPECT_EQ(o.GetMerchantID(2), "M3");
    EXPECT_EQ(o.StoreName, "");
  }
  a.Save();
  const TVSKKDRini after;
  EXPECT_EQ(after.MerchantCount, 3);
  EXPECT_EQ(after.GetMerchantID(0), "X1");
  EXPECT_EQ(after.GetMerchantID(1), "M3");
  EXPECT_EQ(after.GetMerchantID(2), "M4");
  EXPECT_EQ(after.StoreName, "changed");
}

// Written by another program right after a load, a change of the same size
// to the last of 1000 merchants, or to the local file, is in the next object.
TEST_F(VskkdrIniTest, AChangeByAnotherProgramIsSeenByTheNextObject) {
  // Both texts have the same length and differ only in the last line, so neither the file's size
  // nor its beginning gives the change away.
  const auto mainText = [](const std::string& last) {
    std::string text = "[MERCHANT DETAILS]\r\nMERCHANTCOUNT=1000\r\n";
    for (int n = 1; n <= 1000; ++n) {
      const std::string id = n == 1000 ? last : "M" + std::to_string(n);
      text += "MERCHANTID" + std::to_string(n) + "=" + id + "\r\n";
    }
    return text;
  };
  root_.Write("TWL/DezOri.INI", mainText("AAAA"));
  root_.Write("Quorlen/Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=One\r\n");
  EXPECT_EQ(TVSKKDRini().GetMerchantID(999), "AAAA");
  // Follows the load at once, so the file's time may not differ either if its resolution is
  // coarse.
  root_.Write("TWL/DezOri.INI", mainText("BBBB"));
  EXPECT_EQ(TVSKKDRini().GetMerchantID(999), "BBBB");
  // A change to the main file leaves the local values as they were.
  EXPECT_EQ(TVSKKDRini().StoreName, "One");
  root_.Write("Quorlen/Quorlen.ini", "[RECEIPTS]\r\nSTORE_NAME=Two\r\n");
  const TVSKKDRini s;
  EXPECT_EQ(s.StoreName, "Two");
  // The reverse: loading the changed local file must not bring back the older merchant list.
  EXPECT_EQ(s.GetMerchantID(999), "BBBB");
}

TEST_F(VskkdrIniTest, StripQuotes) {
  struct Case {
    const char* text;
    const char* result;
  };
  // A text that starts with a quote loses its first and last character, whatever the last one is:
  // "abc without a closing quote becomes ab. One or two quotes alone stay as they are, and so does
  // a text with a quote only at its end.
  const Case cases[] = {{"\"abc\"", "abc"}, {"\"abc", "ab"}, {"\"", "\""},
                        {"\"\"", "\"\""},   {"abc\"", "abc\""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(TVSKKDRini::StripQuotes(c.text), c.result) << c.text;
  EXPECT_EQ(TVSKKDRini::AddQuotes("x"), "\"x\"");
}

}  // namespace
}  // namespace quorlen
